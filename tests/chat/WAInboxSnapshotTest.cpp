// The inbox's snapshot on its own, over the real cache queue: whose it is
// when it is written.
#include "InboxFixture.h"

#include "chat/data/ConversationsCacheFile.h"

#include <QFileInfo>

using namespace inboxtest;
using namespace Qt::Literals::StringLiterals;

namespace {

class InboxSnapshotTest : public InboxTest {
protected:
    // A snapshot of a table of two conversations, as the store wires it.
    void makeSnapshot()
    {
        m_snapshot.reset();
        WAInboxSync::Collaborators table;
        table.clock = &m_clock;
        m_table = std::make_unique<WAInboxSync>(table);
        WAInboxSnapshot::Collaborators w;
        w.conversationsCache = &m_cache;
        w.keychain = &m_keychain;
        w.clock = &m_clock;
        w.sync = m_table.get();
        w.started = [] { return true; };
        w.currentUser = [this] { return m_user; };
        w.selfMatchedUserId = [this] { return m_matched; };
        m_snapshot = std::make_unique<WAInboxSnapshot>(w);
        QObject::connect(m_table.get(), &WAInboxSync::tableChanged, m_snapshot.get(), &WAInboxSnapshot::markDirty);
        Conversation a;
        a.id = 3;
        a.status = ConversationStatus::active;
        Conversation b = a;
        b.id = 8;
        b.status = ConversationStatus::waiting;
        m_table->takeFullList({a, b}, u"t1"_s);
    }

    std::optional<ConversationsCacheFile> onDisk()
    {
        m_cache.drain();
        const QString identity = ConversationsCacheFile::identityOf(m_server.host(), u"acme"_s, u"201"_s);
        return QCoro::waitFor(m_cache.loadCacheAsync(identity, std::nullopt));
    }

    std::unique_ptr<WAInboxSync> m_table;
    std::unique_ptr<WAInboxSnapshot> m_snapshot;
    std::optional<qint64> m_matched;
};

} // namespace

TEST_F(InboxSnapshotTest, ItIsWrittenOnlyForAKnownOwnerAndWaitsForOne)
{
    // The signed-in user, else the user it followed last, else the agent
    // matched by extension; with none of them the file could never be shown.
    struct Case {
        const char *what;
        std::optional<qint64> signedIn;
        std::optional<qint64> followed;
        std::optional<qint64> matched;
        std::optional<qint64> owner;
    };
    const Case cases[] = {
        {"the signed-in user", 7, std::nullopt, 3, 7},
        {"the user it followed, signed out since", std::nullopt, 5, 3, 5},
        {"the agent matched by extension", std::nullopt, std::nullopt, 3, 3},
        {"nobody", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_cache.removeCache(true);
        m_user.reset();
        if (c.followed) {
            m_user = User{};
            m_user->id = *c.followed;
        }
        makeSnapshot();
        if (c.followed)
            m_snapshot->followCurrentUser();
        m_user.reset();
        if (c.signedIn) {
            m_user = User{};
            m_user->id = *c.signedIn;
        }
        m_matched = c.matched;
        m_snapshot->save(true, true);
        const std::optional<ConversationsCacheFile> file = onDisk();
        ASSERT_EQ(file.has_value(), c.owner.has_value());
        EXPECT_EQ(m_snapshot->isDirty(), !c.owner.has_value());
        if (!file)
            continue;
        EXPECT_EQ(file->userId, c.owner);
        ASSERT_EQ(file->conversations.size(), 2);
        EXPECT_EQ(file->serverTime, u"t1"_s);
    }

    // Once the operator's agent is found, the waiting snapshot goes out as
    // it is, without a change of its own: a save that wrote nothing does
    // not count towards the 10 s between writes.
    m_matched = 4;
    m_clock.advance(std::chrono::seconds(1));
    m_snapshot->save(false, false);
    const std::optional<ConversationsCacheFile> file = onDisk();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->userId, 4);
    EXPECT_EQ(file->conversations.size(), 2);
}
