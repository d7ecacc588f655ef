/*
 * Checks the server and a client node across real database outages, using the fixture's
 * PostgreSQL, which cluster stops and starts through the pg-cluster script. Each test gathers its
 * answers while the database is down and starts it again. It then checks three things: refusals
 * are 503 with a fixed text, acknowledged writes are present exactly once, and a client goes back
 * online by itself.
 */
#include "client_e2e_support.h"
#include "support/backend_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

using pws::test::Answer;
using pws::test::BackendClient;

namespace {

std::string newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Runs the script with `action` and the cluster directory, adding the port only for start, and
// waits up to 60 s. Its ASSERTs return only from this helper, so a failing script marks the test
// failed without ending it.
void cluster(const QString& action)
{
    const QString dir = QString::fromStdString(BackendClient::fixtureDir()) + QStringLiteral("/postgres");
    QStringList arguments{action, dir};
    if (action == QLatin1String("start"))
        arguments << QStringLiteral(PEMBERWICK_TEST_PG_PORT);
    QProcess process;
    process.start(QStringLiteral(PEMBERWICK_SOURCE_DIR "/scripts/pg-cluster"), arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The statuses of `count` requests sent at once, so that the server serves them on as many pooled connections.
std::vector<int> atOnce(const pw::Json& body, const std::string& token, int count)
{
    QNetworkAccessManager manager;
    std::vector<QNetworkReply*> replies;
    // All requests are posted before any is awaited, so they are in flight together; Qt opens up
    // to six parallel HTTP/1.1 connections per host.
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(QUrl(QString::fromStdString(BackendClient::base() + "/rest/v1/rpc/pw_vault")));
        request.setRawHeader("apikey", QByteArray::fromStdString(BackendClient::publishableKey()));
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + token));
        request.setRawHeader("Content-Type", "application/json");
        replies.push_back(manager.post(request, QByteArray::fromStdString(pw::compactJson(body))));
    }
    std::vector<int> statuses;
    for (QNetworkReply* reply : replies) {
        // A reply that has already finished will not emit finished again, and waiting on it would
        // hang, so it is read at once; a reply with no HTTP status reads as 0.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        statuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        delete reply;
    }
    return statuses;
}

// The reason of a realtime join's refusal, or "" when it was accepted or never answered.
std::string joinRefusal(const std::string& userId, const std::string& token)
{
    QWebSocket socket;
    std::string reason;
    bool answered = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& text) {
        const pw::Json message = pw::parseJson(text.toStdString());
        if (message.value("event", "") == "phx_reply") {
            answered = true;
            reason = message["payload"]["response"].value("reason", "");
        }
    });
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&] {
        const pw::Json join = {{"topic", "realtime:pemberwick:" + userId},
                               {"event", "phx_join"},
                               {"payload", {{"access_token", token}, {"config", {{"postgres_changes", pw::Json::array({{{"event", "*"}, {"schema", "public"}, {"table", "pw_signals"}, {"filter", "user_id=eq." + userId}}})}}}}},
                               {"ref", "1"}};
        socket.sendTextMessage(QString::fromStdString(pw::compactJson(join)));
    });
    socket.open(QUrl(QString::fromStdString("ws://127.0.0.1:" PEMBERWICK_TEST_SERVER_PORT "/realtime/v1/websocket?apikey="
                                            + BackendClient::publishableKey() + "&vsn=1.0.0")));
    // Up to 500 steps of 10 ms, about 5 s, while QTest::qWait keeps the socket's events running.
    for (int i = 0; i < 500 && !answered; ++i)
        QTest::qWait(10);
    return reason;
}

} // namespace

// The database goes away and comes back: the server answers 503 with a fixed text meanwhile, and afterwards serves
// at once on the same sessions, from every pooled connection.
TEST(ServerResilience, ALostDatabaseIsReconnected)
{
    BackendClient client;
    const pw::Json account = client.signedIn();
    const std::string token = account["access_token"];
    const pw::Json read = {{"p_device", newId()}, {"p_action", "read"}, {"p_data", pw::Json::object()}};
    // Six parallel reads place live connections to the running database in the pool, which the
    // final round checks are replaced after the restart.
    for (const int status : atOnce(read, token, 6))
        ASSERT_EQ(status, 200);

    cluster(QStringLiteral("stop"));
    const Answer during = client.post("/rest/v1/rpc/pw_vault", read, token);
    const Answer signIn = client.post("/auth/v1/token?grant_type=password", {{"email", account["email"]}, {"password", account["password"]}});
    const std::string refusal = joinRefusal(account["user"]["id"], token);
    // The database is running again before any expectation is checked, so later tests find it up
    // whatever these answers were.
    cluster(QStringLiteral("start"));

    EXPECT_EQ(during.status, 503);
    EXPECT_EQ(during.json()["code"], "unavailable") << during.body;
    EXPECT_EQ(during.json()["message"], "The service is unavailable.");
    EXPECT_EQ(signIn.status, 503);
    EXPECT_EQ(signIn.json()["message"], "The service is unavailable.") << signIn.body;
    EXPECT_EQ(refusal, "The service is unavailable.");
    for (const int status : atOnce(read, token, 6))
        EXPECT_EQ(status, 200) << "a pooled connection of the old database was used";
}

// Writes go on while the database stops and starts: every acknowledged one is there afterwards, and each once.
TEST(ServerResilience, AcknowledgedWritesSurviveAnOutageOnce)
{
    BackendClient client;
    const pw::Json account = client.signedIn();
    const std::string token = account["access_token"];
    const std::string device = newId();
    const pw::Json keys = {{"exchange", std::string(43, 'A') + "="}, {"signing", std::string(43, 'B') + "="}};
    const pw::Json envelope = {{"v", 1}, {"n", "AAAAAAAAAAAAAAAA"}, {"c", "AAAA"}, {"t", "AAAAAAAAAAAAAAAAAAAAAA=="}};
    pw::Json recovery = envelope;
    recovery["salt"] = std::string(43, 'C') + "=";
    ASSERT_LT(client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "initialize"}, {"p_data", {{"name", "desk"}, {"platform", "linux"}, {"envelope", recovery}, {"public_keys", keys}}}}, token).status, 300);
    const auto snapshot = [&] {
        return client.post("/rest/v1/rpc/pw_snapshot", {{"p_device", device}, {"p_revision", nullptr}}, token).json();
    };
    // Each applied create is expected to raise the revision by one from here.
    const long long revisionBefore = snapshot()["revision"];

    // The outage starts about 0.7 s into the write loop and lasts about 0.7 s plus the time the
    // stop takes; the scripts' output and exit status are ignored.
    std::thread outage([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const std::string script = PEMBERWICK_SOURCE_DIR "/scripts/pg-cluster";
        const std::string dir = BackendClient::fixtureDir() + "/postgres";
        std::system((script + " stop " + dir + " >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::system((script + " start " + dir + " " PEMBERWICK_TEST_PG_PORT " >/dev/null 2>&1").c_str());
    });
    std::set<std::string> sent, acknowledged;
    int refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // The loop runs for at least 4 s and until three writes were acknowledged, so it spans the
    // whole outage.
    while (std::chrono::steady_clock::now() < until || acknowledged.size() < 3) {
        const std::string list = newId();
        sent.insert(list);
        const Answer answer = client.post("/rest/v1/rpc/pw_mutate",
                                          {{"p_device", device}, {"p_operation", newId()}, {"p_action", "create"},
                                           {"p_data", {{"list_id", list}, {"base", 0}, {"envelope", envelope}, {"owner_key", envelope}, {"items", pw::Json::array()}}}},
                                          token);
        // A 503 counts as refused, yet such a list may still appear afterwards, so below only an
        // id that was never sent is an error.
        if (answer.status == 200)
            acknowledged.insert(list);
        else
            ++refused;
        ASSERT_TRUE(answer.status == 200 || answer.status == 503) << answer.status << " " << answer.body;
    }
    outage.join();
    EXPECT_GT(refused, 0) << "the outage fell between two writes";

    pw::Json after;
    // Retried every 250 ms, up to 40 times, until the snapshot has lists, which gives the database
    // about 10 s to come back.
    for (int attempt = 0; attempt < 40 && !after.contains("lists"); ++attempt) {
        after = snapshot();
        if (!after.contains("lists"))
            QThread::msleep(250);
    }
    std::set<std::string> present;
    for (const auto& list : after["lists"]) {
        const std::string id = list["id"];
        EXPECT_TRUE(present.insert(id).second) << id << " twice";
        EXPECT_TRUE(sent.contains(id)) << id << " was never sent";
    }
    for (const auto& id : acknowledged)
        EXPECT_TRUE(present.contains(id)) << "acknowledged " << id << " is gone";
    // Each present list comes from one applied create. For example, 12 lists over a starting
    // revision of 5 must give 17, and a higher revision means some write counted twice.
    EXPECT_EQ(after["revision"].get<long long>(), revisionBefore + static_cast<long long>(present.size()))
        << "a write was applied twice";
}

// The database goes away under an open account: its cycle fails as "unavailable", is tried again within seconds
// rather than at the next periodic cycle, and the account is back online by itself once the database is.
TEST(ServerResilience, AnOpenAccountComesBackOnlineByItselfAfterAnOutage)
{
    pw::e2e::Node node;
    node.firstDevice(pw::e2e::confirmedAccount());
    node.openLists();
    pw::e2e::finish(node.lists().sync());
    ASSERT_TRUE(node.lists().online());

    cluster(QStringLiteral("stop"));
    // Both states are read before the restart, so the restart cannot change them; the node must
    // then come online within 30 s with no further sync called.
    pw::e2e::finish(node.lists().sync());
    const bool offline = !node.lists().online();
    const bool retrying = node.lists().retryTimer().isActive();
    cluster(QStringLiteral("start"));
    EXPECT_TRUE(offline);
    EXPECT_TRUE(retrying) << "the outage waits for the periodic cycle";
    EXPECT_TRUE(pw::e2e::waitUntil([&] { return node.lists().online(); }, std::chrono::seconds(30)));
}
