// Per-address limits behind a reverse proxy: only a trusted proxy's X-Forwarded-For names the client.
#include "client_e2e_support.h"
#include "support/backend_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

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
    // Addresses of this run only: limits are counted in the database that every test server shares.
    const int block = QRandomGenerator::global()->bounded(200);
    const std::string client = "198.18." + std::to_string(block) + ".1";
    const std::string neighbour = "198.18." + std::to_string(block) + ".2";
    OwnServer behindProxy({{QStringLiteral("PEMBERWICK_TRUSTED_PROXIES"), QStringLiteral("127.0.0.1,::1")},
                           {QStringLiteral("PEMBERWICK_REQUESTS_PER_ADDRESS"), QStringLiteral("3")}});
    const std::string base = behindProxy.base();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recoverFrom(base, client), 200) << i;
    EXPECT_EQ(recoverFrom(base, client), 429);
    EXPECT_EQ(recoverFrom(base, neighbour), 200) << "another client behind the same proxy";
    // Read from the end: what a client wrote itself before the proxy's entry is not believed.
    EXPECT_EQ(recoverFrom(base, neighbour + ", " + client), 429);
    EXPECT_EQ(recoverFrom(base, client + ", ::1"), 429) << "trusted proxies in the chain are skipped";

    // A server that trusts no proxy counts the peer (whose limit it sets high), whatever the header says.
    OwnServer direct;
    EXPECT_EQ(recoverFrom(direct.base(), client), 200);
}
