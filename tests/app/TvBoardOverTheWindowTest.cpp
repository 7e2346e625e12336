// TV mode's board is a window of its own; the main window comes over it for
// a softphone call and for the quit question. Whenever it does, it shows its
// own screen as outside TV mode: the panel with its cards, the call on the
// call bar. Real window, real board, the demo's softphone call.
#include "app/AppFixture.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/TVWallboardHost.h"
#include "app/TrayTint.h"
#include "calls/CallerNames.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/PanelStore.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/wallboard/TVWallboard.h"
#include "operator/views/wallboard/WallboardView.h"
#include "sip/SIPManager.h"
#include "support/Pictures.h"
#include "ui/Theme.h"

#include <QAbstractAnimation>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// The in-call card's badge, shown only over a window whose call bar is
// covered.
const QString kCallCardBadge = QStringLiteral("Llamada activa");

} // namespace

class TvBoardOverTheWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        demo::installSimulatedBackends().operatorPanel().reset();
        // A first start's panel, whatever layout an earlier test left on disk.
        m_services->layouts().resetAllLayouts();
        m_pm->activateDemoMode();
        m_delegate = std::make_unique<AppDelegate>(QuitCallControl::forEngine(*m_sip, &m_services->callerNames()),
                                                   m_silent, m_services->log(), m_tint, [this] { ++m_terminated; },
                                                   m_clock);
        m_window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"),
                                                [this] { m_delegate->requestQuit(); });
        m_window->resize(1100, 720);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // The first start's tips go with Escape.
        ASSERT_TRUE(QTest::qWaitFor([this] { return navigation().showTips(); }, 15000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_FALSE(navigation().showTips());
        m_host = m_window->findChild<TVWallboardHost *>();
        ASSERT_NE(m_host, nullptr);
    }
    void TearDown() override
    {
        if (m_services) {
            console().setTVMode(false, true);
            if (m_sip->activeCall())
                m_sip->hangupCall();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !m_sip->activeCall(); }, 15000));
            m_services->layouts().resetAllLayouts();
        }
        m_window.reset();
        m_delegate.reset();
        AppTest::TearDown();
    }

    void placeCall()
    {
        m_sip->makeCall(QStringLiteral("+34 611 222 333"));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return m_sip->activeCall() && m_sip->activeCall()->state == ActiveCallState::active; }, 15000));
        // The bar has slid in (its slide's effect goes at rest).
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return callBar() && callBar()->isVisible() && !callBar()->graphicsEffect(); }, 5000));
    }
    // TV mode on, its board in front with the keys.
    TVWallboard *boardInFront()
    {
        if (!navigation().tvMode())
            console().setTVMode(true, true);
        TVWallboard *board = m_host->window();
        if (!board)
            return nullptr;
        board->raise();
        board->activateWindow();
        return QTest::qWaitForWindowActive(board) ? board : nullptr;
    }
    CallBarView *callBar() const { return m_window->findChild<CallBarView *>(); }
    OperatorPanelView *panel() const { return m_window->findChild<OperatorPanelView *>(); }

    // The window's own screen, as outside TV mode, in a picture kept for
    // review: the panel's cards on its light background with the incoming
    // calls above them, and the call on the call bar, which no card covers.
    void expectTheWindowsOwnScreen(const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        // Whatever came or went has finished moving (the pulses of ringing
        // calls go on for ever).
        ASSERT_TRUE(QTest::qWaitFor([this] {
            const QList<QAbstractAnimation *> all = m_window->findChildren<QAbstractAnimation *>();
            return std::none_of(all.cbegin(), all.cend(), [](const QAbstractAnimation *a) {
                return a->state() == QAbstractAnimation::Running && a->loopCount() != -1;
            });
        }, 5000));
        OperatorPanelView *view = panel();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        const pictures::Shots shots = pictures::keep(*m_window, QStringLiteral("app-tv"), name);
        // The strip along the work area's leading edge, clear of its cards.
        const QRect area = pictures::areaOf(*m_window, *view->currentArea());
        const QRect edge(area.left(), area.top(), 12, area.height());
        EXPECT_TRUE(pictures::dominantIs(shots.one, edge, ui::Color::appBackground()))
            << "the work area is the panel's, not a dark fill";
        EXPECT_TRUE(pictures::dominantIs(shots.two, edge, ui::Color::appBackground()));
        EXPECT_TRUE(pictures::showsText(*m_window, QStringLiteral("ENTRANTE")));
        EXPECT_TRUE(pictures::showsText(*m_window, QStringLiteral("PRESENCIA POR DEPARTAMENTO")));
        const QList<DepartmentInfo> departments = console().panelStore().panel().departments;
        ASSERT_GE(departments.size(), 2);
        for (const DepartmentInfo &d : departments.mid(0, 2))
            EXPECT_TRUE(pictures::showsText(*m_window, d.name)) << "the card of " << d.name.toStdString();
        // The call bar as usual: its own blue to its end, where the in-call
        // card would stand over it.
        CallBarView *bar = callBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        const QRect barArea = pictures::areaOf(*m_window, *bar);
        const QRect barEnd(barArea.right() - barArea.width() / 3, barArea.top() + 2, barArea.width() / 3, 6);
        const QColor end = pictures::dominantColour(shots.one, barEnd);
        EXPECT_GT(end.blue() - end.red(), 80) << "the bar's end shows the bar: " << end.name().toStdString();
        EXPECT_TRUE(pictures::showsText(*bar, QStringLiteral("Tu llamada")));
        EXPECT_TRUE(pictures::showsNoText(*m_window, kCallCardBadge));
    }

    TrayTint m_tint;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<MainWindow> m_window;
    TVWallboardHost *m_host = nullptr;
    int m_terminated = 0;
};

// A call placed while the board is in front brings the window over it with
// its own screen; the board comes back once the call is over.
TEST_F(TvBoardOverTheWindowTest, ACallBringsTheWindowsOwnScreenOverTheBoard)
{
    QPointer<TVWallboard> board = boardInFront();
    ASSERT_TRUE(board);
    ASSERT_NO_FATAL_FAILURE(placeCall());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get())) << "the call's window comes over the board";
    EXPECT_TRUE(navigation().tvMode());
    EXPECT_TRUE(board->isVisible());
    expectTheWindowsOwnScreen(QStringLiteral("call-over-the-board"));
    m_sip->hangupCall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_sip->activeCall(); }, 15000));
    EXPECT_TRUE(navigation().tvMode());
    EXPECT_TRUE(board->isVisible());
}

// Ctrl+Q on the board during a call: the question comes on the window's own
// screen. Staying (its button, or Escape) gives the board back with the
// keys, so one more Escape leaves TV mode; leaving hangs up and ends.
TEST_F(TvBoardOverTheWindowTest, CtrlQOnTheBoardAsksOverTheWindowsOwnScreen)
{
    ASSERT_NO_FATAL_FAILURE(placeCall());
    m_delegate->setQuitDelayMs(30);
    enum class Answer { stayButton, stayEscape, leave };
    const struct {
        const char *name;
        Answer answer;
    } cases[] = {
        {"stay-button", Answer::stayButton},
        {"stay-escape", Answer::stayEscape},
        {"leave", Answer::leave},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        QPointer<TVWallboard> board = boardInFront();
        ASSERT_TRUE(board) << "the board is in front with the call up";

        QTest::keyClick(board.data(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_delegate->pendingQuitAlert() != nullptr; }, 2000));
        QPointer<QMessageBox> box = m_delegate->pendingQuitAlert();
        EXPECT_EQ(box->text(), QStringLiteral("Tienes una llamada en curso"));
        EXPECT_EQ(box->parentWidget(), m_window.get()) << "asked on the main window";
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.data()));
        EXPECT_TRUE(m_window->isVisible());
        expectTheWindowsOwnScreen(QStringLiteral("quit-question-") + name);
        pictures::keep(*box, QStringLiteral("app-tv"), QStringLiteral("quit-question-box-") + name);

        auto *stay = box->findChild<QPushButton *>(QStringLiteral("stay"));
        auto *leave = box->findChild<QPushButton *>(QStringLiteral("leave"));
        ASSERT_TRUE(stay && leave);
        EXPECT_EQ(stay->text(), QStringLiteral("Seguir en la llamada"));
        EXPECT_EQ(leave->text(), QStringLiteral("Salir y colgar"));
        switch (c.answer) {
        case Answer::stayButton:
            QTest::mouseClick(stay, Qt::LeftButton);
            break;
        case Answer::stayEscape:
            QTest::keyClick(box.data(), Qt::Key_Escape);
            break;
        case Answer::leave:
            QTest::mouseClick(leave, Qt::LeftButton);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }, 2000));

        if (c.answer == Answer::leave) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !m_sip->activeCall(); }, 15000)) << "hung up";
            EXPECT_EQ(m_terminated, 0) << "the end waits a moment for the call to go";
            m_clock.advance(std::chrono::milliseconds(30));
            EXPECT_EQ(m_terminated, 1);
            continue;
        }
        // Back where the question came from: the board, with the keys; the
        // window under it keeps its own screen.
        ASSERT_TRUE(QTest::qWaitForWindowActive(board.data())) << "the board has the keys again";
        EXPECT_TRUE(navigation().tvMode());
        EXPECT_TRUE(m_sip->activeCall().has_value()) << "the call goes on";
        EXPECT_EQ(m_terminated, 0);
        expectTheWindowsOwnScreen(QStringLiteral("after-staying-") + name);
        // One Escape, where the keys are, leaves TV mode.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        EXPECT_FALSE(navigation().tvMode());
        ASSERT_TRUE(QTest::qWaitFor([&] { return board.isNull(); }, 2000));
        expectTheWindowsOwnScreen(QStringLiteral("after-leaving-tv-") + name);
    }
}
