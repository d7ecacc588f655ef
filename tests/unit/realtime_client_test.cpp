/*
 * Drives RealtimeClient against a FakeBackendServer that records every socket URL and frame. The
 * tests cover joining a change channel with the access token, heartbeats, rejoining after a lost
 * connection, refused and unanswered joins, the growing wait between attempts, passing on a
 * renewed token and leaving. The fixture signs in while it is built, so every client it makes
 * joins with access-1; any later auth request, such as a refresh, is answered with access-2.
 * client() builds a client with reconnection waits of 20 to 40 ms, and signalsChannel() then opens
 * the channel the tests watch. The tests wait on QSignalSpy counts and on the server's recorded
 * frames, and QTest::qWaitFor gives up after ten seconds.
 */
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_client.h"
#include "core/common/errors.h"
#include "core/config/secure_session_storage.h"
#include "support/fake_backend_server.h"
#include "support/fake_clock.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;
using pw::test::runTask;
using namespace std::chrono_literals;

namespace {

const QString userId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

Json session(const std::string& access, const std::string& refresh)
{
    return test::authSession(access, refresh, userId.toStdString(), "ada@example.org");
}

bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

class RealtimeClientTest : public ::testing::Test {
protected:
    RealtimeClientTest()
    {
        // Only the password grant gets access-1; every other request, including a refresh, gets
        // access-2.
        server.handler = [](const FakeRequest& request) {
            if (request.target == "/auth/v1/token?grant_type=password")
                return FakeAnswer::json(200, session("access-1", "refresh-1"));
            return FakeAnswer::json(200, session("access-2", "refresh-2"));
        };
        runTask(auth.signIn("ada@example.org", "pw"));
    }

    // Short waits keep the reconnection tests fast; assigning to realtime destroys any earlier
    // client only after the new one is built.
    RealtimeClient& client(std::chrono::milliseconds heartbeat = 10s)
    {
        RealtimeTiming timing;
        timing.heartbeat = heartbeat;
        timing.reconnectFirst = 20ms;
        timing.reconnectLongest = 40ms;
        realtime = std::make_unique<RealtimeClient>(server.config(), auth, timing);
        return *realtime;
    }
    // Channel on the topic pemberwick:<user id> that asks for changes to public.pw_signals rows
    // filtered to this user's id.
    RealtimeChannel* signalsChannel()
    {
        return realtime->channel(
            QStringLiteral("pemberwick:") + userId,
            RealtimeChannel::changesOf(QStringLiteral("public"), QStringLiteral("pw_signals"),
                                       QStringLiteral("user_id=eq.") + userId));
    }
    // Frames recorded on one connection, counted from 0 in the order the connections opened, whose
    // event matches; a frame without an event matches only an empty name.
    std::vector<Json> framesOn(int connection, const std::string& event) const
    {
        std::vector<Json> found;
        for (const auto& frame : server.frames) {
            if (frame.connection == connection && frame.message.value("event", "") == event)
                found.push_back(frame.message);
        }
        return found;
    }

    // Members are built in this order and destroyed in reverse, so realtime goes first and auth,
    // storage and the server outlive it.
    test::FakeBackendServer server;
    test::InMemorySecureStore store;
    test::FakeClock clock;
    QNetworkAccessManager network;
    SecureSessionStorage storage{store, server.config().sessionStorageKey()};
    AuthClient auth{server.config(), network, storage, clock};
    std::unique_ptr<RealtimeClient> realtime;
};

} // namespace

TEST_F(RealtimeClientTest, JoinsWithTheAccessTokenAndReportsSubscriptionAndChanges)
{
    // A 300 ms heartbeat lets the test see one within its wait.
    client(300ms);
    RealtimeChannel* channel = signalsChannel();
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    QSignalSpy changed(channel, &RealtimeChannel::changed);
    ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Subscribed);

    // One socket so far, on the realtime websocket path, with the publishable key and the protocol
    // version in its query.
    ASSERT_EQ(server.socketUrls.size(), 1u);
    EXPECT_EQ(server.socketUrls[0].path(), "/realtime/v1/websocket");
    const QUrlQuery query(server.socketUrls[0]);
    EXPECT_EQ(query.queryItemValue("apikey"), test::FakeBackendServer::publishableKey());
    EXPECT_EQ(query.queryItemValue("vsn"), "1.0.0");

    const std::vector<Json> joins = framesOn(0, "phx_join");
    ASSERT_EQ(joins.size(), 1u);
    const std::string uid = userId.toStdString();
    EXPECT_EQ(joins[0]["topic"], "realtime:pemberwick:" + uid);
    // On a join, join_ref equals ref; later frames for this channel, such as a leave or a token
    // renewal, carry the same join_ref.
    EXPECT_EQ(joins[0]["join_ref"], joins[0]["ref"]);
    // The whole payload is compared as text, so every config field counts; the access token is the
    // one from sign-in.
    EXPECT_EQ(compactJson(joins[0]["payload"]),
              R"({"config":{"broadcast":{"ack":false,"self":false},"presence":{"enabled":false,"key":""},)"
              R"("postgres_changes":[{"event":"*","schema":"public","table":"pw_signals","filter":"user_id=eq.)"
                  + uid + R"("}],"private":false},"access_token":"access-1"})");

    // A change the server pushes on the channel's topic; the changed signal carries its data
    // object, here a record with revision 12.
    Json change = Json::object();
    change["topic"] = "realtime:pemberwick:" + uid;
    change["event"] = "postgres_changes";
    change["payload"] = parseJson(R"({"ids":[31415],"data":{"schema":"public","table":"pw_signals","type":"INSERT",)"
                                  R"("record":{"id":7,"revision":12},"errors":null}})");
    change["ref"] = nullptr;
    server.push(change);
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
    EXPECT_EQ(changed.at(0).at(0).value<Json>()["record"]["revision"], 12);

    // Heartbeats go on the phoenix topic with an empty payload and no join_ref.
    ASSERT_TRUE(waitFor([&] { return !framesOn(0, "heartbeat").empty(); }));
    const Json beat = framesOn(0, "heartbeat").front();
    EXPECT_EQ(beat["topic"], "phoenix");
    EXPECT_EQ(beat["payload"], Json::object());
    EXPECT_TRUE(beat["join_ref"].is_null());
    EXPECT_EQ(server.socketUrls.size(), 1u) << "answered heartbeats keep the connection";
}

TEST_F(RealtimeClientTest, ALostConnectionIsOpenedAgainAndTheChannelRejoined)
{
    // Three ways to lose the channel: heartbeats go unanswered, the sockets are dropped, or the
    // server closes the channel.
    const std::function<void(test::FakeBackendServer&)> faults[] = {
        [](test::FakeBackendServer& s) { s.answerHeartbeats = false; },
        [](test::FakeBackendServer& s) { s.dropSockets(); },
        [](test::FakeBackendServer& s) {
            Json close = Json::object();
            close["topic"] = "realtime:pemberwick:" + userId.toStdString();
            close["event"] = "phx_close";
            close["payload"] = Json::object();
            close["ref"] = nullptr;
            s.push(close);
        },
    };
    // Each round clears what the server recorded and starts a fresh client, so connection 1 is
    // that round's first reconnection.
    for (const auto& fault : faults) {
        server.frames.clear();
        server.socketUrls.clear();
        server.answerHeartbeats = true;
        client(150ms);
        RealtimeChannel* channel = signalsChannel();
        QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
        ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));

        fault(server);
        ASSERT_TRUE(waitFor([&] { return subscribed.size() == 2; }));
        // A second subscription comes on a new socket in every case, including the channel close.
        EXPECT_GE(server.socketUrls.size(), 2u);
        const std::vector<Json> rejoins = framesOn(1, "phx_join");
        ASSERT_EQ(rejoins.size(), 1u);
        // The rejoin still uses access-1, since no refresh happened.
        EXPECT_EQ(rejoins[0]["payload"]["access_token"], "access-1");
        // The client is destroyed and the sockets dropped so that nothing carries into the next
        // round.
        realtime.reset();
        server.dropSockets();
    }
}

TEST_F(RealtimeClientTest, ARefusedJoinIsReportedAndTriedAgain)
{
    server.joins = test::FakeBackendServer::Joins::refuse;
    client();
    RealtimeChannel* channel = signalsChannel();
    QSignalSpy failed(channel, &RealtimeChannel::failed);
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    ASSERT_TRUE(waitFor([&] { return failed.size() >= 1; }));
    // The server's refusal reason reaches the failed signal; attempts keep coming, so once joins
    // are confirmed a subscription follows without another call.
    EXPECT_EQ(failed.at(0).at(0).toString(), "Invalid token");

    server.joins = test::FakeBackendServer::Joins::confirm;
    ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));
}

TEST_F(RealtimeClientTest, AJoinNeverConfirmedIsTriedAgainOnANewConnection)
{
    server.joins = test::FakeBackendServer::Joins::ignore;
    RealtimeTiming timing;
    timing.reconnectFirst = 20ms;
    timing.reconnectLongest = 20ms;
    // Joins are never answered; with a 200 ms connect limit the client gives up on the socket and
    // opens a new one, at least twice here.
    timing.connectLimit = 200ms;
    realtime = std::make_unique<RealtimeClient>(server.config(), auth, timing);
    RealtimeChannel* channel = signalsChannel();
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    ASSERT_TRUE(waitFor([&] { return server.socketUrls.size() >= 2; }));

    server.joins = test::FakeBackendServer::Joins::confirm;
    ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));
    // No heartbeat frame was sent, so the connect limit, not a missed heartbeat, led to the new
    // connection.
    EXPECT_EQ(server.framesWith("heartbeat").size(), 0u) << "the heartbeat is not what noticed it";
}

TEST_F(RealtimeClientTest, AttemptsWhileTheServiceIsAwayWaitLongerUpToABoundAndASubscriptionStartsOver)
{
    server.joins = test::FakeBackendServer::Joins::refuse;
    realtime = std::make_unique<RealtimeClient>(server.config(), auth); // the app's own waits
    RealtimeChannel* channel = signalsChannel();
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    const QTimer& waiting = realtime->reconnectTimer();
    // Checks that an attempt is scheduled with a wait between half the step and the step, e.g. 500
    // to 1000 ms for the first one.
    const auto scheduled = [&](std::chrono::milliseconds step) {
        EXPECT_TRUE(waitFor([&] { return waiting.isActive(); })) << "no attempt scheduled";
        EXPECT_LE(waiting.interval(), step.count());
        EXPECT_GE(waiting.interval(), step.count() / 2);
    };
    scheduled(1000ms);
    // Each refused attempt doubles the upper bound: 1000, 2000, 4000, and then it stays at 5000.
    for (const auto step : {2000ms, 4000ms, 5000ms, 5000ms}) {
        SCOPED_TRACE(step.count());
        realtime->retryNow(); // the attempt is made now and refused again
        // retryNow stops the pending wait before it makes its attempt.
        EXPECT_FALSE(waiting.isActive());
        scheduled(step);
    }

    server.joins = test::FakeBackendServer::Joins::confirm;
    realtime->retryNow();
    ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));
    server.dropSockets();
    // After a subscription has succeeded, the next lost connection starts over at the 1000 ms
    // step.
    scheduled(1000ms);
}

TEST(BackendReconnection, ARequestTheServiceAnswersRetriesAWaitingReconnectionAtOnce)
{
    test::FakeBackendServer server;
    bool serviceDown = false;
    server.handler = [&](const FakeRequest& request) {
        if (request.path() == "/auth/v1/token")
            return FakeAnswer::json(200, session("access-1", "refresh-1"));
        if (serviceDown)
            return FakeAnswer::rpcError(503, "unavailable", "The service is unavailable.");
        return FakeAnswer::json(200, Json());
    };
    test::InMemorySecureStore store;
    test::FakeClock clock;
    RealtimeTiming timing;
    // Hour-long waits, so a reconnection within the test can only come from the successful RPC.
    timing.reconnectFirst = timing.reconnectLongest = std::chrono::hours(1);
    Backend backend(server.config(), store, clock, timing);
    runTask(backend.auth().signIn("ada@example.org", "pw"));
    server.joins = test::FakeBackendServer::Joins::refuse;
    RealtimeChannel* channel = backend.realtime().channel(
        QStringLiteral("pemberwick:") + userId,
        RealtimeChannel::changesOf(QStringLiteral("public"), QStringLiteral("pw_signals"),
                                   QStringLiteral("user_id=eq.") + userId));
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    // The first join is refused, which leaves a reconnection waiting; joins are confirmed from
    // here on, so the next attempt will succeed.
    ASSERT_TRUE(waitFor([&] { return backend.realtime().reconnectTimer().isActive(); }));
    server.joins = test::FakeBackendServer::Joins::confirm;

    // A service that answers it is unavailable is not back yet.
    serviceDown = true;
    const Json parameters = Json::object();
    // A 503 answer throws BackendError and leaves the wait in place.
    EXPECT_THROW(runTask(backend.rpc().rpc(QStringLiteral("pw_vault"), parameters, 10s)), BackendError);
    EXPECT_TRUE(backend.realtime().reconnectTimer().isActive());

    serviceDown = false;
    // A successful RPC shows that the service is back and makes the waiting reconnection try at
    // once.
    runTask(backend.rpc().rpc(QStringLiteral("pw_vault"), parameters, 10s));
    EXPECT_TRUE(waitFor([&] { return subscribed.size() == 1; })) << "the reconnection waited for its hour";
}

TEST_F(RealtimeClientTest, ARenewedAccessTokenIsPassedToTheJoinedChannel)
{
    client();
    RealtimeChannel* channel = signalsChannel();
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));

    // Moving the fake clock forward makes refreshIfDue renew the session, and the handler answers
    // the refresh with access-2.
    clock.advance(3600 - 60);
    runTask(auth.refreshIfDue());
    // The client passes the new token in an access_token frame for the joined channel, carrying
    // the join's join_ref.
    ASSERT_TRUE(waitFor([&] { return !server.framesWith("access_token").empty(); }));
    const Json renewal = server.framesWith("access_token").front();
    EXPECT_EQ(renewal["topic"], "realtime:pemberwick:" + userId.toStdString());
    EXPECT_EQ(renewal["payload"], parseJson(R"({"access_token":"access-2"})"));
    EXPECT_EQ(renewal["join_ref"], server.framesWith("phx_join").front()["join_ref"]);
}

TEST_F(RealtimeClientTest, LeavingTheLastChannelSaysSoAndClosesTheSocket)
{
    client();
    RealtimeChannel* channel = signalsChannel();
    QSignalSpy subscribed(channel, &RealtimeChannel::subscribed);
    ASSERT_TRUE(waitFor([&] { return subscribed.size() == 1; }));

    // Removing the only channel sends phx_leave with its join_ref and closes the socket.
    realtime->removeChannel(channel);
    ASSERT_TRUE(waitFor([&] { return server.openSockets() == 0; }));
    const std::vector<Json> leaves = server.framesWith("phx_leave");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]["join_ref"], server.framesWith("phx_join").front()["join_ref"]);
    EXPECT_FALSE(realtime->isConnected());
    // After 100 ms there is still only one socket URL, because with no channels the client does
    // not reconnect.
    QTest::qWait(100);
    EXPECT_EQ(server.socketUrls.size(), 1u) << "no reconnection without channels";
}
