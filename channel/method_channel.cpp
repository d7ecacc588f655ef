/*
 * Carries method calls and replies, encoded with the standard codec, over one named channel of a
 * messenger. On the handling side, setMethodCallHandler registers a messenger handler that starts
 * a detached answer coroutine for each message. That coroutine decodes the call, awaits the user
 * handler and sends one encoded reply. On the calling side, invokeMethod sends the encoded call
 * and waits on a QFuture that the reply function completes. The empty reply, a messenger that is
 * gone, or a reply function dropped unanswered all end as not implemented.
 */
#include "channel/method_channel.h"

#include "channel/standard_codec.h"
#include "core/common/errors.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <utility>

namespace pw::channel {

namespace {

MethodResult malformed(const FormatError& failure)
{
    return MethodResult::error(QStringLiteral("malformed"), QString::fromUtf8(failure.what()));
}

// Runs detached: the messenger's reply function is the only way back.
QCoro::Task<> answer(MethodChannel::CallHandler handler, QByteArray message, Messenger::Reply reply)
{
    MethodCall call;
    try {
        call = decodeMethodCall(message);
    } catch (const FormatError& failure) {
        reply(encodeReply(malformed(failure)));
        // Returning here keeps the reply function from being called a second time further down.
        co_return;
    }
    QByteArray encoded;
    try {
        // The handler is called inside the try block, so one that throws before its first
        // suspension is answered the same way as one that throws while awaited.
        QCoro::Task<MethodResult> running = handler(std::move(call));
        const MethodResult result = co_await std::move(running);
        encoded = encodeReply(result);
    } catch (const Error& failure) {
        encoded = encodeReply(MethodResult::error(QStringLiteral("error"), QString::fromUtf8(failure.what())));
    } catch (...) {
        encoded = encodeReply(MethodResult::error(QStringLiteral("error")));
    }
    // Sent outside the try blocks, so every path that reaches this point sends exactly one answer.
    reply(encoded);
}

} // namespace

MethodChannel::MethodChannel(Messenger& messenger, QString name) : messenger_(&messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel()
{
    if (handling_)
        setMethodCallHandler({});
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    handling_ = static_cast<bool>(handler);
    if (!messenger_)
        return;
    if (!handler) {
        messenger_->setHandler(name_, {});
        return;
    }
    // Each message gets its own answer coroutine with a copy of the handler, so replacing the
    // handler later leaves calls already running untouched.
    messenger_->setHandler(name_, [handler = std::move(handler)](const QByteArray& message, Messenger::Reply reply) {
        answer(handler, message, std::move(reply));
    });
}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    const MethodCall call{std::move(method), std::move(arguments)};
    const QByteArray message = encodeMethodCall(call);
    // The call is encoded before this check, so arguments with no encoding throw FormatError even
    // when the messenger is gone.
    if (!messenger_)
        co_return MethodResult::notImplemented();
    // When the messenger drops the reply function unanswered, the promise goes with it and the future completes
    // cancelled, so this never waits forever.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    const QFuture<QByteArray> future = promise->future();
    promise->start();
    messenger_->send(name_, message, [promise](const QByteArray& reply) {
        promise->addResult(reply);
        promise->finish();
    });
    // Releasing this reference leaves the reply function as the promise's only owner; while the
    // coroutine held it, an unanswered reply could never end the future.
    promise.reset();
    // Awaiting as QFuture<void> waits for the future to end without asking for a result, which a
    // cancelled future lacks; resultCount then tells the two cases apart.
    const QFuture<void> finished(future);
    co_await finished;
    if (future.resultCount() == 0)
        co_return MethodResult::notImplemented();
    try {
        // An empty reply still counts as a result here, and decodeReply turns it into not
        // implemented.
        co_return decodeReply(future.result());
    } catch (const FormatError& failure) {
        co_return malformed(failure);
    }
}

} // namespace pw::channel
