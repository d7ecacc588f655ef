/*
 * A local HTTP server for tests that records each request, answers it through a handler the test
 * sets, and hands connections whose request line starts with the realtime path to a WebSocket
 * server. HTTP bytes gather in a buffer per socket until a header block and its Content-Length
 * body are complete; each parsed request is stored in `requests` before the handler sees it, and
 * its answer is sent, held without reply, or turned into an aborted connection. Frames from
 * realtime sockets are recorded in `frames` with their connection number and get phx_reply answers
 * to heartbeat, join and leave, with joins answered, refused or ignored as `joins` says.
 */
#include "support/fake_backend_server.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

namespace pw::test {

namespace {

const QByteArray realtimePrefix = "GET /realtime/";

Json message(const std::string& topic, const std::string& event, Json payload, const Json& ref)
{
    Json m = Json::object();
    m["topic"] = topic;
    m["event"] = event;
    m["payload"] = std::move(payload);
    m["ref"] = ref;
    return m;
}

void sendJson(QWebSocket* socket, const Json& value)
{
    socket->sendTextMessage(QString::fromStdString(compactJson(value)));
}

} // namespace

QByteArray FakeRequest::header(const QByteArray& name) const
{
    // _read stores header names in lower case, so lowering the asked name makes the lookup
    // case-insensitive; a missing header gives an empty array.
    const auto found = headers.find(name.toLower());
    return found == headers.end() ? QByteArray() : found->second;
}

QString FakeRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    // Cuts the query off the target: "/rpc/x?a=1" gives "/rpc/x"; a target without '?' is kept
    // whole.
    return QString::fromUtf8(query < 0 ? target : target.left(query));
}

Json FakeRequest::json() const
{
    // An empty body gives a null Json instead of a parse attempt.
    return body.isEmpty() ? Json() : parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

FakeAnswer FakeAnswer::json(int status, const Json& body)
{
    FakeAnswer answer;
    answer.status = status;
    answer.body = QByteArray::fromStdString(compactJson(body));
    return answer;
}

FakeAnswer FakeAnswer::rpcError(int status, const std::string& code, const std::string& message)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message;
    // An error body with code and message, and details and hint always null.
    body["details"] = nullptr;
    body["hint"] = nullptr;
    return json(status, body);
}

Json authUser(const std::string& userId, const std::string& email)
{
    Json user = Json::object();
    user["id"] = userId;
    user["aud"] = "authenticated";
    user["email"] = email;
    return user;
}

Json authSession(const std::string& access, const std::string& refresh, const std::string& userId,
                 const std::string& email)
{
    Json session = Json::object();
    session["access_token"] = access;
    session["token_type"] = "bearer";
    // Every fake session claims the same one-hour lifetime.
    session["expires_in"] = 3600;
    session["refresh_token"] = refresh;
    session["user"] = authUser(userId, email);
    return session;
}

FakeAnswer FakeAnswer::held()
{
    FakeAnswer answer;
    answer.hold = true;
    return answer;
}

FakeAnswer FakeAnswer::dropped()
{
    FakeAnswer answer;
    answer.drop = true;
    return answer;
}

FakeBackendServer::FakeBackendServer()
    : webSockets_(QStringLiteral("fake realtime"), QWebSocketServer::NonSecureMode)
{
    // The WebSocket server never listens itself; it only receives connections that _read hands
    // over.
    connect(&tcp_, &QTcpServer::newConnection, this, &FakeBackendServer::_accept);
    connect(&webSockets_, &QWebSocketServer::newConnection, this, &FakeBackendServer::_acceptSocket);
    // Port 0 lets the system pick a free port, which baseAddress reads back.
    tcp_.listen(QHostAddress::LocalHost, 0);
}

FakeBackendServer::~FakeBackendServer()
{
    // The sockets outlive these members while the base class deletes its children; they must not call back.
    for (QWebSocket* socket : sockets_) {
        socket->disconnect(this);
        delete socket;
    }
    for (const auto& [socket, buffer] : buffers_)
        socket->disconnect(this);
    // Sockets closed during the test were only scheduled for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString FakeBackendServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(tcp_.serverPort());
}

std::vector<FakeRequest> FakeBackendServer::requestsTo(const QString& path) const
{
    std::vector<FakeRequest> found;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
                 [&](const FakeRequest& request) { return request.path() == path; });
    return found;
}

std::vector<Json> FakeBackendServer::framesWith(const std::string& event) const
{
    std::vector<Json> found;
    for (const Frame& frame : frames) {
        if (frame.message.value("event", "") == event)
            found.push_back(frame.message);
    }
    return found;
}

void FakeBackendServer::push(const Json& value)
{
    for (QWebSocket* socket : sockets_)
        sendJson(socket, value);
}

void FakeBackendServer::dropSockets()
{
    // Works on a local copy so sockets_ ends up empty; clear() is needed because a moved-from
    // vector is not promised to be empty.
    const std::vector<QWebSocket*> open = std::move(sockets_);
    sockets_.clear();
    for (QWebSocket* socket : open) {
        socket->disconnect(this);
        // abort closes without a closing handshake, so clients see a dropped connection;
        // deleteLater defers deletion until control is back in the event loop.
        socket->abort();
        socket->deleteLater();
    }
}

void FakeBackendServer::_accept()
{
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        // operator[] creates an empty buffer, which tells _read that no bytes of this connection
        // were consumed yet.
        buffers_[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeBackendServer::_read(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    if (buffer.isEmpty()) {
        // A realtime upgrade goes to the WebSocket server untouched, so it can read the handshake itself.
        const QByteArray start = socket->peek(realtimePrefix.size());
        // Too few bytes to decide, but all matching the prefix (for example "GET /re"), so wait
        // for the next readyRead without consuming them; no bytes at all also waits.
        if (start.size() < realtimePrefix.size() && realtimePrefix.startsWith(start))
            return;
        if (start == realtimePrefix) {
            // Detaches the socket from this object's read and disconnect handlers and its buffer
            // before the WebSocket server takes it over.
            socket->disconnect(this);
            buffers_.erase(socket);
            webSockets_.handleConnection(socket);
            return;
        }
    }
    buffer += socket->readAll();
    // Parses as many complete requests as the buffer holds, so several requests sent at once are
    // each answered in order.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        FakeRequest request;
        // "POST /rpc/x HTTP/1.1" gives method "POST" and target "/rpc/x"; value() yields an empty
        // array for missing parts.
        const QList<QByteArray> first = lines.front().trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // Lines were split on '\n', so trimmed() drops the trailing '\r'; a line without a colon,
        // or starting with one, is skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // Without a Content-Length header the empty value reads as 0, so no body is expected.
        const qsizetype length = request.header("content-length").toLongLong();
        // With the header block ending at offset 100 and a length of 20, the request is complete
        // only once 124 bytes are buffered.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);

        requests.push_back(request);
        // Without a handler every request gets a 404 with an empty object.
        const FakeAnswer answer = handler ? handler(request) : FakeAnswer::json(404, Json::object());
        // A held request stays recorded but unanswered; the connection stays open and later
        // requests are still parsed.
        if (answer.hold)
            continue;
        if (answer.drop) {
            // Dropping aborts the connection, and any bytes not yet parsed are lost with it.
            socket->abort();
            return;
        }
        // Content-Length is always sent, 0 for an empty body, while Content-Type comes only with a
        // body.
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\n";
        if (!answer.body.isEmpty())
            response += "Content-Type: application/json\r\n";
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket->write(response);
    }
}

void FakeBackendServer::_acceptSocket()
{
    while (QWebSocket* socket = webSockets_.nextPendingConnection()) {
        // The connection number is the socket's index in socketUrls, which counts every accepted
        // socket, closed ones included.
        const int connection = static_cast<int>(socketUrls.size());
        socketUrls.push_back(socket->requestUrl());
        sockets_.push_back(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, connection](const QString& text) { _onFrame(socket, connection, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
            socket->deleteLater();
        });
    }
}

void FakeBackendServer::_onFrame(QWebSocket* socket, int connection, const QString& text)
{
    const Json frame = parseJson(text.toStdString());
    frames.push_back({connection, frame});
    const std::string topic = frame.value("topic", "");
    const std::string event = frame.value("event", "");
    // The ref is echoed in the reply so the client can match the reply to its request; a frame
    // without one gets a null ref.
    const Json ref = frame.value("ref", Json());
    // Heartbeats go unanswered when a test clears answerHeartbeats, as from a server that has gone
    // silent.
    if (event == "heartbeat" && answerHeartbeats) {
        Json payload = Json::object();
        payload["status"] = "ok";
        payload["response"] = Json::object();
        sendJson(socket, message(topic, "phx_reply", payload, ref));
    } else if (event == "phx_join" && joins != Joins::ignore) {
        Json payload = Json::object();
        if (joins == Joins::refuse) {
            payload["status"] = "error";
            payload["response"] = {{"reason", "Invalid token"}};
            sendJson(socket, message(topic, "phx_reply", payload, ref));
            return;
        }
        // Echoes the requested postgres_changes configurations back, each given the same id.
        Json changes = frame["payload"]["config"]["postgres_changes"];
        for (Json& change : changes)
            change["id"] = 31415;
        payload["status"] = "ok";
        payload["response"] = {{"postgres_changes", changes}};
        sendJson(socket, message(topic, "phx_reply", payload, ref));
        Json system = Json::object();
        system["extension"] = "postgres_changes";
        system["status"] = "ok";
        system["message"] = "Subscribed to PostgreSQL";
        // The channel is the topic without its "realtime:" prefix: "realtime:lists" gives "lists".
        system["channel"] = topic.substr(std::string("realtime:").size());
        // After the join reply comes a system message with a null ref, confirming the
        // subscription.
        sendJson(socket, message(topic, "system", system, Json()));
    } else if (event == "phx_leave") {
        Json payload = Json::object();
        payload["status"] = "ok";
        payload["response"] = Json::object();
        sendJson(socket, message(topic, "phx_reply", payload, ref));
    }
}

} // namespace pw::test
