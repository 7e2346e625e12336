/*
 * Runs the application delegate through quitting, tray status, start-up and session end, with the
 * calls and services supplied by the tests. The delegate sees a call through QuitCallControl
 * callbacks backed by FakeCall, and its final step only raises a counter. A quit during a call
 * goes from the question to a click, then to rejecting or hanging up, and ends after a delay that
 * runs on a ManualClock. The delegates share one activity log, so checks read its last entry or
 * the entries after a mark. Questions, start-up steps and signals are handled from the event loop,
 * which the tests have to run.
 */
#include "app/AppDelegate.h"
#include "app/TrayTint.h"
#include "app/MainWindowOpener.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "platform/LauncherEntry.h"
#include "sip/SilentRingManager.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <vector>

namespace {

// A call the tests set up by hand, and what the delegate did to it.
struct FakeCall {
    std::optional<ActiveCall> call;
    bool ringing = false;
    // One entry per rejection, holding the busy flag it was given, so a comparison checks both the
    // count and the argument.
    std::vector<bool> rejected;
    int hangups = 0;

    // The callbacks capture this object's address, so it has to stay in place and outlive the
    // delegate that holds them.
    QuitCallControl control()
    {
        QuitCallControl c;
        c.activeCall = [this] { return call; };
        c.incomingCallPending = [this] { return ringing; };
        c.rejectCall = [this](bool busy) { rejected.push_back(busy); };
        c.hangupCall = [this] { ++hangups; };
        return c;
    }
};

// The clock, activity log and tray ink of this test program's delegates,
// kept for the whole run.
ManualClock &testClock()
{
    // Held by pointer and never deleted, so no destructor runs during static teardown. The log and
    // the tint below are kept the same way.
    static auto *clock = new ManualClock;
    return *clock;
}

ActivityLogManager &testLog()
{
    static auto *log = new ActivityLogManager(ActivityLogManager::defaultLogFilePath(), testClock());
    return *log;
}

TrayTint &testTint()
{
    static auto *tint = new TrayTint;
    return *tint;
}

bool lastLogIs(const QString &message, LogEntry::LogLevel level)
{
    // Looks at the newest entry only, so call it before anything else can log. An empty log gives
    // false.
    const auto &entries = testLog().entries();
    return !entries.isEmpty() && entries.constLast().message == message && entries.constLast().level == level;
}

QStringList titles(QMenu *menu)
{
    QStringList out;
    // Separators become "-" so that a comparison also fixes where they stand.
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is shown because the question is expected to attach itself to a visible main
        // window.
        m_window.resize(900, 600);
        m_window.show();
        MainWindowOpener::setMainWindow(&m_window);
        // Ending the application is replaced by a counter, so a test can tell that it happened,
        // and how often, and go on.
        m_delegate = std::make_unique<AppDelegate>(m_call.control(), &m_silent, testLog(), testTint(), [this] { ++m_terminated; }, m_clock);
        m_delegate->setQuitDelayMs(30);
    }
    // The opener's window is set through a static call and would otherwise still point at m_window
    // after this fixture is destroyed.
    void TearDown() override { MainWindowOpener::setMainWindow(nullptr); }

    QMessageBox *waitForAlert()
    {
        // quitRequest returns before the question exists, so the event loop has to run. After two
        // seconds this gives nullptr, which callers check before using the box.
        if (!QTest::qWaitFor([this] { return m_delegate->pendingQuitAlert() != nullptr; }, 2000))
            return nullptr;
        return m_delegate->pendingQuitAlert();
    }

    // Members are destroyed in reverse order, so the window, call, silent switch and clock stand
    // before the delegate that uses them.
    QMainWindow m_window;
    FakeCall m_call;
    SilentRingManager m_silent{testLog()};
    // Times the wait before ending (30 ms here).
    ManualClock m_clock;
    std::unique_ptr<AppDelegate> m_delegate;
    int m_terminated = 0;
};

TEST_F(QuitTest, QuitsAtOnceWithoutALiveCall)
{
    // No clock step is needed here: without a call the end comes inside requestQuit. A call that
    // is present but already ended does not hold the quit back either.
    m_delegate->requestQuit();
    EXPECT_EQ(m_terminated, 1);
    ActiveCall ended = ActiveCall::outgoing(QStringLiteral("600"));
    ended.state = ActiveCallState::ended;
    m_call.call = ended;
    EXPECT_EQ(m_delegate->quitRequest(), AppDelegate::QuitAnswer::now);
}

TEST_F(QuitTest, ConfirmationTextsAndOutcomes)
{
    struct Case {
        bool ringing;
        // Which button the round presses: leave when true, stay when false.
        bool leave;
        QString message;
        QString informative;
        QString stay;
        QString leaveTitle;
        QString logLine;
    };
    const Case cases[] = {
        {true, true, QStringLiteral("Tienes una llamada entrante"),
         QStringLiteral("Si sales de Corvalto, la llamada de Lucía Romero dejará de sonar en este equipo (sigue sonando en los demás teléfonos de tu extensión)."),
         QStringLiteral("Seguir aquí"), QStringLiteral("Salir"),
         QStringLiteral("Salir con una entrante sonando: deja de sonar en este equipo")},
        {false, true, QStringLiteral("Tienes una llamada en curso"),
         QStringLiteral("Si sales de Corvalto se colgará la llamada con Lucía Romero."), QStringLiteral("Seguir en la llamada"),
         QStringLiteral("Salir y colgar"), QStringLiteral("Salir con una llamada en curso: se cuelga")},
        {false, false, QStringLiteral("Tienes una llamada en curso"),
         QStringLiteral("Si sales de Corvalto se colgará la llamada con Lucía Romero."), QStringLiteral("Seguir en la llamada"),
         QStringLiteral("Salir y colgar"), QStringLiteral("Salir cancelado: hay una llamada en curso")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logLine.toStdString());
        // The same delegate and counters serve every round, so the counts start again from zero.
        m_terminated = 0;
        m_call.rejected.clear();
        m_call.hangups = 0;
        ActiveCall call = c.ringing ? ActiveCall::incoming(QStringLiteral("+34600111222"), QStringLiteral("Lucía Romero"))
                                    : ActiveCall::outgoing(QStringLiteral("+34600111222"), QStringLiteral("Lucía Romero"));
        // The outgoing call is moved to active by hand, since this row needs a call in progress;
        // the incoming one keeps the state its factory gave it.
        if (!c.ringing)
            call.state = ActiveCallState::active;
        m_call.call = call;
        m_call.ringing = c.ringing;

        EXPECT_EQ(m_delegate->quitRequest(), AppDelegate::QuitAnswer::later);
        QMessageBox *box = waitForAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &m_window) << "a sheet on the visible main window";
        EXPECT_EQ(box->text(), c.message);
        EXPECT_EQ(box->informativeText(), c.informative);
        auto *stay = box->findChild<QPushButton *>(QStringLiteral("stay"));
        auto *leave = box->findChild<QPushButton *>(QStringLiteral("leave"));
        ASSERT_TRUE(stay && leave);
        EXPECT_EQ(stay->text(), c.stay);
        EXPECT_EQ(leave->text(), c.leaveTitle);
        // Enter and Escape both lead to the button that keeps the call, so a stray key press does
        // not drop it.
        EXPECT_EQ(box->defaultButton(), stay);
        EXPECT_EQ(box->escapeButton(), stay);
        // A second request while asking is refused.
        EXPECT_EQ(m_delegate->quitRequest(), AppDelegate::QuitAnswer::cancel);

        QTest::mouseClick(c.leave ? leave : stay, Qt::LeftButton);
        // The question is cleared within the click itself; no turn of the event loop is needed
        // before the next request.
        EXPECT_EQ(m_delegate->pendingQuitAlert(), nullptr);
        EXPECT_TRUE(lastLogIs(c.logLine, c.leave ? LogEntry::LogLevel::warning : LogEntry::LogLevel::info));
        // Leaving while it rings rejects once with busy set to true, leaving a call in progress
        // hangs up once, and staying does neither.
        EXPECT_EQ(m_call.rejected, c.leave && c.ringing ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(m_call.hangups, c.leave && !c.ringing ? 1 : 0);
        EXPECT_EQ(m_terminated, 0) << "the end waits a moment for the call to go";
        // The delay is 30 ms, so 29 must not end anything and one more must. In the row that
        // stays, the same steps show that no end was scheduled.
        m_clock.advance(std::chrono::milliseconds(29));
        EXPECT_EQ(m_terminated, 0);
        m_clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(m_terminated, c.leave ? 1 : 0);
        EXPECT_EQ(m_clock.pendingCount(), 0);
    }
}

TEST_F(QuitTest, EscapeKeepsTheCall)
{
    ActiveCall call = ActiveCall::incoming(QStringLiteral("204"));
    m_call.call = call;
    m_call.ringing = true;
    EXPECT_EQ(m_delegate->quitRequest(), AppDelegate::QuitAnswer::later);
    QMessageBox *box = waitForAlert();
    ASSERT_NE(box, nullptr);
    // The call was made without a name, so the text falls back to the number.
    EXPECT_NE(box->informativeText().indexOf(QStringLiteral("la llamada de 204 ")), -1);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_delegate->pendingQuitAlert() == nullptr; }, 2000));
    EXPECT_EQ(m_clock.pendingCount(), 0) << "no end is on its way";
    // One second is far past the 30 ms delay, so an end scheduled by mistake would show up here.
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(m_terminated, 0);
    EXPECT_TRUE(m_call.rejected.empty());
}

// Without a main window the question is a window of its own; it does not
// stay on screen after the delegate (and the services behind it) went.
TEST_F(QuitTest, AQuestionWithoutAWindowGoesWithTheDelegate)
{
    // With no window to serve as parent, the box has no owner in Qt that would delete it, so the
    // delegate has to do it.
    MainWindowOpener::setMainWindow(nullptr);
    m_call.call = ActiveCall::incoming(QStringLiteral("204"));
    m_call.ringing = true;
    EXPECT_EQ(m_delegate->quitRequest(), AppDelegate::QuitAnswer::later);
    // A QPointer turns null when its object is deleted, which is how the check after the reset can
    // see that the box is gone.
    QPointer<QMessageBox> box = waitForAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box.data()));
    m_delegate.reset();
    EXPECT_TRUE(box.isNull());
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox *>(w), nullptr) << "a quit question still on screen";
}

TEST(StatusItem, IconTooltipAndMenuFollowTheLine)
{
    struct Case {
        SIPRegistrationState state;
        QString symbol;
        QString tooltip;
        QString line;
    };
    // The tooltip tells every state apart, but the menu line knows only registered or not: while
    // registering, the tooltip says "Conectando..." and the menu still says "● Desconectado".
    const Case cases[] = {
        {SIPRegistrationState::registered(), QStringLiteral("phone.fill"), QStringLiteral("Corvalto — Conectado"), QStringLiteral("● Conectado")},
        {SIPRegistrationState::registering(), QStringLiteral("phone.arrow.up.right"), QStringLiteral("Corvalto — Conectando..."), QStringLiteral("● Desconectado")},
        {SIPRegistrationState::unregistered(), QStringLiteral("phone.down.fill"), QStringLiteral("Corvalto — Desconectado"), QStringLiteral("● Desconectado")},
        {SIPRegistrationState::failed(QStringLiteral("403 Forbidden")), QStringLiteral("phone.down.fill"),
         QStringLiteral("Corvalto — Error: 403 Forbidden"), QStringLiteral("● Desconectado")},
    };
    SilentRingManager silent(testLog());
    // The call control is left empty, which is enough because nothing here asks to quit.
    AppDelegate delegate({}, &silent, testLog(), testTint(), [] {}, testClock());
    for (const Case &c : cases) {
        delegate.updateStatusIcon(c.state);
        QMenu *menu = delegate.rebuildStatusMenu(c.state.is(SIPRegistrationState::Kind::registered));
        EXPECT_EQ(delegate.statusSymbol(), c.symbol);
        EXPECT_EQ(delegate.statusToolTip(), c.tooltip);
        EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("Corvalto"), QStringLiteral("-"), c.line, QStringLiteral("-"),
                                             QStringLiteral("Silencio (este equipo no suena)"), QStringLiteral("-"),
                                             QStringLiteral("Abrir Corvalto"), QStringLiteral("-"), QStringLiteral("Salir")}));
    }
}

TEST(StatusItem, SilentItemTogglesAndFollowsTheSwitch)
{
    SilentRingManager silent(testLog());
    AppDelegate delegate({}, &silent, testLog(), testTint(), [] {}, testClock());
    delegate.setupStatusItem(nullptr);
    // Index 4 is the silence item: title, separator, line state and separator come before it. It
    // is looked up afresh each time because a rebuild replaces the menu's actions, and a kept
    // pointer could dangle.
    const auto silentAction = [&] { return delegate.statusMenu()->actions().at(4); };
    EXPECT_FALSE(silentAction()->isChecked());
    silentAction()->trigger();
    // The click takes effect later, from the event loop, hence the wait; setEnabled below changes
    // the menu before it returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.isEnabled(); }, 2000));
    EXPECT_TRUE(silentAction()->isChecked()) << "the menu is rebuilt on the switch";
    silent.setEnabled(false);
    EXPECT_FALSE(silentAction()->isChecked());
}

TEST(StatusItem, OpenItemBringsTheWindowBack)
{
    QMainWindow window;
    MainWindowOpener::setMainWindow(&window);
    AppDelegate delegate({}, nullptr, testLog(), testTint(), [] {}, testClock());
    QMenu *menu = delegate.rebuildStatusMenu(false);
    // Index 6 is the open item, two after the silence item with a separator between them. The
    // window was never shown, so becoming visible can only come from this action.
    menu->actions().at(6)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 2000));
    // The window is local to this test, so the opener has to let go of it before it is destroyed.
    MainWindowOpener::setMainWindow(nullptr);
}

TEST(LauncherBadge, NoBusIsANoOp)
{
    // No connection was opened under this name, so the object is a disconnected one and setCount
    // has to report false.
    LauncherEntry entry(QDBusConnection(QStringLiteral("none")));
    EXPECT_FALSE(entry.setCount(3));
}

namespace {

// The delegate's own lines logged after `from`.
QStringList appLinesFrom(qsizetype from)
{
    QStringList out;
    const auto &entries = testLog().entries();
    for (qsizetype i = from; i < entries.size(); ++i) {
        // Other parts write to the shared log too, so lines are picked by source as well as by
        // position.
        if (entries.at(i).source == QStringLiteral("APP"))
            out << entries.at(i).message;
    }
    return out;
}

} // namespace

TEST(Launch, StartUpLinesHolderAndPreload)
{
    // Ana has two numbers, Luis one: three names known from two contacts.
    const QByteArray contacts = R"({"success":true,"data":[
        {"id":1,"tenant_id":7,"first_name":"Ana","phone_work":"+34 911 222 333","phone_mobile":"600111222"},
        {"id":2,"tenant_id":7,"first_name":"Luis","phone_mobile":"600333444"}]})";
    struct Case {
        const char *name;
        // Decides whether a stored token is found; without one, no socket holder is created and no
        // contacts are requested.
        bool token;
        bool granted;
        bool sipStored;
        int status;
        QStringList lines; // the last one is waited for; "*" ends a prefix match
        int holders;
        int requests;
    };
    // A failed contact request adds one line but does not stop the start: the preload still
    // finishes with 0 contacts. The single expected request also shows that a 500 is not retried.
    const Case cases[] = {
        {"no token", false, false, false, 200,
         {QStringLiteral("Corvalto Linux arrancando..."), QStringLiteral("Permisos notificación: denegados"),
          QStringLiteral("SIP keychain restore: sin credenciales"), QStringLiteral("ContactMatcher precargado: 0 contactos")},
         0, 0},
        {"token", true, true, true, 200,
         {QStringLiteral("Corvalto Linux arrancando..."), QStringLiteral("Permisos notificación: OK"),
          QStringLiteral("SIP keychain restore: OK"), QStringLiteral("ContactMatcher precargado: 3 contactos")},
         1, 1},
        {"backend fails", true, false, false, 500,
         {QStringLiteral("Corvalto Linux arrancando..."), QStringLiteral("Permisos notificación: denegados"),
          QStringLiteral("SIP keychain restore: sin credenciales"), QStringLiteral("Preload contactos API falló (non-fatal): *"),
          QStringLiteral("ContactMatcher precargado: 0 contactos")},
         1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each row starts its request count at zero.
        BackendServer server;
        server.sim().setTokens(QStringLiteral("tok"), QStringLiteral("refresh"));
        server.sim().setReply(QStringLiteral("/api/contacts.php?action=list"), {c.status, contacts});
        APIClient::Config config;
        config.token = [] { return std::optional<QString>(QStringLiteral("tok")); };
        config.baseURL = [&server] { return server.baseURL(); };
        config.demoActive = [] { return false; };
        config.tls = server.sslConfiguration();
        APIClient api(config);
        ContactMatcher matcher;
        int holders = 0;

        LaunchServices services;
        services.askNotifications = [&c](std::function<void(bool)> answer) { answer(c.granted); };
        services.restoreSip = [&c] { return c.sipStored; };
        services.authToken = [&c] { return c.token ? std::optional<QString>(QStringLiteral("tok")) : std::nullopt; };
        services.createSocketHolder = [&holders] { ++holders; };
        services.api = &api;
        services.matcher = &matcher;

        AppDelegate delegate({}, nullptr, testLog(), testTint(), [] {}, testClock());
        // The log already holds lines from earlier tests and rows; the mark leaves them out.
        const qsizetype mark = testLog().entries().size();
        delegate.launch(services);
        // Only the first line is written inside launch; the tray and the other steps must not hold
        // up its return.
        EXPECT_EQ(appLinesFrom(mark), QStringList{QStringLiteral("Corvalto Linux arrancando...")})
            << "the rest runs from the event loop";
        EXPECT_EQ(delegate.statusMenu(), nullptr);
        // The last line marks the end of the start, so once it is there the full list can be
        // compared in order.
        ASSERT_TRUE(QTest::qWaitFor([&] { return appLinesFrom(mark).contains(c.lines.constLast()); }, 10000))
            << appLinesFrom(mark).join(u'|').toStdString();
        const QStringList got = appLinesFrom(mark);
        // Stops on a different length, because the loop below indexes the expected lines by the
        // position of the logged ones.
        ASSERT_EQ(got.size(), c.lines.size()) << got.join(u'|').toStdString();
        for (qsizetype i = 0; i < got.size(); ++i) {
            // For a line ending in "*" the star is cut off and the rest has to match the
            // beginning; the error text after it is free.
            const QString &want = c.lines.at(i);
            if (want.endsWith(u'*'))
                EXPECT_TRUE(got.at(i).startsWith(want.chopped(1))) << got.at(i).toStdString();
            else
                EXPECT_EQ(got.at(i), want);
        }
        EXPECT_EQ(holders, c.holders);
        EXPECT_EQ(server.sim().requestCount(QStringLiteral("/api/contacts.php?action=list")), c.requests);
        EXPECT_NE(delegate.statusMenu(), nullptr) << "the tray is built too";
    }
}

// Nothing that reads credentials runs before the start has read the
// keychain (off the UI thread); then each runs once, in order.
TEST(Launch, CredentialStepsWaitForTheKeychainRead)
{
    std::function<void()> pending;
    int restores = 0;
    int tokenReads = 0;
    int holders = 0;
    ContactMatcher matcher;
    LaunchServices services;
    // Keeps the continuation instead of running it, so the test decides when the keychain read is
    // over.
    services.afterKeychainRead = [&pending](std::function<void()> then) { pending = std::move(then); };
    services.restoreSip = [&restores] { return ++restores > 0; };
    services.authToken = [&tokenReads] {
        ++tokenReads;
        return std::optional<QString>();
    };
    services.createSocketHolder = [&holders] { ++holders; };
    services.matcher = &matcher;

    AppDelegate delegate({}, nullptr, testLog(), testTint(), [] {}, testClock());
    const qsizetype mark = testLog().entries().size();
    delegate.launch(services);
    // Both conditions are needed: the tray has to be up and the continuation handed over before
    // the zero counts below mean anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.statusMenu() != nullptr && pending; }, 5000))
        << "the tray does not wait for the keychain";
    EXPECT_EQ(restores, 0);
    EXPECT_EQ(tokenReads, 0);
    EXPECT_FALSE(appLinesFrom(mark).contains(QStringLiteral("SIP keychain restore: OK")));

    // The exchange empties pending before the call, so the continuation cannot be run a second
    // time from there.
    std::exchange(pending, {})();
    EXPECT_EQ(restores, 1);
    // The token may be read by more than one step, so only a lower bound is checked, unlike the
    // exact count for the restore.
    EXPECT_GE(tokenReads, 1);
    EXPECT_EQ(holders, 0) << "no token, no socket holder";
    ASSERT_TRUE(QTest::qWaitFor([&] { return appLinesFrom(mark).contains(QStringLiteral("ContactMatcher precargado: 0 contactos")); }, 5000));
    EXPECT_TRUE(appLinesFrom(mark).contains(QStringLiteral("SIP keychain restore: OK")));
}

// Adds nothing to QuitTest; it reuses the window, call, clock and counter under a separate suite
// name.
class SessionEndTest : public QuitTest {};

TEST_F(SessionEndTest, SignalsEndTheCallAndTheApplication)
{
    struct Case {
        const char *name;
        int signal;
        std::optional<ActiveCallState> state; // none: no call
        bool ringing;
        std::vector<bool> rejected;
        int hangups;
    };
    const Case cases[] = {
        {"SIGTERM without a call", SIGTERM, std::nullopt, false, {}, 0},
        {"SIGTERM while ringing", SIGTERM, ActiveCallState::ringing, true, {true}, 0},
        {"SIGINT in a call", SIGINT, ActiveCallState::active, false, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_terminated = 0;
        m_call.rejected.clear();
        m_call.hangups = 0;
        m_call.ringing = c.ringing;
        m_call.call.reset();
        if (c.state) {
            ActiveCall call = ActiveCall::incoming(QStringLiteral("204"));
            call.state = *c.state;
            m_call.call = call;
        }
        // Each row builds its own delegate, because the signal handlers are tied to its lifetime
        // and their removal is checked at the end of the row. The fixture's delegate installs
        // none.
        auto delegate = std::make_unique<AppDelegate>(m_call.control(), &m_silent, testLog(), testTint(), [this] { ++m_terminated; }, m_clock);
        delegate->setQuitDelayMs(30);
        delegate->installSignalHandlers();
        // With a null new action, sigaction only reads the current handler and changes nothing.
        struct sigaction current {};
        ::sigaction(c.signal, nullptr, &current);
        ASSERT_NE(current.sa_handler, SIG_DFL) << "raising now would end the test run";

        ::raise(c.signal);
        EXPECT_EQ(m_terminated, 0) << "nothing happens inside the handler";
        // The pipe is read from the event loop; the clock then runs the wait out.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            // The delay starts only once the signal has been read from the pipe, so a single
            // advance could come too early. Stepping 30 ms on each poll ends the wait whenever it
            // began.
            m_clock.advance(std::chrono::milliseconds(30));
            return m_terminated == 1;
        }, 2000));
        EXPECT_EQ(delegate->pendingQuitAlert(), nullptr) << "no question asked";
        EXPECT_EQ(m_call.rejected, c.rejected);
        EXPECT_EQ(m_call.hangups, c.hangups);
        ::raise(c.signal);
        // The handler has written to the pipe already: one turn of the loop reads it.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_clock.pendingCount(), 0);
        m_clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(m_terminated, 1) << "a second signal does not end twice";

        // Destroying the delegate is what puts the old handlers back, so the next row starts from
        // the default again.
        delegate.reset();
        ::sigaction(c.signal, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << "the previous handler is back";
    }
}

TEST_F(SessionEndTest, SessionEndDoesNotWaitForTheConfirmation)
{
    ActiveCall call = ActiveCall::outgoing(QStringLiteral("+34600111222"), QStringLiteral("Lucía Romero"));
    call.state = ActiveCallState::active;
    m_call.call = call;
    EXPECT_EQ(m_delegate->quitRequest(), AppDelegate::QuitAnswer::later);
    QPointer<QMessageBox> box = waitForAlert();
    ASSERT_NE(box, nullptr);

    // The open question is overridden: the call is hung up as if leave had been pressed, and the
    // usual 30 ms delay follows.
    m_delegate->endSession();
    EXPECT_EQ(m_delegate->pendingQuitAlert(), nullptr);
    // The box may be deleted or just hidden by then, so either one counts as taken down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box || !box->isVisible(); }, 2000)) << "the question is taken down";
    EXPECT_EQ(m_call.hangups, 1);
    EXPECT_TRUE(lastLogIs(QStringLiteral("Salir con una llamada en curso: se cuelga"), LogEntry::LogLevel::warning));
    EXPECT_EQ(m_terminated, 0);
    m_clock.advance(std::chrono::milliseconds(30));
    EXPECT_EQ(m_terminated, 1);
    // Closing the question must not hang up again on top of the session end.
    EXPECT_EQ(m_call.hangups, 1);
}
