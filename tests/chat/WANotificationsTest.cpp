// Chat notifications on a notification server of the test's own: what they
// show, that one conversation has one, that a click opens it, and that the
// calls' notifications on the same server are left alone.
#include "chat/platform/WANotifications.h"
#include "platform/DesktopNotifications.h"

#include "support/EventWaits.h"
#include "support/NotificationServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using eventwaits::runUntil;

// Only the id and the channel are set, as the sender's name and the text are passed to the post
// separately.
Conversation conversation(qint64 id, ConversationChannel channel)
{
    Conversation c;
    c.id = id;
    c.channel = channel;
    return c;
}

// Each test gets a notification server of its own, with the desktop layer connected to it and the
// chat layer on top. Tests post through the upper layers and read the result from the server.
class WANotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must be running before the client bus is asked for.
        ASSERT_TRUE(server.start());
        center = std::make_unique<DesktopNotifications>(server.clientBus());
        chat = std::make_unique<WANotifications>(*center);
    }
    bool waitPosted(qsizetype count)
    {
        // Waits for exactly this many posts, so a surplus one makes the wait fail instead of
        // passing unseen.
        return runUntil([&] { return server.posted().size() == count; });
    }

    // The order matters: members are destroyed from the last to the first, so each layer goes
    // before the one it uses.
    NotificationServer server;
    std::unique_ptr<DesktopNotifications> center;
    std::unique_ptr<WANotifications> chat;
};

// WhatsApp shows the bare name, while other channels add theirs after it. The text loses its outer
// spaces, and a placeholder such as "[audio]" becomes a readable label.
TEST_F(WANotificationsTest, EachMessageShowsItsSenderChannelAndPreview)
{
    struct Case {
        ConversationChannel channel;
        std::optional<QString> text;
        QString summary;
        QString body;
    };
    const Case cases[] = {
        {ConversationChannel::whatsapp, u"¿Tenéis hueco el jueves?"_s, u"Ana"_s, u"¿Tenéis hueco el jueves?"_s},
        {ConversationChannel::sms, u"  Llego tarde  "_s, u"Ana · SMS"_s, u"Llego tarde"_s},
        {ConversationChannel::webchat, u"Hola"_s, u"Ana · Chat web"_s, u"Hola"_s},
        {ConversationChannel::whatsapp, u"[audio]"_s, u"Ana"_s, u"\U0001F3A4 Nota de voz"_s},
        {ConversationChannel::whatsapp, u"[image]"_s, u"Ana"_s, u"\U0001F4F7 Foto"_s},
        {ConversationChannel::whatsapp, u"[location]"_s, u"Ana"_s, u"\U0001F4CD Ubicación"_s},
    };
    qsizetype n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // Each case uses another conversation id, because a second post for the same one would
        // replace the first.
        chat->post(conversation(100 + n, c.channel), u"Ana"_s, c.text);
        ASSERT_TRUE(waitPosted(++n));
        const NotificationServer::Posted &posted = server.posted().last();
        EXPECT_EQ(posted.summary, c.summary);
        EXPECT_EQ(posted.body, c.body);
        // The list alternates keys and labels; "default" is the key a server sends back when the
        // notification itself is clicked.
        EXPECT_EQ(posted.actions, (QStringList{u"default"_s, u"Abrir"_s}));
        EXPECT_EQ(posted.hints.value(u"category"_s).toString(), u"im.received"_s);
        EXPECT_EQ(posted.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
        EXPECT_EQ(posted.hints.value(u"urgency"_s).toInt(), 1) << "not a call's";
    }
}

// Posts for chat 42, then 43, then 42 again, and follows the first one's id through its
// replacement to its removal.
TEST_F(WANotificationsTest, OneConversationOneNotificationUntilItIsRead)
{
    chat->post(conversation(42, ConversationChannel::whatsapp), u"Ana"_s, u"Primero"_s);
    ASSERT_TRUE(waitPosted(1));
    chat->post(conversation(43, ConversationChannel::whatsapp), u"Luis"_s, u"Otro"_s);
    ASSERT_TRUE(waitPosted(2));
    // The server assigns the id, so chat 42 must count as shown before the next post can name the
    // one it replaces.
    ASSERT_TRUE(runUntil([&] { return center->isShown(WANotifications::keyFor(42)); }));
    chat->post(conversation(42, ConversationChannel::whatsapp), u"Ana"_s, u"Segundo"_s);
    ASSERT_TRUE(waitPosted(3));
    const uint first = server.posted().at(0).id;
    EXPECT_EQ(server.posted().at(2).replacesId, first) << "the newer message replaces the one shown";
    EXPECT_EQ(server.posted().at(2).body, u"Segundo"_s);

    chat->remove(42);
    // Closing is asked for under the first id, which the replacement took over.
    ASSERT_TRUE(runUntil([&] { return server.closed().contains(first); }));
    EXPECT_FALSE(chat->isShown(42));
    EXPECT_TRUE(chat->isShown(43));
}

// The call is posted straight to the shared desktop layer under its own key, the chats through the
// chat layer. Neither a click nor a reset may cross from one to the other.
TEST_F(WANotificationsTest, AClickOpensItsConversationAndResetLeavesCallsAlone)
{
    QSignalSpy opened(chat.get(), &WANotifications::openRequested);
    DesktopNotifications::Content call;
    call.title = u"Llamada entrante"_s;
    call.actions = {{u"default"_s, u"Abrir"_s}};
    center->post(u"incoming-call"_s, call);
    ASSERT_TRUE(waitPosted(1));
    chat->post(conversation(42, ConversationChannel::whatsapp), u"Ana"_s, u"Hola"_s);
    ASSERT_TRUE(waitPosted(2));
    chat->post(conversation(43, ConversationChannel::sms), u"Luis"_s, u"Hola"_s);
    ASSERT_TRUE(waitPosted(3));
    ASSERT_TRUE(runUntil([&] { return center->isShown(WANotifications::keyFor(43)); }));

    // Each click reaches only its owner; only the click on the bubble opens.
    const uint callId = server.posted().at(0).id;
    const uint chatId = server.posted().at(1).id;
    server.invokeAction(callId, u"default"_s);
    server.invokeAction(chatId, u"other"_s);
    // Sent last on purpose: by the time this click has opened the chat, the two before it have had
    // their turn, so a count of one shows that they opened nothing.
    server.invokeAction(chatId, u"default"_s);
    ASSERT_TRUE(runUntil([&] { return !opened.isEmpty(); }));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toLongLong(), 42);

    chat->removeAll();
    const uint smsId = server.posted().at(2).id;
    // Both chats must be closed before the call is checked, or the check could pass just because
    // nothing had been closed yet.
    ASSERT_TRUE(runUntil([&] { return server.closed().contains(chatId) && server.closed().contains(smsId); }));
    EXPECT_FALSE(server.closed().contains(callId));
    EXPECT_TRUE(center->isShown(u"incoming-call"_s));
}

// A key is accepted only in the exact form in which it is written. "wa-042" and "wa-+42" could be
// read as the number 42 but are refused, as is "42" without the prefix.
TEST(WANotificationKeys, OnlyKeysOfOurOwnNameAConversation)
{
    EXPECT_EQ(WANotifications::keyFor(42), u"wa-42"_s);
    EXPECT_EQ(WANotifications::conversationOf(u"wa-42"_s), 42);
    for (const QString &key : {u"wa-"_s, u"wa-x"_s, u"wa-042"_s, u"wa-+42"_s, u"incoming-call"_s, u"42"_s})
        EXPECT_FALSE(WANotifications::conversationOf(key).has_value()) << key.toStdString();
}

} // namespace
