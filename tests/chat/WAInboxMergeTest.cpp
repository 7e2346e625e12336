// Lists merged into the inbox over HTTPS: order, counters, the launcher
// badge and the sidebar's count, read marks, previews of sends, and how new
// messages are announced for each view the user may have.
#include "InboxFixture.h"

#include "chat/data/WAChatDisplay.h"

#include <QSignalSpy>

using namespace inboxtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// The simulated backend closes a conversation.
void closeInSimulation(qint64 id)
{
    WADemoData &inbox = demo::installSimulatedBackends().inbox();
    std::lock_guard guard(inbox.lock());
    for (WADemoData::Conv &c : inbox.conversations) {
        if (c.id == id)
            c.status = QStringLiteral("closed");
    }
}

const Conversation *row(const QList<Conversation> &list, qint64 id)
{
    for (const Conversation &c : list) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

} // namespace

TEST_F(InboxTest, AListBecomesOrderedRowsCountersAndTheBadge)
{
    startAndLoad();
    // Newest first; voice conversations stay out of the list but in the table.
    EXPECT_EQ(ids(), (QList<qint64>{1, 4, 2, 6, 3, 7, 8, 10}));
    // A full list brings the open conversations only, the closed call 5 aside.
    EXPECT_FALSE(store().sync().table().contains(5));
    // Waiting 1 and 4, active and unread 6; the assistant's 3 does not count.
    EXPECT_EQ(store().pendingChatCount(), 3);
    EXPECT_EQ(store().unreadChatCount(), 4);
    EXPECT_EQ(m_unread.chatsPending(), 3);
    EXPECT_EQ(store().badgeLabel(), u"3"_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_launcherUpdates.counts.contains(3); }));
    // The tenant's contacts are handed to the names after the first list.
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_contactLists.size() == 1; }));
    EXPECT_GT(m_contactLists.first(), 0);

    struct Step {
        const char *what;
        std::function<void()> act;
        int pending;
        int unread;
    };
    const Step steps[] = {
        {"muting 6", [&] { m_prefs.toggleMute(6); store().updateBadge(); }, 2, 3},
        {"marking the active 2 unread", [&] { store().toggleUnread(*store().conversation(2)); }, 3, 4},
        {"reading the waiting 1 (it still waits)", [&] { store().markRead(1); }, 3, 3},
        {"reading 2 again", [&] { store().toggleUnread(*store().conversation(2)); }, 2, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(store().pendingChatCount(), step.pending);
        EXPECT_EQ(store().unreadChatCount(), step.unread);
        EXPECT_EQ(m_unread.chatsPending(), step.pending);
        EXPECT_EQ(store().badgeLabel(), QString::number(step.pending));
    }
    EXPECT_EQ(store().conversation(1)->unreadCount, 0);
    EXPECT_EQ(store().sync().table().value(1).unreadCount, 0);
    EXPECT_TRUE(store().snapshot().isDirty());

    // A voice message counts for the calls' badge only, and the call is
    // kept in the table, not in the list.
    WADemoData::Conv call;
    call.id = 11;
    call.channel = u"voice"_s;
    call.status = u"active"_s;
    call.phone = u"+34 611 204 318"_s;
    call.unread = 2;
    call.lastMessage = u"Llamada perdida"_s;
    call.lastAt = QDateTime::currentDateTime();
    addConversation(call);
    EXPECT_TRUE(nextPollAfter(20));
    EXPECT_TRUE(store().sync().table().contains(11));
    EXPECT_FALSE(store().conversation(11).has_value()) << "only published rows are found";
    EXPECT_EQ(store().voiceUnread(), 2);
    EXPECT_EQ(m_unread.voiceUnread(), 2);
    EXPECT_EQ(store().pendingChatCount(), 2);

    // The archive brings the closed lists, per channel, and the marks of
    // conversations that no longer exist are dropped.
    m_prefs.toggleMute(999);
    ASSERT_TRUE(cycleAfter([&] { store().setArchivedVisible(true); }));
    qsizetype closedRequests = 0;
    for (const auto &r : listRequests())
        closedRequests += listKind(r) == ListKind::closed;
    EXPECT_EQ(closedRequests, 3);
    EXPECT_EQ(ids(), (QList<qint64>{1, 4, 2, 6, 3, 7, 90, 8, 91, 10, 92}));
    EXPECT_EQ(store().conversation(90)->status, ConversationStatus::closed);
    EXPECT_TRUE(m_prefs.muted().contains(6));
    EXPECT_FALSE(m_prefs.muted().contains(999));
    EXPECT_EQ(m_contactLists.size(), 1) << "only once, however many lists followed";
}

TEST_F(InboxTest, TheLauncherCountFollowsPastNinetyNine)
{
    const auto waiting = [](qint64 id) {
        WADemoData::Conv c;
        c.id = id;
        c.channel = u"whatsapp"_s;
        c.name = u"Cliente %1"_s.arg(id);
        c.phone = u"+34 600 %1"_s.arg(id);
        c.status = u"waiting"_s;
        c.unread = 1;
        c.lastMessage = u"Hola"_s;
        return c;
    };
    for (qint64 id = 1000; id < 1100; ++id)
        addConversation(waiting(id));
    startAndLoad();
    const int pending = store().pendingChatCount();
    ASSERT_GT(pending, 100);
    EXPECT_EQ(store().badgeLabel(), u"99+"_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_launcherUpdates.counts.value(m_launcherUpdates.counts.size() - 1) == pending; }));

    // The label stays "99+" while the number the launcher draws moves on.
    struct Step {
        const char *what;
        std::function<void()> act;
        int pending;
    };
    const Step steps[] = {
        {"one more waiting", [&] {
             addConversation(waiting(2000));
             ASSERT_TRUE(nextPollAfter(20));
         }, pending + 1},
        {"muting it again", [&] {
             m_prefs.toggleMute(2000);
             store().updateBadge();
         }, pending},
        {"muting another", [&] {
             m_prefs.toggleMute(1000);
             store().updateBadge();
         }, pending - 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(store().pendingChatCount(), step.pending);
        EXPECT_EQ(store().badgeLabel(), u"99+"_s);
        EXPECT_TRUE(eventwaits::runUntil(
            [&] { return m_launcherUpdates.counts.value(m_launcherUpdates.counts.size() - 1) == step.pending; }))
            << "the launcher last showed " << m_launcherUpdates.counts.value(m_launcherUpdates.counts.size() - 1);
    }
}

TEST(InboxBadge, TheLabelCountsUpToNinetyNine)
{
    const std::pair<int, std::optional<QString>> cases[] = {
        {0, std::nullopt}, {1, u"1"_s}, {7, u"7"_s}, {99, u"99"_s}, {100, u"99+"_s}, {250, u"99+"_s}};
    for (const auto &[pending, label] : cases)
        EXPECT_EQ(WAInboxAnnouncer::badgeLabelFor(pending), label) << pending;
}

TEST_F(InboxTest, NewMessagesAreAnnouncedAsTheUserCanSeeThem)
{
    m_visibility.setActive(false);
    startAndLoad();
    // The first list of a start is the baseline, however much is unread.
    EXPECT_FALSE(store().banner().has_value());
    for (const qint64 id : ids())
        EXPECT_FALSE(m_chat->isShown(id)) << id;

    m_names.insert(u"+34 633 702 145"_s, u"Carmen (agenda)"_s);
    struct Case {
        const char *what;
        std::function<void()> view;
        std::function<void()> arrivals;
        std::optional<qint64> banner;
        QList<qint64> notified;
        double period;
    };
    const Case cases[] = {
        {"inbox in front of the active application",
         [&] {
             m_visibility.setActive(true);
             store().setTabVisible(true);
         },
         [&] { arrive(2, 1, u"Hola"_s); }, std::nullopt, {}, 5},
        {"another tab in front", [&] { store().setTabVisible(false); },
         [&] {
             arrive(7, 2, u"[image]"_s, 5);
             arrive(8, 1, u"¿Seguís abiertos?"_s, 60);
         },
         7, {}, 20},
        {"the application in the background",
         [&] { m_visibility.setActive(false); },
         [&] {
             arrive(2, 4, u"a"_s, 50);
             arrive(4, 3, u"b"_s, 40);
             arrive(6, 5, u"c"_s, 30);
             arrive(8, 2, u"d"_s, 20);
             arrive(10, 1, u"[audio]"_s, 10);
         },
         std::nullopt, {10, 8, 6}, 20},
        {"muted, closed or not grown: nothing",
         [&] {
             m_prefs.toggleMute(1);
             store().planPolling();
         },
         [&] {
             arrive(1, 9, u"silenciado"_s);
             arrive(6, 4, u"menos que antes"_s);
             arrive(4, 3, u"lo mismo"_s);
             arrive(2, 7, u"cerrado"_s);
             closeInSimulation(2);
         },
         std::nullopt, {}, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.view();
        ASSERT_TRUE(settle());
        store().clearBanner();
        const int sounds = m_sounds;
        const qsizetype posted = m_bus.posted().size();
        for (const qint64 id : ids())
            m_chat->remove(id);
        c.arrivals();
        ASSERT_TRUE(nextPollAfter(c.period));
        ASSERT_EQ(store().banner().has_value(), c.banner.has_value());
        EXPECT_EQ(m_sounds - sounds, c.banner ? 1 : 0);
        QList<qint64> notified;
        for (const qint64 id : ids()) {
            if (m_chat->isShown(id))
                notified.append(id);
        }
        std::sort(notified.begin(), notified.end());
        QList<qint64> expected = c.notified;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(notified, expected);
        ASSERT_TRUE(eventwaits::runUntil([&] { return m_bus.posted().size() == posted + c.notified.size(); }));
        // Newest first, each titled with the contact's name or the row's title.
        for (qsizetype i = 0; i < c.notified.size(); ++i) {
            const Conversation *announced = row(store().conversations(), c.notified.at(i));
            ASSERT_TRUE(announced);
            EXPECT_EQ(m_bus.posted().at(posted + i).summary,
                      WANotifications::summaryFor(*announced, announced->displayTitle()))
                << c.notified.at(i);
        }
        if (c.banner) {
            const WABanner &banner = *store().banner();
            EXPECT_EQ(banner.conversationId, *c.banner);
            EXPECT_EQ(banner.title, u"Carmen (agenda)"_s);
            EXPECT_EQ(banner.preview, u"Foto"_s);
            EXPECT_EQ(banner.icon, u"camera.fill"_s);
            EXPECT_EQ(banner.channel, ConversationChannel::whatsapp);
        }
    }
    EXPECT_EQ(m_bus.posted().at(m_bus.posted().size() - 3).body, u"\U0001F3A4 Nota de voz"_s);
}

TEST_F(InboxTest, AClickedNotificationOpensTheChatAndReadingItWithdrawsIt)
{
    m_visibility.setActive(false);
    startAndLoad();
    arrive(6, 4, u"¿Me llamáis?"_s);
    ASSERT_TRUE(nextPollAfter(20));
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_center->isShown(WANotifications::keyFor(6)); }));
    const uint id = m_bus.posted().last().id;
    m_bus.invokeAction(id, u"default"_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return store().openRequest() == 6; }));
    EXPECT_EQ(m_presented, 1);

    store().markRead(6);
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_bus.closed().contains(id); }));
    EXPECT_EQ(store().conversation(6)->unreadCount, 0);
    // As opening the chat does on the server.
    arrive(6, 0, u"¿Me llamáis?"_s);

    // A reset withdraws every chat notification left.
    arrive(2, 1, u"otra"_s);
    arrive(4, 2, u"y otra"_s);
    ASSERT_TRUE(nextPollAfter(20));
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_bus.posted().size() == 3; }));
    store().reset();
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_bus.closed().size() == 3; }));
    EXPECT_FALSE(store().openRequest().has_value());
    EXPECT_EQ(m_unread.chatsPending(), 0);
}

TEST_F(InboxTest, BecomingActiveWithTheOpenChatInFrontReadsIt)
{
    m_visibility.setActive(false);
    store().setTabVisible(true);
    store().setOpenConversationId(6);
    startAndLoad();
    EXPECT_EQ(store().conversation(6)->unreadCount, 3) << "nobody is looking yet";
    m_visibility.setActive(true);
    EXPECT_EQ(store().conversation(6)->unreadCount, 0);
    EXPECT_EQ(store().sync().table().value(6).unreadCount, 0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(nextPollAfter(5));

    // While it is in front the server's count does not reach the row.
    arrive(6, 2, u"Nuevo"_s);
    ASSERT_TRUE(nextPollAfter(5));
    EXPECT_EQ(store().conversation(6)->unreadCount, 0);
    EXPECT_EQ(store().sync().table().value(6).unreadCount, 2);
    EXPECT_FALSE(store().banner().has_value());
}

TEST_F(InboxTest, ASentTextShowsOnItsRowUntilTheServerMovesOn)
{
    store().setTabVisible(true);
    startAndLoad();
    const Conversation before = *store().conversation(2);
    store().noteOutgoingPreview(2, u"Te lo mando ahora"_s);
    EXPECT_EQ(store().conversation(2)->lastMessage, u"Te lo mando ahora"_s);
    EXPECT_EQ(store().conversation(2)->lastMessageAt, m_clock.now());
    EXPECT_EQ(ids().indexOf(2), 2) << "the preview does not move its row until the server's list does";

    struct Poll {
        double after;
        std::optional<QString> serverText;
        QString shown;
    };
    const Poll polls[] = {
        {5, std::nullopt, u"Te lo mando ahora"_s},
        {5, std::nullopt, u"Te lo mando ahora"_s},
        {5, std::nullopt, u"Te lo mando ahora"_s},
        {5, std::nullopt, u"Te lo mando ahora"_s},
        {5, std::nullopt, u"Te lo mando ahora"_s},
        // Thirty seconds after the send the server's text is back.
        {5, std::nullopt, *before.lastMessage},
    };
    for (const Poll &p : polls) {
        ASSERT_TRUE(nextPollAfter(p.after));
        EXPECT_EQ(store().conversation(2)->lastMessage, p.shown);
    }

    // The server's own text of the send replaces the preview at once.
    store().noteOutgoingPreview(2, u"Otro envío"_s);
    arrive(2, 0, u"Otro envío (servidor)"_s);
    ASSERT_TRUE(nextPollAfter(5));
    EXPECT_EQ(store().conversation(2)->lastMessage, u"Otro envío (servidor)"_s);

    // Two sends, then the second stopped: the row shows what it showed first.
    const Conversation now = *store().conversation(2);
    store().noteOutgoingPreview(2, u"uno"_s);
    m_clock.advance(std::chrono::seconds(1));
    store().noteOutgoingPreview(2, u"dos"_s);
    EXPECT_EQ(store().conversation(2)->lastMessage, u"dos"_s);
    store().revertOutgoingPreview(2);
    EXPECT_EQ(store().conversation(2)->lastMessage, now.lastMessage);
    EXPECT_EQ(store().conversation(2)->lastMessageAt, now.lastMessageAt);
    EXPECT_TRUE(store().rows().outgoingPreviews().isEmpty());
    // Nothing noted: nothing to put back.
    store().revertOutgoingPreview(2);
    EXPECT_EQ(store().conversation(2)->lastMessage, now.lastMessage);
}

TEST_F(InboxTest, AnOpenChatThatLeavesTheOpenListBringsTheClosedLists)
{
    startAndLoad();
    store().setOpenConversationId(7);
    store().planPolling();
    ASSERT_TRUE(settle());
    closeInSimulation(7);
    // Half an hour later the full list no longer has it.
    m_visibility.setSystemSleeping(true);
    m_clock.advance(std::chrono::seconds(1801));
    m_visibility.setSystemSleeping(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(listKind(listRequests().last()), ListKind::full);
    EXPECT_FALSE(store().sync().table().contains(7));
    ASSERT_TRUE(nextPollAfter(5));
    // The cycle after it asked for the closed lists, and 7 is back, closed.
    qsizetype closed = 0;
    for (const auto &r : listRequests())
        closed += listKind(r) == ListKind::closed;
    EXPECT_EQ(closed, 3);
    ASSERT_TRUE(store().conversation(7).has_value());
    EXPECT_EQ(store().conversation(7)->status, ConversationStatus::closed);
}
