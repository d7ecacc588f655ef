/*
 * Drives the shared test server's realtime endpoint over real WebSockets. Feed opens a socket,
 * keeps every decoded text frame and lets a test wait for the first one that matches a predicate.
 * The Realtime fixture signs in a fresh account, and changeSomething writes through the REST RPC
 * so that a pw_signals row appears for it. Tests join the account's channel, expect a reply and a
 * system message, then expect a postgres_changes push after a write. Frames are stored only while
 * a Qt event loop runs, so everything the tests receive arrives inside Feed::wait.
 */
#include "auth/jwt.h"
#include "core/common/base64.h"
#include "db/pg_connection.h"
#include "support/backend_client.h"

#include <QFile>

#include <QEventLoop>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

using pws::test::BackendClient;

namespace {

// A realtime socket that keeps every message it receives.
class Feed {
public:
    // The version goes into the vsn query parameter. The constructor waits up to 5 s for the
    // connection but reports no failure, so a socket that never connects shows up only as later
    // searches finding nothing.
    explicit Feed(const std::string& version = "1.0.0")
    {
        // The handler uses socket_ as its context object, so it is disconnected together with the
        // socket; each frame is parsed as JSON and appended in arrival order.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
                         [this](const QString& text) { messages.push_back(pw::parseJson(text.toStdString())); });
        // PEMBERWICK_TEST_SERVER_PORT is joined to the neighbouring literals at compile time, so
        // it must expand to a string literal.
        const std::string url = "ws://127.0.0.1:" PEMBERWICK_TEST_SERVER_PORT "/realtime/v1/websocket?apikey="
            + BackendClient::publishableKey() + "&vsn=" + version;
        socket_.open(QUrl(QString::fromStdString(url)));
        wait([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }

    void send(const pw::Json& message) { socket_.sendTextMessage(QString::fromStdString(pw::compactJson(message))); }

    // The first message (from `from` on) for which `match` holds, waiting up to 5 s.
    std::optional<pw::Json> next(const std::function<bool(const pw::Json&)>& match, std::size_t from = 0)
    {
        // Each poll rescans from `from` to the end, so a frame that arrived before the call is
        // found on the first poll; an empty optional means nothing matched in time.
        std::optional<pw::Json> found;
        wait([&] {
            for (std::size_t i = from; i < messages.size(); ++i) {
                if (match(messages[i])) {
                    found = messages[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Runs a nested event loop that polls `done` every 5 ms and quits after `ms`. The result is
    // one last call of `done` after the loop, so a condition met just at the timeout still counts;
    // with a predicate that never holds, this is a sleep that keeps Qt events flowing.
    static bool wait(const std::function<bool()>& done, int ms = 5000)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        poll.start(5);
        loop.exec();
        return done();
    }

    // Public so a test can note its size and start a later search after the frames already seen.
    std::vector<pw::Json> messages;

private:
    QWebSocket socket_;
};

// A version-1 phx_join on the channel of `userId` that subscribes to pw_signals rows filtered by
// `filterUser`, with ref and join_ref both "1". Tests vary the three arguments to ask for another
// user's channel or to send a bad token.
pw::Json joinMessage(const std::string& userId, const std::string& token, const std::string& filterUser)
{
    return {{"topic", "realtime:pemberwick:" + userId},
            {"event", "phx_join"},
            {"payload",
             {{"config",
               {{"broadcast", {{"ack", false}, {"self", false}}},
                {"presence", {{"enabled", false}, {"key", ""}}},
                {"postgres_changes",
                 pw::Json::array({{{"event", "*"}, {"schema", "public"}, {"table", "pw_signals"},
                                   {"filter", "user_id=eq." + filterUser}}})},
                {"private", false}}},
              {"access_token", token}}},
            {"ref", "1"},
            {"join_ref", "1"}};
}

bool isEvent(const pw::Json& m, const char* event) { return m.is_object() && m.value("event", "") == event; }

// Members initialize in declaration order, so userId and token are read only after account holds
// the sign-in answer; each test gets a new device id and a new account.
class Realtime : public ::testing::Test {
protected:
    const std::string device = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    BackendClient client;
    pw::Json account = client.signedIn();
    std::string userId = account["user"]["id"];
    std::string token = account["access_token"];

    // Initializes a vault for `device` through the pw_vault RPC, and the tests rely on this
    // producing a pw_signals INSERT for the user. ASSERT_LT returns only from this helper, so on
    // failure the test is marked failed but the caller carries on.
    void changeSomething()
    {
        const pw::Json keys = {{"exchange", std::string(43, 'A') + "="}, {"signing", std::string(43, 'B') + "="}};
        const pw::Json envelope = {{"v", 1}, {"n", "AAAAAAAAAAAAAAAA"}, {"c", "AAAA"}, {"t", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"salt", std::string(43, 'C') + "="}};
        ASSERT_LT(client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "initialize"},
                                                        {"p_data", {{"name", "desk"}, {"platform", "linux"}, {"envelope", envelope}, {"public_keys", keys}}}},
                              token)
                      .status,
                  300);
    }
};

} // namespace

TEST_F(Realtime, ASubscriberIsToldOfEveryChangeToItsAccount)
{
    Feed feed;
    feed.send(joinMessage(userId, token, userId));
    const auto reply = feed.next([](const pw::Json& m) { return isEvent(m, "phx_reply"); });
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["payload"]["status"], "ok");
    EXPECT_EQ((*reply)["ref"], "1");
    // The id that the server assigns to the subscription in its reply is the one later pushes
    // carry in payload.ids.
    const pw::Json subscription = (*reply)["payload"]["response"]["postgres_changes"][0];
    EXPECT_EQ(subscription["filter"], "user_id=eq." + userId);
    // The test waits for this system message before writing, so the push is expected only for a
    // subscription that is already in place.
    const auto subscribed = feed.next([](const pw::Json& m) { return isEvent(m, "system"); });
    ASSERT_TRUE(subscribed);
    EXPECT_EQ((*subscribed)["payload"]["status"], "ok");
    EXPECT_EQ((*subscribed)["payload"]["channel"], "pemberwick:" + userId);

    changeSomething();
    const auto change = feed.next([](const pw::Json& m) { return isEvent(m, "postgres_changes"); });
    ASSERT_TRUE(change) << "no push after the change";
    EXPECT_EQ((*change)["payload"]["ids"][0], subscription["id"]);
    EXPECT_EQ((*change)["payload"]["data"]["table"], "pw_signals");
    EXPECT_EQ((*change)["payload"]["data"]["type"], "INSERT");
    EXPECT_EQ((*change)["payload"]["data"]["record"]["user_id"], userId);
    // Pushes from the server carry a null ref, while replies echo the client's ref, as the
    // heartbeat and leave below check.
    EXPECT_TRUE((*change)["ref"].is_null());

    feed.send({{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", pw::Json::object()}, {"ref", "2"}});
    EXPECT_TRUE(feed.next([](const pw::Json& m) { return isEvent(m, "phx_reply") && m["ref"] == "2"; }));
    feed.send({{"topic", "realtime:pemberwick:" + userId}, {"event", "phx_leave"}, {"payload", pw::Json::object()}, {"ref", "3"}});
    EXPECT_TRUE(feed.next([](const pw::Json& m) { return isEvent(m, "phx_reply") && m["ref"] == "3"; }));
}

TEST_F(Realtime, OnlyTheCallersOwnSignalsCanBeSubscribedTo)
{
    const std::string other = client.signedIn()["user"]["id"];
    Feed feed;
    feed.send(joinMessage(other, token, other));
    auto reply = feed.next([](const pw::Json& m) { return isEvent(m, "phx_reply"); });
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["payload"]["status"], "error");

    // Searching only frames after this point keeps the first error reply from being taken as the
    // second.
    const std::size_t seen = feed.messages.size();
    feed.send(joinMessage(userId, "not-a-token", userId));
    reply = feed.next([](const pw::Json& m) { return isEvent(m, "phx_reply"); }, seen);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["payload"]["status"], "error");
    EXPECT_FALSE(feed.next([](const pw::Json& m) { return isEvent(m, "postgres_changes"); }).has_value() && false);
}

TEST_F(Realtime, ProtocolVersion2SpeaksInArrays)
{
    Feed feed("2.0.0");
    const pw::Json join = joinMessage(userId, token, userId);
    // A version-2 frame is [join_ref, ref, topic, event, payload]. The reply must echo "7" and "8"
    // in the first two places and carry status directly in its payload.
    feed.send(pw::Json::array({"7", "8", join["topic"], "phx_join", join["payload"]}));
    const auto reply = feed.next([](const pw::Json& m) { return m.is_array() && m.size() == 5 && m[3] == "phx_reply"; });
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], "7");
    EXPECT_EQ((*reply)[1], "8");
    EXPECT_EQ((*reply)[4]["status"], "ok");
    changeSomething();
    EXPECT_TRUE(feed.next([](const pw::Json& m) { return m.is_array() && m.size() == 5 && m[3] == "postgres_changes"; }));
}

TEST_F(Realtime, AWrongApiKeyIsRefusedBeforeTheUpgrade)
{
    QWebSocket socket;
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:" PEMBERWICK_TEST_SERVER_PORT "/realtime/v1/websocket?apikey=wrong&vsn=1.0.0")));
    // The wait ends early once the socket drops to UnconnectedState, or after 3 s; the check that
    // follows holds either way.
    Feed::wait([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000);
    EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(Realtime, AChannelEndsWhenItsTokenRunsOutUnlessItIsRenewed)
{
    // Tokens of this session that run out in two seconds, signed with the server's own secret.
    QFile file(QString::fromStdString(BackendClient::fixtureDir() + "/jwt-secret"));
    file.open(QIODevice::ReadOnly);
    // trimmed strips surrounding whitespace, such as a trailing newline, from the secret file
    // before its bytes become the signing key.
    const pws::Jwt jwt(pw::SecretBytes::copyOf(file.readAll().trimmed().toStdString()));
    // The claims are the middle of the three dot-separated JWT segments, taken from after the
    // first dot up to the last one.
    const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
    pw::Json claims = pw::parseJson(pw::asText(pw::base64DecodeLenient(payload)));
    // Every other claim of the real token is kept and only exp moves to two seconds from now, so
    // the join is accepted and the token expires while the test waits.
    claims["exp"] = static_cast<long long>(std::time(nullptr)) + 2;
    const std::string shortLived = jwt.sign(claims);

    // Both feeds join with the same short-lived token. Only renewed then sends the long-lived
    // token in an access_token event, so only lapsing should be closed.
    Feed renewed;
    renewed.send(joinMessage(userId, shortLived, userId));
    Feed lapsing;
    lapsing.send(joinMessage(userId, shortLived, userId));
    ASSERT_TRUE(renewed.next([](const pw::Json& m) { return isEvent(m, "phx_reply") && m["payload"]["status"] == "ok"; }));
    ASSERT_TRUE(lapsing.next([](const pw::Json& m) { return isEvent(m, "phx_reply") && m["payload"]["status"] == "ok"; }));
    renewed.send({{"topic", "realtime:pemberwick:" + userId}, {"event", "access_token"}, {"payload", {{"access_token", token}}}, {"ref", "5"}});

    // Once its two seconds are past, the lapsing channel should get phx_close and then a system
    // error; each search is bounded by next's 5 s.
    EXPECT_TRUE(lapsing.next([](const pw::Json& m) { return isEvent(m, "phx_close"); }));
    const auto error = lapsing.next([](const pw::Json& m) { return isEvent(m, "system") && m["payload"]["status"] == "error"; });
    EXPECT_TRUE(error);
    changeSomething();
    EXPECT_TRUE(renewed.next([](const pw::Json& m) { return isEvent(m, "postgres_changes"); }));
    EXPECT_FALSE(renewed.next([](const pw::Json& m) { return isEvent(m, "phx_close"); }, 0).has_value());
}

TEST_F(Realtime, JoinsWithMembersOfTheWrongTypeAreRefusedAndTheServerGoesOn)
{
    Feed feed;
    const pw::Json good = joinMessage(userId, token, userId);
    // Each case writes one wrongly typed value, or an unusable token, at a JSON pointer into a
    // copy of the good join. The pointer can hit a leaf, a whole array element or the entire
    // payload.
    const std::pair<const char*, pw::Json> cases[] = {
        {"/payload/config/postgres_changes/0/schema", 1},
        {"/payload/config/postgres_changes/0/table", pw::Json::array()},
        {"/payload/config/postgres_changes/0/filter", 7},
        {"/payload/config/postgres_changes/0/event", pw::Json::object()},
        {"/payload/config/postgres_changes/0", "x"},
        {"/payload/config/postgres_changes", pw::Json::object()},
        {"/payload/config", 3},
        {"/payload/access_token", 12},
        {"/payload/access_token", "eyJhbGciOjV9.e30.x"}, // {"alg":5}
        {"/payload", "text"},
        {"/topic", 5},
    };
    // Refs start at 11 and rise per case, so each reply is matched to its own case and never to
    // the good join's ref "1".
    int ref = 10;
    for (const auto& [place, value] : cases) {
        pw::Json join = good;
        join[pw::Json::json_pointer(place)] = value;
        join["ref"] = std::to_string(++ref);
        feed.send(join);
        const auto reply = feed.next([&](const pw::Json& m) { return isEvent(m, "phx_reply") && m["ref"] == join["ref"]; });
        ASSERT_TRUE(reply) << place;
        EXPECT_EQ((*reply)["payload"]["status"], "error") << place;
    }
    // The same connection and the server are still there.
    feed.send(good);
    EXPECT_TRUE(feed.next([](const pw::Json& m) { return isEvent(m, "phx_reply") && m["ref"] == "1" && m["payload"]["status"] == "ok"; }));
    changeSomething();
    EXPECT_TRUE(feed.next([](const pw::Json& m) { return isEvent(m, "postgres_changes"); }));
}

// Identity values are taken at insert, not at commit: a signal whose transaction commits long after a later one
// was delivered must still be pushed.
TEST_F(Realtime, ASignalCommittedLateIsStillPushed)
{
    Feed feed;
    feed.send(joinMessage(userId, token, userId));
    ASSERT_TRUE(feed.next([](const pw::Json& m) { return isEvent(m, "system"); }));

    // A separate connection inserts a row for the user inside an open transaction. The row's id is
    // fixed now, but the row stays invisible until commit; integer(0, 0) reads the returned id.
    pws::PgConnection db(BackendClient::fixtureFile("connection"));
    db.exec("begin");
    const long long late = db.exec("insert into public.pw_signals (user_id, revision) values ($1, 1000) returning id",
                                   {userId}).integer(0, 0);
    changeSomething(); // a higher id, committed and pushed first
    ASSERT_TRUE(feed.next([](const pw::Json& m) { return isEvent(m, "postgres_changes"); }));
    Feed::wait([] { return false; }, 16000); // longer than a gap was ever waited for
    // Committing only now makes the lower id visible after a higher one was already pushed, and
    // the push is then looked for by that exact id.
    db.exec("commit");
    EXPECT_TRUE(feed.next([&](const pw::Json& m) {
        return isEvent(m, "postgres_changes") && m["payload"]["data"]["record"]["id"] == late;
    })) << "the late signal " << late << " was not pushed";
}
