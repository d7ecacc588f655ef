#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace pw::channel {

// Carries byte messages between the two sides of named channels, in process. Every message and every reply is
// delivered as a copy of its bytes, later, on the receiving messenger's thread, never inside `send`. Every message
// gets exactly one reply while both sides live: the empty reply when no handler is set or the handler drops its
// reply unanswered.
class Messenger : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(QByteArray)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    explicit Messenger(QObject* parent = nullptr);

    // Makes the two messengers the two sides of the same channels: what one sends, the other's handlers receive, so
    // each side can handle and call on one channel name. An unpaired messenger delivers to its own handlers.
    static void pair(Messenger& first, Messenger& second);

    // An empty handler removes the channel's handler. Call on the messenger's thread.
    void setHandler(const QString& channel, Handler handler);
    void send(const QString& channel, const QByteArray& message, Reply onReply = {});

private:
    void deliver(const QString& channel, const QByteArray& message, const QPointer<Messenger>& sender, Reply onReply);

    QHash<QString, Handler> handlers_;
    bool paired_ = false;
    QPointer<Messenger> peer_;
};

} // namespace pw::channel
