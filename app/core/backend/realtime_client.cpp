/*
 * Keeps one WebSocket to the realtime service while any channel exists, joins every channel on
 * each new connection, and reconnects after a backoff delay when the socket closes or errors, a
 * heartbeat goes unanswered, or a channel is refused. Every socket handler first checks that its
 * socket is still socket_, so signals from a dropped socket do nothing. connection_ counts
 * connections, letting asynchronous joins that resume after a reconnect discard themselves.
 * Refreshed tokens are pushed to joined channels, and the backoff is reset by a confirmed
 * subscription or by a first channel starting a connection.
 */
#include "core/backend/realtime_client.h"

#include "core/backend/auth_client.h"
#include "core/backend/realtime_channel.h"
#include "core/common/errors.h"

#include <QUrlQuery>
#include <QWebSocket>

namespace pw {

namespace {

// Missing or non-text members give an empty text, so comparisons with event or status names simply
// fail.
std::string textOf(const Json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The server may echo a ref as text or as a number; a number goes through dump, so 7 becomes "7".
// Null or missing gives empty text, which never matches a ref from _nextRef.
QString refOf(const Json& message)
{
    const auto found = message.find("ref");
    if (found == message.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

} // namespace

RealtimeClient::RealtimeClient(AppConfig config, AuthClient& auth, RealtimeTiming timing, QObject* parent)
    : QObject(parent), config_(std::move(config)), auth_(auth), timing_(timing),
      backoff_(timing.reconnectFirst, timing.reconnectLongest)
{
    heartbeatTimer_.setInterval(timing_.heartbeat);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::_heartbeat);
    reconnectTimer_.setSingleShot(true);
    // Fires once after the backoff delay; the connect timer below bounds the handshake and
    // restarts when it runs out.
    connect(&reconnectTimer_, &QTimer::timeout, this, &RealtimeClient::_connect);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &RealtimeClient::_restart);
    // Only refreshes matter here; sign-in and sign-out leave the connection alone.
    connect(&auth_, &AuthClient::stateChanged, this, [this](AuthClient::Event event) {
        if (event == AuthClient::Event::TokenRefreshed)
            _renewToken();
    });
}

RealtimeClient::~RealtimeClient() { _dropSocket(); }

RealtimeChannel* RealtimeClient::channel(const QString& name, Json postgresChanges)
{
    const QString topic = QStringLiteral("realtime:") + name;
    // A channel of the same name replaces the old one. If it was the only channel, removeChannel
    // closes the socket, and the new channel then starts a fresh connection below because socket_
    // is null.
    if (const auto found = channels_.find(topic); found != channels_.end())
        removeChannel(found->second);
    auto* created = new RealtimeChannel(topic, std::move(postgresChanges), this);
    channels_[topic] = created;
    // Open: join now. Connecting: _onConnected will join it. Waiting for a reconnect: the timer
    // will connect and join it.
    if (open_) {
        auto join = _join(created);
        Q_UNUSED(join) // runs on by itself
    } else if (!socket_ && !reconnectTimer_.isActive()) {
        backoff_.reset();
        _connect();
    }
    return created;
}

void RealtimeClient::removeChannel(RealtimeChannel* channel)
{
    const auto found = channel ? channels_.find(channel->topic()) : channels_.end();
    // Ignores null, unknown channels and a stale pointer whose topic now belongs to a newer
    // channel.
    if (found == channels_.end() || found->second != channel)
        return;
    channels_.erase(found);
    // A leave goes out only when a join was sent on this connection.
    if (open_ && !channel->joinRef_.isEmpty())
        _send(channel->topic(), "phx_leave", Json::object(), _nextRef(), channel->joinRef_);
    channel->state_ = RealtimeChannel::State::Closed;
    channel->deleteLater();
    // Removing the last channel ends the connection.
    if (!channels_.empty())
        return;
    reconnectTimer_.stop();
    if (socket_ && open_) {
        // A polite close, so the leave goes out first; the socket deletes itself once it is closed.
        QWebSocket* closing = socket_;
        // Detached first, so its close cannot reach _restart and schedule a reconnect.
        closing->disconnect(this);
        socket_ = nullptr;
        open_ = false;
        heartbeatTimer_.stop();
        connectTimer_.stop();
        connect(closing, &QWebSocket::disconnected, closing, &QObject::deleteLater);
        // Deletes it anyway if the server never finishes the close within the connect limit.
        QTimer::singleShot(timing_.connectLimit, closing, &QObject::deleteLater);
        closing->close();
    } else {
        _dropSocket();
    }
}

void RealtimeClient::_connect()
{
    // At most one socket exists: any old one is dropped before a new one is opened.
    _dropSocket();
    if (channels_.empty())
        return;
    QUrl url = config_.realtimeUrl();
    // A realtime URL with path "/x" becomes "/x/websocket".
    url.setPath(url.path() + QStringLiteral("/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), config_.publishableKey());
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);

    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket* socket = socket_;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == socket_)
            _onConnected();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == socket_)
            _restart();
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                if (socket == socket_)
                    _restart();
            });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == socket_)
            _onMessage(text);
    });
    // Restarts unless connected within the limit.
    connectTimer_.start(timing_.connectLimit);
    socket->open(url);
}

void RealtimeClient::_onConnected()
{
    connectTimer_.stop();
    open_ = true;
    // Joins still waiting for a token from the previous connection see the number change and stop.
    ++connection_;
    pendingHeartbeat_.clear();
    heartbeatTimer_.start();
    for (const auto& [topic, channel] : channels_) {
        auto join = _join(channel);
        Q_UNUSED(join) // runs on by itself
    }
}

QCoro::Task<> RealtimeClient::_join(QPointer<RealtimeChannel> channel)
{
    const quint64 connection = connection_;
    channel->state_ = RealtimeChannel::State::Joining;
    // Cleared until the join is sent, so replies to a join of an earlier connection are not
    // matched.
    channel->joinRef_.clear();
    // The client may be destroyed while the token is awaited.
    QPointer<RealtimeClient> self(this);
    QByteArray token;
    bool haveToken = true;
    try {
        token = co_await auth_.accessToken(timing_.tokenLimit);
    } catch (const Error&) {
        haveToken = false;
    }
    // Everything may have changed during the await: the client, the channel, the connection.
    if (!self || !channel || connection != connection_ || !open_)
        co_return;
    // The channel may have been removed or replaced under the same name meanwhile.
    const auto found = channels_.find(channel->topic());
    if (found == channels_.end() || found->second != channel)
        co_return;
    if (!haveToken) {
        _restart(); // tried again after the next delay, by when the session may be back
        co_return;
    }
    // The same ref serves as ref and join_ref; _onChannelMessage matches the join's reply by it.
    channel->joinRef_ = _nextRef();
    _send(channel->topic(), "phx_join", channel->_joinPayload(token), channel->joinRef_, channel->joinRef_);
    // Clears this copy of the token once the message has been sent.
    token.fill('\0');
    // A join the server never confirms would leave the channel deaf while the heartbeats still pass.
    QTimer::singleShot(timing_.connectLimit, channel.data(), [this, channel, connection] {
        if (channel && connection == connection_ && open_ && channel->state_ != RealtimeChannel::State::Subscribed)
            _restart();
    });
}

// Text that is no JSON object is dropped.
void RealtimeClient::_onMessage(const QString& text)
{
    Json message;
    try {
        message = parseJson(text.toStdString());
    } catch (const FormatError&) {
        return;
    }
    if (!message.is_object())
        return;
    const std::string topic = textOf(message, "topic");
    const std::string event = textOf(message, "event");
    const QString ref = refOf(message);
    const Json payload = message.value("payload", Json::object());
    // The "phoenix" topic carries only heartbeat replies; just the reply to the latest beat clears
    // it.
    if (topic == "phoenix") {
        if (event == "phx_reply" && !pendingHeartbeat_.isEmpty() && ref == pendingHeartbeat_)
            pendingHeartbeat_.clear();
        return;
    }
    // Unknown topics, such as late messages for a removed channel, are dropped.
    const auto found = channels_.find(QString::fromStdString(topic));
    if (found == channels_.end())
        return;
    _onChannelMessage(*found->second, event, payload, ref);
}

void RealtimeClient::_onChannelMessage(RealtimeChannel& channel, const std::string& event, const Json& payload,
                                       const QString& ref)
{
    if (event == "phx_reply") {
        // Only the reply to this connection's join counts.
        if (channel.joinRef_.isEmpty() || ref != channel.joinRef_)
            return;
        if (textOf(payload, "status") == "ok") {
            // An accepted join is not yet a subscription; that comes with the "system" event
            // below.
            if (channel.state_ == RealtimeChannel::State::Joining)
                channel.state_ = RealtimeChannel::State::Joined;
            return;
        }
        const Json response = payload.value("response", Json::object());
        const QString reason = QString::fromStdString(response.is_object() ? textOf(response, "reason") : "");
        // Restarting first means the channel is already Closed when failed reaches its handlers.
        _restart();
        emit channel.failed(reason);
    } else if (event == "system") {
        // Subscribed is reached once per join; a repeated confirmation neither resets the backoff
        // nor emits again.
        if (textOf(payload, "status") == "ok") {
            if (textOf(payload, "extension") == "postgres_changes"
                && channel.state_ != RealtimeChannel::State::Subscribed) {
                channel.state_ = RealtimeChannel::State::Subscribed;
                // After a working subscription the next failure waits only the first delay again.
                backoff_.reset();
                emit channel.subscribed();
            }
            return;
        }
        _restart();
        emit channel.failed(QString::fromStdString(textOf(payload, "message")));
    } else if (event == "postgres_changes") {
        // Changes are emitted whatever the channel's state.
        emit channel.changed(payload.value("data", Json::object()));
    } else if (event == "phx_close" || event == "phx_error") {
        _restart();
        emit channel.failed(QString::fromStdString(event));
    }
}

// One beat is outstanding at a time. With interval T, a beat unanswered at the next tick restarts,
// so a link that dies just after a beat is noticed within 2T.
void RealtimeClient::_heartbeat()
{
    if (!open_)
        return;
    if (!pendingHeartbeat_.isEmpty()) {
        _restart(); // the last beat went unanswered: the connection is dead even if the socket does not know it
        return;
    }
    pendingHeartbeat_ = _nextRef();
    _send(QStringLiteral("phoenix"), "heartbeat", Json::object(), pendingHeartbeat_, QString());
}

// Pushes the session's current access token to every channel whose join went out on this
// connection; joins still in flight read the token themselves.
void RealtimeClient::_renewToken()
{
    const AuthSession* session = auth_.session();
    if (!open_ || !session)
        return;
    for (const auto& [topic, channel] : channels_) {
        if (channel->joinRef_.isEmpty())
            continue;
        Json payload = Json::object();
        payload["access_token"] = std::string(session->accessToken.text());
        _send(topic, "access_token", std::move(payload), _nextRef(), channel->joinRef_);
    }
}

// Several failures in a row (phx_close on three channels, say) schedule one reconnect and advance
// the backoff once, since a running timer is left alone.
void RealtimeClient::_restart()
{
    _dropSocket();
    if (channels_.empty() || reconnectTimer_.isActive())
        return;
    reconnectTimer_.start(backoff_.next());
}

// Only cuts short a waiting reconnect; while connecting or connected it does nothing, and the
// backoff keeps its place.
void RealtimeClient::retryNow()
{
    if (!reconnectTimer_.isActive())
        return;
    reconnectTimer_.stop();
    _connect();
}

// Per-connection state is reset even when there is no socket.
void RealtimeClient::_dropSocket()
{
    heartbeatTimer_.stop();
    connectTimer_.stop();
    pendingHeartbeat_.clear();
    open_ = false;
    for (const auto& [topic, channel] : channels_) {
        channel->state_ = RealtimeChannel::State::Closed;
        channel->joinRef_.clear();
    }
    if (!socket_)
        return;
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    // Detached before the abort, so its disconnected and error signals cannot re-enter _restart.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void RealtimeClient::_send(const QString& topic, const char* event, Json payload, const QString& ref,
                           const QString& joinRef)
{
    // Messages are dropped without notice while no connection is open.
    if (!socket_ || !open_)
        return;
    Json message = Json::object();
    message["topic"] = topic.toStdString();
    message["event"] = event;
    message["payload"] = std::move(payload);
    message["ref"] = ref.toStdString();
    // Messages outside a join, such as heartbeats, carry a null join_ref.
    message["join_ref"] = joinRef.isEmpty() ? Json() : Json(joinRef.toStdString());
    socket_->sendTextMessage(QString::fromStdString(compactJson(message)));
}

// Refs count up from 1 across connections and are never empty.
QString RealtimeClient::_nextRef() { return QString::number(++ref_); }

} // namespace pw
