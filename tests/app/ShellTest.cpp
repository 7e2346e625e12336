#include "AppFixture.h"

#include "support/NotificationServer.h"
#include "support/Pictures.h"

#include "settings/views/AboutSheet.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/MainWindowOpener.h"
#include "calls/CallHistoryStore.h"
#include "operator/OperatorConsole.h"
#include "platform/DesktopNotifications.h"
#include "settings/views/CodeProvisionView.h"
#include "sip/CallManager.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/NoticeStack.h"
#include "ui/views/PillButton.h"
#include "ui/views/SessionExpiredBanner.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {

// Offscreen renders at scale 1 and 2, kept for review; every picture's texts
// show whole (the "…" of "Volver a vincular…" is its own) and its laid-out
// parts stay apart.
void save(QWidget *w, const QString &name)
{
    pictures::keep(*w, QStringLiteral("app-shell"), name);
    EXPECT_TRUE(pictures::readable(*w, {QStringLiteral("Volver a vincular…")})) << name.toStdString();
}

void makeActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

// A calls screen that shows the last call error itself, as the dial pad does.
QWidget *inlineErrorCallsScreen(SidebarItem item, QWidget *parent)
{
    if (item != SidebarItem::calls)
        return nullptr;
    auto *w = new QWidget(parent);
    w->setProperty(kShowsCallErrorsProperty, true);
    return w;
}

} // namespace

class ShellScreens : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        QApplication::setPalette(ui::appPalette());
        AppTest::SetUp();
    }
    void TearDown() override
    {
        ui::setAnimationsEnabled(true);
        console().setPalette(std::nullopt);
        AppTest::TearDown();
    }

    std::unique_ptr<MainWindow> signedIn(MainWindowContext c)
    {
        m_pm->activateDemoMode();
        c.notices = m_notices;
        auto window = std::make_unique<MainWindow>(c, QString(), [] {});
        window->resize(1100, 720);
        makeActive(*window);
        return window;
    }
};

// A failed call reaches the user as a notice over the main window, except
// on a calls screen that shows the error itself; the session banner sits at
// the top centre.
TEST_F(ShellScreens, CallErrorsAndTheSessionBannerShowOverTheWindow)
{
    MainWindowContext c = context();
    c.screenFactory = inlineErrorCallsScreen;
    auto window = signedIn(c);
    // As the application wires it: call errors leave the engine as a signal.
    CallHistoryStore::Environment env;
    env.provisioned = [] { return false; };
    env.demoActive = [] { return false; };
    env.sipUsername = [] { return std::optional<QString>(); };
    env.clock = &m_clock;
    env.log = &m_services->log();
    CallHistoryStore history(env);
    wireSIPEngine(*m_sip, history, *m_notices);
    m_sip->setCallsTabShown([w = window.get()] { return w->showsCallErrorsInline(); });
    MainNavigation &nav = window->sidebarView()->navigation();

    nav.selectTab(SidebarItem::calls);
    ASSERT_TRUE(window->showsCallErrorsInline());
    m_sip->makeCall(QStringLiteral("Lucía"));
    EXPECT_EQ(m_sip->lastCallError(), QStringLiteral("Número no válido"));
    EXPECT_TRUE(m_notices->items().isEmpty()) << "the calls screen shows it";

    nav.selectTab(SidebarItem::contacts);
    EXPECT_FALSE(window->showsCallErrorsInline());
    m_sip->makeCall(QStringLiteral("Lucía"));
    ASSERT_EQ(m_notices->items().size(), 1);
    EXPECT_EQ(m_notices->items().constFirst().text, QStringLiteral("Número no válido"));
    NoticeStack *stack = window->noticeStack();
    ASSERT_EQ(stack->pillCount(), 1);
    QWidget *pill = stack->pillFor(m_notices->items().constFirst().id);
    ASSERT_NE(pill, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pill->isVisible());
    // Bottom centre of the window, fully inside it.
    const QRect onWindow(pill->mapTo(window.get(), QPoint()), pill->size());
    EXPECT_TRUE(window->rect().contains(onWindow)) << onWindow.x() << "," << onWindow.y() << " " << onWindow.width()
                                                   << "x" << onWindow.height();
    EXPECT_NEAR(onWindow.center().x(), window->width() / 2, 2);
    EXPECT_GT(onWindow.top(), window->height() * 3 / 4);
    // The placeholder calls screen does not show errors: the notice comes.
    save(window.get(), QStringLiteral("notice"));
    EXPECT_TRUE(pictures::showsText(*window, QStringLiteral("Número no válido")));

    SessionExpiredBanner *banner = window->sessionBanner();
    EXPECT_FALSE(banner->isVisible());
    banner->setSessionExpired(true);
    ASSERT_TRUE(banner->isShowing());
    EXPECT_TRUE(banner->isVisible());
    const QRect bannerRect(banner->mapTo(window.get(), QPoint()), banner->size());
    EXPECT_TRUE(window->rect().contains(bannerRect));
    EXPECT_LE(banner->width(), 720 + 32);
    EXPECT_NEAR(bannerRect.center().x(), window->width() / 2, 2);
    EXPECT_LT(bannerRect.top(), 60);
    save(window.get(), QStringLiteral("session-banner"));
    for (const char *text : {"La sesión ha caducado: vuelve a vincular este equipo", "Más tarde", "Volver a vincular…"})
        EXPECT_TRUE(pictures::showsText(*banner, QString::fromUtf8(text)));
    m_sip->setCallsTabShown({});
}

// "Contestar" or a click on the bubble brings the window to the front, and a
// window in front gets no banner over it.
TEST_F(ShellScreens, CallNotificationsFollowTheWindow)
{
    NotificationServer server;
    ASSERT_TRUE(server.start());
    DesktopNotifications notifications(server.clientBus());
    CallManager calls(m_services->log(), *m_silent, notifications);
    auto window = signedIn(context());
    window->followCallNotifications(calls);

    EXPECT_TRUE(calls.isMainWindowFrontmost());
    bool accepted = false;
    calls.notifyIncomingCall(QStringLiteral("600"), QStringLiteral("Lucía Romero"), [&](bool ok) { accepted = ok; });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(server.posted().isEmpty()) << "no banner over the window in front";

    window->hide();
    EXPECT_FALSE(calls.isMainWindowFrontmost());
    calls.notifyIncomingCall(QStringLiteral("600"), QStringLiteral("Lucía Romero"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.posted().size() == 1; }, 5000));
    server.invokeAction(server.posted().constLast().id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));

    window->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(calls.isMainWindowFrontmost());
    calls.notifyIncomingCall(QStringLiteral("601"), std::nullopt, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.posted().size() == 2; }, 5000));
    EXPECT_EQ(server.posted().constLast().body, QStringLiteral("601"));
    server.invokeAction(server.posted().constLast().id, QStringLiteral("ANSWER_CALL"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && !window->isMinimized(); }, 5000));
}

// The keyboard reaches the sidebar and the application's shortcuts, and the
// hints name the keys that work here.
TEST_F(ShellScreens, SidebarFocusResizeAndShortcuts)
{
    auto window = signedIn(context());
    MainSidebarView *view = window->sidebarView();
    MainNavigation &nav = view->navigation();
    nav.selectTab(SidebarItem::calls);

    // Focus ring on a row reached by the keyboard; Return opens its section.
    SectionRow *contacts = view->row(AppSection::contacts);
    ASSERT_NE(contacts, nullptr);
    const QImage plain = contacts->grab().toImage();
    contacts->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(contacts->hasFocus());
    const QImage focused = contacts->grab().toImage();
    EXPECT_NE(plain, focused) << "a focused row looks focused";
    save(window.get(), QStringLiteral("sidebar-focus"));
    EXPECT_TRUE(pictures::showsText(*contacts, QStringLiteral("Contactos")));
    QTest::keyClick(contacts, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->row(AppSection::settings)) << "Tab walks the rows";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(nav.currentSection(), AppSection::settings);

    // The sidebar takes 200 to 260 of the width, 220 at first.
    QSplitter *split = view->splitter();
    EXPECT_EQ(view->sidebarColumn()->width(), MainSidebarView::kSidebarIdealWidth);
    const QPair<int, int> drags[] = {{400, 260}, {120, 200}, {240, 240}};
    for (const auto &[asked, got] : drags) {
        split->setSizes({asked, split->width() - asked});
        QCoreApplication::processEvents();
        EXPECT_EQ(view->sidebarColumn()->width(), got) << asked;
    }

    // Hints.
    EXPECT_EQ(view->row(AppSection::contacts)->toolTip(), QStringLiteral("Contactos (Ctrl+4)"));
    const auto pills = view->topBar()->findChildren<PillButton *>();
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills.constFirst()->toolTip(), QStringLiteral("Marcar un número (Ctrl+D)"));
    EXPECT_EQ(pills.constFirst()->symbol(), QStringLiteral("phone.fill"));

    // The shortcuts themselves, pressed on whatever has focus.
    OperatorConsole &console = AppTest::console();
    console.setPalette(std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(console.palette(), PaletteMode::general);
    console.setPalette(std::nullopt);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav.selectedItem() == SidebarItem::calls; }, 2000));

    ASSERT_FALSE(m_silent->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(m_silent->isEnabled());
    QAction *silent = window->callsMenu()->findChild<QAction *>(QStringLiteral("silentRing"));
    ASSERT_NE(silent, nullptr);
    EXPECT_TRUE(silent->isChecked());
    EXPECT_EQ(silent->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Shift+S"));
    const QList<QAction *> callItems = window->callsMenu()->actions();
    const qsizetype at = callItems.indexOf(silent);
    ASSERT_GT(at, 0);
    EXPECT_TRUE(callItems.at(at - 1)->isSeparator()) << "the switch stands apart from the call items";
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(m_silent->isEnabled());
    EXPECT_FALSE(silent->isChecked());

    QTest::keyClick(window.get(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(nav.currentSection(), AppSection::contacts);
}

// "Acerca de Corvalto" opens the About sheet with the version and build;
// Escape closes it.
TEST_F(ShellScreens, AboutSheetFromTheAppMenu)
{
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    qApp->setProperty(ui::appBuildProperty, QStringLiteral("42"));
    auto window = signedIn(context());
    QAction *about = window->appMenu()->findChild<QAction *>(QStringLiteral("about"));
    ASSERT_NE(about, nullptr);
    about->trigger();
    AboutSheet *sheet = window->aboutSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 2000));
    EXPECT_EQ(sheet->versionLabel()->text(), QStringLiteral("Versión 0.1.0 (Build 42)"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    save(sheet, QStringLiteral("about"));
    EXPECT_TRUE(pictures::showsText(*sheet, QStringLiteral("Versión 0.1.0 (Build 42)")));
    // A second trigger brings the same sheet forward.
    about->trigger();
    EXPECT_EQ(window->aboutSheet(), sheet);
    QPointer<AboutSheet> guard(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 2000));

    // The disabled unlink item reads as disabled.
    QAction *unlink = window->appMenu()->findChild<QAction *>(QStringLiteral("unlink"));
    ASSERT_NE(unlink, nullptr);
    EXPECT_FALSE(unlink->isEnabled());
    EXPECT_EQ(QString(unlink->text()).remove(u'&'), QStringLiteral("Desprovisionar este equipo…"));
    QCoreApplication::setApplicationVersion(version);
    qApp->setProperty(ui::appBuildProperty, QVariant());
}

// The pairing screen with no server to reach: the error block, then the demo
// entry. Return in the demo field is the demo check in every state; Return
// elsewhere is the block's button.
TEST_F(ShellScreens, PairingReturnKeys)
{
    MainWindow window(context(), QStringLiteral("240517"), [] {});
    window.resize(1100, 720);
    makeActive(window);
    CodeProvisionView *pairing = window.pairingView();
    ASSERT_NE(pairing, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::error; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pairing->statusBlockName(), QStringLiteral("error"));
    EXPECT_EQ(pairing->retryButton()->symbol(), QStringLiteral("arrow.clockwise"));
    // Wrapped at the card's width, not a narrow column.
    EXPECT_GT(pairing->errorText()->width(), 300);
    EXPECT_FALSE(pairing->errorText()->text().contains(QStringLiteral("not found")));
    // Under its title the service's own words, as it wrote them, also where
    // they open with the title's.
    EXPECT_EQ(pairing->errorTitle()->text(), QStringLiteral("Error de conexión"));
    ASSERT_TRUE(m_pm->error().has_value());
    EXPECT_TRUE(m_pm->error()->startsWith(QStringLiteral("Error de conexión: ")));
    EXPECT_EQ(pairing->errorText()->text(), *m_pm->error());
    save(&window, QStringLiteral("pairing-error"));
    for (const QString &text :
         {pairing->errorTitle()->text(), pairing->errorText()->text(), pairing->retryButton()->text()})
        EXPECT_TRUE(pictures::showsText(window, text));

    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(pairing->productLine(), Qt::LeftButton);
    ASSERT_TRUE(pairing->demoEntry()->isVisible());
    pairing->demoField()->setFocus(Qt::TabFocusReason);
    QSignalSpy status(m_pm, &ProvisioningManager::codeStatusChanged);
    // A button's shortcut presses it at once and clicks a moment later; the
    // press is counted, not looked for while it lasts (a slow frame outlasts it).
    QSignalSpy retryPressed(pairing->retryButton(), &QAbstractButton::pressed);
    QTest::keyClicks(pairing->demoField(), QStringLiteral("000000"));
    // Keys go in as the window system delivers them, through the shortcuts.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(pairing->demoErrorLabel()->isVisible());
    // Not pressed now means it never will be.
    EXPECT_EQ(retryPressed.count(), 0) << "Return in the field is not Reintentar";
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(pairing->demoField()->text(), QStringLiteral("000000")) << "typed text stays";
    QTest::keyClick(window.windowHandle(), Qt::Key_Enter);
    EXPECT_EQ(retryPressed.count(), 0);
    EXPECT_EQ(status.count(), 0);
    save(&window, QStringLiteral("pairing-demo-error"));
    EXPECT_TRUE(pictures::showsText(window, pairing->demoErrorLabel()->text()));

    // Return outside the field is "Reintentar".
    pairing->retryButton()->setFocus(Qt::TabFocusReason);
    save(&window, QStringLiteral("pairing-retry-focus"));
    // Focus rings sit wholly inside the widget that draws them.
    for (QWidget *control : {static_cast<QWidget *>(pairing->retryButton()), static_cast<QWidget *>(pairing->activateButton())}) {
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const auto rings = control->parentWidget()->findChildren<ui::FocusRing *>(Qt::FindDirectChildrenOnly);
        const auto shown = std::find_if(rings.cbegin(), rings.cend(), [](const ui::FocusRing *r) { return r->isShowing(); });
        ASSERT_NE(shown, rings.cend()) << control->metaObject()->className();
        EXPECT_TRUE(control->parentWidget()->rect().contains((*shown)->geometry())) << "ring clipped";
    }
    EXPECT_TRUE(pairing->activateButton()->filled()) << "Activar is the prominent button";
    pairing->retryButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(retryPressed.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.count() >= 1; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::error; }, 10000));

    // The right code through Return links the demo.
    pairing->demoField()->setFocus(Qt::TabFocusReason);
    pairing->demoField()->setText(QStringLiteral(" 240517\t"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(m_pm->isProvisioned());
}

// The waiting block from the real backend stand-in, then the code lapses.
class ShellPairingBackend : public ShellScreens {
protected:
    void SetUp() override
    {
        m_useBackend = true;
        ShellScreens::SetUp();
    }
};

TEST_F(ShellPairingBackend, WaitingAndExpiredBlocks)
{
    MainWindow window(context(), QStringLiteral("240517"), [] {});
    window.resize(1100, 720);
    makeActive(window);
    CodeProvisionView *pairing = window.pairingView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::waiting; }, 10000));
    QCoreApplication::processEvents();
    const QRect code(pairing->codeLabel()->mapTo(pairing, QPoint()), pairing->codeLabel()->size());
    const QRect dot(pairing->pulseDot()->mapTo(pairing, QPoint()), pairing->pulseDot()->size());
    EXPECT_GE(dot.top() - code.bottom(), 12) << "the waiting row keeps its spacing under the code";
    save(&window, QStringLiteral("pairing-waiting"));
    EXPECT_TRUE(pictures::showsText(window, pairing->codeLabel()->text()));
    EXPECT_TRUE(pictures::showsText(window, pairing->countdownLabel()->text()));

    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(pairing->productLine(), Qt::LeftButton);
    pairing->demoField()->setFocus(Qt::TabFocusReason);
    save(&window, QStringLiteral("pairing-waiting-demo"));

    m_clock.advance(std::chrono::seconds(700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::expired; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pairing->statusBlockName(), QStringLiteral("expired"));
    save(&window, QStringLiteral("pairing-expired"));
    EXPECT_TRUE(pictures::showsText(window, pairing->expiredButton()->text()));
    QSignalSpy status(m_pm, &ProvisioningManager::codeStatusChanged);
    QSignalSpy expiredPressed(pairing->expiredButton(), &QAbstractButton::pressed);
    pairing->demoField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(expiredPressed.count(), 0) << "the demo check, not a new code";
    EXPECT_EQ(status.count(), 0);
    EXPECT_TRUE(pairing->demoErrorLabel()->isVisible());
    pairing->expiredButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(expiredPressed.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.count() >= 1; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::waiting; }, 10000));
}

// The log's "N eventos" stands beside the tabs while the log is on screen
// and follows the log.
TEST_F(ShellScreens, LogSubtitleBesideTheTabs)
{
    auto window = signedIn(context());
    MainSidebarView *view = window->sidebarView();
    view->navigation().selectTab(SidebarItem::activityLog);
    const auto count = [this] { return m_services->log().entries().size(); };
    EXPECT_EQ(view->topBar()->subtitle(), QString::number(count()) + QStringLiteral(" eventos"));
    m_services->log().log(QStringLiteral("Una línea más"), LogEntry::LogLevel::info, QStringLiteral("APP"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->topBar()->subtitle() == QString::number(count()) + QStringLiteral(" eventos"); }, 2000));
    save(window.get(), QStringLiteral("log-subtitle"));
    EXPECT_TRUE(pictures::showsText(*view->topBar(), view->topBar()->subtitle()));
    view->navigation().selectTab(SidebarItem::settings);
    EXPECT_EQ(view->topBar()->subtitle(), QString());
}
