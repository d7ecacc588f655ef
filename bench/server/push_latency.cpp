// Time from a change made through the server to its realtime push reaching a subscriber.
//   server_push_bench URL PUBLISHABLE_KEY EMAIL PASSWORD DEVICE LIST [CHANGES]
// Signs in, joins the account's realtime topic, then makes CHANGES changes one at a time, each after a random
// pause so that they do not fall in step with anything periodic in the server. A change counts from the moment its request
// is sent, so the figure includes the request itself. Prints the median and the 95th percentile.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// stepTimeoutMs bounds each single wait (connection, subscription, HTTP answer, pause, push) and
// is also the HTTP transfer timeout; runTimeoutMs is checked only before each change, so a slow
// run ends at the next change after two minutes, not in the middle of one.
constexpr qint64 stepTimeoutMs = 5000;
constexpr qint64 runTimeoutMs = 120000;

// nlohmann::json works with std::string, and toStdString gives UTF-8.
std::string text(const QString& value) { return value.toStdString(); }

// Handles events until `done` holds; fails after `timeoutMs`. Sleeps between events: the client must not take
// processor time from the server it measures.
void waitUntil(const std::function<bool()>& done, qint64 timeoutMs, const char* what)
{
    // The elapsed time is checked only after done() has returned false, so a condition that
    // already holds returns at once however long the call took.
    QElapsedTimer clock;
    clock.start();
    // processEvents(WaitForMoreEvents) can block indefinitely without an event; this 2 ms timer
    // makes it return, so that a pause tested only in done() ends and the time-out check is
    // reached. It lives only for this call.
    QTimer tick; // wakes the loop to notice pauses ending and time-outs
    tick.start(2);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        // Frames and replies are handled inside this call, so state set by onFrame or a finished
        // reply is visible to done() on the next pass.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Must be used in order signIn, subscribe, measure: subscribe needs token_ and userId_, and
// measure counts pushes on the subscribed socket. clock_ starts at construction, so send times and
// push times share one monotonic clock.
class Bench {
public:
    Bench(QString url, QString key) : url_(std::move(url)), key_(std::move(key)) { clock_.start(); }

    // post throws unless the answer is HTTP 200, and at() throws when the session lacks
    // access_token or user.id, so a failed sign-in ends the run in main's catch.
    void signIn(const QString& email, const QString& password)
    {
        QNetworkRequest request(QUrl(url_ + "/auth/v1/token?grant_type=password"));
        request.setRawHeader("apikey", key_.toUtf8());
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
        const Json session = post(request, {{"email", text(email)}, {"password", text(password)}});
        token_ = session.at("access_token").get<std::string>();
        userId_ = session.at("user").at("id").get<std::string>();
    }

    void subscribe()
    {
        QUrl address(url_ + "/realtime/v1/websocket");
        // The socket uses the REST base URL: https becomes wss, any other scheme becomes ws.
        address.setScheme(address.scheme() == "https" ? "wss" : "ws");
        QUrlQuery query;
        query.addQueryItem("apikey", key_);
        query.addQueryItem("vsn", "1.0.0");
        address.setQuery(query);
        // Connected before open so no frame can be missed; the handler runs inside waitUntil's
        // processEvents.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& frame) { onFrame(frame); });
        socket_.open(address);
        waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, stepTimeoutMs, "the WebSocket");

        // Topic and postgres_changes filter both carry this user's id, so only changes to this
        // user's pw_signals rows arrive as pushes.
        const std::string topic = "realtime:pemberwick:" + userId_;
        const Json change = {{"event", "*"}, {"schema", "public"}, {"table", "pw_signals"}, {"filter", "user_id=eq." + userId_}};
        const Json config = {{"broadcast", {{"ack", false}, {"self", false}}},
                             {"presence", {{"enabled", false}, {"key", ""}}},
                             {"postgres_changes", Json::array({change})},
                             {"private", false}};
        // Only one join is sent on this socket, so ref and join_ref can be fixed.
        const Json join = {{"topic", topic},
                           {"event", "phx_join"},
                           {"payload", {{"config", config}, {"access_token", token_}}},
                           {"ref", "1"},
                           {"join_ref", "1"}};
        socket_.sendTextMessage(QString::fromStdString(join.dump()));
        // Ends on a system frame with status ok, or early on a phx_reply with any other status;
        // the refusal is thrown here, outside the event handler.
        waitUntil([this] { return subscribed_ || !refusal_.empty(); }, stepTimeoutMs, "the subscription");
        if (!refusal_.empty())
            throw std::runtime_error("the server refused the subscription: " + refusal_);
    }

    // Milliseconds from sending each change to its push.
    std::vector<double> measure(const QString& device, const QString& list, int changes)
    {
        std::vector<double> latencies;
        for (int i = 0; i < changes; ++i) {
            if (clock_.elapsed() > runTimeoutMs)
                throw std::runtime_error("the run took too long");
            // bounded(50) gives 0 to 49 ms of pause.
            const qint64 resume = clock_.elapsed() + QRandomGenerator::global()->bounded(50);
            waitUntil([&] { return clock_.elapsed() >= resume; }, stepTimeoutMs, "the pause");

            // change() blocks until the HTTP answer, so a push that arrives before the answer is
            // already counted and the wait below returns at once.
            const std::size_t before = pushes_.size();
            // Nanoseconds for sub-millisecond resolution: a push 12,345,678 ns after sending is
            // stored as 12.3 ms below.
            const qint64 sent = clock_.nsecsElapsed();
            change(device, list);
            waitUntil([&] { return pushes_.size() > before; }, stepTimeoutMs, "a push");
            // Two pushes for one change would make the count pass before + 1, and pairing pushes
            // with changes would no longer hold, so the run stops.
            if (pushes_.size() != before + 1)
                throw std::runtime_error("more pushes than changes");
            // pushes_.back() is the single push that arrived for this change.
            latencies.push_back(static_cast<double>(pushes_.back() - sent) / 1e6);
        }
        return latencies;
    }

private:
    // Takes the request by value so the transfer timeout is set on a copy; blocks until the reply
    // finishes.
    Json post(QNetworkRequest request, const Json& body)
    {
        request.setTransferTimeout(static_cast<int>(stepTimeoutMs));
        QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(body.dump()));
        waitUntil([reply] { return reply->isFinished(); }, stepTimeoutMs, "an answer");
        // Deletion is deferred to the event loop, so the reply is still readable on the next
        // lines.
        reply->deleteLater();
        // No HTTP answer (time-out, refused connection) leaves the attribute invalid, toInt gives
        // 0, and the call throws with "HTTP 0".
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        if (status != 200)
            throw std::runtime_error("HTTP " + std::to_string(status) + ": " + answer.toStdString());
        // Throws on a body that is not JSON; change() ignores the parsed result.
        return Json::parse(answer.toStdString());
    }

    void change(const QString& device, const QString& list)
    {
        QNetworkRequest request(QUrl(url_ + "/rest/v1/rpc/pw_mutate"));
        request.setRawHeader("apikey", key_.toUtf8());
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + token_));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Content-Profile", "public");
        // A fresh UUID for each call, so every change has a new operation id and a new item id.
        const auto id = [] { return text(QUuid::createUuid().toString(QUuid::WithoutBraces)); };
        // The same envelope goes with every change; only the ids and the list differ.
        const Json envelope = {{"v", 1}, {"n", "AAAAAAAAAAAAAAAA"}, {"c", "QUFBQUFB"}, {"t", "AAAAAAAAAAAAAAAAAAAAAA=="}};
        post(request, {{"p_device", text(device)},
                       {"p_operation", id()},
                       {"p_action", "item_create"},
                       {"p_data", {{"id", id()}, {"list_id", text(list)}, {"base", 0}, {"key_version", 1}, {"envelope", envelope}}}});
    }

    void onFrame(const QString& frame)
    {
        // Timestamp before parsing, so parse time is not counted in the latency.
        const qint64 at = clock_.nsecsElapsed();
        // Without exceptions, malformed text parses to a discarded value, which is not an object,
        // so such frames are ignored.
        const Json message = Json::parse(frame.toStdString(), nullptr, false);
        if (!message.is_object())
            return;
        const std::string event = message.value("event", "");
        const Json payload = message.value("payload", Json::object());
        // Any postgres_changes frame counts as a push, whatever its payload.
        if (event == "postgres_changes")
            pushes_.push_back(at);
        else if (event == "system" && payload.value("status", "") == "ok")
            subscribed_ = true;
        else if (event == "phx_reply" && payload.value("status", "") != "ok")
            refusal_ = frame.toStdString(); // exceptions must not cross Qt's event loop
    }

    QString url_, key_;
    QNetworkAccessManager network_;
    QWebSocket socket_;
    // refusal_ and subscribed_ are written by onFrame and read by the predicates in subscribe.
    std::string token_, userId_, refusal_;
    QElapsedTimer clock_;
    // nsecsElapsed values of clock_, one per push, in arrival order.
    std::vector<qint64> pushes_;
    bool subscribed_ = false;
};

// Nearest rank on a sorted copy: index = fraction × (n − 1) rounded. With 300 values the median is
// index 150 (149.5 + 0.5) and the 95th percentile index 284 (284.05 + 0.5 → 284.55). `values` must
// not be empty.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 7) {
        std::fputs("usage: server_push_bench URL PUBLISHABLE_KEY EMAIL PASSWORD DEVICE LIST [CHANGES]\n", stderr);
        return 2;
    }
    // toInt gives 0 for text that is not a number; max(changes, 1) below still makes one change,
    // so percentile always has a value.
    const int changes = args.size() > 7 ? args[7].toInt() : 300;
    try {
        Bench bench(args[1], args[2]);
        bench.signIn(args[3], args[4]);
        bench.subscribe();
        const std::vector<double> latencies = bench.measure(args[5], args[6], std::max(changes, 1));
        std::printf("push_latency_median %.1f ms\n", percentile(latencies, 0.5));
        std::printf("push_latency_p95 %.1f ms\n", percentile(latencies, 0.95));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server_push_bench: %s\n", e.what());
        return 1;
    }
}
