#include "AppFixture.h"

#include "app/MainWindow.h"
#include "settings/views/CodeProvisionView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"

#include <QGraphicsOpacityEffect>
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
