// The merged history against the backend stand-in over HTTPS: twins, the
// server's pauses, the 10 s refresh, failures that keep what is shown,
// deleting and clearing with their undo, demo mode and unlinking.
#include "api/APIClient.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallViewModel.h"
#include "calls/views/CallHistoryMatcherNames.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString extensionCalls = u"/api/operator.php?action=extension_calls"_s;
const QString contactsRoute = u"/api/contacts.php?action=list"_s;

// Formats in local time, to whole seconds and without a zone, so the reader of these rows has to
// take the text as local time. An instant with milliseconds loses them on the way.
QString backendDate(const QDateTime &at)
{
    return at.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Each test gets its own HTTPS backend, temporary folder, manual clock and store. Tests put rows
// in serverRows and calls in the store, build a view model over both and move the clock by hand,
// so pauses of minutes pass without waiting. The flags and rows are read through lambdas that
// capture the fixture, so a test can change them after SetUp.
class CallHistoryViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        server.sim().setTokens(u"tok"_s, u"refresh"_s);
        // The answer is built from serverRows at the time of the request, so a row added between
        // two loads shows up in the next answer. Returning nullopt leaves every other route, the
        // contacts list among them, to the simulated server itself.
        server.sim().setRestHandler([this](const BackendSim::RecordedRequest &request) -> std::optional<BackendSim::Reply> {
            if (request.route == extensionCalls) {
                const QJsonObject body{{u"success"_s, true}, {u"data"_s, serverRows}};
                return BackendSim::Reply{200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
            }
            return std::nullopt;
        });
        APIClient::Config config;
        config.token = [] { return std::optional<QString>(u"tok"_s); };
        config.baseURL = [this] { return server.baseURL(); };
        config.demoActive = [this] { return demo; };
        config.clock = &clock;
        config.tls = server.sslConfiguration();
        // Without the demo delays a demo load has nothing to wait for on the real clock.
        config.demoDelay = std::chrono::milliseconds(0);
        config.demoDataDelay = std::chrono::milliseconds(0);
        api = std::make_unique<APIClient>(config);

        CallHistoryStore::Environment env;
        env.provisioned = [] { return true; };
        env.demoActive = [this] { return demo; };
        // The star matters: the request for this user name is expected to carry the number
        // 0003201, with the star gone.
        env.sipUsername = [] { return std::optional<QString>(u"0003*201"_s); };
        env.clock = &clock;
        env.log = &log;
        // The history and the hidden ids are written below the temporary folder, which keeps the
        // tests away from a real user's files.
        env.folder = dir.filePath(u"Corvalto"_s);
        m_store = std::make_unique<CallHistoryStore>(env);
        store().clearLocalHistory();
    }
    void TearDown() override
    {
        store().clearLocalHistory();
        // The store holds pointers to clock and log. It is declared before them, so left to the
        // destructor it would go after them; the reset here ends it while both still exist.
        m_store.reset();
    }

    CallHistoryStore &store() { return *m_store; }
    std::unique_ptr<CallHistoryStore> m_store;

    // Each call gives a fresh view model over the same store, client and contacts, as if the
    // screen were opened again. What two models share therefore has to come from the store.
    std::unique_ptr<CallViewModel> model()
    {
        CallViewModel::Collaborators c;
        c.api = api.get();
        c.store = m_store.get();
        c.contacts = &names;
        c.operatorEnabled = [this] { return operatorOn; };
        c.extensionName = [](const QString &) { return std::optional<QString>(); };
        return std::make_unique<CallViewModel>(c);
    }

    // Runs the event loop until the load has finished, so the expectations after it see the final
    // list.
    static void load(CallViewModel &m) { QCoro::waitFor(m.load()); }

    // Adds a row to the next answers of the server; nothing reaches the view model until it asks.
    // Without a start the key start_time is left out altogether, which is a different case from a
    // text that is no date.
    void serverCall(qint64 id, const char *direction, const QString &caller, const QString &callee,
                    std::optional<QDateTime> start, const char *status = "answered")
    {
        QJsonObject row{{u"id"_s, id},
                        {u"tenant_id"_s, 3},
                        {u"direction"_s, QString::fromLatin1(direction)},
                        {u"status"_s, QString::fromLatin1(status)},
                        {u"caller_number"_s, caller},
                        {u"callee_number"_s, callee}};
        if (start)
            row.insert(u"start_time"_s, backendDate(*start));
        serverRows.append(row);
    }
    // Registers the call straight in the store, as an ended call would be, without telling any
    // view model. The store numbers local records downwards from -1, so they can't be confused
    // with the positive ids of the server rows.
    void localCall(const QString &number, CallDirection direction, const QDateTime &start)
    {
        store().addLocalCall(number, std::nullopt, direction, CallStatus::answered, start, 60);
    }
    static QList<qint64> ids(const QList<CallRecord> &records)
    {
        QList<qint64> out;
        for (const CallRecord &r : records)
            out << r.id;
        return out;
    }
    // Counts only the history route, so the contacts request made by the same load doesn't disturb
    // the numbers.
    int serverRequests() { return server.sim().requestCount(extensionCalls); }

    QTemporaryDir dir;
    BackendServer server;
    std::unique_ptr<APIClient> api;
    // Starts at the real time and then moves only when a test advances or sets it, so exact
    // comparisons such as now plus 300 s hold.
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    // Built from dir and clock, so it must stay declared after both; names depends on contacts in
    // the same way.
    ActivityLogManager log{dir.filePath(u"registros.log"_s), clock};
    ContactMatcher contacts;
    CallHistoryMatcherNames names{contacts};
    QJsonArray serverRows;
    bool demo = false;
    bool operatorOn = true;
};

} // namespace

TEST_F(CallHistoryViewModelTest, MergesTheOwnExtensionsServerHistoryWithoutTwins)
{
    const QDateTime t = clock.now().addSecs(-3600);
    localCall(u"600 111 222"_s, CallDirection::outbound, t);          // -1, twin of 10
    localCall(u"655 871 032"_s, CallDirection::outbound, t.addSecs(-600)); // -2
    serverCall(10, "outbound", u"0003201"_s, u"+34600111222"_s, t.addSecs(90));
    serverCall(11, "internal", u"201"_s, u"202"_s, t.addSecs(-60));    // the own extension called: outbound
    serverCall(12, "internal", u"205"_s, u"0003201"_s, t.addSecs(-120)); // called by another: inbound
    serverCall(13, "inbound", u"611204318"_s, u"0003201"_s, std::nullopt); // no start time
    serverCall(14, "inbound", u"622518904"_s, u"0003201"_s, std::nullopt);
    // toObject gives a copy, so the changed row has to be written back into the array. Index 4 is
    // the row with id 14, which now has a start time that can't be parsed, while 13 has none.
    QJsonObject unreadable = serverRows[4].toObject();
    unreadable.insert(u"start_time"_s, u"mañana"_s);
    serverRows[4] = unreadable;
    // With no last refresh on record the contacts count as due, which is what makes the load
    // request them.
    contacts.setLastRefresh(std::nullopt);

    auto m = model();
    load(*m);
    EXPECT_FALSE(m->isLoading());
    // Newest first: 10 at t+90 s, 11 at t-60, 12 at t-120, -2 at t-600, then the undated 13 and 14
    // in the server's order. Record -1 is missing because 10 is the same outbound call: the number
    // matches despite the spaces and the +34, and the starts are 90 s apart.
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{10, 11, 12, -2, 13, 14}));
    EXPECT_EQ(m->callHistory()[1].direction, CallDirection::outbound);
    EXPECT_EQ(m->callHistory()[2].direction, CallDirection::inbound);
    EXPECT_FALSE(m->callHistory()[4].startTime.isValid());
    // The twin stays in the store, only hidden from the list.
    EXPECT_EQ(store().localRecords().size(), 2);

    ASSERT_EQ(serverRequests(), 1);
    // Taking the first recorded request also checks that the history is asked for before the
    // contacts.
    const QUrl url = server.sim().requests().constFirst().url;
    EXPECT_EQ(url.query(QUrl::FullyDecoded), u"action=extension_calls&number=0003201&limit=100"_s);
    // The names were asked for with the server.
    EXPECT_EQ(server.sim().requestCount(contactsRoute), 1);
    EXPECT_FALSE(contacts.resolvedNames().isEmpty());

    // Undated calls sit under no day.
    const auto groups = m->dayGroups();
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.constLast().title, u"Sin fecha"_s);
    EXPECT_EQ(ids(groups.constLast().calls), (QList<qint64>{13, 14}));
    // A missing date taken as the zero of Unix time would put the call under January 1970.
    for (const auto &g : groups)
        EXPECT_FALSE(g.title.contains(u"1970"_s) || g.title.contains(u"enero"_s)) << g.title.toStdString();
}

TEST_F(CallHistoryViewModelTest, RefreshesEveryTenSecondsAndAsksTheServerOncePerPause)
{
    serverCall(10, "inbound", u"611204318"_s, u"0003201"_s, clock.now().addSecs(-600));
    auto m = model();
    load(*m);
    m->startAutoRefresh();
    ASSERT_EQ(serverRequests(), 1);

    // A call ends: the next turn of the loop shows it, from memory.
    localCall(u"600111222"_s, CallDirection::inbound, clock.now().addSecs(-30));
    EXPECT_EQ(m->callHistory().size(), 1);
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(m->callHistory().size(), 1);
    // The tenth second fires the refresh inside advance itself, so the list can be checked without
    // running the event loop. The server is still in its pause, so this load only merges what the
    // store holds.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-1, 10}));
    EXPECT_EQ(serverRequests(), 1);

    // The server again only once its 300 s are over.
    serverCall(11, "outbound", u"0003201"_s, u"633702145"_s, clock.now().addSecs(-5));
    // Ten seconds have passed since the load; 29 more turns bring the clock to 300 s, and the turn
    // after them to 310 s.
    for (int i = 0; i < 29; ++i)
        clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(serverRequests(), 1);
    clock.advance(std::chrono::seconds(10));
    // The request travels over a real connection, so here the event loop has to run. The count
    // alone would not do: it rises when the request arrives, before the answer has been merged,
    // hence the check on isLoading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverRequests() == 2 && !m->isLoading(); }, 10'000));
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{11, -1, 10}));

    // Stopped: no more loads.
    m->stopAutoRefresh();
    localCall(u"644390276"_s, CallDirection::inbound, clock.now());
    clock.advance(std::chrono::seconds(60));
    // The fourth call is in the store, but with no refresh running the model keeps the three it
    // last showed.
    EXPECT_EQ(m->callHistory().size(), 3);
}

TEST_F(CallHistoryViewModelTest, AFailedRefreshKeepsWhatIsShownAndPausesByItsKind)
{
    serverCall(10, "inbound", u"611204318"_s, u"0003201"_s, clock.now().addSecs(-600));
    auto m = model();
    load(*m);
    ASSERT_EQ(ids(m->callHistory()), (QList<qint64>{10}));

    struct Case {
        int status;
        bool keepsServerRecords;
        int pauseSeconds;
    };
    // A server error is tried again after 30 s; a refused token or permission waits the full 300
    // s. Only 403 also takes away the server records already shown.
    const Case cases[] = {{500, true, 30}, {401, true, 300}, {403, false, 300}};
    int requests = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Back to a served list, then the failure once its pause is over.
        clock.setNow(store().serverFetchNotBefore());
        load(*m);
        ASSERT_EQ(serverRequests(), ++requests);
        ASSERT_EQ(ids(m->callHistory()), (QList<qint64>{10}));
        clock.setNow(store().serverFetchNotBefore());
        // The forced status holds for one answer only, so the next case begins with a served list
        // again. The count below also shows that a 401 is not followed by a second try.
        server.sim().forceStatus(extensionCalls, c.status, R"({"success":false,"message":"no"})", 1);
        const qsizetype logged = log.entries().size();
        load(*m);
        ASSERT_EQ(serverRequests(), ++requests);
        EXPECT_EQ(m->callHistory().isEmpty(), !c.keepsServerRecords);
        EXPECT_EQ(store().serverFetchNotBefore(), clock.now().addSecs(c.pauseSeconds));
        ASSERT_GT(log.entries().size(), logged);
        EXPECT_TRUE(log.entries().constLast().message.startsWith(u"Historial del servidor no disponible: "_s));
        EXPECT_EQ(log.entries().constLast().source, u"CALL"_s);
        // Within the pause nothing is asked.
        clock.advance(std::chrono::seconds(c.pauseSeconds - 1));
        load(*m);
        EXPECT_EQ(serverRequests(), requests);
    }
}

TEST_F(CallHistoryViewModelTest, WithoutOperatorFeaturesOnlyLocalCallsAndNoRequest)
{
    operatorOn = false;
    serverCall(10, "inbound", u"611204318"_s, u"0003201"_s, clock.now().addSecs(-600));
    localCall(u"600111222"_s, CallDirection::outbound, clock.now().addSecs(-60));
    // A server record left from before, which the load has to drop once the operator features are
    // off.
    store().setServerRecords({CallRecord{}});
    auto m = model();
    load(*m);
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-1}));
    EXPECT_EQ(serverRequests(), 0);
    // The pause is set even though no request was made.
    EXPECT_EQ(store().serverFetchNotBefore(), clock.now().addSecs(300));
}

TEST_F(CallHistoryViewModelTest, DeleteAndClearHideOnThisComputerAndUndoBringsBack)
{
    const QDateTime t = clock.now().addSecs(-3600);
    serverCall(10, "inbound", u"611204318"_s, u"0003201"_s, t);
    localCall(u"600111222"_s, CallDirection::outbound, t.addSecs(-600)); // -1
    localCall(u"655871032"_s, CallDirection::outbound, t.addSecs(600));  // -2
    auto m = model();
    load(*m);
    ASSERT_EQ(ids(m->callHistory()), (QList<qint64>{-2, 10, -1}));

    // A server record stays hidden through the next server answers.
    const auto undoServer = m->deleteCall(m->callHistory()[1]);
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-2, -1}));
    // Past the pause the load really asks again, and the server still returns record 10; the
    // hidden id is what keeps it out of the list.
    clock.setNow(store().serverFetchNotBefore());
    load(*m);
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-2, -1}));
    EXPECT_EQ(model()->deletedIds().size(), 0); // a new screen reads the file at its load
    QSignalSpy registered(&store(), &CallHistoryStore::callRegistered);
    // The undo announces itself through the store's signal, and the list below is up to date
    // without another load.
    undoServer();
    EXPECT_EQ(registered.count(), 1);
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-2, 10, -1}));

    // A local record leaves the file; its undo puts it back at the end.
    const auto undoLocal = m->deleteCall(m->callHistory()[2]);
    EXPECT_EQ(ids(store().localRecords()), (QList<qint64>{-2}));
    undoLocal();
    EXPECT_EQ(ids(store().localRecords()), (QList<qint64>{-2, -1}));
    // Reads the file back to show that the undo was saved too, in the same order as in memory.
    QFile file(store().historyFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray onDisk = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk.at(1).toObject().value(u"id"_s).toInteger(), -1);

    // Clearing with one record already hidden; a call comes; undo.
    const auto undoHidden = m->deleteCall(m->callHistory()[0]); // -2 hidden before the clearing
    Q_UNUSED(undoHidden);
    // Record 10 is hidden and -1 leaves the store. The undo brings back what this clearing took,
    // so -2, deleted one step earlier, is not part of it.
    const auto undoClear = m->clearAll();
    EXPECT_TRUE(m->callHistory().isEmpty());
    EXPECT_TRUE(store().localRecords().isEmpty());
    // The numbering goes on at -3 although the store is empty. Starting again at -1 would clash
    // with the record that the undo puts back.
    localCall(u"644390276"_s, CallDirection::inbound, clock.now()); // -3
    load(*m);
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-3}));
    undoClear();
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-3, 10, -1}));
    EXPECT_EQ(ids(store().localRecords()), (QList<qint64>{-3, -1}));
    load(*m);
    EXPECT_EQ(ids(m->callHistory()), (QList<qint64>{-3, 10, -1})); // -2 stays hidden
}

TEST_F(CallHistoryViewModelTest, DemoModeShowsTheDemoHistoryAndKeepsDeletionsInTheScreen)
{
    // Set after SetUp, yet in time: client and store ask for the flag through their lambdas.
    demo = true;
    store().addLocalCall(u"600111222"_s, u"Ana"_s, CallDirection::outbound, CallStatus::answered,
                         QDateTime::currentDateTimeUtc(), 12);
    auto m = model();
    load(*m);
    EXPECT_FALSE(m->error().has_value());
    ASSERT_EQ(m->callHistory().size(), 8); // the seven demo calls and the one made here
    EXPECT_EQ(m->callHistory().constFirst().id, -1);
    EXPECT_EQ(server.sim().totalRequests(), 0); // answered in-process
    // Index 1 is one of the demo calls, since the call made here is the newest and stands first.
    m->deleteCall(m->callHistory()[1]);
    EXPECT_EQ(m->callHistory().size(), 7);
    EXPECT_FALSE(QFile::exists(store().deletedIdsFilePath()));
    // In demo mode the local call is held in memory only, so neither file appears.
    EXPECT_FALSE(QFile::exists(store().historyFilePath()));
    auto second = model();
    load(*second);
    // The second screen shows all eight again: the local call comes from the shared store, while
    // the deletion stayed with the first model.
    EXPECT_EQ(second->callHistory().size(), 8);
}

TEST_F(CallHistoryViewModelTest, AnAnswerThatStraddlesUnlinkingIsDropped)
{
    serverCall(10, "inbound", u"611204318"_s, u"0003201"_s, clock.now().addSecs(-600));
    auto m = model();
    // A QCoro task starts running when it is called, so the load is already waiting for the server
    // when the history is cleared on the next line. Waiting for it first would leave nothing to
    // straddle.
    auto pending = m->load();
    store().clearLocalHistory(); // while the request is on its way
    QCoro::waitFor(pending);
    EXPECT_TRUE(store().serverRecords().isEmpty());
    EXPECT_TRUE(m->callHistory().isEmpty());
    // The dropped answer must not leave its 300 s pause behind either, or a newly linked user
    // would see no server history until it ended.
    EXPECT_LE(store().serverFetchNotBefore(), clock.now()); // the next load asks at once
}
