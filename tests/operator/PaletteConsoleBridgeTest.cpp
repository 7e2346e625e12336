// The palette in the running console: its actions are the console's own, so
// they go through the operator service to the backend stand-in over HTTPS
// (the simulated PBX) and land in the console's state the screens read; a
// number with nothing to dial never leaves the palette.
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"

#include "api/APIClient.h"
#include "demo/OperatorDemoData.h"
#include "demo/SimulatedBackends.h"
#include "operator/FakeSoftphone.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PaletteConsoleBridge.h"
#include "operator/PaletteContacts.h"
#include "operator/PaletteModel.h"
#include "operator/TrayItem.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

class PaletteConsoleBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new BackendServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    PaletteConsoleBridgeTest()
    {
        // The simulated panel outlives the fixture, so it is reset before the first refresh reads
        // it; otherwise the lines, parked calls and queues would depend on the test that ran
        // before.
        demo::installSimulatedBackends().operatorPanel().reset();
        demo::installSimulatedBackends().operatorPanel().setFrozen(true);
        // Records are cleared so that waitForBody cannot be satisfied by a request from an earlier
        // test.
        s_server->sim().clearRecords();
        APIClient::Config c;
        // The client gets callables for the token and base URL. They need no capture because
        // s_server is a static member, which must therefore exist before any request is made.
        c.token = [] { return std::optional(s_server->sim().authToken()); };
        c.baseURL = [] { return s_server->baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = s_server->sslConfiguration();
        c.timeout = std::chrono::milliseconds(3000);
        m_api = std::make_unique<APIClient>(c);
        // This makes 201 the operator's own line. The tests rely on it twice over: it is the
        // expected "from" and "operator" in request bodies, and it is skipped when they choose
        // somebody else's line.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.api = m_api.get();
        s.clock = &m_clock;
        s.notices = &m_notices;
        s.keychain = &m_keychain;
        s.softphone = &m_softphone;
        m_service = std::make_unique<OperatorService>(s);
        m_layout = std::make_unique<OperatorLayoutStore>(m_keychain);
        m_consolePtr = std::make_unique<OperatorConsole>(m_basics.console(*m_service, *m_layout, m_notices, m_clock));
        m_bridge = std::make_unique<PaletteConsoleBridge>(*m_consolePtr);
        m_contacts = std::make_unique<PaletteContacts>(*m_api, m_clock);
        // Blocks until the first refresh has finished, because the test bodies read extensions,
        // queues and parked calls straight away.
        QCoro::waitFor(m_service->refresh());
    }
    ~PaletteConsoleBridgeTest() override
    {
        // Polling stops first so that no new refresh starts, then the event loop runs until those
        // under way have ended. The members are destroyed right after this body, and a refresh
        // still running would resume on a service that is gone.
        m_service->stopPolling();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_service->refreshesInFlight() == 0; }, 5000));
        demo::installSimulatedBackends().operatorPanel().reset();
    }

    // Waits up to 5 s for a request to the action and returns the body of the newest one, or an
    // empty object when none came. One recorded request is enough to end the wait, so a test that
    // sends the same action twice must first wait for the count to grow.
    QJsonObject waitForBody(const char *action)
    {
        const QString route = QStringLiteral("/api/operator.php?action=") + QLatin1String(action);
        EXPECT_TRUE(QTest::qWaitFor([&] { return s_server->sim().requestCount(route) > 0; }, 5000)) << action;
        // Walks the records from the back, so that with several requests to one route the latest
        // is returned.
        for (auto it = s_server->sim().requests().crbegin(); it != s_server->sim().requests().crend(); ++it) {
            if (it->route == route)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }

    // Types the query and runs the named action of the hit (the first one when no id is given).
    void runAction(PaletteModel &model, const QString &query, const QString &actionId, const QString &hitId = {})
    {
        model.setQuery(query);
        // A fatal assertion in a helper returns from the helper only; the calling test goes on,
        // with the failure recorded.
        ASSERT_FALSE(model.results().isEmpty()) << query.toStdString();
        // The first hit is the fallback, and it also stays when no result carries the given id.
        PaletteResult hit = model.results().first();
        for (const PaletteResult &r : model.results()) {
            if (r.id == hitId)
                hit = r;
        }
        for (const PaletteAction &a : model.actions(hit)) {
            if (a.id == actionId) {
                model.run(a);
                if (a.confirm) {
                    // The first run only arms an action that needs confirming. The second press
                    // must come later than 0.5 s and sooner than 4 s after it, and 800 ms on the
                    // manual clock fits that window without real waiting.
                    m_clock.advance(std::chrono::milliseconds(800));
                    model.run(a);
                }
                return;
            }
        }
        ADD_FAILURE() << "no action " << actionId.toStdString();
    }

    static inline BackendServer *s_server = nullptr;
    std::unique_ptr<APIClient> m_api;
    // Declaration order matters from here on: the notices take the clock, the keychain takes the
    // store, and the later pointers refer to the objects above them. Destruction runs in reverse,
    // so the bridge goes before the console and the console before the service.
    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/palette-bridge.conf")};
    FakeSoftphone m_softphone;
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<OperatorLayoutStore> m_layout;
    std::unique_ptr<OperatorConsole> m_consolePtr;
    std::unique_ptr<PaletteConsoleBridge> m_bridge;
    std::unique_ptr<PaletteContacts> m_contacts;
};

TEST_F(PaletteConsoleBridgeTest, ActionsReachThePBX)
{
    ASSERT_FALSE(m_service->extensions().isEmpty());
    // Marks the palette as open in the console, so that the check after the first action can see
    // it closed.
    m_consolePtr->setPalette(PaletteMode::general);
    PaletteModel model(std::nullopt, *m_bridge, *m_contacts, m_clock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->isLoading(); }, 5000));

    // A user line with a talking call: do-not-disturb, then barge after its confirmation.
    std::optional<OperatorExtensionDTO> talking;
    // There is no break, so the last matching line wins. The own line is left out because
    // monitoring or parking is meant for someone else's call.
    for (const OperatorExtensionDTO &e : m_service->extensions()) {
        const std::optional<LiveCall> call = e.primaryCall();
        if (e.type == ExtensionType::user && call && call->state == LiveCallState::talking && e.number != QStringLiteral("201"))
            talking = e;
    }
    ASSERT_TRUE(talking.has_value());
    runAction(model, talking->number, QStringLiteral("dnd"));
    EXPECT_FALSE(m_consolePtr->palette().has_value()) << "running an action closes the palette";
    const QJsonObject dnd = waitForBody("set_dnd");
    EXPECT_EQ(dnd.value(QStringLiteral("number")).toString(), talking->number);
    // The variable is a copy taken before the action ran, so it still holds the old flag and the
    // request must carry its opposite.
    EXPECT_EQ(dnd.value(QStringLiteral("dnd")).toBool(), !talking->dnd);

    runAction(model, talking->number, QStringLiteral("mon-barge"));
    const QJsonObject monitor = waitForBody("monitor");
    EXPECT_EQ(monitor.value(QStringLiteral("mode")).toString(), QStringLiteral("barge"));
    EXPECT_EQ(monitor.value(QStringLiteral("operator")).toString(), QStringLiteral("201"));

    runAction(model, talking->number, QStringLiteral("park"));
    EXPECT_EQ(waitForBody("park").value(QStringLiteral("call_id")).toString(), talking->primaryCall()->id);

    // The parked call comes back to the operator's own line.
    ASSERT_FALSE(m_service->parked().isEmpty());
    const ParkedCall parked = m_service->parked().first();
    // The lot is what gets typed, and the id picks out the parked call, since other hits may match
    // the same digits.
    runAction(model, parked.lot, QStringLiteral("retrieve"), QStringLiteral("park-") + parked.id);
    EXPECT_FALSE(waitForBody("retrieve_park").isEmpty());

    // A typed number is originated by the PBX while the softphone is not there.
    runAction(model, QStringLiteral("+34 (600) 11-22-33"), QStringLiteral("call"));
    const QJsonObject originate = waitForBody("originate");
    // Spaces, brackets and hyphens are dropped and the leading plus is kept: "+34 (600) 11-22-33"
    // becomes "+34600112233".
    EXPECT_EQ(originate.value(QStringLiteral("to")).toString(), QStringLiteral("+34600112233"));
    EXPECT_EQ(originate.value(QStringLiteral("from")).toString(), QStringLiteral("201"));
    const auto noticeShown = [&](const QString &start) {
        return QTest::qWaitFor(
            [&] {
                for (const Notice &n : m_notices.items()) {
                    if (n.text.startsWith(start))
                        return true;
                }
                return false;
            },
            5000);
    };
    EXPECT_TRUE(noticeShown(QStringLiteral("Llamando a +34600112233")));

    // Numerals of another script are numerals: the PBX is sent them as written.
    const QString route = QStringLiteral("/api/operator.php?action=originate");
    // An originate request is already on record from the typed number, so the count is taken
    // before dialling and must rise; only then does waitForBody return the new body and not the
    // old one.
    const int originates = s_server->sim().requestCount(route);
    model.dial(QString::fromUtf8("٣٤٥-٦٧٨"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s_server->sim().requestCount(route) > originates; }, 5000));
    EXPECT_EQ(waitForBody("originate").value(QStringLiteral("to")).toString(), QString::fromUtf8("٣٤٥٦٧٨"));
    EXPECT_TRUE(noticeShown(QString::fromUtf8("Llamando a ٣٤٥٦٧٨")));
}

TEST_F(PaletteConsoleBridgeTest, NothingToDialIsRefusedWithANotice)
{
    PaletteModel model(std::nullopt, *m_bridge, *m_contacts, m_clock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->isLoading(); }, 5000));
    // Counted after the contacts have loaded, so that their own fetch does not show up as a
    // difference.
    const int before = s_server->sim().totalRequests();
    model.dial(QStringLiteral("Recepción (norte)"));
    // The first dial goes through the model and this one straight to the bridge, so both entry
    // points have to give the same error notice.
    m_bridge->dial(QString());
    ASSERT_FALSE(m_notices.items().isEmpty());
    for (const Notice &n : m_notices.items()) {
        EXPECT_EQ(n.kind, Notice::Kind::error);
        EXPECT_EQ(n.text, QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar"));
    }
    EXPECT_EQ(s_server->sim().totalRequests(), before) << "nothing reaches the PBX";
}

// What the palette asks of the panel lands in the console, where the panel,
// the queues screen and the overlays read it, with the section to show it in.
TEST_F(PaletteConsoleBridgeTest, PanelRequestsReachTheConsole)
{
    PaletteModel model(std::nullopt, *m_bridge, *m_contacts, m_clock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->isLoading(); }, 5000));
    std::optional<OperatorExtensionDTO> user;
    for (const OperatorExtensionDTO &e : m_service->extensions()) {
        // The line needs a department because the filter step below searches for it and expects it
        // in the console.
        if (e.type == ExtensionType::user && e.number != QStringLiteral("201") && e.trimmedDepartment())
            user = e;
    }
    ASSERT_TRUE(user.has_value());
    const QString number = user->number;
    // The spies are connected before the first action, as they record only what is emitted
    // afterwards.
    QSignalSpy sections(&m_basics.navigation, &ShellNavigation::sectionRequest);
    QSignalSpy scrolls(m_consolePtr.get(), &OperatorConsole::scrollRequest);

    runAction(model, number, QStringLiteral("detail"), QStringLiteral("ext-") + number);
    EXPECT_EQ(m_consolePtr->selectedNumber(), std::optional(number));
    ASSERT_EQ(scrolls.size(), 1);
    EXPECT_EQ(scrolls.first().first().toString(), number);
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_EQ(sections.last().first().value<SidebarItem>(), SidebarItem::panel);

    runAction(model, number, QStringLiteral("note"), QStringLiteral("ext-") + number);
    EXPECT_EQ(m_consolePtr->noteTarget(), std::optional(number));

    const QString department = *user->trimmedDepartment();
    runAction(model, department, QStringLiteral("filter"), QStringLiteral("dept-") + department);
    EXPECT_EQ(m_consolePtr->departmentFilter(), std::optional(department));

    ASSERT_FALSE(m_service->queues().isEmpty());
    const QString queue = m_service->queues().first().number;
    runAction(model, queue, QStringLiteral("open"), QStringLiteral("queue-") + queue);
    EXPECT_EQ(m_consolePtr->queueDetail(), std::optional(queue));
    EXPECT_EQ(sections.last().first().value<SidebarItem>(), SidebarItem::queues);

    runAction(model, QStringLiteral("consejos"), QStringLiteral("run"), QStringLiteral("cmd-tips"));
    EXPECT_TRUE(m_basics.navigation.showTips());

    // The department filter from the earlier step is still set, so clearing now has two kinds of
    // filter to remove.
    m_consolePtr->setPresenceFilter(PresenceFilter::talking);
    runAction(model, QStringLiteral("quitar filtros"), QStringLiteral("run"), QStringLiteral("cmd-clearFilters"));
    EXPECT_FALSE(m_consolePtr->hasActiveFilters());
    EXPECT_EQ(m_consolePtr->departmentFilter(), std::nullopt);
}

// Dialling and answering from the palette follow the console's rules: a line
// whose number merely ends the own one is someone else's, and the call
// answered is the one the answer key would take.
TEST_F(PaletteConsoleBridgeTest, CallsFollowTheConsolesRules)
{
    PaletteModel model(std::nullopt, *m_bridge, *m_contacts, m_clock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->isLoading(); }, 5000));
    m_bridge->dial(QStringLiteral("201"));
    ASSERT_FALSE(m_notices.items().isEmpty());
    EXPECT_EQ(m_notices.items().last().text, QStringLiteral("Es tu propia extensión"));

    // "01" is the tail of the own number 201. Only the whole number counts as one's own, so this
    // one is originated.
    m_bridge->dial(QStringLiteral("01"));
    EXPECT_EQ(waitForBody("originate").value(QStringLiteral("to")).toString(), QStringLiteral("01"));

    // The call the answer key would take: the tray's first ringing one.
    std::optional<QString> ringing;
    for (const TrayItem &item : TrayItem::list(*m_service)) {
        // Keeps the first ringing item and ignores later ones, which matches the order of the
        // tray.
        if (item.isRinging() && !ringing)
            ringing = item.ext.number;
    }
    ASSERT_TRUE(ringing.has_value()) << "the simulated PBX has a call ringing";
    runAction(model, QStringLiteral("atender"), QStringLiteral("run"), QStringLiteral("cmd-answerOldest"));
    EXPECT_EQ(waitForBody("pickup").value(QStringLiteral("target")).toString(), *ringing);
    // A recorded request only shows that the server received it. The action ends when its reply
    // has been handled, so the test waits for that before the console is torn down.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_consolePtr->actionsInFlight() == 0; }, 5000));
}
