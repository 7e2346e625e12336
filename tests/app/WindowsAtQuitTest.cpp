// The TV board is a top-level window without a parent, whose clock and
// figures read the console's services. At quit the main window goes first,
// then the services: the board must be gone by then, whether it was on screen
// or still fading out after TV mode ended a moment before.
#include "AppFixture.h"

#include "app/MainWindow.h"
#include "app/TVWallboardHost.h"
#include "demo/SimulatedBackends.h"
#include "operator/views/wallboard/TVWallboard.h"
#include "operator/views/wallboard/WallboardContent.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

QList<TVWallboard *> boardsOnScreen()
{
    QList<TVWallboard *> boards;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *board = qobject_cast<TVWallboard *>(w); board && board->isVisible())
            boards.append(board);
    }
    return boards;
}

} // namespace

TEST_F(AppTest, TheTVBoardGoesWithTheMainWindowShownOrFadingOut)
{
    demo::installSimulatedBackends().operatorPanel().reset();
    m_pm->activateDemoMode();
    for (const bool fading : {false, true}) {
        SCOPED_TRACE(fading ? "fading out after TV mode ended" : "on screen");
        auto window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        console().setTVMode(true, true);
        auto *host = window->findChild<TVWallboardHost *>();
        ASSERT_NE(host, nullptr);
        QPointer<TVWallboard> board = host->window();
        ASSERT_TRUE(board);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(board.data()));
        // The board draws its header with the console's figures, and plans
        // its next tick from them: a timer is due when the window goes.
        auto *content = board->findChild<WallboardContent *>();
        ASSERT_NE(content, nullptr);
        QSignalSpy header(content, &WallboardContent::headerPainted);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            content->repaint();
            return header.count() > 0;
        }, 10000));
        EXPECT_EQ(boardsOnScreen(), QList<TVWallboard *>{board.data()});

        if (fading) {
            console().setTVMode(false, true);
            EXPECT_EQ(host->window(), nullptr);
            ASSERT_TRUE(board) << "the board fades out before it goes";
            EXPECT_TRUE(board->isVisible());
        }
        window.reset();
        EXPECT_TRUE(board.isNull()) << "the board outlived the main window";
        EXPECT_TRUE(boardsOnScreen().isEmpty());
        // What the board's going posted runs now, as the application's loop
        // runs it before the services go.
        EXPECT_TRUE(eventwaits::deliverPosted());
        console().setTVMode(false, true);
    }
    // The services go in TearDown, and the events due then run after them.
}
