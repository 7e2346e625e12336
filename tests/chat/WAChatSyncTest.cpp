// The open chat's message list and the changes sends and translations make
// to it through the chat: confirmed rows stay ahead of the messages still
// being sent whatever order the answers come in, a row a poll brought first
// is replaced in place, a discarded echo stays gone unless the backend
// returns its row, and translations land only on the server rows listed.
#include "chat/WAChatSync.h"
#include "chat/WAInboxStore.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

ConversationMessage server(qint64 id, std::optional<MessageDeliveryStatus> status = std::nullopt)
{
    ConversationMessage m;
    m.id = id;
    m.conversationId = 7;
    m.direction = MessageDirection::outbound;
    m.senderType = u"operator"_s;
    m.content = u"m%1"_s.arg(id);
    m.deliveryStatus = status;
    m.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addSecs(id);
    return m;
}

ConversationMessage echo(const QString &text, const QDateTime &at)
{
    ConversationMessage m;
    m.localId = QUuid::createUuid();
    m.id = -1 - qint64(qHash(*m.localId) % 1000);
    m.conversationId = 7;
    m.direction = MessageDirection::outbound;
    m.senderType = u"operator"_s;
    m.content = text;
    m.deliveryStatus = MessageDeliveryStatus::queued;
    m.createdAt = at;
    return m;
}

// The bubbles in their order: a server row by its id, a local one by its text.
QStringList shown(const WAChatSync &chat)
{
    QStringList out;
    for (const ConversationMessage &m : chat.messages())
        out.append(m.isLocal() ? m.content.value_or(QString()) : QString::number(m.id));
    return out;
}

class ChatListTest : public ::testing::Test {
protected:
    ChatListTest()
    {
        m_conversation.id = 7;
    }

    WAChatSync::Collaborators with()
    {
        WAChatSync::Collaborators w;
        w.store = &m_store;
        w.clock = &m_clock;
        w.conversation = [this]() -> const Conversation & { return m_conversation; };
        return w;
    }

    ManualClock m_clock;
    WAInboxStore m_store{{{}, {}, nullptr, nullptr, &m_clock}};
    Conversation m_conversation;
};

} // namespace

TEST_F(ChatListTest, AnswersInAnyOrderKeepConfirmedRowsAheadOfPendingOnes)
{
    WAChatSync chat(7, 0, with());
    chat.mergeFetched({server(1), server(2)});
    const ConversationMessage first = echo(u"uno"_s, m_clock.now());
    const ConversationMessage second = echo(u"dos"_s, m_clock.now().addSecs(5));
    chat.appendLocal(first);
    chat.appendLocal(second);

    // The second send is answered first: its row goes before the first, still pending.
    chat.confirmSent(second, server(3));
    EXPECT_EQ(shown(chat), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"uno"_s}));
    EXPECT_EQ(chat.messages().at(2).deliveryStatus, MessageDeliveryStatus::sent) << "a row without a state was sent";

    // A poll brings the first's row, already read, before its send is answered.
    chat.mergeFetched({server(4, MessageDeliveryStatus::read)});
    EXPECT_EQ(shown(chat), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"uno"_s}));
    chat.confirmSent(first, server(4, MessageDeliveryStatus::sent));
    EXPECT_EQ(shown(chat), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    const ConversationMessage &merged = chat.messages().last();
    EXPECT_EQ(merged.deliveryStatus, MessageDeliveryStatus::read) << "the polled row's later state stays";
    EXPECT_EQ(merged.createdAt, first.createdAt) << "the bubble keeps the time it was sent at";

    // A discarded echo stays gone when its delivery fails, and comes back
    // only as the server's row.
    const ConversationMessage dropped = echo(u"tres"_s, m_clock.now().addSecs(9));
    chat.appendLocal(dropped);
    chat.removeLocal(*dropped.localId);
    ConversationMessage failed = dropped;
    failed.deliveryStatus = MessageDeliveryStatus::failed;
    failed.localError = u"Sin conexión. Haz clic para reintentar."_s;
    chat.replaceLocal(failed);
    EXPECT_EQ(shown(chat), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    chat.confirmSent(dropped, server(5));
    EXPECT_EQ(shown(chat), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
}

TEST_F(ChatListTest, TranslationsLandOnlyOnTheServerRowsListed)
{
    WAChatSync chat(7, 0, with());
    QList<ConversationMessage> rows{server(1), server(2), server(3)};
    for (ConversationMessage &m : rows)
        m.bodyTranslated = u"antes %1"_s.arg(m.id);
    chat.mergeFetched(rows);
    ConversationMessage pending = echo(u"hola"_s, m_clock.now());
    chat.appendLocal(pending);

    chat.applyTranslations({{1, u"hello"_s}, {2, std::nullopt}, {pending.id, u"hi"_s}});
    const QList<ConversationMessage> &after = chat.messages();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after.at(0).bodyTranslated, u"hello"_s);
    EXPECT_FALSE(after.at(1).bodyTranslated.has_value()) << "a page without a translation clears it";
    EXPECT_EQ(after.at(2).bodyTranslated, u"antes 3"_s) << "a row no page listed keeps its own";
    EXPECT_FALSE(after.at(3).bodyTranslated.has_value()) << "a message still being sent is not translated";
}
