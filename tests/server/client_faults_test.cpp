// What goes wrong between the app and a real server: no server at all, a server that dies and comes back, an
// access token that runs out on the way, a realtime socket that drops. The session always survives.
#include "client_e2e_support.h"

#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_client.h"
#include "core/common/errors.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <ctime>

using namespace pw;
using namespace pw::e2e;

namespace {

QCoro::Task<Json> vaultRecord(BackendClient& rpc)
{
    return rpc.rpc(QStringLiteral("pw_vault"), vaultReadParameters(), 10s);
}

std::string closedPortBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

std::string accessTokenOf(Device& device) { return std::string(device.auth().session()->accessToken.text()); }

} // namespace

TEST(ClientFaults, WithoutAServerEveryCallFailsAsNetworkAndTheSessionStays)
{
    const Json account = confirmedAccount();
    Device online;
    online.signIn(account);
    const Json session = online.storedSession();

    Device offline(closedPortBase());
    EXPECT_EQ(describe(failureOf(offline.auth().signIn(QString::fromStdString(account["email"].get<std::string>()),
                                                       QStringLiteral("correct horse battery")))),
              "NetworkError");
    EXPECT_FALSE(offline.auth().signedIn());

    // The same session on a device whose server is out of reach, once fresh and once due for a refresh.
    Json due = session;
    due["expires_at"] = static_cast<long long>(std::time(nullptr)) + 30;
    for (const Json& stored : {session, due}) {
        offline.storeSession(stored);
        offline.start();
        ASSERT_TRUE(offline.auth().signedIn());
        EXPECT_EQ(describe(failureOf(vaultRecord(offline.rpc()))), "NetworkError");
        EXPECT_EQ(describe(failureOf(offline.auth().fetchUser())), "NetworkError");
        EXPECT_TRUE(offline.auth().signedIn());
        EXPECT_EQ(offline.storedSession(), stored);
    }

    // Signing out needs no server.
    finish(offline.auth().signOut());
    EXPECT_FALSE(offline.auth().signedIn());
    EXPECT_TRUE(offline.storedSession().is_null());
    EXPECT_TRUE(finish(vaultRecord(online.rpc())).is_null()) << "the unsent sign-out ended the session elsewhere";
}

TEST(ClientFaults, AServerThatDiesAndComesBackServesTheSameSession)
{
    OwnServer server;
    const Json account = confirmedAccount();
    Device device(server.base());
    device.signIn(account);
    EXPECT_TRUE(finish(vaultRecord(device.rpc())).is_null());

    server.kill();
    EXPECT_EQ(describe(failureOf(vaultRecord(device.rpc()))), "NetworkError");
    EXPECT_TRUE(device.auth().signedIn());
    // The app restarts meanwhile with a token due for renewal: the refresh fails, the session stays.
    Json due = device.storedSession();
    const std::string refreshToken = due["refresh_token"];
    due["expires_at"] = static_cast<long long>(std::time(nullptr)) + 30;
    device.storeSession(due);
    device.start();
    EXPECT_EQ(describe(failureOf(vaultRecord(device.rpc()))), "NetworkError");
    ASSERT_TRUE(device.auth().signedIn());

    server.start();
    EXPECT_TRUE(finish(vaultRecord(device.rpc())).is_null());
    EXPECT_NE(device.storedSession()["refresh_token"], refreshToken) << "the due token was not renewed";
    EXPECT_GT(device.storedSession()["expires_at"].get<long long>(), static_cast<long long>(std::time(nullptr)) + 600);
    EXPECT_EQ(finish(device.auth().fetchUser()).value("email", ""), account["email"]);
}

TEST(ClientFaults, AnAccessTokenThatRanOutIsRenewedOnceAndTheCallsRepeated)
{
    Device device;
    device.signIn(confirmedAccount());
    const std::string refreshToken = device.storedSession()["refresh_token"];
    Json expired = Json::object();
    expired["exp"] = static_cast<long long>(std::time(nullptr)) - 5;
    // The device still believes the token good for an hour: the server's refusal is the first it hears.
    const std::string stale = resignedToken(accessTokenOf(device), expired);
    restartWithToken(device, stale);
    ASSERT_EQ(accessTokenOf(device), stale);

    // Two calls refused at once share one refresh: a refresh token spent twice would end the session.
    auto one = vaultRecord(device.rpc());
    auto other = vaultRecord(device.rpc());
    EXPECT_TRUE(finish(std::move(one)).is_null());
    EXPECT_TRUE(finish(std::move(other)).is_null());
    ASSERT_TRUE(device.auth().signedIn());
    EXPECT_NE(accessTokenOf(device), stale);
    const Json stored = device.storedSession();
    EXPECT_NE(stored["refresh_token"], refreshToken);
    EXPECT_EQ(stored["access_token"], accessTokenOf(device));

    device.start();
    EXPECT_TRUE(finish(vaultRecord(device.rpc())).is_null()) << "the renewed session was not kept";
}

TEST(ClientFaults, ARealtimeChannelRejoinsAfterTheServerDiesAndHearsTheNextChange)
{
    OwnServer server;
    const Json credentials = confirmedAccount();
    Device listener(server.base());
    listener.signIn(credentials);
    const QString userId = QString::fromStdString(listener.auth().userId());
    RealtimeChannel* channel = listener.backend().realtime().channel(
        QStringLiteral("pemberwick:") + userId,
        RealtimeChannel::changesOf(QStringLiteral("public"), QStringLiteral("pw_signals"),
                                   QStringLiteral("user_id=eq.") + userId));
    int subscriptions = 0;
    std::vector<Json> changes;
    QObject::connect(channel, &RealtimeChannel::subscribed, channel, [&] { ++subscriptions; });
    QObject::connect(channel, &RealtimeChannel::changed, channel, [&](const Json& data) { changes.push_back(data); });
    ASSERT_TRUE(waitUntil([&] { return subscriptions == 1; }));

    // Changes come from another device on the shared server.
    VaultCrypto crypto;
    Device writer;
    writer.signIn(credentials);
    Account& account = writer.open();
    finish(account.initialize(crypto.recoveryWords()));
    ASSERT_TRUE(waitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].value("table", ""), "pw_signals");
    EXPECT_EQ(changes[0]["record"].value("user_id", ""), userId.toStdString());

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return channel->state() != RealtimeChannel::State::Subscribed; }));
    server.start();
    ASSERT_TRUE(waitUntil([&] { return subscriptions == 2; }, 60s)) << "the channel did not rejoin";
    EXPECT_TRUE(listener.backend().realtime().isConnected());
    EXPECT_TRUE(listener.auth().signedIn());

    finish(account.renew(crypto.recoveryWords()));
    ASSERT_TRUE(waitUntil([&] { return changes.size() >= 2; })) << "no change after the rejoin";
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1]["record"].value("user_id", ""), userId.toStdString());
    listener.backend().realtime().removeChannel(channel);
}
