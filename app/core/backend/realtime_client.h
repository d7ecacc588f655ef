#pragma once

#include "core/common/backoff.h"
#include "core/common/json.h"
#include "core/config/app_config.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <map>

class QWebSocket;

namespace pw {

class AuthClient;
class RealtimeChannel;

struct RealtimeTiming {
    std::chrono::milliseconds heartbeat{25000};
    // The wait before the first reconnection attempt, doubled after every failed one up to the longest (see Backoff):
    // a service that comes back is heard from again within a few seconds.
    std::chrono::milliseconds reconnectFirst{1000};
    std::chrono::milliseconds reconnectLongest{5000};
    std::chrono::milliseconds connectLimit{10000};
    std::chrono::milliseconds tokenLimit{10000};
};

// The realtime change feed over one WebSocket (JSON frames of protocol version 1.0.0). Channels are joined with the
// user's access token; a heartbeat without an answer by the next beat, a dropped socket, a join not confirmed
// within the connect limit or a refused or closed channel leads to a reconnection after a growing delay and a
// rejoin of every channel; the delay starts again from the first once a channel is subscribed. Renewed access tokens
// are passed on to the joined channels. The socket is open only while there are channels.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    RealtimeClient(AppConfig config, AuthClient& auth, RealtimeTiming timing = {}, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // Subscribes topic "realtime:" + `name` to `postgresChanges` (see RealtimeChannel::changesOf). The channel
    // belongs to this client until removeChannel.
    RealtimeChannel* channel(const QString& name, Json postgresChanges);
    // Leaves the channel and deletes it later; closes the socket after the last one.
    void removeChannel(RealtimeChannel* channel);

    bool isConnected() const { return open_; }

    // The service answered another request: a reconnection still waiting for its delay is made at once.
    void retryNow();
    // Runs while a reconnection waits for its delay.
    const QTimer& reconnectTimer() const { return reconnectTimer_; }

private:
    void _connect();
    void _onConnected();
    void _onMessage(const QString& text);
    void _onChannelMessage(RealtimeChannel& channel, const std::string& event, const Json& payload,
                           const QString& ref);
    void _heartbeat();
    void _renewToken();
    // Drops the socket and, while channels remain, connects again after the next delay.
    void _restart();
    void _dropSocket();
    QCoro::Task<> _join(QPointer<RealtimeChannel> channel);
    void _send(const QString& topic, const char* event, Json payload, const QString& ref, const QString& joinRef);
    QString _nextRef();

    AppConfig config_;
    AuthClient& auth_;
    RealtimeTiming timing_;
    QWebSocket* socket_ = nullptr;
    bool open_ = false;
    quint64 connection_ = 0; // counts connections, so a join that waited for its token knows whether it is stale
    quint64 ref_ = 0;
    QString pendingHeartbeat_;
    Backoff backoff_;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
    QTimer connectTimer_;
    std::map<QString, RealtimeChannel*> channels_; // by topic
};

} // namespace pw
