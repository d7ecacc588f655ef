/*
 * Sends one request through the shared access manager and turns the reply into an HttpAnswer or a
 * typed failure. A single-shot timer owned by the reply aborts it at the time limit and marks it
 * with a dynamic property, so that after the await a timeout can be told apart from other aborts,
 * such as those of Backend::abortRequests.
 */
#include "core/backend/http_exchange.h"

#include "core/common/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace pw {

namespace {

// Set on the reply only by the timer's abort; any other abort leaves it unset and ends as
// NetworkError.
constexpr char timedOutProperty[] = "pemberwick_timed_out";

// Used by the unique_ptr below so the reply is released through the event loop on every exit,
// thrown ones included.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QNetworkRequest backendRequest(const QUrl& url, const QString& publishableKey)
{
    QNetworkRequest request(url);
    request.setRawHeader("apikey", publishableKey.toUtf8());
    request.setRawHeader("Accept", "application/json");
    return request;
}

QCoro::Task<HttpAnswer> httpExchange(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, std::chrono::milliseconds timeLimit)
{
    // A spent budget fails before anything is sent.
    if (timeLimit.count() <= 0)
        throw TimeoutError("no time left for the request");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // QByteArray() is null while QByteArray("") is only empty, which picks the overload with or
    // without a body.
    QNetworkReply* reply = body.isNull() ? network.sendCustomRequest(request, verb)
                                         : network.sendCustomRequest(request, verb, body);
    // Deleted later: the reply may still be inside its own signal when this coroutine ends.
    const std::unique_ptr<QNetworkReply, LaterDeleter> owner(reply);
    // A child of the reply, so it lives until the reply is gone even when the abort resumes this coroutine.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    timer->start(timeLimit);

    // Resumes when the reply finishes, which an abort also causes.
    co_await reply;
    // A reply that finished on its own must not be aborted and marked later by a timer that is
    // still running.
    timer->stop();

    if (reply->property(timedOutProperty).toBool())
        throw TimeoutError("the backend did not answer in time");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer got through: a DNS, connection or TLS failure, or an abort
    // from outside.
    if (!status.isValid())
        throw NetworkError(reply->errorString().toStdString());
    HttpAnswer answer;
    // Every status, 4xx and 5xx included, is handed back; callers decide what is an error.
    answer.status = status.toInt();
    answer.body = reply->readAll();
    co_return answer;
}

} // namespace pw
