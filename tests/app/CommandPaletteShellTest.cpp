// The command palette in the main window: the top bar's search button and
// its shortcut open it over whichever section is shown, and the keys of a
// user drive and close it.
#include "app/AppFixture.h"

#include "app/MainTopBar.h"
#include "app/MainWindow.h"
#include "operator/OperatorConsole.h"
#include "operator/OwnCallController.h"
#include "operator/PaletteRecords.h"
#include "operator/PaletteModel.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/MainNavigation.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/NoticeStack.h"
#include "sip/SIPManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

// Fixture for a fixed look: bundled fonts, the application palette and no animations. Each test
// builds its window as a local of the test body, so the window is already destroyed when TearDown
// runs.
class CommandPaletteShellTest : public AppTest {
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
        // The switch is a free function and not part of the fixture, so left off it would carry
        // over into later tests of the same process.
        ui::setAnimationsEnabled(true);
        // A failed ASSERT leaves the test body early and can leave a palette open; it is closed
        // while the base fixture still stands.
        console().setPalette(std::nullopt);
        AppTest::TearDown();
    }
};

TEST_F(CommandPaletteShellTest, OpensFromTheTopBarAndItsShortcutOverAnySection)
{
    m_pm->activateDemoMode();
    MainWindowContext c = context();
    c.notices = m_notices;
    MainWindow window(c, QString(), [] {});
    window.resize(1100, 720);
    window.show();
    window.activateWindow();
    // The focus checks below need an active window; this tells Qt so directly, without waiting for
    // the window system to grant it.
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    ASSERT_NE(window.sidebarView(), nullptr);
    MainNavigation &nav = window.sidebarView()->navigation();
    CommandPaletteHost *host = window.paletteHost();
    ASSERT_NE(host, nullptr);

    // The search button of the top bar, over the calls section.
    nav.selectTab(SidebarItem::calls);
    QCoreApplication::processEvents();
    QTest::mouseClick(window.sidebarView()->topBar()->searchButton(), Qt::LeftButton);
    ASSERT_NE(host->overlay(), nullptr);
    CommandPaletteOverlay *overlay = host->overlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry().size(), window.centralWidget()->size()) << "the backdrop covers the window";
    // The focus is polled because it may arrive only after the overlay is shown; keys typed
    // earlier would not prove that a user can start typing at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->searchField()->hasFocus(); }, 2000));
    QTest::keyClicks(overlay->searchField(), QStringLiteral("600 123"));
    EXPECT_EQ(overlay->model().results().first().title, QStringLiteral("Llamar a 600 123"));
    pictures::keep(window, QStringLiteral("app-shell"), QStringLiteral("palette-over-calls"));
    EXPECT_TRUE(pictures::readable(*overlay, {overlay->searchField()->placeholderText()}));
    EXPECT_TRUE(pictures::showsText(*overlay, QStringLiteral("Llamar a 600 123")));
    EXPECT_TRUE(pictures::showsText(*overlay, QStringLiteral("600 123")));
    QTest::keyClick(overlay->searchField(), Qt::Key_Escape);
    // The console's mode is cleared within the key press, but the host may let go of its overlay
    // later, so the first is checked at once and the second is waited for.
    EXPECT_FALSE(console().palette().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->overlay() == nullptr; }, 1000));

    // Its shortcut, over the settings section; the same keys close it again.
    nav.selectTab(SidebarItem::settings);
    QCoreApplication::processEvents();
    // Sent to the window itself and not to a field, so the shortcut has to work without help from
    // a focused widget.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_NE(host->overlay(), nullptr);
    // The pointer has to be fetched again: the host dropped the first overlay above, and the old
    // address must not be used.
    overlay = host->overlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->searchField()->hasFocus(); }, 2000));
    // This time the search field receives the keys, so the shortcut has to win while a text field
    // holds the focus.
    QTest::keyClick(overlay->searchField(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(console().palette().has_value());
}

// A transfer palette outlives the call it was opened for: it stays on
// screen with what was typed, and a choice then says there is no call.
TEST_F(CommandPaletteShellTest, ATransferPaletteStaysWhenItsCallEndsAndAChoiceSaysThereIsNoCall)
{
    m_pm->activateDemoMode();
    m_demo = true;
    MainWindowContext c = context();
    // The window and the test share one notices object, so the same notice can be checked both in
    // the list and as a pill on screen.
    c.notices = m_notices;
    MainWindow window(c, QString(), [] {});
    window.resize(1100, 720);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CommandPaletteHost *host = window.paletteHost();
    m_sip->activateDemoRegistration();
    m_sip->makeCall(QStringLiteral("+34 600 123 456"), QStringLiteral("Lucía Romero"));
    // The call comes up asynchronously, and the transfer palette opened next takes the party's
    // name for its title from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console().ownCalls().ownCall().has_value(); }, 5000));

    console().openTransferPalette(PaletteTransferSource::own());
    ASSERT_NE(host->overlay(), nullptr);
    CommandPaletteOverlay *overlay = host->overlay();
    EXPECT_TRUE(pictures::showsText(*overlay, QStringLiteral("Transferir Lucía Romero")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->searchField()->hasFocus(); }, 2000));
    // Typed before the call ends, so that the checks after the hang-up can tell whether the text
    // survived.
    QTest::keyClicks(overlay->searchField(), QStringLiteral("105"));

    m_sip->hangupCall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console().ownCalls().ownCall(); }, 5000));
    // Reactions to the end of the call that are still queued run here; a palette closing itself
    // late would otherwise escape the checks below.
    QCoreApplication::processEvents();
    // Comparing the pointer is stricter than a null check: a palette closed and built anew would
    // also be non-null.
    ASSERT_EQ(host->overlay(), overlay) << "the palette is still the one the user typed in";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(console().palette(), PaletteMode::transfer);
    EXPECT_EQ(overlay->searchField()->text(), QStringLiteral("105"));
    ASSERT_FALSE(overlay->model().results().isEmpty());
    EXPECT_EQ(overlay->model().results().first().title, QStringLiteral("Transferir a 105"));

    QTest::keyClick(overlay->searchField(), Qt::Key_Return);
    EXPECT_FALSE(console().palette().has_value()) << "the choice ran";
    ASSERT_FALSE(m_notices->items().isEmpty());
    // A copy, because events are processed before its id is used to look up the pill.
    const Notice said = m_notices->items().constLast();
    EXPECT_EQ(said.text, QStringLiteral("No tienes ninguna llamada en curso"));
    EXPECT_EQ(said.icon, QStringLiteral("phone.badge.waveform"));
    // Goes through the whole list and not just the last entry, so a success notice posted before
    // the refusal is caught too.
    for (const Notice &n : m_notices->items())
        EXPECT_FALSE(n.text.startsWith(QStringLiteral("Transferida a"))) << n.text.toStdString();
    QCoreApplication::processEvents();
    EXPECT_NE(window.noticeStack()->pillFor(said.id), nullptr) << "the notice is on screen";
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->overlay() == nullptr; }, 2000));
}
