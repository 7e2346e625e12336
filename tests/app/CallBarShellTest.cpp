// The own-call bar in the signed-in window: along the bottom of the
// content, under the screens, with the notices standing above it.
#include "AppFixture.h"

#include "app/MainWindow.h"
#include "operator/OperatorConsole.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/callbar/DtmfPad.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/NoticeStack.h"

#include <QApplication>
#include <QTest>

class CallBarShellTest : public AppTest {
protected:
    // Animations go off before the services start, so the shell's geometry can be measured without
    // waiting for a transition to finish.
    void SetUp() override
    {
        ui::setAnimationsEnabled(false);
        AppTest::SetUp();
    }
    void TearDown() override
    {
        // The switch is global to the process, so it is put back for the tests that follow, ahead
        // of the base teardown.
        ui::setAnimationsEnabled(true);
        AppTest::TearDown();
    }
};

TEST_F(CallBarShellTest, TheBarEndsTheContentAndNoticesStandAboveIt)
{
    m_pm->activateDemoMode();
    // context() answers demoActive from this flag, not from the services, so activating demo mode
    // on the provisioning manager is not enough for the window.
    m_demo = true;
    MainWindowContext c = context();
    // The pill is looked up below by an id from m_notices, so the window's stack must show that
    // same object.
    c.notices = m_notices;
    // The window is local so that it dies before TearDown, where stopServices() reports any
    // parentless window left over as a failure.
    auto window = std::make_unique<MainWindow>(c, QString(), [] {});
    window->resize(1100, 720);
    window->show();
    QCoreApplication::processEvents();
    MainSidebarView *view = window->sidebarView();
    ASSERT_NE(view, nullptr);
    CallBarView *bar = view->callBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(m_services->callBarLayout().height(), 0);

    // A demo call: the bar comes, the screens end above it.
    m_sip->activateDemoRegistration();
    m_sip->makeCall(QStringLiteral("600123456"), QStringLiteral("Lucía Romero"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && m_services->callBarLayout().height() > 0; }, 5000));
    QCoreApplication::processEvents();
    // Bar, screen, pill and pad have different parents; mapping each to the window makes their
    // edges comparable. QRect::bottom() is the last row inside, so in a window 720 high a bar 60
    // high has top 660 and bottom 719, and a screen filling the rest ends at 659.
    const QRect barRect(bar->mapTo(window.get(), QPoint()), bar->size());
    QWidget *screen = view->currentScreen();
    ASSERT_NE(screen, nullptr);
    const QRect screenRect(screen->mapTo(window.get(), QPoint()), screen->size());
    EXPECT_LE(screenRect.bottom(), barRect.top());
    EXPECT_EQ(barRect.bottom(), window->rect().bottom()) << "the bar runs along the window's bottom";
    EXPECT_EQ(m_services->callBarLayout().height(), bar->height());

    // A notice floats above the bar, not over it.
    m_notices->success(QStringLiteral("Aviso de prueba"));
    QCoreApplication::processEvents();
    QWidget *pill = window->noticeStack()->pillFor(m_notices->items().constFirst().id);
    ASSERT_NE(pill, nullptr);
    QCoreApplication::processEvents();
    const QRect pillRect(pill->mapTo(window.get(), QPoint()), pill->size());
    EXPECT_LE(pillRect.bottom(), barRect.top()) << pillRect.bottom() << " vs " << barRect.top();

    // The tone pad opens over the content's corner, above the bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console().ownCalls().ownSIPCallInProgress(); }, 5000));
    console().ownCalls().toggleDTMFPad();
    DTMFPadHost *pad = view->dtmfPadHost();
    ASSERT_TRUE(pad->isShowingPad());
    const QRect padRect(pad->mapTo(window.get(), QPoint()), pad->size());
    EXPECT_GT(padRect.center().x(), window->width() / 2);
    // With the bar's top at 660, the pad's rectangle may reach down to 682.
    EXPECT_LE(padRect.bottom(), barRect.top() + 22) << "only the pad's shadow reaches the bar";
    console().navigation().setDtmfPadOpen(false);

    m_sip->hangupCall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible() && m_services->callBarLayout().height() == 0; }, 5000));
}
