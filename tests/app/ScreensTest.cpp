#include "AppFixture.h"

#include "app/MainWindow.h"
#include "app/OperatorGlobalOverlays.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "settings/views/CodeProvisionView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QLabel>
#include <QTest>

namespace {

// Kept at scale 1 and 2 once the fades have ended; every picture's texts show
// whole and its laid-out parts stay apart.
void save(QWidget *w, const QString &name)
{
    ui::loadBundledFonts();
    QCoreApplication::processEvents();
    // Fades take their opacity effect away when they end.
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->findChildren<QGraphicsOpacityEffect *>().isEmpty(); }, 2000));
    pictures::keep(*w, QStringLiteral("app"), name);
    EXPECT_TRUE(pictures::readable(*w)) << name.toStdString();
}

// The same at the window's least size, where Spanish texts run short of room first.
void saveAtLeast(QWidget *w, const QString &name)
{
    const QSize size = w->size();
    w->resize(w->minimumSize());
    save(w, name + QStringLiteral("-minimum"));
    w->resize(size);
}

} // namespace

TEST(PairingText, Countdown)
{
    const QPair<qint64, const char *> cases[] = {{600, "10:00"}, {61, "1:01"}, {60, "1:00"}, {59, "0:59"}, {0, "0:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(CodeProvisionView::countdownText(seconds), QLatin1String(text));
}

class PairingScreenTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        m_useBackend = true;
        AppTest::SetUp();
    }
};

TEST_F(PairingScreenTest, ShowsTheCodeFromTheBackend)
{
    MainWindow window(context(), QStringLiteral("240517"), [] {});
    window.show();
    CodeProvisionView *pairing = window.pairingView();
    ASSERT_NE(pairing, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::waiting; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pairing->statusBlockName(), QStringLiteral("waiting"));
    ASSERT_TRUE(m_pm->provisionCodeFormatted().has_value());
    EXPECT_EQ(pairing->codeLabel()->text(), *m_pm->provisionCodeFormatted());
    EXPECT_EQ(pairing->codeLabel()->accessibleName(), QStringLiteral("Código de vinculación ") + *m_pm->provisionCodeFormatted());
    EXPECT_EQ(pairing->countdownLabel()->text(), CodeProvisionView::countdownText(m_pm->codeRemainingSeconds()));
    EXPECT_FALSE(pairing->errorBanner()->isVisible());
    // The server's words are shown as written, never as markup.
    for (const QLabel *label : pairing->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    save(&window, QStringLiteral("pairing-waiting"));
    EXPECT_TRUE(pictures::showsText(window, pairing->codeLabel()->text()));

    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(pairing->productLine(), Qt::LeftButton);
    save(&window, QStringLiteral("pairing-demo-entry"));

    // Showing the screen again requests no second code.
    const QString code = *m_pm->provisionCodeFormatted();
    window.hide();
    window.show();
    // A request would have started inside show(): the screen asks from its show event.
    EXPECT_NE(m_pm->codeStatus(), ProvisioningManager::CodeProvisionStatus::requesting);
    EXPECT_EQ(m_pm->provisionCodeFormatted(), code);
}

class DemoScreensTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        AppTest::SetUp();
    }
};

TEST_F(DemoScreensTest, EverySectionInDemoMode)
{
    m_pm->activateDemoMode();
    m_demo = true;
    struct Shot {
        QString setting;
        SidebarItem expected;
    };
    const Shot shots[] = {
        {QStringLiteral("panel"), SidebarItem::panel},
        {QStringLiteral("calls"), SidebarItem::calls},
        {QStringLiteral("contacts"), SidebarItem::contacts},
        {QStringLiteral("settings"), SidebarItem::settings},
    };
    for (const Shot &s : shots) {
        m_screenshot = s.setting;
        MainWindow window(context(), QString(), [] {});
        window.show();
        ASSERT_NE(window.sidebarView(), nullptr);
        EXPECT_EQ(window.sidebarView()->navigation().selectedItem(), s.expected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(1440, 900); }, 2000)) << s.setting.toStdString();
        save(&window, QStringLiteral("section-") + s.setting);
        saveAtLeast(&window, QStringLiteral("section-") + s.setting);
    }

    // The tabs the screenshot setting cannot open directly.
    m_screenshot = QStringLiteral("panel");
    MainWindow window(context(), QString(), [] {});
    window.show();
    MainNavigation &nav = window.sidebarView()->navigation();
    for (SidebarItem tab : {SidebarItem::queues, SidebarItem::parked, SidebarItem::whatsapp, SidebarItem::activityLog}) {
        nav.selectTab(tab);
        EXPECT_EQ(nav.selectedItem(), tab);
        save(&window, QStringLiteral("tab-") + sidebar::rawValue(tab));
        saveAtLeast(&window, QStringLiteral("tab-") + sidebar::rawValue(tab));
    }
}

TEST_F(DemoScreensTest, CallModePlacesTheDemoCall)
{
    m_pm->activateDemoMode();
    m_demo = true;
    m_screenshot = QStringLiteral("call");
    MainWindow window(context(), QString(), [] {});
    window.show();
    EXPECT_EQ(window.sidebarView()->navigation().selectedItem(), SidebarItem::panel);
    // Placed once the window has settled, not while it is being shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_demoCalls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_demoCalls == 1; }, 3000));
}

TEST_F(PairingScreenTest, FirstScreenIsThereAtOnceAndLinkingCrossFades)
{
    MainWindow window(context(), QString(), [] {});
    window.show();
    ASSERT_NE(window.pairingView(), nullptr);
    // The start paints the chosen screen in full, not a fade from nothing.
    EXPECT_EQ(window.pairingView()->graphicsEffect(), nullptr);

    m_pm->activateDemoMode();
    m_demo = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.sidebarView() != nullptr; }, 5000));
    ASSERT_TRUE(ui::animationsEnabled());
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect *>(window.sidebarView()->graphicsEffect()), nullptr);
}

// With no server to reach: the failure is on the card and in the activity
// log, and "Reintentar" (here from the keyboard) is seen to try again before
// the same failure comes back, logged once more.
class PairingRefusedTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        AppTest::SetUp();
    }
    qsizetype failuresLogged() const
    {
        const QList<LogEntry> &entries = m_services->log().entries();
        return std::count_if(entries.cbegin(), entries.cend(), [this](const LogEntry &e) {
            return e.level == LogEntry::LogLevel::error && e.source == QLatin1String("PROVISION")
                && m_pm->error() && e.message == *m_pm->error();
        });
    }
};

TEST_F(PairingRefusedTest, RetryIsSeenToTryAndEachFailureIsLogged)
{
    MainWindow window(context(), QStringLiteral("240517"), [] {});
    window.resize(1100, 720);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CodeProvisionView *pairing = window.pairingView();
    ASSERT_NE(pairing, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing->statusBlockName() == QLatin1String("error"); }, 10000));
    ASSERT_TRUE(m_pm->error().has_value());
    EXPECT_TRUE(m_pm->error()->startsWith(QStringLiteral("Error de conexión: "))) << m_pm->error()->toStdString();
    EXPECT_EQ(failuresLogged(), 1) << "the card's words are in the log too";

    pairing->retryButton()->setFocus(Qt::TabFocusReason);
    QElapsedTimer sincePress;
    sincePress.start();
    QTest::keyClick(pairing->retryButton(), Qt::Key_Return);
    EXPECT_EQ(pairing->statusBlockName(), QStringLiteral("requesting"));
    EXPECT_TRUE(pictures::showsText(window, pairing->progressText()->text()));
    // The refusal comes back at once; the card keeps showing the new try a
    // moment, so the press is seen to do something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failuresLogged() == 2; }, 10000));
    EXPECT_EQ(m_pm->codeStatus(), ProvisioningManager::CodeProvisionStatus::error);
    if (sincePress.elapsed() < CodeProvisionView::retryShownMs - 100) {
        EXPECT_EQ(pairing->statusBlockName(), QStringLiteral("requesting"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing->statusBlockName() == QLatin1String("error"); }, 5000));
    EXPECT_TRUE(pictures::showsText(window, pairing->errorText()->text()));
}

// Before the computer is linked there is nothing to search or act on: the
// menu items that open the palette or the shortcuts show nothing over the
// pairing screen, and once linked the same items show them.
TEST_F(PairingRefusedTest, NoConsoleLayerOverThePairingScreen)
{
    MainWindow window(context(), QStringLiteral("240517"), [] {});
    window.resize(1100, 720);
    window.show();
    ASSERT_NE(window.pairingView(), nullptr);
    for (const char *name : {"op-palette", "op-shortcuts"}) {
        QAction *item = window.operatorMenu()->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window.paletteHost()->overlay(), nullptr);
    EXPECT_FALSE(window.consoleOverlays()->isVisible());
    EXPECT_TRUE(pictures::showsText(window, QStringLiteral("Vincula este equipo")));
    console().setPalette(std::nullopt);
    console().navigation().setShowShortcuts(false);

    m_pm->activateDemoMode();
    m_demo = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.sidebarView() != nullptr; }, 5000));
    window.operatorMenu()->findChild<QAction *>(QStringLiteral("op-palette"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(window.paletteHost()->overlay(), nullptr);
    EXPECT_TRUE(window.paletteHost()->overlay()->isVisible());
    console().setPalette(std::nullopt);
}
