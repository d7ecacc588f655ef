#include "channel/messenger.h"

#include <QMetaObject>

#include <atomic>
#include <memory>
#include <utility>

namespace pw::channel {

namespace {

// A sender may hand over bytes it does not own (QByteArray::fromRawData); sharing them would let later changes
// leak into the delivered message.
QByteArray copyOf(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

// The reply side of one message: the first answer goes back to the sender, later ones are ignored, and the last copy
// of the reply function going away unanswered sends the empty reply.
class PendingReply {
public:
    PendingReply(QPointer<Messenger> sender, Messenger::Reply onReply)
        : sender_(std::move(sender)), onReply_(std::move(onReply))
    {
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { answer({}); }

    void answer(const QByteArray& reply)
    {
        if (answered_.exchange(true) || !sender_ || !onReply_)
            return;
        QMetaObject::invokeMethod(
            sender_.data(), [onReply = onReply_, bytes = copyOf(reply)] { onReply(bytes); }, Qt::QueuedConnection);
    }

private:
    QPointer<Messenger> sender_;
    Messenger::Reply onReply_;
    std::atomic<bool> answered_ = false;
};

} // namespace

Messenger::Messenger(QObject* parent) : QObject(parent) {}

void Messenger::pair(Messenger& first, Messenger& second)
{
    first.paired_ = second.paired_ = true;
    first.peer_ = &second;
    second.peer_ = &first;
}

void Messenger::setHandler(const QString& channel, Handler handler)
{
    if (handler)
        handlers_.insert(channel, std::move(handler));
    else
        handlers_.remove(channel);
}

void Messenger::send(const QString& channel, const QByteArray& message, Reply onReply)
{
    Messenger* receiver = paired_ ? peer_.data() : this;
    if (!receiver) {
        PendingReply(this, std::move(onReply)).answer({});
        return;
    }
    QMetaObject::invokeMethod(
        receiver,
        [receiver, sender = QPointer<Messenger>(this), channel, bytes = copyOf(message), onReply = std::move(onReply)] {
            receiver->deliver(channel, bytes, sender, onReply);
        },
        Qt::QueuedConnection);
}

void Messenger::deliver(const QString& channel, const QByteArray& message, const QPointer<Messenger>& sender,
                        Reply onReply)
{
    auto pending = std::make_shared<PendingReply>(sender, std::move(onReply));
    Reply reply = [pending](const QByteArray& bytes) { pending->answer(bytes); };
    // A copy, so a handler that replaces or removes itself keeps running on its own state.
    const Handler handler = handlers_.value(channel);
    if (handler)
        handler(message, std::move(reply));
}

} // namespace pw::channel
