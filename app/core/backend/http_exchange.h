#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>

#include <chrono>

class QNetworkAccessManager;

namespace pw {

// What came back over HTTP: any status counts as an answer.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// A JSON request to `url` carrying the publishable key.
QNetworkRequest backendRequest(const QUrl& url, const QString& publishableKey);

// Sends one request and waits at most `timeLimit` for the whole answer, not just for the next byte. Fails with
// TimeoutError when the limit passes and with NetworkError when no HTTP answer arrived. A null `body` sends none,
// an empty one an empty body (Content-Length 0).
QCoro::Task<HttpAnswer> httpExchange(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, std::chrono::milliseconds timeLimit);

} // namespace pw
