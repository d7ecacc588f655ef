// Per-address limits behind a reverse proxy: only a trusted proxy's X-Forwarded-For names the client.
#include "client_e2e_support.h"
#include "support/backend_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace pw::e2e;

namespace {

// The status of a password recovery for an unknown address (no e-mail), sent with `forwardedFor`.
int recoverFrom(const std::string& base, const std::string& forwardedFor)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(base + "/auth/v1/recover")));
    request.setRawHeader("apikey", QByteArray::fromStdString(pws::test::BackendClient::publishableKey()));
    request.setRawHeader("Content-Type", "application/json");
    if (!forwardedFor.empty())
        request.setRawHeader("X-Forwarded-For", QByteArray::fromStdString(forwardedFor));
    const std::string body = pw::compactJson({{"email", pws::test::BackendClient::uniqueEmail()}});
    QNetworkReply* reply = manager.post(request, QByteArray::fromStdString(body));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

TEST(TrustedProxies, OnlyATrustedProxyNamesTheClientWhoseLimitCounts)
{
    OwnServer behindProxy({{QStringLiteral("PEMBERWICK_TRUSTED_PROXIES"), QStringLiteral("127.0.0.1,::1")},
                           {QStringLiteral("PEMBERWICK_REQUESTS_PER_ADDRESS"), QStringLiteral("3")}});
    const std::string base = behindProxy.base();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recoverFrom(base, "203.0.113.1"), 200) << i;
    EXPECT_EQ(recoverFrom(base, "203.0.113.1"), 429);
    EXPECT_EQ(recoverFrom(base, "203.0.113.2"), 200) << "another client behind the same proxy";
    // Read from the end: what a client wrote itself before the proxy's entry is not believed.
    EXPECT_EQ(recoverFrom(base, "198.51.100.7, 203.0.113.1"), 429);
    EXPECT_EQ(recoverFrom(base, "203.0.113.1, ::1"), 429) << "trusted proxies in the chain are skipped";

    // A server that trusts no proxy counts the peer, whatever the header says.
    OwnServer direct(std::map<QString, QString>{{QStringLiteral("PEMBERWICK_REQUESTS_PER_ADDRESS"), QStringLiteral("3")}});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recoverFrom(direct.base(), "203.0.113." + std::to_string(10 + i)), 200) << i;
    EXPECT_EQ(recoverFrom(direct.base(), "203.0.113.20"), 429);
}
