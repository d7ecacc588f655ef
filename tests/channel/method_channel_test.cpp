/*
 * Tests MethodChannel. It encodes method calls with the standard codec and sends them over a
 * Messenger channel name. It then turns the handler's coroutine result, a thrown exception, or a
 * missing handler into a MethodResult for the caller. Most cases use one unpaired Messenger with a
 * handling channel and a calling channel of the same name; paired messengers show calls crossing
 * to the other side. invoke waits on each call's task through test::runTask, so every check sees a
 * finished result.
 */
#include "channel/method_channel.h"
#include "channel/standard_codec.h"
#include "core/common/errors.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDate>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace pw::channel {
namespace {

const QString channelName = QStringLiteral("test/methods");

// Gives each kind of answer by method name: success, error with details, a thrown StateError,
// another exception, a value with no encoding, and notImplemented.
QCoro::Task<MethodResult> answerByMethod(MethodCall call)
{
    if (call.method == QStringLiteral("echo"))
        co_return MethodResult::success(call.arguments);
    if (call.method == QStringLiteral("fail"))
        co_return MethodResult::error(QStringLiteral("bad"), QStringLiteral("Went wrong"), call.arguments);
    if (call.method == QStringLiteral("locked"))
        throw StateError("locked");
    if (call.method == QStringLiteral("internal"))
        throw std::runtime_error("internal detail");
    if (call.method == QStringLiteral("unencodable"))
        co_return MethodResult::success(QDate(2024, 1, 1));
    co_return MethodResult::notImplemented();
}

MethodResult invoke(MethodChannel& channel, const QString& method, const QVariant& arguments = {})
{
    return test::runTask(channel.invokeMethod(method, arguments));
}

class MethodChannelTest : public ::testing::Test {
protected:
    Messenger messenger;
    // Both channels share the messenger and the name: one only handles, the other only calls.
    MethodChannel handling{messenger, channelName};
    MethodChannel calling{messenger, channelName};
};

TEST_F(MethodChannelTest, callsGetTheHandlersAnswer)
{
    handling.setMethodCallHandler(answerByMethod);
    const QVariantMap map{{QStringLiteral("kind"), QStringLiteral("add")}, {QStringLiteral("done"), true}};
    const struct {
        const char* method;
        QVariant arguments;
        MethodResult expected;
    } cases[] = {
        {"echo", map, MethodResult::success(map)},
        {"echo", QVariant(), MethodResult::success()},
        {"echo", QStringLiteral("check"), MethodResult::success(QStringLiteral("check"))},
        {"echo", qlonglong(5), MethodResult::success(qlonglong(5))},
        {"echo", QVariantList{1, 2.5, QByteArray("x")}, MethodResult::success(QVariantList{1, 2.5, QByteArray("x")})},
        {"fail", map, MethodResult::error(QStringLiteral("bad"), QStringLiteral("Went wrong"), map)},
        {"locked", {}, MethodResult::error(QStringLiteral("error"), QStringLiteral("locked"))},
        {"internal", {}, MethodResult::error(QStringLiteral("error"))},
        {"unencodable", {},
         MethodResult::error(QStringLiteral("error"), QStringLiteral("channel_value: no encoding for QDate"))},
        {"unknown", map, MethodResult::notImplemented()},
    };
    // A StateError's text reaches the caller as the message under code "error". Another exception
    // gives code "error" with a null message, so "internal detail" stays in the handler. A value
    // the codec cannot encode becomes an error naming its type, and unknown methods answer
    // notImplemented.
    for (const auto& entry : cases) {
        // The trace adds the arguments' bytes because several cases share the method "echo".
        SCOPED_TRACE(std::string(entry.method) + " " + encodeValue(entry.arguments).toHex().toStdString());
        const MethodResult result = invoke(calling, QString::fromUtf8(entry.method), entry.arguments);
        EXPECT_EQ(result.kind(), entry.expected.kind());
        // Comparing encoded bytes also compares types, so qlonglong 5 coming back as int 5 would
        // fail.
        EXPECT_EQ(encodeValue(result.value()), encodeValue(entry.expected.value())) << "value or its type differs";
        EXPECT_EQ(result.code(), entry.expected.code());
        EXPECT_EQ(result.message(), entry.expected.message());
        // A null message and an empty one must not be confused.
        EXPECT_EQ(result.message().isNull(), entry.expected.message().isNull());
        EXPECT_EQ(encodeValue(result.details()), encodeValue(entry.expected.details()));
    }
}

TEST_F(MethodChannelTest, handlerThatThrowsBeforeReturningATaskAnswersWithAnError)
{
    // With no co_ keyword this lambda is an ordinary function that throws as soon as it is called,
    // before any task exists; it is still answered as an error carrying the StateError's message.
    handling.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> { throw StateError("closed"); });
    const MethodResult result = invoke(calling, QStringLiteral("any"));
    EXPECT_EQ(result.kind(), MethodResult::Kind::error);
    EXPECT_EQ(result.code(), QStringLiteral("error"));
    EXPECT_EQ(result.message(), QStringLiteral("closed"));
}

TEST_F(MethodChannelTest, handlerMayAwaitBeforeAnswering)
{
    Messenger other;
    MethodChannel innerHandling(other, QStringLiteral("inner"));
    MethodChannel innerCalling(other, QStringLiteral("inner"));
    innerHandling.setMethodCallHandler(answerByMethod);
    // The handler suspends on a call over another messenger, and the outer call completes only
    // after it resumes.
    handling.setMethodCallHandler([&innerCalling](MethodCall call) -> QCoro::Task<MethodResult> {
        QCoro::Task<MethodResult> echoing = innerCalling.invokeMethod(QStringLiteral("echo"), call.arguments);
        const MethodResult inner = co_await std::move(echoing);
        co_return MethodResult::success(QVariantList{call.method, inner.value()});
    });

    const MethodResult result = invoke(calling, QStringLiteral("outer"), 7);
    EXPECT_EQ(result.value(), (QVariantList{QStringLiteral("outer"), 7}));
}

TEST_F(MethodChannelTest, withoutAHandlerCallsAreNotImplemented)
{
    // No handler has ever been set.
    EXPECT_EQ(invoke(calling, QStringLiteral("echo")).kind(), MethodResult::Kind::notImplemented);

    handling.setMethodCallHandler(answerByMethod);
    // Setting an empty handler removes the previous one.
    handling.setMethodCallHandler({});
    EXPECT_EQ(invoke(calling, QStringLiteral("echo")).kind(), MethodResult::Kind::notImplemented);

    {
        // A handler registered through a channel goes away when that channel is destroyed.
        MethodChannel shortLived(messenger, channelName);
        shortLived.setMethodCallHandler(answerByMethod);
    }
    EXPECT_EQ(invoke(calling, QStringLiteral("echo")).kind(), MethodResult::Kind::notImplemented);
}

TEST_F(MethodChannelTest, destroyingAChannelThatOnlyCallsKeepsTheHandler)
{
    handling.setMethodCallHandler(answerByMethod);
    {
        // Destroying a channel that never set a handler leaves the other channel's handler on the
        // same name in place.
        MethodChannel shortLived(messenger, channelName);
        EXPECT_EQ(invoke(shortLived, QStringLiteral("echo")).kind(), MethodResult::Kind::success);
    }
    EXPECT_EQ(invoke(calling, QStringLiteral("echo")).kind(), MethodResult::Kind::success);
}

TEST_F(MethodChannelTest, undecodableMessagesAreMalformed)
{
    // A raw messenger handler answers bytes that are not a valid reply; the caller gets a
    // "malformed" error instead of an exception.
    messenger.setHandler(channelName, [](const QByteArray&, Messenger::Reply reply) { reply("\x07"); });
    const MethodResult reply = invoke(calling, QStringLiteral("echo"));
    EXPECT_EQ(reply.kind(), MethodResult::Kind::error);
    EXPECT_EQ(reply.code(), QStringLiteral("malformed"));

    handling.setMethodCallHandler(answerByMethod);
    std::optional<QByteArray> answer;
    // Bytes that do not decode as a method call; the handling side must still answer with a
    // decodable reply.
    messenger.send(channelName, QByteArray::fromHex("0301000000"), [&](const QByteArray& bytes) { answer = bytes; });
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(decodeReply(*answer).code(), QStringLiteral("malformed"));
}

TEST(MethodChannel, bothSidesOfAPairHandleAndCallOnOneChannelName)
{
    Messenger appSide;
    Messenger runnerSide;
    // Both sides use the same name, and each side's calls go to the other side's handler.
    Messenger::pair(appSide, runnerSide);
    MethodChannel app(appSide, channelName);
    MethodChannel runner(runnerSide, channelName);
    app.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
        co_return MethodResult::success(QStringLiteral("app handled ") + call.method);
    });
    runner.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
        co_return MethodResult::success(QStringLiteral("runner handled ") + call.method);
    });

    EXPECT_EQ(invoke(app, QStringLiteral("publish")).value(), QStringLiteral("runner handled publish"));
    EXPECT_EQ(invoke(runner, QStringLiteral("write")).value(), QStringLiteral("app handled write"));
}

TEST(MethodChannel, callsCompleteAsNotImplementedWhenTheMessengerIsGone)
{
    auto messenger = std::make_unique<Messenger>();
    MethodChannel handling(*messenger, channelName);
    MethodChannel calling(*messenger, channelName);
    handling.setMethodCallHandler(answerByMethod);

    QCoro::Task<MethodResult> pending = calling.invokeMethod(QStringLiteral("echo"), 1);
    // The messenger is destroyed while the call is pending; the pending task and any later call on
    // the surviving channel complete as notImplemented.
    messenger.reset();
    EXPECT_EQ(test::runTask(std::move(pending)).kind(), MethodResult::Kind::notImplemented);
    EXPECT_EQ(invoke(calling, QStringLiteral("echo")).kind(), MethodResult::Kind::notImplemented);
}

} // namespace
} // namespace pw::channel
