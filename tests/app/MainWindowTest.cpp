/*
 * Drives the application's main window with real mouse and key events and checks what its widgets
 * then show, together with the state behind them. Tests build the window in one of two ways:
 * makeWindow() uses the fixture's own context, where service calls are counted in m_hooks and
 * screens such as the queues are placeholders, while openDemoWindowPastTheTips() uses
 * mainWindowContext() over the real services and the simulated PBX. Demo mode stands in for a
 * linked device in both, since an unlinked window has only the pairing screen. Clicks and keys
 * take effect at once, but polls, focus changes and window activation need the event loop, so
 * those are awaited with QTest::qWaitFor before they are checked.
 */
#include "AppFixture.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowOpener.h"
#include "app/SectionCommands.h"
#include "app/TVWallboardHost.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallerNames.h"
#include "calls/views/CallOverlayHost.h"
#include "demo/SimulatedBackends.h"
#include "model/PhoneNumber.h"
#include "model/views/ActivityLogView.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "operator/views/panel/PanelSegmentPicker.h"
#include "operator/views/wallboard/TVWallboard.h"
#include "operator/views/wallboard/WallboardView.h"
#include "platform/SingleInstance.h"
#include "settings/views/CodeProvisionView.h"
#include "settings/views/DNDCard.h"
#include "settings/views/ExtensionSettingsView.h"
#include "settings/views/ForwardingRuleRow.h"
#include "settings/views/ForwardingView.h"
#include "settings/views/SIPConfigSheet.h"
#include "settings/views/SIPLineCard.h"
#include "settings/views/SettingsView.h"
#include "sip/SIPManager.h"
#include "support/EventCount.h"
#include "support/Pictures.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/PillButton.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/ToggleSwitch.h"
#include "ui/views/UnreadBadge.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// Gives null for a null widget and for a screen of another type, so a caller that is not sure of
// the screen asserts the result before reading its title.
EmptyStateView *placeholder(QWidget *w)
{
    return qobject_cast<EmptyStateView *>(w);
}

// A missing row is a fatal failure, but ASSERT leaves only this helper: the calling test carries
// on with the section unchanged and its next checks will fail too.
void clickRow(MainSidebarView *view, AppSection section)
{
    SectionRow *row = view->row(section);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
}

// Finds the tab by its item, not by its position, because the strip changes with the section and
// with the tabs that are hidden. A section with a lone tab has no buttons at all, so asking for
// its tab ends in the FAIL below.
void clickTab(MainSidebarView *view, SidebarItem item)
{
    for (SectionTab *tab : view->topBar()->tabButtons()) {
        if (tab->item() == item) {
            QTest::mouseClick(tab, Qt::LeftButton);
            return;
        }
    }
    FAIL() << "no tab " << sidebar::rawValue(item).toStdString();
}

// The segment the panel toolbar's picker shows as chosen; empty when the
// picker is not on screen.
QString chosenSegment(QWidget &window, const char *picker)
{
    for (auto *p : window.findChildren<PanelSegmentPicker *>(QString::fromLatin1(picker))) {
        // findChildren also returns hidden pickers, and those can still hold a checked button;
        // without this test a picker that is off screen would be reported as the choice.
        if (!p->isVisible())
            continue;
        for (PanelSegmentButton *b : p->buttons()) {
            if (b->isChecked())
                return b->text();
        }
    }
    return {};
}

// A board of the panel's own wall presentation on screen in `window`.
bool showsTheWall(QWidget &window)
{
    for (auto *wall : window.findChildren<WallboardView *>()) {
        if (wall->isVisible())
            return true;
    }
    return false;
}

// Looks through the application's top-level widgets instead of one window's children, so it still
// gives an answer once the main window has been destroyed, which the TV mode test relies on.
bool aTVBoardOnScreen()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TVWallboard *>(w) && w->isVisible())
            return true;
    }
    return false;
}

} // namespace

// Hands the service a list of extensions through its own setExtensions, so a test decides which
// lines exist and what state they are in without waiting for a poll.
class OperatorServiceTestAccess {
public:
    static void publish(OperatorService &service, const QList<OperatorExtensionDTO> &list) { service.setExtensions(list); }
};

// Sets the counters and the hidden-tab flags in one step. State is filled by position in the
// tests, so a change in the order of its fields changes what they publish.
class OperatorSidebarModelTestAccess {
public:
    static void publish(OperatorSidebarModel &model, const OperatorSidebarModel::State &state) { model.setState(state); }
};

class MainWindowTest : public AppTest {
protected:
    // The second argument is the code that the hidden demo entry accepts. The quit callback
    // captures this, so the window must go before the fixture does; the tests keep it in a local
    // variable. One pass of the event loop after show() lets the screen settle before a test looks
    // at it.
    std::unique_ptr<MainWindow> makeWindow()
    {
        auto w = std::make_unique<MainWindow>(context(), QStringLiteral("240517"), [this] { ++m_quitRequests; });
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    // The application's own window in demo mode, active, with the first
    // start's tips closed (they go with Escape).
    void openDemoWindowPastTheTips(std::unique_ptr<MainWindow> &window)
    {
        // The simulated PBX is reached through a free function and not through m_services, so it
        // is put back to its starting state here, before demo mode and the window begin to read
        // it. Otherwise calls moved by an earlier test could still be there.
        demo::installSimulatedBackends().operatorPanel().reset();
        // Demo mode comes before the window is built, so the window opens straight on the
        // signed-in screens and not on pairing.
        m_pm->activateDemoMode();
        window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
        window->show();
        window->activateWindow();
        // QApplication::focusWidget() is null while none of the application's windows is active,
        // and the Escape below is sent to that widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The tips come up some time after the window does. An Escape sent earlier would close
        // nothing and the tips would then cover the test's own keys. This helper returns void and
        // fills a reference because ASSERT macros need a void function; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE, or they would go on with a half-prepared window.
        ASSERT_TRUE(QTest::qWaitFor([this] { return console().navigation().showTips(); }, 15000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_FALSE(console().navigation().showTips());
    }
    int m_quitRequests = 0;
};

// Takes one window from unlinked to linked and back. Only the provisioning state is changed; the
// window has to notice and swap its screen by itself, without being built again.
TEST_F(MainWindowTest, PairingScreenUntilLinkedAndAgainAfterUnlinking)
{
    auto window = makeWindow();
    ASSERT_NE(window->pairingView(), nullptr);
    EXPECT_EQ(window->sidebarView(), nullptr);
    // Shown while idle: its own code request starts (and fails on the closed port).
    EXPECT_NE(m_pm->codeStatus(), ProvisioningManager::CodeProvisionStatus::idle);
    // The request has to run into its error before demo mode starts, so the pairing screen's error
    // block can be checked while that screen is still there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::error; }, 10000));
    EXPECT_EQ(window->pairingView()->statusBlockName(), QStringLiteral("error"));

    m_pm->activateDemoMode();
    QCoreApplication::processEvents();
    ASSERT_NE(window->sidebarView(), nullptr);
    EXPECT_TRUE(window->sidebarView()->isVisible());

    m_pm->unlinkDevice();
    QCoreApplication::processEvents();
    ASSERT_NE(window->pairingView(), nullptr);
    EXPECT_TRUE(window->pairingView()->isVisible());
    // The former screen goes once the event loop deletes it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->sidebarView() == nullptr; }, 2000));
}

namespace {

// Notes whether a widget has been painted yet.
class PaintSeen final : public QObject {
public:
    // Goes to true with the first paint event and is never cleared, so it answers "has a paint
    // come yet?" whenever it is read.
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        // The base class returns false, which lets the event go on to the widget: the filter
        // watches the paint without swallowing it.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Work that blocks (loading the SIP module) waits until the user sees the
// chosen screen; a window that is not on screen holds nothing back.
TEST_F(MainWindowTest, WorkAfterTheFirstPaintWaitsForTheChosenScreen)
{
    // This window is never shown, so there is no paint to wait for: the callback has to run inside
    // whenContentPainted itself, which is why the flag is checked with no event loop in between.
    MainWindow hidden(context(), QStringLiteral("240517"), [] {});
    bool ranHidden = false;
    hidden.whenContentPainted([&] { ranHidden = true; });
    EXPECT_TRUE(ranHidden);

    MainWindow window(context(), QStringLiteral("240517"), [] {});
    ASSERT_NE(window.pairingView(), nullptr);
    PaintSeen paint;
    // Installed before show(), so that not even the first paint can slip past the filter.
    window.pairingView()->installEventFilter(&paint);
    window.show();
    bool ran = false;
    bool paintedBefore = false;
    // The paint flag is copied at the moment the callback runs. Reading paint.seen after the wait
    // would prove nothing, because by then the screen would have been painted whatever the order
    // was.
    window.whenContentPainted([&] {
        ran = true;
        paintedBefore = paint.seen;
    });
    // No events have been processed since show(), so nothing has been painted and the work must
    // still be held back.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    EXPECT_TRUE(paintedBefore);

    // Later work runs at once.
    bool later = false;
    // Checked without a wait: once the content has been painted, the callback runs before
    // whenContentPainted returns.
    window.whenContentPainted([&] { later = true; });
    EXPECT_TRUE(later);
}

TEST_F(MainWindowTest, HiddenDemoEntryEntersDemoMode)
{
    auto window = makeWindow();
    CodeProvisionView *pairing = window->pairingView();
    ASSERT_NE(pairing, nullptr);
    // Four clicks on the product line are not enough, the fifth reveals the entry, and the sixth
    // shows that further clicks do not hide it again.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(pairing->productLine(), Qt::LeftButton);
    EXPECT_FALSE(pairing->demoEntry()->isVisible());
    QTest::mouseClick(pairing->productLine(), Qt::LeftButton);
    EXPECT_TRUE(pairing->demoEntry()->isVisible());
    QTest::mouseClick(pairing->productLine(), Qt::LeftButton);
    EXPECT_TRUE(pairing->demoEntry()->isVisible());

    struct Attempt {
        QString typed;
        bool accepted;
    };
    // The accepted attempt has to stay last: it links the device, and the loop asserts an unlinked
    // one before each try. Spaces and tabs around the code are ignored, so the last entry passes,
    // while the same code followed by a line break is refused, as is an empty field.
    const Attempt attempts[] = {
        {QStringLiteral("240518"), false},
        {QStringLiteral("240517\n"), false}, // line breaks are not forgiven
        {QStringLiteral(""), false},
        {QStringLiteral(" \t240517\t "), true},
    };
    for (const Attempt &a : attempts) {
        ASSERT_FALSE(m_pm->isProvisioned());
        pairing->demoField()->setText(a.typed);
        QTest::mouseClick(pairing->activateButton(), Qt::LeftButton);
        EXPECT_EQ(m_pm->isProvisioned(), a.accepted) << a.typed.toStdString();
        // After a refusal the field keeps exactly what was typed, line break included, next to the
        // error, so the user can correct it instead of starting over.
        if (!a.accepted) {
            EXPECT_TRUE(pairing->demoErrorLabel()->isVisible());
            EXPECT_EQ(pairing->demoField()->text(), a.typed);
        }
    }
    QCoreApplication::processEvents();
    ASSERT_NE(window->sidebarView(), nullptr);
    EXPECT_EQ(m_pm->codeStatus(), ProvisioningManager::CodeProvisionStatus::activated);
}

// Walks through the sections in one window, so each step depends on the tabs chosen before it. The
// order matters: the later checks read the tab that an earlier click left behind in its section.
TEST_F(MainWindowTest, SectionsAndTabsSwitchAndAreRemembered)
{
    m_pm->activateDemoMode();
    auto window = makeWindow();
    MainSidebarView *view = window->sidebarView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::panel);
    EXPECT_EQ(view->sectionRows().size(), 5);
    EXPECT_TRUE(view->operatorChipVisible());

    clickTab(view, SidebarItem::queues);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::queues);
    // In this context the queues screen is a placeholder, recognised by its title. The null check
    // comes first because the next line reads through the pointer.
    ASSERT_NE(placeholder(view->currentScreen()), nullptr);
    EXPECT_EQ(placeholder(view->currentScreen())->title(), QStringLiteral("Colas"));

    clickRow(view, AppSection::settings);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::settings);
    clickTab(view, SidebarItem::activityLog);
    EXPECT_NE(qobject_cast<ActivityLogView *>(view->currentScreen()), nullptr);
    // The activity log is a tab inside settings, so the settings row must stay marked although the
    // selected item is no longer settings itself.
    EXPECT_TRUE(view->row(AppSection::settings)->isSelected());

    clickRow(view, AppSection::calls);
    EXPECT_EQ(view->topBar()->tabButtons().size(), 0) << "a lone tab gets no strip";
    EXPECT_EQ(placeholder(view->currentScreen())->title(), QStringLiteral("Teclado"));
    // Coming back to the switchboard opens the queues, the tab left there earlier, and not the
    // panel it started on. Settings likewise reopens on the activity log two lines further down.
    clickRow(view, AppSection::switchboard);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::queues);
    clickRow(view, AppSection::settings);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::activityLog);

    // Requests from elsewhere: the console's tab request and the View menu.
    console().navigation().requestSection(SidebarItem::history);
    // A request for the history lands on the calls item, and the console's record of the current
    // section has to agree with the sidebar's selection.
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::calls);
    EXPECT_EQ(console().navigation().currentSection(), SidebarItem::calls) << "never history";
    QAction *contacts = window->viewMenu()->findChild<QAction *>(QStringLiteral("section-contacts"));
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->shortcut(), QKeySequence(QStringLiteral("Ctrl+4")));
    // Triggering the menu action takes the same path as its shortcut, and must move both the
    // sidebar and the console's current section.
    contacts->trigger();
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::contacts);
    EXPECT_EQ(console().navigation().currentSection(), SidebarItem::contacts);

    // The line status leads to the settings tab.
    QTest::mouseClick(view->topBar()->lineButton(), Qt::LeftButton);
    // The tab remembered for this section is the activity log at this point, so this result shows
    // that the line button picks the settings tab itself and does not just reopen the section
    // where it was left.
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::settings);
}

TEST_F(MainWindowTest, OperatorFlagShowsSectionsAndDrivesTheirServices)
{
    m_pm->activateDemoMode();
    auto window = makeWindow();
    MainSidebarView *view = window->sidebarView();
    ASSERT_NE(view, nullptr);
    // The hooks count the calls the window makes on the operator services, so the numbers below
    // are running totals for this test: the first start comes from showing the window with the
    // flag already on, the second from turning the flag on again.
    EXPECT_EQ(m_hooks.startPolling, 1) << "shown with the flag on";
    EXPECT_EQ(m_hooks.lastInterval, 5);
    EXPECT_EQ(m_hooks.inboxStart, 1);
    QAction *switchboard = window->viewMenu()->findChild<QAction *>(QStringLiteral("section-switchboard"));
    ASSERT_NE(switchboard, nullptr);
    EXPECT_TRUE(switchboard->isEnabled());

    clickTab(view, SidebarItem::queues);
    // Turned off while a switchboard tab is open, which is the harder case: that screen goes away,
    // so the selection has to move to one that remains, the calls.
    m_pm->setOperatorMode(false);
    EXPECT_EQ(m_hooks.stopPolling, 1);
    EXPECT_EQ(m_hooks.inboxReset, 1);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::calls);
    EXPECT_EQ(view->sectionRows().size(), 3);
    EXPECT_EQ(view->row(AppSection::switchboard), nullptr);
    EXPECT_FALSE(view->operatorChipVisible());
    EXPECT_FALSE(switchboard->isEnabled());
    // A disabled QAction ignores trigger(), so the menu cannot lead to a section that is no longer
    // offered.
    switchboard->trigger();
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::calls);

    m_pm->setOperatorMode(false);
    EXPECT_EQ(m_hooks.stopPolling, 1) << "a repeated value changes nothing";

    m_pm->setOperatorMode(true);
    EXPECT_EQ(m_hooks.startPolling, 2);
    EXPECT_EQ(m_hooks.inboxStart, 2);
    EXPECT_EQ(view->sectionRows().size(), 5);
    // Turning the flag on again brings the rows back but does not move the user: the selection
    // stays on the calls.
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::calls);
}

// The real panel in the real window: the section switch that follows the
// panel's first show must not slow it down to the background pace.
TEST_F(MainWindowTest, ThePanelShownAtStartPollsAtItsOwnPace)
{
    m_pm->activateDemoMode();
    MainWindow window(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
    window.show();
    OperatorService &operators = m_services->operatorService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return operators.isPolling(); }, 15000));
    // Lets the section switch queued behind the panel's first show run before the pace is read.
    // Read too early, the interval could still be right and be overwritten a moment later.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.sidebarView()->navigation().selectedItem(), SidebarItem::panel);
    EXPECT_EQ(operators.pollInterval(), 1.5);

    // Hiding the panel slows polling from 1.5 to 5, and showing it again must restore 1.5. Both
    // are read right after the click, so the change of pace has to happen within the section
    // switch.
    clickRow(window.sidebarView(), AppSection::calls);
    EXPECT_EQ(operators.pollInterval(), 5) << "hidden: the background pace";
    clickRow(window.sidebarView(), AppSection::switchboard);
    EXPECT_EQ(operators.pollInterval(), 1.5);
}

// A fresh window gives the panel the keys, so Space answers the ringing call
// instead of pressing the first button of the top bar.
TEST_F(MainWindowTest, AFreshWindowGivesThePanelTheKeys)
{
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_services->operatorService().hasLoadedOnce(); }, 15000));
    auto *panel = window->findChild<OperatorPanelView *>();
    ASSERT_NE(panel, nullptr);
    // currentArea() is asked again on every round because the panel can replace its area as data
    // comes in; a pointer taken once could name an area that no longer has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel->currentArea(); }, 15000))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << ", area " << int(panel->areaState());
    EXPECT_EQ(panel->areaState(), OperatorPanelView::AreaState::reception);

    // Either notice proves that Space reached the panel. The simulation moves on its own here, so
    // the ringing call may be over by the time the key is handled, and the panel then says that
    // nothing is ringing.
    const auto answered = [&] {
        for (const Notice &n : m_notices->items()) {
            if (n.text.startsWith(QStringLiteral("Capturando la llamada de")) || n.text == QStringLiteral("No hay llamadas sonando"))
                return true;
        }
        return false;
    };
    // Without this check a notice left from before the key press would let the test pass.
    ASSERT_FALSE(answered());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor(answered, 15000));
}

// In demo mode the softphone's call is the softphone's alone: the call bar
// shows it, the simulated PBX knows nothing of it (no card lists it), and
// once it ends it is in the history.
TEST_F(MainWindowTest, ADemoSoftphoneCallIsShownByTheCallBarAndKeptInTheHistory)
{
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));
    OperatorService &operators = m_services->operatorService();
    SIPManager &sip = m_services->sip();
    const QString customer = QStringLiteral("+34 611 222 333");
    const auto onAnyCard = [&] {
        for (const OperatorExtensionDTO &ext : operators.extensions())
            for (const LiveCall &call : ext.calls)
                if (call.peerNumber == customer)
                    return true;
        return false;
    };
    // Matches number, direction and status together, so another call in the demo history cannot be
    // taken for this one.
    const auto inHistory = [&](CallStatus status) {
        const QList<CallRecord> &records = m_services->callHistory().localRecords();
        return std::any_of(records.cbegin(), records.cend(), [&](const CallRecord &r) {
            return r.calleeNumber == customer && r.direction == CallDirection::outbound && r.status == status;
        });
    };
    auto *bar = window->findChild<CallBarView *>();
    ASSERT_NE(bar, nullptr);

    sip.makeCall(customer, QStringLiteral("Lucía Romero"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sip.activeCall() && sip.activeCall()->state == ActiveCallState::active; },
                                15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(pictures::showsText(*bar, QStringLiteral("Lucía Romero"))); }, 5000))
        << "the call bar shows the call";
    // Runs one complete refresh while the call is up. Without it the cards could lack the call
    // only because their list dates from before it started.
    QCoro::waitFor(operators.refresh());
    ASSERT_TRUE(operators.hasLoadedOnce());
    EXPECT_FALSE(onAnyCard()) << "the simulated PBX does not see the softphone";
    // The call was active before it ended, so the record must say answered and not merely exist.
    sip.hangupCall();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inHistory(CallStatus::answered); }, 5000));
}

// TV mode's board covers the screen; a softphone call brings the window with
// its call bar over it, and the board comes back once the call is over.
TEST_F(MainWindowTest, ASoftphoneCallInTVModeComesOverTheBoard)
{
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));
    console().setTVMode(true, true);
    auto *host = window->findChild<TVWallboardHost *>();
    ASSERT_NE(host, nullptr);
    // A QPointer turns null if the board is deleted, so the test cannot go on reading a board that
    // has gone.
    QPointer<TVWallboard> tv = host->window();
    ASSERT_TRUE(tv);
    // The board is made the active window first; otherwise the main window might still be active
    // from the start, and its activation by the call would prove nothing.
    tv->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tv.data()));

    SIPManager &sip = m_services->sip();
    sip.makeCall(QStringLiteral("+34 611 222 333"));
    auto *overlay = window->findChild<CallOverlayHost *>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->phase() == CallOverlayHost::Phase::call; }, 15000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the call's window comes over the board";
    EXPECT_TRUE(tv->isVisible()) << "TV mode stays on";

    sip.hangupCall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->phase() == CallOverlayHost::Phase::none; }, 15000));
    EXPECT_TRUE(console().navigation().tvMode());
    EXPECT_TRUE(tv->isVisible());
    // The console is shared with the tests that follow, so TV mode is switched off before this one
    // ends.
    console().setTVMode(false, true);
}

// Every way of handing the own call on, in the real window, reaches the PBX:
// the call bar's button and the palette (the target typed, then Return), a
// favourite's number key and the target card's menu. The own call is the
// demo's desk-phone call, on a PBX that moves only when asked.
TEST_F(MainWindowTest, EveryWayOfTransferringTheOwnCallReachesThePbx)
{
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));
    OperatorDemoData::Simulation &pbx = demo::installSimulatedBackends().operatorPanel();
    const QString customer = QStringLiteral("+34 612 345 678");
    // Run before each way of transferring, because a successful transfer uses the call up. The
    // reset brings c-100 back, freezing keeps the simulation from ending it by itself, and the
    // wait lasts until the console has picked it up as the own call.
    const auto freshOwnCall = [&] {
        pbx.reset();
        pbx.setFrozen(true);
        return QTest::qWaitFor([&] {
            const auto own = console().ownCalls().ownCall();
            return own && own->pbxCall && own->pbxCall->id == QStringLiteral("c-100");
        }, 15000);
    };
    // The customer now rings on 301 and the own line let the call go.
    const auto reached301 = [&] {
        // Reads the simulated PBX itself and not the screen. Both halves are needed: before the
        // transfer c-100 is still listed, so gone is false; if the call were merely dropped, gone
        // would be true but there would stay false. The customer's call on 301 therefore has to
        // carry another id than c-100.
        return QTest::qWaitFor([&] {
            const OperatorDemoData::World world = pbx.worldCopy();
            bool there = false;
            bool gone = true;
            for (const OperatorDemoData::DExt &ext : world.exts)
                for (const OperatorDemoData::DCall &call : ext.calls) {
                    there = there || (ext.number == QStringLiteral("301") && call.peerNumber == customer);
                    gone = gone && call.id != QStringLiteral("c-100");
                }
            return there && gone;
        }, 15000);
    };
    // Waits for the search field to have the focus before typing, then lets Return run the entry
    // the palette has chosen for that text. Its ASSERTs leave only the lambda, hence the
    // ASSERT_NO_FATAL_FAILURE around its uses.
    const auto typeInPalette = [&](const QString &text) {
        CommandPaletteOverlay *palette = window->paletteHost()->overlay();
        ASSERT_NE(palette, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette->searchField()->hasFocus(); }, 5000));
        QTest::keyClicks(palette->searchField(), text);
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
    };

    // The call bar's "Transferir" opens the palette for the own call.
    ASSERT_TRUE(freshOwnCall());
    auto *bar = window->findChild<CallBarView *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->currentRow() != nullptr; }, 5000));
    // The button is looked up in the current row each time and not kept, because the row belongs
    // to a call and every way starts with a fresh one.
    auto *transfer = bar->currentRow()->findChild<QAbstractButton *>(QStringLiteral("callBarTransfer"));
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(typeInPalette(QStringLiteral("301")));
    EXPECT_TRUE(reached301()) << "from the call bar";
    auto *panel = window->findChild<OperatorPanelView *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel->currentArea(); }, 5000))
        << "the keys go back to the cards with the call";

    // Ctrl+K: the extension's first action is handing it the own call.
    ASSERT_TRUE(freshOwnCall());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(typeInPalette(QStringLiteral("301")));
    EXPECT_TRUE(reached301()) << "from the palette";

    // Favourite 1 is 301: its number key hands it the own call.
    ASSERT_TRUE(freshOwnCall());
    // This is a toggle, so it adds 301 only if it is not a favourite yet, and key 1 reaches it
    // only if it comes first in the list.
    m_services->layouts().toggleFavorite(QStringLiteral("301"));
    // The digit must go to the cards: with the focus still in a text field it would be typed there
    // instead of handing over the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel->currentArea(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    EXPECT_TRUE(reached301()) << "from the number key";

    // 301's card menu: "Pasarle mi llamada (directa)", the keys on the call
    // bar meanwhile.
    ASSERT_TRUE(freshOwnCall());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->currentRow() != nullptr; }, 5000));
    auto *hold = bar->currentRow()->findChild<QAbstractButton *>(QStringLiteral("callBarHold"));
    ASSERT_NE(hold, nullptr);
    // Puts the focus on the call bar on purpose. When the call leaves, this button leaves with it,
    // and the last check of the test wants the keys back on the cards.
    hold->setFocus(Qt::TabFocusReason);
    auto *grid = panel->findChild<PanelCardGrid *>();
    ASSERT_NE(grid, nullptr);
    // The card is searched among shownCards() below, so the grid first has to scroll 301 into
    // view.
    ASSERT_TRUE(grid->scrollToNumber(QStringLiteral("301")));
    ExtensionCardView *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ExtensionCardView *shown : grid->shownCards())
            if (shown->inputs().ext.number == QStringLiteral("301"))
                card = shown;
        return card != nullptr;
    }, 5000));
    const QPoint at = card->rect().center();
    // The event is built by hand with both the card's own position and the screen position, as a
    // right click would deliver it. sendEvent returns once the card has handled it, so the open
    // menu can be asked for on the next line.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
    QApplication::sendEvent(card, &menuEvent);
    QMenu *menu = card->openMenu();
    ASSERT_NE(menu, nullptr);
    QAction *handOver = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Pasarle mi llamada (directa)"))
            handOver = action;
    ASSERT_NE(handOver, nullptr);
    handOver->trigger();
    menu->close();
    // The menu was a popup above the window. The window has to be active again before
    // focusWidget() can name one of its widgets.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(reached301()) << "from the card's menu";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel->currentArea(); }, 5000))
        << "the keys leave the call bar with the call";
}

// The quit question names a caller as the call's screens do: the
// phonebook's name over the one the call carried.
TEST_F(MainWindowTest, TheQuitQuestionNamesTheCallerAsTheCallScreensDo)
{
    CallerNames &names = m_services->callerNames();
    // The contact is stored under the key for "+34 611 222 333" while the call below brings
    // "611222333"; both must lead to the same contact. Marta Iglesias then wins over the carried
    // "MOVIL", and the second number, which has no contact, keeps the carried "Juan".
    names.setContactNames({{PhoneNumber::contactKey(u"+34 611 222 333"), QStringLiteral("Marta Iglesias")}});
    const QuitCallControl control = QuitCallControl::forEngine(m_services->sip(), &names);
    ASSERT_TRUE(control.displayName);
    EXPECT_EQ(control.displayName(ActiveCall::incoming(QStringLiteral("611222333"), QStringLiteral("MOVIL"))),
              QStringLiteral("Marta Iglesias"));
    EXPECT_EQ(control.displayName(ActiveCall::incoming(QStringLiteral("+34 699 000 000"), QStringLiteral("Juan"))),
              QStringLiteral("Juan"));
}

// Settings in demo mode: a simulated line on extension 100 with no SIP
// account behind it (no server line, an empty manual sheet), and a PBX bridge
// that has nothing to say: the extension is not found, the forwarding shows
// the four default rules and a change is applied, and the do-not-disturb
// switch flips both ways.
TEST_F(MainWindowTest, DemoSettingsShowTheSimulatedLineAndAnEmptyPbxBridge)
{
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));
    clickRow(window->sidebarView(), AppSection::settings);
    auto *settings = window->findChild<SettingsView *>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(window->sidebarView()->topBar()->subtitle(), QStringLiteral("Ext. 100 · Conectado"));
    EXPECT_EQ(settings->lineCard()->transportButton()->text(), QStringLiteral("Transporte: auto")) << "nothing forced";
    EXPECT_FALSE(settings->lineCard()->serverLabel()->isVisible()) << "no SIP server is stored";

    settings->openSIPConfig();
    SIPConfigSheet *sheet = settings->sipSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->usernameField()->text(), QString());
    EXPECT_EQ(sheet->domainField()->text(), QString());
    // No account is stored, so user and domain are empty, but port and transport still show usable
    // defaults: 5060 over UDP.
    EXPECT_EQ(sheet->portField()->text(), QStringLiteral("5060"));
    EXPECT_EQ(sheet->transport(), SIPTransport::udp);
    sheet->cancelButton()->click();

    settings->openExtensionSettings();
    ExtensionSettingsView *extension = nullptr;
    // The extension settings are a window of their own, so they are looked for among the top-level
    // widgets. The wait asks for both the end of loading and a banner, so the checks below do not
    // read a half-loaded view.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<ExtensionSettingsView *>(top))
                extension = found;
        return extension && !extension->showsLoading() && !extension->bannerText().isEmpty();
    }, 15000));
    EXPECT_EQ(extension->bannerText(), QStringLiteral("Extensión no encontrada"));
    EXPECT_TRUE(pictures::showsText(*extension, QStringLiteral("Extensión no encontrada")));
    extension->close();

    settings->openForwarding();
    ASSERT_NE(settings->forwardingSheet(), nullptr);
    auto *forwarding = settings->forwardingSheet()->findChild<ForwardingView *>();
    ASSERT_NE(forwarding, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarding->ruleRows().size() == 4; }, 15000));
    EXPECT_EQ(forwarding->noticeText(), QString()) << "no load error";
    ForwardingRuleRow *busy = forwarding->rowFor(ForwardingType::busy);
    ASSERT_NE(busy, nullptr);
    // A click on a disabled switch is lost, and the wait below would then run out without saying
    // why.
    ASSERT_TRUE(busy->enabledSwitch()->isEnabled());
    QTest::mouseClick(busy->enabledSwitch(), Qt::LeftButton);
    // Time in the services follows the fixture's manual clock, so it is moved on by 100 ms in
    // every round while the wait keeps the event loop running. A delay measured on that clock
    // would otherwise never end.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        m_clock.advance(std::chrono::milliseconds(100));
        return forwarding->noticeText() == QStringLiteral("Aplicado en VoIPNow");
    }, 15000));
    settings->forwardingSheet()->reject();

    ToggleSwitch *dnd = settings->dndCard()->toggle();
    // The order of the badges follows the switch: the first click turns do-not-disturb on, the
    // second turns it off again. Each round first waits until the switch can be clicked.
    for (const char *badge : {"No molestar", "Disponible"}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dnd->isVisible() && dnd->isEnabled(); }, 5000));
        QTest::mouseClick(dnd, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings->presenceBadge()->text() == QString::fromUtf8(badge); }, 5000))
            << badge;
    }
    EXPECT_EQ(settings->dndAlert(), nullptr) << "the switch never fails";
}

// The palette in the real window: Ctrl+K opens it over the panel, a typed
// command runs with Return and reaches the screen it names.
TEST_F(MainWindowTest, PaletteCommandsReachTheirScreensInTheWindow)
{
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));

    // Opens the palette from wherever the focus is, types the command and runs it with Return. The
    // pass of the event loop at the end lets the command take effect before the caller checks it.
    const auto run = [&](const QString &typed) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        // The open one: a palette closed a moment ago may still be fading out.
        CommandPaletteOverlay *palette = window->paletteHost()->overlay();
        ASSERT_NE(palette, nullptr) << "Ctrl+K opens the palette";
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette->isVisible(); }, 5000));
        QTest::keyClicks(palette->searchField(), typed);
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    run(QStringLiteral("consejos"));
    EXPECT_TRUE(console().navigation().showTips()) << "the tips card is back";
    // Closes the tips again, so that the next Ctrl+K and the typed text go to the palette.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    console().setDepartmentFilter(QStringLiteral("Ventas"));
    // Makes sure there is a filter to remove; without one the last check would hold even if the
    // command did nothing.
    ASSERT_TRUE(console().hasActiveFilters());
    run(QStringLiteral("quitar filtros"));
    EXPECT_FALSE(console().hasActiveFilters());
}

TEST_F(MainWindowTest, UnreadCountersBecomeSectionBadges)
{
    m_pm->activateDemoMode();
    auto window = makeWindow();
    MainSidebarView *view = window->sidebarView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->row(AppSection::conversations)->badges().isEmpty());
    EXPECT_EQ(view->row(AppSection::contacts)->toolTip(), QStringLiteral("Contactos (Ctrl+4)"));

    m_unread.setChatsPending(1);
    m_unread.setVoiceUnread(120);
    SectionRow *chats = view->row(AppSection::conversations);
    ASSERT_EQ(chats->badges().size(), 1);
    EXPECT_EQ(chats->badges().constFirst()->text(), QStringLiteral("1"));
    EXPECT_EQ(chats->toolTip(), QStringLiteral("1 chat pendiente: en espera de un agente o con mensajes sin leer"));
    SectionRow *calls = view->row(AppSection::calls);
    ASSERT_EQ(calls->badges().size(), 1);
    // The badge stops at 99+, while the tooltip on the next line still gives the full 120.
    EXPECT_EQ(calls->badges().constFirst()->text(), QStringLiteral("99+"));
    EXPECT_EQ(calls->toolTip(), QStringLiteral("120 transcripciones nuevas en Historial"));

    // Another section's count moves: the rows whose counts stay are neither
    // laid out nor drawn again, and still show what they did.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Counting starts only now that layout and paint work left over from the first counts has been
    // delivered; otherwise that work would be charged to the changes below.
    const EventCount chatsRow(chats, {QEvent::Paint, QEvent::LayoutRequest});
    const EventCount callsRow(calls, {QEvent::Paint, QEvent::LayoutRequest});
    // Setting the same 120 again must cause no work in the calls row, and neither must the chats
    // going from 1 to 2, which has to redraw the chats row.
    m_unread.setVoiceUnread(120);
    m_unread.setChatsPending(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(callsRow.count, 0);
    EXPECT_GT(chatsRow.count, 0);
    EXPECT_EQ(chats->badges().constFirst()->text(), QStringLiteral("2"));
    EXPECT_EQ(calls->badges().constFirst()->text(), QStringLiteral("99+"));
}

TEST_F(MainWindowTest, TopBarSearchAndDialGoThroughTheConsole)
{
    m_pm->activateDemoMode();
    auto window = makeWindow();
    MainSidebarView *view = window->sidebarView();
    ASSERT_NE(view, nullptr);
    // The qualified call is needed because the new local name already hides the fixture's
    // console() inside its own initialiser.
    OperatorConsole &console = AppTest::console();
    EXPECT_TRUE(console.keyMonitorInstalled()) << "installed when the window is shown";

    // Opened beforehand so the click has something to close: search must replace the shortcuts
    // card and not open the palette over it.
    console.navigation().setShowShortcuts(true);
    QTest::mouseClick(view->topBar()->searchButton(), Qt::LeftButton);
    EXPECT_FALSE(console.navigation().showShortcuts());
    EXPECT_EQ(console.palette(), PaletteMode::general);

    int dialRequests = 0;
    // Tied to this test's lifetime: the console is shared with the tests that follow.
    QObject receiver;
    QObject::connect(&console.navigation(), &ShellNavigation::dialRequest, &receiver, [&dialRequests] { ++dialRequests; });
    console.navigation().setDtmfPadOpen(true);
    // Starting on another section makes the switch to the calls visible in the check after the
    // click.
    ASSERT_NE(view->navigation().selectedItem(), SidebarItem::calls);
    QTest::mouseClick(view->topBar()->dialButton(), Qt::LeftButton);
    EXPECT_FALSE(console.navigation().dtmfPadOpen());
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::calls);
    EXPECT_EQ(dialRequests, 0) << "the number field is asked for once the screen is up";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialRequests == 1; }, 2000));
}

TEST_F(MainWindowTest, DoNotDisturbChipFollowsThePanelsOwnLine)
{
    m_pm->activateDemoMode();
    auto window = makeWindow();
    MainTopBar *bar = window->sidebarView()->topBar();
    EXPECT_FALSE(bar->dndShown());
    // Builds a line with just the number and the do-not-disturb flag, the two things the chip
    // depends on here.
    const auto line = [](const char *number, bool dnd) {
        OperatorExtensionDTO e;
        e.number = QString::fromLatin1(number);
        e.dnd = dnd;
        return e;
    };
    // The demo line is extension 100.
    OperatorServiceTestAccess::publish(m_services->operatorService(), {line("101", true), line("100", false)});
    // Extension 101 has do-not-disturb on, but it is someone else's line: only the flag of 100 may
    // light the chip.
    EXPECT_FALSE(bar->dndShown());
    OperatorServiceTestAccess::publish(m_services->operatorService(), {line("101", true), line("100", true)});
    EXPECT_TRUE(bar->dndShown());
    EXPECT_TRUE(bar->lineHelp().contains(QStringLiteral("No molestar activo")));
    // With polling stopped the state of the line is no longer known, so the chip must go although
    // the last list published had the flag on.
    m_services->operatorService().stopPolling();
    EXPECT_FALSE(bar->dndShown());
}

TEST_F(MainWindowTest, SwitchboardCountersBecomeBadgesAndHideEmptyTabs)
{
    m_pm->activateDemoMode();
    auto window = makeWindow();
    MainSidebarView *view = window->sidebarView();
    ASSERT_NE(view, nullptr);
    clickRow(view, AppSection::switchboard);
    ASSERT_EQ(view->navigation().selectedItem(), SidebarItem::panel);

    OperatorSidebarModelTestAccess::publish(m_operatorSidebar, {1, 2, 1, 3, false, false});
    SectionRow *row = view->row(AppSection::switchboard);
    // The section's row carries only the urgent counts, one ringing and two queues in alert, with
    // the ringing one first. The parked call and the three people waiting are left to the tabs.
    ASSERT_EQ(row->badges().size(), 2);
    EXPECT_EQ(row->badges()[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(row->badges()[0]->color(), ui::Color::alert());
    EXPECT_EQ(row->badges()[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(row->badges()[1]->color(), ui::Color::warning());
    EXPECT_EQ(row->toolTip(), QStringLiteral("1 sonando · 2 colas en alerta"));

    QList<SidebarItem> tabs;
    QMap<SidebarItem, TabBadge> badges;
    // Both containers are emptied first because this is run again after the counters change. A tab
    // without a badge is listed in tabs but left out of badges, so a size of 2 also shows that the
    // panel tab has none.
    const auto readTopBar = [&] {
        tabs.clear();
        badges.clear();
        for (SectionTab *tab : view->topBar()->tabButtons()) {
            tabs << tab->item();
            if (tab->badge())
                badges.insert(tab->item(), *tab->badge());
        }
    };
    readTopBar();
    EXPECT_EQ(tabs, (QList<SidebarItem>{SidebarItem::panel, SidebarItem::queues, SidebarItem::parked}));
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[SidebarItem::parked].count, 1);
    EXPECT_EQ(badges[SidebarItem::parked].help, QStringLiteral("1 aparcada"));
    EXPECT_EQ(badges[SidebarItem::queues].count, 3);
    EXPECT_EQ(badges[SidebarItem::queues].help, QStringLiteral("3 esperando"));

    // A tenant without queues and nothing parked: only the panel is offered,
    // and a lone tab gets no strip.
    OperatorSidebarModelTestAccess::publish(m_operatorSidebar, {0, 0, 0, 0, true, true});
    // Counters at zero remove the badges altogether; no badge with a 0 is left on the row.
    EXPECT_TRUE(row->badges().isEmpty());
    EXPECT_EQ(view->navigation().currentTabs(), QList<SidebarItem>{SidebarItem::panel});
    readTopBar();
    EXPECT_TRUE(tabs.isEmpty());
}

TEST_F(MainWindowTest, SecondLaunchBringsTheWindowForward)
{
    const QString socket = QDir::tempPath() + QStringLiteral("/corvalto-app-test.sock");
    // Declared before the window, so it outlives it, and it has to claim the socket before the
    // second instance does: the first claim is the one that becomes primary.
    SingleInstance first(socket);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    auto window = makeWindow();
    // The window is the context object of the connection, so the connection ends with it.
    QObject::connect(&first, &SingleInstance::activationRequested, window.get(), [] { MainWindowOpener::show(); });
    // Closing only hides this window; the unique_ptr still owns it, which is why it can be brought
    // back below.
    window->close();
    EXPECT_FALSE(window->isVisible());

    SingleInstance second(socket);
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    // Both instances live in this one process, so the second one's request reaches the first only
    // while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
}

// TV mode turns the panel into the switchboard's wall, and leaving it keeps
// that panel (only the board and full screen go), on screen and for the next
// start. TV mode itself never outlives the run: quitting in it, the next
// start opens the window on the wall, without the board.
TEST_F(MainWindowTest, TVModeLeavesTheWallAndNeverOutlivesTheRun)
{
    // The layout is kept on disk, past this test.
    struct ForgetLayouts {
        // Refers to the fixture's pointer and not to the services it holds, because
        // restartServices() replaces those halfway through the test. Being a destructor, the
        // clean-up also runs when an ASSERT leaves early, and since it is declared before the
        // window it runs after the window is gone.
        std::unique_ptr<AppServices> &services;
        ~ForgetLayouts()
        {
            // The pointer can be empty if the restart fails.
            if (services)
                services->layouts().resetAllLayouts();
        }
    } forget{m_services};
    std::unique_ptr<MainWindow> window;
    ASSERT_NO_FATAL_FAILURE(openDemoWindowPastTheTips(window));
    // Fixes the starting point: the panel is in reception, so the wall found later can only come
    // from TV mode.
    ASSERT_EQ(chosenSegment(*window, "modePicker"), QStringLiteral("Recepción"));
    ASSERT_EQ(chosenSegment(*window, "viewPicker"), QString()) << "reception has no view picker";

    // From the calls, with the menu's "Modo TV del Muro".
    window->sidebarView()->navigation().selectTab(SidebarItem::calls);
    QAction *tvItem = window->operatorMenu()->findChild<QAction *>(QStringLiteral("op-tv"));
    ASSERT_NE(tvItem, nullptr);
    tvItem->trigger();
    auto *host = window->findChild<TVWallboardHost *>();
    ASSERT_NE(host, nullptr);
    QPointer<TVWallboard> board = host->window();
    ASSERT_TRUE(board);
    // The window system grants full screen some time after it is asked for, so it is awaited.
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->isFullScreen(); }, 2000));
    auto *exit = board->findChild<QAbstractButton *>(QStringLiteral("wallboardClose"));
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(exit->isVisible());

    // Its own exit: the board and full screen go, the panel stays the wall.
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(console().navigation().tvMode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !aTVBoardOnScreen(); }, 2000));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->sidebarView()->navigation().selectedItem(), SidebarItem::panel);
    EXPECT_EQ(chosenSegment(*window, "modePicker"), QStringLiteral("Centralita"));
    EXPECT_EQ(chosenSegment(*window, "viewPicker"), QStringLiteral("Muro"));
    EXPECT_TRUE(showsTheWall(*window));

    // Quitting in TV mode, then starting again.
    console().setTVMode(true, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return aTVBoardOnScreen(); }, 2000));
    // The window works on the current services, so it is destroyed before they are restarted. TV
    // mode is still on at this moment, which is the case to test, and the board must go together
    // with the window.
    window.reset();
    EXPECT_FALSE(aTVBoardOnScreen());
    ASSERT_NO_FATAL_FAILURE(restartServices());
    window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The picker is filled from the stored layout, while the wall itself also needs the extensions
    // from a poll, so the two are awaited separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosenSegment(*window, "viewPicker") == QStringLiteral("Muro"); }, 15000));
    EXPECT_EQ(chosenSegment(*window, "modePicker"), QStringLiteral("Centralita"));
    EXPECT_EQ(window->sidebarView()->navigation().selectedItem(), SidebarItem::panel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsTheWall(*window); }, 15000)) << "once the first poll is in";
    EXPECT_FALSE(console().navigation().tvMode());
    EXPECT_FALSE(aTVBoardOnScreen());
    EXPECT_FALSE(window->isFullScreen());
}
