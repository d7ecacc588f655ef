/*
 * Tests Messenger. It hands byte messages to the handler registered for a channel name and passes
 * exactly one reply back to the sender. Delivery goes through Qt's posted events, so nothing
 * arrives until those events are processed. The cases cover copying of message and reply bytes,
 * and replies when handlers are missing, silent, repeated or copied. They also check that handlers
 * are looked up at delivery, that paired messengers cross to each other, and that a peer or the
 * messenger itself can be destroyed.
 */
#include "channel/messenger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pw::channel {
namespace {

// Delivery takes at most three hops (message, reply, and a reply sent while the message is delivered).
void deliverPending()
{
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::sendPostedEvents();
}

const QString channel = QStringLiteral("test/channel");

// A single unpaired messenger, so its sends reach its own handlers.
class MessengerTest : public ::testing::Test {
protected:
    // Every reply the sender received, in order.
    Messenger::Reply recordReplies()
    {
        return [this](const QByteArray& reply) { replies.push_back(reply); };
    }

    Messenger messenger;
    std::vector<QByteArray> replies;
};

TEST_F(MessengerTest, messageAndReplyArriveLaterAsCopiesOfTheirBytes)
{
    // QByteArray::fromRawData does not copy, so later writes to these buffers would show through
    // unless Messenger copies the bytes.
    char messageBuffer[] = "ping";
    char replyBuffer[] = "pong";
    std::optional<QByteArray> received;
    bool repliedInsideReply = false;
    messenger.setHandler(channel, [&](const QByteArray& message, Messenger::Reply reply) {
        received = message;
        reply(QByteArray::fromRawData(replyBuffer, 4));
        // Still false means the reply is not delivered while the handler is running.
        repliedInsideReply = !replies.empty();
        // Changed after reply(), so "pong" arriving proves the reply was copied when sent.
        replyBuffer[0] = 'X';
    });

    messenger.send(channel, QByteArray::fromRawData(messageBuffer, 4), recordReplies());
    // send only posts the message; nothing runs before the event loop does.
    EXPECT_FALSE(received.has_value());
    // Changed after send, yet the handler sees "ping": the message was copied at send time.
    messageBuffer[0] = 'X';
    deliverPending();

    EXPECT_EQ(received, QByteArray("ping"));
    EXPECT_FALSE(repliedInsideReply);
    EXPECT_EQ(replies, std::vector<QByteArray>{QByteArray("pong")});
}

TEST_F(MessengerTest, everyMessageGetsExactlyOneReply)
{
    const struct {
        const char* name;
        Messenger::Handler handler;
        QByteArray expected;
    } cases[] = {
        {"no handler", {}, {}},
        {"handler drops the reply", [](const QByteArray&, Messenger::Reply) {}, {}},
        {"handler replies twice",
         [](const QByteArray&, Messenger::Reply reply) {
             reply("first");
             // Only the first reply counts; later calls on the same reply are ignored.
             reply("second");
         },
         "first"},
        {"handler copies the reply and drops every copy",
         [](const QByteArray&, Messenger::Reply reply) {
             // Both the original and the copy are dropped without a call; the single empty reply
             // comes once the last copy is gone.
             const Messenger::Reply copy = reply;
             reply = {};
         },
         {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        replies.clear();
        messenger.setHandler(channel, entry.handler);
        // Each case expects exactly one reply, an empty QByteArray when the handler gave none.
        messenger.send(channel, "message", recordReplies());
        deliverPending();
        EXPECT_EQ(replies, std::vector<QByteArray>{entry.expected});
    }
}

TEST_F(MessengerTest, handlersAreChosenByChannelWhenTheMessageArrives)
{
    std::vector<QByteArray> atA;
    messenger.setHandler(QStringLiteral("a"), [&](const QByteArray& message, Messenger::Reply reply) {
        atA.push_back(message);
        reply("from a");
    });
    // No handler is set for "b", so this message gets an empty reply.
    messenger.send(QStringLiteral("b"), "to b", recordReplies());
    messenger.send(QStringLiteral("a"), "to a", recordReplies());
    deliverPending();
    messenger.send(QStringLiteral("a"), "sent before the removal", recordReplies());
    // The handler is removed after the send but before delivery, so that message also answers
    // empty.
    messenger.setHandler(QStringLiteral("a"), {});
    deliverPending();

    EXPECT_EQ(atA, std::vector<QByteArray>{"to a"});
    // Replies arrive in send order: b's empty reply, a's answer, then the empty reply for the
    // message sent before the removal.
    EXPECT_EQ(replies, (std::vector<QByteArray>{{}, "from a", {}}));
}

TEST_F(MessengerTest, handlerMayRemoveItselfWhileHandling)
{
    // The handler clears itself and then still uses its captured text, so the running handler must
    // stay alive until it returns; the second message finds no handler.
    messenger.setHandler(channel, [this, text = QByteArray("still here")](const QByteArray&, Messenger::Reply reply) {
        messenger.setHandler(channel, {});
        reply(text);
    });
    messenger.send(channel, "one", recordReplies());
    messenger.send(channel, "two", recordReplies());
    deliverPending();

    EXPECT_EQ(replies, (std::vector<QByteArray>{"still here", {}}));
}

TEST(Messenger, pairedMessengersDeliverToTheOtherSide)
{
    Messenger app;
    Messenger runner;
    // After pairing, each messenger's sends go to the other's handlers.
    Messenger::pair(app, runner);
    std::vector<QByteArray> handled;
    std::vector<QByteArray> replies;
    const auto handlerOf = [&handled](QByteArray side) {
        return [&handled, side](const QByteArray& message, Messenger::Reply reply) {
            handled.push_back(side + " got " + message);
            reply(side);
        };
    };
    const Messenger::Reply record = [&replies](const QByteArray& reply) { replies.push_back(reply); };
    app.setHandler(channel, handlerOf("app"));
    runner.setHandler(channel, handlerOf("runner"));

    app.send(channel, "a", record);
    runner.send(channel, "r", record);
    deliverPending();

    // Each message was handled on the opposite side, and each reply came back to its sender.
    EXPECT_EQ(handled, (std::vector<QByteArray>{"runner got a", "app got r"}));
    EXPECT_EQ(replies, (std::vector<QByteArray>{"runner", "app"}));
}

TEST(Messenger, aMessengerWhosePeerIsGoneAnswersEmptyWithoutDelivering)
{
    Messenger app;
    auto runner = std::make_unique<Messenger>();
    Messenger::pair(app, *runner);
    int handled = 0;
    std::vector<QByteArray> replies;
    app.setHandler(channel, [&handled](const QByteArray&, Messenger::Reply) { ++handled; });
    // The peer is destroyed before the send.
    runner.reset();

    app.send(channel, "to nobody", [&replies](const QByteArray& reply) { replies.push_back(reply); });
    // Even the empty reply waits for delivery instead of arriving inside send.
    EXPECT_TRUE(replies.empty());
    deliverPending();
    // The sender's own handler for the channel is not used as a fallback.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(replies, std::vector<QByteArray>{QByteArray()});
}

TEST(Messenger, aDestroyedMessengerDeliversNothingAndRepliesAreHarmless)
{
    auto messenger = std::make_unique<Messenger>();
    Messenger::Reply kept;
    int handled = 0;
    int answered = 0;
    messenger->setHandler(channel, [&](const QByteArray&, Messenger::Reply reply) {
        ++handled;
        // Keeps the reply past the messenger's lifetime.
        kept = std::move(reply);
    });
    messenger->send(channel, "kept", [&](const QByteArray&) { ++answered; });
    deliverPending();
    messenger->send(channel, "never delivered", [&](const QByteArray&) { ++answered; });
    // Destroyed with the second message still pending.
    messenger.reset();

    // Calling and then dropping the kept reply after destruction must do nothing.
    kept("too late");
    kept = {};
    deliverPending();
    EXPECT_EQ(handled, 1);
    // Neither sender callback ran: not for the kept reply, and not for the undelivered message.
    EXPECT_EQ(answered, 0);
}

} // namespace
} // namespace pw::channel
