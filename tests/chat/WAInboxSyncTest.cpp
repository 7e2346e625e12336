// The inbox's poll and table on their own: what a cycle hands on when the
// closed lists fail, and which changes of the table make the snapshot due.
#include "InboxFixture.h"

#include <QSignalSpy>

using namespace inboxtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// A sync over the backend stand-in, with what it hands on written down.
class InboxSyncTest : public InboxTest {
protected:
    InboxSyncTest()
    {
        WAInboxSync::Collaborators w;
        w.api = m_api.get();
        w.clock = &m_clock;
        w.basePeriod = [] { return std::chrono::seconds(5); };
        w.publish = [this](bool withClosed) { m_published.append(withClosed); };
        w.saveSnapshot = [this] { ++m_saves; };
        m_sync = std::make_unique<WAInboxSync>(w);
        // The closed lists fail while asked to; every other request is the stand-in's.
        m_server.sim().setRestHandler([this](const BackendSim::RecordedRequest &r) -> std::optional<BackendSim::Reply> {
            if (!m_closedFail || listKind(r) != ListKind::closed)
                return std::nullopt;
            return BackendSim::Reply{500, "{}"};
        });
    }
    ~InboxSyncTest() override { m_server.sim().setRestHandler({}); }

    qsizetype closedRequests()
    {
        qsizetype n = 0;
        for (const auto &r : listRequests())
            n += listKind(r) == ListKind::closed;
        return n;
    }

    std::unique_ptr<WAInboxSync> m_sync;
    QList<bool> m_published;
    int m_saves = 0;
    bool m_closedFail = false;
};

Conversation row(qint64 id, ConversationStatus status, const QString &text)
{
    Conversation c;
    c.id = id;
    c.channel = ConversationChannel::whatsapp;
    c.status = status;
    c.lastMessage = text;
    return c;
}

} // namespace

TEST_F(InboxSyncTest, ClosedListsThatFailLeaveTheCycleWholeAndComeWithTheNext)
{
    m_closedFail = true;
    run(m_sync->refresh(true));
    // The open list is shown, the archive's rows are not there yet, and
    // nothing says the inbox failed.
    EXPECT_EQ(m_published, (QList<bool>{false}));
    EXPECT_EQ(closedRequests(), 1) << "the first failure ends the closed lists";
    EXPECT_FALSE(m_sync->table().contains(90));
    EXPECT_TRUE(m_sync->hasLoaded());
    EXPECT_FALSE(m_sync->loadFailed());
    EXPECT_EQ(m_sync->backoff(), PollBackoff{});
    EXPECT_EQ(m_saves, 1);

    // The next cycle, a plain poll, asks for them again.
    m_closedFail = false;
    run(m_sync->refresh(false));
    EXPECT_EQ(m_published, (QList<bool>{false, true}));
    EXPECT_EQ(closedRequests(), 4);
    ASSERT_TRUE(m_sync->table().contains(90));
    EXPECT_EQ(m_sync->table().value(90).status, ConversationStatus::closed);

    // And the one after it does not.
    run(m_sync->refresh(false));
    EXPECT_EQ(m_published, (QList<bool>{false, true, false}));
    EXPECT_EQ(closedRequests(), 4);
}

TEST_F(InboxSyncTest, OnlyWhatChangesTheTableMakesTheSnapshotDue)
{
    QSignalSpy due(m_sync.get(), &WAInboxSync::tableChanged);
    const QList<Conversation> first = {row(1, ConversationStatus::active, u"hola"_s),
                                       row(2, ConversationStatus::waiting, u"buenas"_s)};
    QList<Conversation> moved = first;
    moved[1].lastMessage = u"¿Hay alguien?"_s;
    struct Step {
        const char *what;
        std::function<void()> act;
        int due;
        qsizetype rows;
    };
    const Step steps[] = {
        {"a first list",
         [&] {
             m_sync->takeFullList(first, u"t1"_s);
             m_sync->noteSynced();
         },
         1, 2},
        {"the same list again", [&] { m_sync->takeFullList(first, u"t2"_s); }, 0, 2},
        {"a new message in a row", [&] { m_sync->takeFullList(moved, u"t3"_s); }, 1, 2},
        {"an open row the list no longer has", [&] { m_sync->takeFullList({moved.first()}, u"t4"_s); }, 1, 1},
        {"a local change of a held row",
         [&] { m_sync->changeEntry(1, [](Conversation &c) { c.unreadCount = 0; }); }, 1, 1},
        {"a local change of a row it does not hold",
         [&] { m_sync->changeEntry(9, [](Conversation &c) { c.unreadCount = 0; }); }, 0, 1},
        {"removing a row it does not hold", [&] { m_sync->remove({9}); }, 0, 1},
        // What the snapshot itself gave, or dropped, is no news to it.
        {"a restore", [&] { m_sync->restore({{5, row(5, ConversationStatus::active, u"x"_s)}}, u"t0"_s); }, 0, 1},
        {"a forget", [&] { m_sync->forget(); }, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        due.clear();
        step.act();
        EXPECT_EQ(due.size(), step.due);
        EXPECT_EQ(m_sync->table().size(), step.rows);
    }
    // A forget leaves no cursor, and the next list is a baseline again.
    EXPECT_FALSE(m_sync->serverTime().has_value());
    EXPECT_FALSE(m_sync->syncedOnce());
}

TEST_F(InboxSyncTest, AFullListAskedForBeforeLocalChangesIsTakenWithThem)
{
    run(m_sync->refresh(false));
    ASSERT_TRUE(m_sync->table().contains(2));
    ASSERT_TRUE(m_sync->table().contains(8));
    const qint64 listed = m_sync->table().size();
    const ConversationStatus serverStatus = m_sync->table().value(8).status;
    arrive(8, 3, u"Gracias"_s);
    m_sync->requestFullList();
    m_server.sim().holdReplies(listRoute);
    QCoro::Task<> poll = m_sync->refresh(false);
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().heldCount() == 1; }));
    // While it is on its way the agent reads chat 8 and chat 2 goes.
    ASSERT_TRUE(m_sync->changeEntry(8, [](Conversation &c) { c.unreadCount = 0; }));
    ASSERT_TRUE(m_sync->remove({2}));
    m_server.sim().releaseHeld();
    run(std::move(poll));
    EXPECT_FALSE(m_sync->table().contains(2)) << "an older list does not bring a removed row back";
    EXPECT_EQ(m_sync->table().value(8).unreadCount, 0);
    EXPECT_EQ(m_sync->table().value(8).lastMessage, u"Gracias"_s);
    EXPECT_EQ(m_sync->table().size(), listed - 1);

    // A list asked for after them is the server's word again.
    m_sync->requestFullList();
    run(m_sync->refresh(false));
    EXPECT_TRUE(m_sync->table().contains(2));
    EXPECT_EQ(m_sync->table().value(8).unreadCount, 3);
    EXPECT_EQ(m_sync->table().value(8).status, serverStatus);
}
