#pragma once

#include "core/common/json.h"

#include <QObject>
#include <QString>

namespace pw {

// One subscription of the realtime client: a topic and the database changes it listens to. Owned by the client;
// it survives reconnects and is joined again on every new connection.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Subscribed };

    // [{"event": "*", "schema", "table", "filter"}]: every change of the table's rows that pass the filter
    // (for example "user_id=eq.<id>").
    static Json changesOf(const QString& schema, const QString& table, const QString& filter);

    const QString& topic() const { return topic_; }
    State state() const { return state_; }

signals:
    // The server confirmed the subscription; changes from now on arrive. Emitted again after every rejoin.
    void subscribed();
    // One change: the "data" member of the server's push.
    void changed(const pw::Json& data);
    // The server refused the join or ended the subscription; the client rejoins by itself.
    void failed(const QString& reason);

private:
    friend class RealtimeClient;
    RealtimeChannel(QString topic, Json postgresChanges, QObject* parent);
    Json _joinPayload(const QByteArray& accessToken) const;

    QString topic_;
    Json postgresChanges_;
    State state_ = State::Closed;
    QString joinRef_; // of the join sent on the current connection; empty before
};

} // namespace pw
