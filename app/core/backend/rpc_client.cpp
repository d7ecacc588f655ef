/*
 * Calls a named remote procedure as a POST of compact JSON to the REST endpoint, with the user's
 * bearer token, and turns the answer into JSON or an error. One deadline covers every step:
 * getting the token, the exchange and, after a 401, the refresh, the new token and the second
 * exchange. Each of these steps gets only the time that remains.
 */
#include "core/backend/rpc_client.h"

#include "core/backend/auth_client.h"
#include "core/backend/error_answers.h"
#include "core/backend/http_exchange.h"

#include <QDeadlineTimer>

namespace pw {

namespace {

// Clamps the remaining time at zero, so a step that starts after the deadline has passed gets a
// zero limit, never a negative one.
std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

RpcClient::RpcClient(AppConfig config, QNetworkAccessManager& network, AuthClient& auth)
    : config_(std::move(config)), network_(network), auth_(auth)
{
}

QCoro::Task<Json> RpcClient::rpc(QString name, Json parameters, std::chrono::milliseconds timeLimit)
{
    const QDeadlineTimer deadline(timeLimit);
    const QByteArray body = QByteArray::fromStdString(compactJson(parameters));
    QNetworkRequest request =
        backendRequest(QUrl(config_.restUrl().toString() + QStringLiteral("/rpc/") + name), config_.publishableKey());
    request.setRawHeader("Content-Profile", "public");

    QByteArray token = co_await auth_.accessToken(left(deadline));
    request.setRawHeader("Authorization", "Bearer " + token);
    HttpAnswer answer = co_await httpExchange(network_, request, "POST", body, left(deadline));
    // Only one retry is made. A second 401 falls through to the status check below and is thrown
    // as an error.
    if (answer.status == 401) {
        co_await auth_.refreshAfterRejection(token, left(deadline));
        token = co_await auth_.accessToken(left(deadline));
        request.setRawHeader("Authorization", "Bearer " + token);
        answer = co_await httpExchange(network_, request, "POST", body, left(deadline));
    }
    // Overwrites the token bytes once both attempts are done, so they do not stay in this buffer.
    token.fill('\0');

    if (answer.status < 200 || answer.status >= 300)
        throwRpcError(answer.status, answer.body);
    // A 204, or a body of white space only, yields null JSON instead of a parse failure.
    if (answer.status == 204 || answer.body.trimmed().isEmpty())
        co_return Json();
    co_return parseJson(std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())));
}

} // namespace pw
