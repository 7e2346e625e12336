// The inbox's poll over HTTPS: its pace as the user's view changes, its
// back-off and token refresh, and answers dropped after a reset.
#include "InboxFixture.h"

#include <QSignalSpy>

using namespace inboxtest;
using namespace Qt::Literals::StringLiterals;

// Changes what the user sees one step at a time and checks that each change refreshes at once and
// then sets a new pace. The expected periods are 5 s with the inbox tab in front or a chat open,
// 20 s with neither, and 60 s once the window is minimised. Time is the test's own clock, so hours
// pass without waiting.
TEST_F(InboxTest, PollsAtThePaceOfWhatTheUserSeesAndNotAtAllWhileAsleep)
{
    startAndLoad();
    ASSERT_EQ(listRequests().size(), 1);
    EXPECT_EQ(listKind(listRequests().first()), ListKind::full);
    EXPECT_EQ(listRequests().first().header("Authorization"), "Bearer " + m_token.toUtf8());
    // Made after the first load, so the list checked at the end holds just the changes caused
    // below.
    QSignalSpy shown(&store(), &WAInboxStore::visibilityChanged);
    EXPECT_TRUE(nextPollAfter(20)) << "active, another tab in front";

    // One change of view and the seconds expected between polls after it. The steps build on each
    // other: each starts from the view the one before it left.
    struct Step {
        const char *what;
        std::function<void()> change;
        double period;
    };
    const Step steps[] = {
        {"the inbox tab comes to the front", [&] { store().setTabVisible(true); }, 5},
        {"another tab, a chat open",
         [&] {
             // An open chat keeps the 5 s pace even though the inbox tab is no longer in front.
             store().setTabVisible(false);
             store().setOpenConversationId(2);
             store().planPolling();
         },
         5},
        {"the chat closes",
         [&] {
             store().setOpenConversationId(std::nullopt);
             store().planPolling();
         },
         20},
        {"the application goes to the background", [&] { m_visibility.setActive(false); }, 20},
        {"its window is minimised", [&] { m_visibility.setWindowShown(false); }, 60},
        {"it comes back",
         [&] {
             m_visibility.setWindowShown(true);
             m_visibility.setActive(true);
         },
         20},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(settle()) << "a change of view refreshes at once";
        EXPECT_TRUE(nextPollAfter(step.period));
        // A second wait of the same length shows that the period repeats, and was not just the
        // delay after the refresh.
        EXPECT_TRUE(nextPollAfter(step.period));
    }
    // Between full lists only the changes since the server's clock are asked for.
    const auto requests = listRequests();
    // Starts at 1 because request 0 is the full list of the first load, checked above.
    for (qsizetype i = 1; i < requests.size(); ++i)
        EXPECT_EQ(listKind(requests.at(i)), ListKind::changes) << i;

    // Asleep: nothing at all, however long; awake: at once.
    m_visibility.setSystemSleeping(true);
    EXPECT_FALSE(store().sync().isPolling());
    // The cycle number stands for the polls begun: if it is the same after three hours on the
    // clock, none ran during sleep.
    const qint64 cycle = store().sync().cycle();
    m_clock.advance(std::chrono::hours(3));
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_EQ(store().sync().cycle(), cycle);
    EXPECT_FALSE(store().isLoading());
    m_visibility.setSystemSleeping(false);
    ASSERT_TRUE(settle());
    // More than half an hour after the last full list: a full list again.
    EXPECT_EQ(listKind(listRequests().last()), ListKind::full);
    EXPECT_TRUE(nextPollAfter(20));
    EXPECT_EQ(listKind(listRequests().last()), ListKind::changes);

    // Minimised and back, asleep and awake: each real change once.
    const QList<bool> emitted = [&] {
        QList<bool> out;
        for (const QList<QVariant> &args : shown)
            out.append(args.first().toBool());
        return out;
    }();
    // Going to the background is not in this list: it slows the poll but leaves the inbox visible.
    EXPECT_EQ(emitted, (QList<bool>{false, true, false, true}));
}

// Runs each kind of failure from the very first load, so no list has ever been shown and the error
// has to stay. After the failing polls the cause is removed, and one good list must clear the
// error and the back-off together.
TEST_F(InboxTest, FailuresBackOffAndKeepTheErrorUntilAListArrives)
{
    // The delays are the seconds before each further failing poll, counted after the failed first
    // load. The recovery delay is the wait before the first poll that succeeds, which is still set
    // by the failures before it.
    struct Case {
        const char *what;
        std::function<void()> fail;
        std::function<void()> recover;
        QList<double> delays;
        double recoveryDelay;
        int refreshes;
    };
    const QByteArray forbidden = R"({"success":false,"error":"Prohibido"})";
    // Refused access doubles the wait from 10 s up to a ceiling of 60 s: 10, 20, 40, then 60 where
    // doubling would give 80. Server errors and refused lists wait a flat 8 s however often they
    // repeat.
    const Case cases[] = {
        {"401",
         [&] {
             // The refresh must not repair the token here, or the second request would succeed and
             // there would be no run of 401s to measure.
             m_refreshFixesToken = false;
             m_token = u"caducado"_s;
         },
         [&] { m_token = m_server.sim().authToken(); },
         {10, 20, 40, 60, 60},
         60,
         1},
        {"403", [&] { m_server.sim().forceStatus(listRoute, 403, forbidden); },
         [&] { m_server.sim().clearForcedStatus(listRoute); }, {10, 20, 40}, 60, 0},
        {"500", [&] { m_server.sim().forceStatus(listRoute, 500, "{}"); },
         [&] { m_server.sim().clearForcedStatus(listRoute); }, {8, 8, 8}, 8, 0},
        {"a list the server refuses", [&] { m_server.sim().setReply(listRoute, {200, R"({"success":0})"}); },
         [&] { m_server.sim().clearReply(listRoute); }, {8, 8}, 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (m_store)
            m_store->reset();
        // The API object outlives each store, so the last case's requests must finish before a new
        // store takes over, or they could mix with this case's.
        ASSERT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        m_store = makeStore();
        m_refreshes = 0;
        // The failure is set before the start so that the first load already meets it.
        c.fail();
        // With the tab in front the plain pace is 5 s, which differs from every back-off delay in
        // the table and so shows clearly when the back-off has ended.
        store().setTabVisible(true);
        startAndLoad();
        EXPECT_TRUE(store().loadFailed());
        for (const double delay : c.delays) {
            ASSERT_TRUE(nextPollAfter(delay));
            // Another failure still shows the error, never an empty inbox.
            EXPECT_TRUE(store().loadFailed());
            EXPECT_FALSE(store().hasLoaded());
            EXPECT_TRUE(store().conversations().isEmpty());
        }
        EXPECT_EQ(m_refreshes, c.refreshes) << "one token refresh for the whole run of 401s";
        c.recover();
        ASSERT_TRUE(nextPollAfter(c.recoveryDelay));
        EXPECT_FALSE(store().loadFailed());
        EXPECT_TRUE(store().hasLoaded());
        EXPECT_FALSE(store().conversations().isEmpty());
        EXPECT_EQ(store().sync().backoff(), PollBackoff{});
        EXPECT_TRUE(nextPollAfter(5)) << "back to the plain pace";
        EXPECT_EQ(m_refreshes, c.refreshes);
    }
}

// A back-off belongs to the poll and not to one run of its timer: planning again after a change of
// view must keep the time still to wait.
TEST_F(InboxTest, ARestartedLoopWaitsOutItsBackOffAndAFailureKeepsTheListShown)
{
    store().setTabVisible(true);
    startAndLoad();
    const QList<qint64> shown = ids();
    ASSERT_FALSE(shown.isEmpty());
    // Forced only after a list has arrived, unlike the failures from the first load in the test
    // above; that is why no error is expected here.
    m_server.sim().forceStatus(listRoute, 500, "{}");
    ASSERT_TRUE(nextPollAfter(5));
    EXPECT_FALSE(store().loadFailed()) << "a list was shown: it stays, without the error";
    EXPECT_EQ(ids(), shown);

    // Back-off due in 8 s; a change of view 3 s later does not poll early.
    m_clock.advance(std::chrono::seconds(3));
    const qint64 cycle = store().sync().cycle();
    store().setOpenConversationId(2);
    store().planPolling();
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_EQ(store().sync().cycle(), cycle);
    // 3 s of the 8 s have passed, so the poll is due after the other 5 s.
    EXPECT_TRUE(nextPollAfter(5));
}

// Holds the server's replies so that one cycle stays open while two more refreshes are asked for.
// One wants the same list and returns at once; the other wants the closed lists too and has to
// wait its turn.
TEST_F(InboxTest, ARefreshDuringACycleRunsItsOwnOnlyForTheClosedLists)
{
    startAndLoad();
    m_server.sim().holdReplies(listRoute);
    QCoro::Task<> running = store().refresh(false);
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().heldCount() == 1; }));
    const qint64 cycle = store().sync().cycle();
    const qsizetype requests = listRequests().size();

    // The same list again adds nothing to the cycle on its way.
    QCoro::waitFor(store().refresh(false));
    // The call above came back while the first reply was still held, so a refresh that adds
    // nothing does not wait for the running cycle.
    EXPECT_EQ(store().sync().cycle(), cycle);
    // The closed lists wait for it, then come in a cycle of their own.
    bool closedDone = false;
    // The lambda captures nothing and takes pointers as arguments, because a coroutine keeps its
    // parameters but not the captures of a temporary lambda, which would be gone when it resumes.
    QCoro::Task<> closed = [](WAInboxStore *inbox, bool *done) -> QCoro::Task<> {
        co_await inbox->refresh(true);
        *done = true;
    }(&store(), &closedDone);
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_FALSE(closedDone);
    EXPECT_EQ(listRequests().size(), requests);
    m_server.sim().releaseHeld();
    QCoro::waitFor(std::move(running));
    ASSERT_TRUE(eventwaits::runUntil([&] { return closedDone; }));
    QCoro::waitFor(std::move(closed));
    EXPECT_EQ(store().sync().cycle(), cycle + 1);
    qsizetype closedLists = 0;
    // Looks only at requests sent after the held one, so the count belongs to the second cycle.
    for (const auto &r : listRequests().mid(requests))
        closedLists += listKind(r) == ListKind::closed;
    EXPECT_EQ(closedLists, 3);
    EXPECT_EQ(store().conversation(90)->status, ConversationStatus::closed);
}

// Resets the store while its first list is still on the way, then lets the reply through. The rest
// follows the same store through a new start, a second start, a stop and a start that is not
// allowed.
TEST_F(InboxTest, AResetDropsTheAnswersOnTheirWayAndStartsAfresh)
{
    m_server.sim().holdReplies(listRoute);
    store().start();
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().heldCount() == 1; }));
    EXPECT_TRUE(store().isLoading());
    const quint64 generation = store().generation();
    store().reset();
    // The generation has to rise at the reset, so that work begun before it can be told from work
    // begun after.
    EXPECT_GT(store().generation(), generation);
    m_server.sim().releaseHeld();
    ASSERT_TRUE(waitCycles(1));
    EXPECT_FALSE(store().isLoading());
    EXPECT_TRUE(store().conversations().isEmpty());
    EXPECT_TRUE(store().sync().table().isEmpty());
    EXPECT_FALSE(store().hasLoaded());
    EXPECT_EQ(m_unread.chatsPending(), 0);

    // A new start fetches the full list, not changes since the old cursor.
    startAndLoad();
    EXPECT_EQ(listKind(listRequests().last()), ListKind::full);
    EXPECT_FALSE(store().conversations().isEmpty());

    // Starting twice does nothing more.
    const qint64 cycle = store().sync().cycle();
    store().start();
    // Lets queued events run first; otherwise an extra cycle still waiting in the event queue
    // would go unnoticed.
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_EQ(store().sync().cycle(), cycle);

    // Quitting stops the poll but keeps the inbox: nothing follows the view
    // any longer, nothing is asked for however long.
    const QList<qint64> shown = ids();
    store().stop();
    m_visibility.setActive(false);
    m_clock.advance(std::chrono::hours(1));
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_EQ(store().sync().cycle(), cycle);
    EXPECT_EQ(ids(), shown);
    EXPECT_FALSE(store().sync().isPolling());

    // Without operator mode nothing starts.
    store().reset();
    m_mayStart = false;
    store().start();
    EXPECT_FALSE(store().isStarted());
    // Planning by hand must not get round the refused start either.
    store().planPolling();
    EXPECT_FALSE(store().sync().isPolling());
}
