// The published order and the list rules over tables of every size, against
// a plain ordering of the same rows: newest activity first (the last
// message, else the creation), equal times by id, voice calls left out.
#include "chat/WAChatPrefs.h"
#include "chat/WAInboxStore.h"
#include "chat/WAInboxSync.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/UnreadCountManager.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

struct Inbox {
    MemorySecretStore secrets;
    KeychainManager keychain{secrets};
    WAChatPrefs prefs{keychain};
    UnreadCountManager unread;
    std::unique_ptr<WAInboxStore> store;

    Inbox()
    {
        WAInboxStore::Collaborators w;
        w.prefs = &prefs;
        w.unread = &unread;
        w.clock = &Clock::system();
        store = std::make_unique<WAInboxStore>(w);
    }
};

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QList<Conversation> randomRows(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<Conversation> rows;
    for (int i = 0; i < count; ++i) {
        Conversation c;
        c.id = 1 + random.bounded(count * 2);
        c.channel = random.bounded(8) == 0 ? ConversationChannel::voice : ConversationChannel::whatsapp;
        c.status = random.bounded(5) == 0 ? ConversationStatus::waiting : ConversationStatus::active;
        // Few distinct times, so that many rows share one; some before 1970.
        const qint64 time = (qint64(random.bounded(40)) - 5) * 86'400'000 + qint64(random.bounded(3)) * 1000;
        c.createdAt = at(time - 1000);
        if (random.bounded(4) != 0)
            c.lastMessageAt = at(time);
        c.unreadCount = random.bounded(3);
        rows.append(c);
    }
    return rows;
}

QList<qint64> expectedOrder(const QHash<qint64, Conversation> &table)
{
    QList<Conversation> rows;
    for (const Conversation &c : table) {
        if (c.channel != ConversationChannel::voice)
            rows.append(c);
    }
    const auto activity = [](const Conversation &c) { return (c.lastMessageAt ? *c.lastMessageAt : c.createdAt); };
    std::sort(rows.begin(), rows.end(), [&](const Conversation &a, const Conversation &b) {
        return activity(a) != activity(b) ? activity(a) > activity(b) : a.id < b.id;
    });
    QList<qint64> out;
    for (const Conversation &c : rows)
        out.append(c.id);
    return out;
}

} // namespace

TEST(WAInboxOrder, NewestFirstWithEqualTimesByIdWhateverTheSize)
{
    for (const int size : {0, 1, 7, 255, 256, 257, 3000}) {
        for (const quint32 seed : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << size << " rows, seed " << seed);
            Inbox inbox;
            inbox.store->takeFullList(randomRows(size, seed), QStringLiteral("x"));
            inbox.store->publishConversations(false, true);
            QList<qint64> shown;
            for (const Conversation &c : inbox.store->conversations())
                shown.append(c.id);
            EXPECT_EQ(shown, expectedOrder(inbox.store->sync().table()));
        }
    }
}

TEST(WAInboxOrder, AFullListTakenInPlaceMatchesThePlainRule)
{
    // Open rows of the list replace or join, later rows of an id winning;
    // open rows it no longer lists go; closed rows stay.
    const auto plainRule = [](QHash<qint64, Conversation> table, const QList<Conversation> &rows) {
        QSet<qint64> listed;
        for (const Conversation &c : rows) {
            if (c.status != ConversationStatus::closed)
                listed.insert(c.id);
        }
        table.removeIf([&](QHash<qint64, Conversation>::iterator it) {
            return it->status != ConversationStatus::closed && !listed.contains(it.key());
        });
        for (const Conversation &c : rows) {
            if (c.status != ConversationStatus::closed)
                table.insert(c.id, c);
        }
        return table;
    };
    const auto withClosed = [](QList<Conversation> rows, quint32 seed) {
        QRandomGenerator random(seed);
        for (Conversation &c : rows) {
            if (random.bounded(6) == 0)
                c.status = ConversationStatus::closed;
        }
        return rows;
    };
    for (const int size : {1, 40, 3000}) {
        SCOPED_TRACE(size);
        Inbox inbox;
        QList<Conversation> first = withClosed(randomRows(size, 3), 4);
        // Any id at all, the smallest one included.
        first.append(first.first());
        first.last().id = std::numeric_limits<qint64>::min();
        first.last().status = ConversationStatus::waiting;
        inbox.store->takeFullList(first, std::nullopt);
        const QHash<qint64, Conversation> before = inbox.store->sync().table();
        EXPECT_EQ(before, plainRule({}, first));
        for (const quint32 seed : {5u, 6u}) {
            const QList<Conversation> next = withClosed(randomRows(size, seed), seed);
            EXPECT_EQ(inbox.store->reconciledFullList(next), plainRule(before, next)) << seed;
        }
        EXPECT_EQ(inbox.store->reconciledFullList(first), before) << "the same list again changes nothing";
    }
}

TEST(WAInboxOrder, ListsChangeTheTableByTheirOwnRules)
{
    const auto row = [](qint64 id, ConversationChannel channel, ConversationStatus status, const char *text) {
        Conversation c;
        c.id = id;
        c.channel = channel;
        c.status = status;
        c.lastMessage = QString::fromLatin1(text);
        return c;
    };
    using Ch = ConversationChannel;
    using St = ConversationStatus;
    Inbox inbox;
    WAInboxStore &store = *inbox.store;
    store.takeFullList({row(1, Ch::whatsapp, St::active, "a"), row(2, Ch::sms, St::waiting, "b"),
                        row(3, Ch::voice, St::active, "c"), row(1, Ch::whatsapp, St::active, "a2")},
                       QStringLiteral("t1"));
    EXPECT_EQ(store.sync().table().value(1).lastMessage, QStringLiteral("a2")) << "the later row of an id wins";
    EXPECT_EQ(store.sync().serverTime(), QStringLiteral("t1"));

    struct Case {
        const char *what;
        QHash<qint64, Conversation> result;
        QList<qint64> ids;
    };
    const Case cases[] = {
        // A change list closes the call (gone) and the WhatsApp chat (kept).
        {"changes", store.appliedChanges({row(3, Ch::voice, St::closed, "c"), row(1, Ch::whatsapp, St::closed, "x"),
                                          row(9, Ch::webchat, St::waiting, "new")}),
         {1, 2, 9}},
        // A full list without 2: the open 2 goes; a closed row of it is not taken.
        {"full list",
         store.reconciledFullList({row(1, Ch::whatsapp, St::active, "a"), row(7, Ch::sms, St::closed, "z")}),
         {1}},
        // Closed lists never replace an open conversation.
        {"closed lists", store.mergedClosedLists({row(2, Ch::sms, St::closed, "old"), row(8, Ch::sms, St::closed, "y"),
                                                 row(8, Ch::sms, St::closed, "y2")}),
         {1, 2, 3, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<qint64> ids = c.result.keys();
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_EQ(cases[0].result.value(1).status, St::closed);
    EXPECT_EQ(cases[2].result.value(2).status, St::waiting);
    EXPECT_EQ(cases[2].result.value(8).lastMessage, QStringLiteral("y")) << "the first closed row of an id wins";
    // The pure rules leave the table as it was.
    EXPECT_EQ(store.sync().table().size(), 3);
}
