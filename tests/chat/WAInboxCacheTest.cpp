// The inbox's snapshot through the real cache queue: shown at once after a
// restart, only to the user who wrote it, and what goes into it.
#include "InboxFixture.h"

#include "chat/data/ConversationsCacheFile.h"

#include <QFileInfo>

using namespace inboxtest;
using namespace Qt::Literals::StringLiterals;

class InboxCacheTest : public InboxTest {
protected:
    QString identity(const QString &sipUser = u"201"_s) const
    {
        return ConversationsCacheFile::identityOf(m_server.host(), u"acme"_s, sipUser);
    }
    // The backend user the keychain keeps for this account.
    std::optional<qint64> keptUser(const QString &sipUser = u"201"_s)
    {
        return ConversationsCacheFile::lastUserOf(m_keychain, identity(sipUser));
    }
    std::optional<ConversationsCacheFile> onDisk(const QString &sipUser = u"201"_s)
    {
        m_cache.drain();
        return QCoro::waitFor(m_cache.loadCacheAsync(identity(sipUser), std::nullopt));
    }
    // A first run that loads the list and leaves its snapshot on disk.
    QList<qint64> firstRun()
    {
        startAndLoad();
        const QList<qint64> shown = ids();
        // Turning away from the application writes the snapshot at once.
        m_visibility.setActive(false);
        m_cache.drain();
        m_visibility.setActive(true);
        m_store.reset();
        return shown;
    }
    // A new run whose list never comes: what shows is the snapshot's.
    void secondRun()
    {
        m_store = makeStore();
        m_server.sim().holdReplies(listRoute, 100);
        store().start();
        // The first list is asked for once the snapshot was read.
        ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().heldCount() == 1; }));
    }
};

TEST_F(InboxCacheTest, TheSnapshotShowsAtOnceForTheUserWhoWroteIt)
{
    const QList<qint64> shown = firstRun();
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_EQ(onDisk()->userId, 1);

    secondRun();
    EXPECT_EQ(ids(), shown);
    EXPECT_TRUE(store().hasLoaded());
    EXPECT_FALSE(store().banner().has_value());
    EXPECT_EQ(m_unread.chatsPending(), 3);
    // The first list after a restore is a full one: the cursor waits for it.
    m_server.sim().releaseHeld();
    ASSERT_TRUE(waitCycles(1));
    EXPECT_EQ(listKind(listRequests().last()), ListKind::full);
}

// An operator without a user record is known by extension only (Diego,
// extension 101, is agent 2): what they saw is theirs after a restart too.
TEST_F(InboxCacheTest, AnOperatorFoundByExtensionSeesTheirSnapshotAfterARestart)
{
    m_user.reset();
    ASSERT_TRUE(m_keychain.set(u"101"_s, KeychainManager::Key::sipUsername).has_value());
    startAndLoad();
    const QList<qint64> shown = ids();
    ASSERT_FALSE(shown.isEmpty());
    m_clock.advance(WAInboxActionsService::selfMatchDelay);
    ASSERT_TRUE(eventwaits::runUntil([&] { return store().actions().selfMatchedUserId() == 2; }));
    m_visibility.setActive(false);
    m_cache.drain();
    m_visibility.setActive(true);
    // The poll coming back to the application starts ends here, so that no
    // answer of this run's is taken for the next run's first list.
    ASSERT_TRUE(settle());
    ASSERT_EQ(onDisk(u"101"_s)->userId, 2);
    ASSERT_TRUE(eventwaits::runUntil([&] { return keptUser(u"101"_s) == 2; }));
    m_store.reset();

    secondRun();
    EXPECT_EQ(ids(), shown);
    EXPECT_TRUE(store().hasLoaded());
    EXPECT_EQ(m_unread.chatsPending(), 3);
}

TEST_F(InboxCacheTest, AnOfflineStartShowsTheLastUsersChatsUntilAnotherUserIsNamed)
{
    const QList<qint64> shown = firstRun();
    ASSERT_FALSE(shown.isEmpty());
    const QString file = m_cache.cacheFilePath();
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_TRUE(eventwaits::runUntil([&] { return keptUser() == 1; }));

    // No answer names the user yet (nor brings a list): the chats of the
    // user this account last had show at once.
    m_user.reset();
    secondRun();
    EXPECT_EQ(ids(), shown);
    EXPECT_TRUE(store().hasLoaded());
    EXPECT_EQ(m_unread.chatsPending(), 3);

    // The answer names that user: nothing changes.
    m_user = User{};
    m_user->id = 1;
    store().noteCurrentUser();
    EXPECT_EQ(ids(), shown);
    m_cache.drain();
    EXPECT_TRUE(QFileInfo::exists(file));

    // It names another: their chats go at once, with the file, and the
    // new user is the one kept.
    m_user->id = 2;
    store().noteCurrentUser();
    EXPECT_TRUE(store().conversations().isEmpty());
    m_cache.drain();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(eventwaits::runUntil([&] { return keptUser() == 2; }));
}

TEST_F(InboxCacheTest, NothingIsRestoredBeforeTheUserIsKnownNorForAnotherUser)
{
    firstRun();
    const QString file = m_cache.cacheFilePath();
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_TRUE(eventwaits::runUntil([&] { return keptUser() == 1; }));

    // Nobody named, and the user kept is not the writer: the former user's
    // chats stay on disk, not on screen, until the backend names the writer.
    struct Kept {
        const char *what;
        QString entry;
    };
    const Kept kept[] = {
        {"kept for another account", ConversationsCacheFile::lastUserEntry(1, u"otro|acme|201"_s)},
        {"another user kept for this account", ConversationsCacheFile::lastUserEntry(5, identity())},
    };
    for (const Kept &k : kept) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(m_keychain.set(k.entry, KeychainManager::Key::conversationsCacheUser));
        m_user.reset();
        secondRun();
        EXPECT_TRUE(store().conversations().isEmpty());
        EXPECT_FALSE(store().hasLoaded());
        m_cache.drain();
        EXPECT_TRUE(QFileInfo::exists(file));
        // The user turns out to be the writer: the snapshot shows then.
        m_user = User{};
        m_user->id = 1;
        store().noteCurrentUser();
        ASSERT_TRUE(eventwaits::runUntil([&] { return !store().conversations().isEmpty(); }));
        m_server.sim().releaseHeld();
        ASSERT_TRUE(waitCycles(1));
        m_store->reset();
        ASSERT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        m_server.sim().holdReplies(listRoute, 0);
        firstRun();
    }

    // Another user: nothing shows and the file goes.
    m_user->id = 2;
    secondRun();
    EXPECT_TRUE(store().conversations().isEmpty());
    m_cache.drain();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(InboxCacheTest, ASnapshotWithoutItsWriterIsNeitherShownNorKept)
{
    ConversationsCacheFile orphan;
    orphan.identity = identity();
    Conversation c;
    c.id = 77;
    c.status = ConversationStatus::waiting;
    c.contactName = u"De otro"_s;
    orphan.conversations = {c};
    orphan.store(m_cache, true);
    const QString file = m_cache.cacheFilePath();
    ASSERT_TRUE(QFileInfo::exists(file));

    secondRun();
    EXPECT_TRUE(store().conversations().isEmpty());
    m_cache.drain();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(InboxCacheTest, AnotherUserSigningInEmptiesTheInboxAndItsFile)
{
    firstRun();
    secondRun();
    ASSERT_FALSE(store().conversations().isEmpty());
    m_server.sim().releaseHeld();
    ASSERT_TRUE(waitCycles(1));
    m_server.sim().holdReplies(listRoute, 0);

    m_user->id = 2;
    store().noteCurrentUser();
    EXPECT_TRUE(store().conversations().isEmpty()) << "at once, before any list";
    m_cache.drain();
    EXPECT_FALSE(QFileInfo::exists(m_cache.cacheFilePath()));
    // And the new user's list follows.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !store().conversations().isEmpty(); }));
    EXPECT_EQ(listKind(listRequests().last()), ListKind::full);
}

TEST_F(InboxCacheTest, TheSnapshotKeepsWhatAFreshStartNeedsAndNoMore)
{
    const auto closed = [](qint64 id, const char16_t *channel, qint64 daysAgo) {
        WADemoData::Conv c;
        c.id = id;
        c.channel = QString::fromUtf16(channel);
        c.name = u"Archivada"_s;
        c.status = u"closed"_s;
        c.lastMessage = u"Adiós"_s;
        c.lastAt = QDateTime::currentDateTime().addDays(-daysAgo);
        c.createdAt = c.lastAt.addSecs(-60);
        return c;
    };
    addConversation(closed(93, u"whatsapp", 31));
    addConversation(closed(94, u"whatsapp", 29));
    addConversation(closed(95, u"sms", 1));
    startAndLoad();
    ASSERT_TRUE(cycleAfter([&] { store().setArchivedVisible(true); }));
    ASSERT_TRUE(store().sync().table().contains(93) && store().sync().table().contains(95));
    // An open call comes with the changes.
    {
        WADemoData &inbox = demo::installSimulatedBackends().inbox();
        std::lock_guard guard(inbox.lock());
        WADemoData::Conv call = closed(98, u"voice", 1);
        call.status = u"active"_s;
        call.createdAt = QDateTime::currentDateTime().addSecs(-60);
        call.lastAt = call.createdAt;
        call.updatedAt = QDateTime::currentDateTime().addSecs(3600);
        inbox.conversations.append(call);
    }
    ASSERT_TRUE(nextPollAfter(20));
    ASSERT_TRUE(store().sync().table().contains(98));
    // Closed here, the call stays in the table but never reaches the file.
    store().markClosed(98);
    ASSERT_EQ(store().sync().table().value(98).status, ConversationStatus::closed);

    QList<ConversationMessage> messages;
    for (qint64 i = 1; i <= 800; ++i) {
        ConversationMessage m;
        m.id = i;
        m.conversationId = 2;
        m.content = QString::number(i);
        m.createdAt = QDateTime::currentDateTimeUtc();
        messages.append(m);
    }
    ConversationMessage sending = messages.last();
    sending.id = -1;
    sending.localId = QUuid::createUuid();
    messages.append(sending);
    store().cacheMessages(messages, 2, store().generation());
    store().cacheMessages(messages.mid(0, 3), 93, store().generation());
    // A chat of a former run writes nothing.
    store().cacheMessages(messages.mid(0, 3), 4, store().generation() - 1);

    m_visibility.setActive(false);
    const std::optional<QString> cursor = store().sync().serverTime();
    const std::optional<ConversationsCacheFile> file = onDisk();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->version, 1);
    EXPECT_EQ(file->userId, 1);
    EXPECT_EQ(file->serverTime, cursor);
    QList<qint64> saved;
    for (const Conversation &c : file->conversations)
        saved.append(c.id);
    // Open ones whatever their age, closed ones of the last 30 days, never a
    // closed voice call; in id order.
    EXPECT_EQ(saved, (QList<qint64>{1, 2, 3, 4, 6, 7, 8, 10, 90, 91, 92, 94, 95}));
    ASSERT_EQ(file->messages.keys(), (QList<QString>{u"2"_s}));
    const QList<ConversationMessage> kept = file->messages.value(u"2"_s);
    ASSERT_EQ(kept.size(), 500);
    EXPECT_EQ(kept.first().id, 301);
    EXPECT_EQ(kept.last().id, 800);
}

TEST_F(InboxCacheTest, WritesComeAtMostEveryTenSecondsUnlessForced)
{
    startAndLoad();
    EXPECT_FALSE(store().snapshot().isDirty()) << "the first list is written at once";
    ConversationMessage m;
    m.conversationId = 2;
    m.createdAt = QDateTime::currentDateTimeUtc();
    const auto change = [&](qint64 id) {
        m.id = id;
        store().cacheMessages({m}, 2, store().generation());
    };
    struct Step {
        std::chrono::milliseconds after;
        std::function<void()> act;
        bool dirty;
    };
    const Step steps[] = {
        {std::chrono::seconds(3), [&] { change(1); }, true},
        // Turning away from the application writes at once.
        {std::chrono::milliseconds(0), [&] { m_visibility.setActive(false); }, false},
        {std::chrono::milliseconds(0), [&] { m_visibility.setActive(true); }, false},
        {std::chrono::seconds(3), [&] { change(2); }, true},
        {std::chrono::milliseconds(6999), [&] { change(3); }, true},
        {std::chrono::milliseconds(1), [&] { change(4); }, false},
    };
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(++n);
        m_clock.advance(step.after);
        step.act();
        EXPECT_EQ(store().snapshot().isDirty(), step.dirty);
    }
    EXPECT_EQ(onDisk()->messages.value(u"2"_s).first().id, 4);
}
