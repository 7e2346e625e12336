// TV mode's board is a window of its own; the main window comes over it for
// a softphone call and for the quit question. Whenever it does, it shows its
// own screen as outside TV mode: the panel with its cards, the call on the
// call bar. The question stays in front until it is answered, even once its
// call has ended. Real window, real board, the demo's softphone call; where
// windows must really stack, on a private X server.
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
#include "support/ChildUnderX.h"
#include "support/EventWaits.h"
#include "support/Pictures.h"
#include "support/TestPaths.h"
#include "ui/Theme.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>

namespace {

// The in-call card's badge, shown only over a window whose call bar is
// covered.
const QString kCallCardBadge = QStringLiteral("Llamada activa");

const char *kUnderX = "CORVALTO_TV_UNDER_X";

enum class Answer { stayButton, stayEscape, leave };

void answer(QMessageBox &box, Answer how)
{
    switch (how) {
    case Answer::stayButton:
        QTest::mouseClick(box.findChild<QPushButton *>(QStringLiteral("stay")), Qt::LeftButton);
        break;
    case Answer::stayEscape:
        QTest::keyClick(&box, Qt::Key_Escape);
        break;
    case Answer::leave:
        QTest::mouseClick(box.findChild<QPushButton *>(QStringLiteral("leave")), Qt::LeftButton);
        break;
    }
}

// What the X server shows at `window`'s place, at its ratio.
QImage onScreen(QWidget &window)
{
    const QRect at(window.mapToGlobal(QPoint()), window.size());
    return window.screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
}

// The screen shows `window` at its place as the window draws itself: no
// other window stands in front of it.
::testing::AssertionResult inFront(QWidget &window)
{
    const QImage shown = onScreen(window);
    const QImage own = window.grab().toImage();
    if (shown.size() != own.size())
        return ::testing::AssertionFailure() << "the screen's picture is " << shown.width() << "x" << shown.height()
                                             << ", the window's " << own.width() << "x" << own.height();
    const double off = pictures::difference(shown, own, QRect(QPoint(), window.size()));
    if (off > 12)
        return ::testing::AssertionFailure() << "another window stands in front of it (mean difference " << off << ")";
    return ::testing::AssertionSuccess();
}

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
    // Ctrl+Q on `from`: the question, once it has the keys (null if it never
    // came or never got them).
    QMessageBox *askToQuitFrom(QWidget *from)
    {
        QTest::keyClick(from, Qt::Key_Q, Qt::ControlModifier);
        if (!QTest::qWaitFor([this] { return m_delegate->pendingQuitAlert() != nullptr; }, 2000))
            return nullptr;
        QMessageBox *box = m_delegate->pendingQuitAlert();
        return QTest::qWaitForWindowActive(box) ? box : nullptr;
    }
    // The call ends, not from the question (hung up elsewhere), and what
    // its end set going has run.
    void callEnds()
    {
        m_sip->hangupCall();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_sip->activeCall(); }, 15000));
        ASSERT_TRUE(eventwaits::deliverPosted());
    }
    // Leaving ends the application once its moment (30 ms here) has
    // passed, not before.
    void expectTheEndAfterItsMoment()
    {
        EXPECT_EQ(m_terminated, 0) << "the end waits a moment for the call to go";
        m_clock.advance(std::chrono::milliseconds(30));
        EXPECT_EQ(m_terminated, 1);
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

    void questionOutlivesItsCall();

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

        QPointer<QMessageBox> box = askToQuitFrom(board);
        ASSERT_TRUE(box) << "no question in front with the keys";
        EXPECT_EQ(box->text(), QStringLiteral("Tienes una llamada en curso"));
        EXPECT_EQ(box->parentWidget(), m_window.get()) << "asked on the main window";
        EXPECT_TRUE(m_window->isVisible());
        expectTheWindowsOwnScreen(QStringLiteral("quit-question-") + name);
        pictures::keep(*box, QStringLiteral("app-tv"), QStringLiteral("quit-question-box-") + name);

        auto *stay = box->findChild<QPushButton *>(QStringLiteral("stay"));
        auto *leave = box->findChild<QPushButton *>(QStringLiteral("leave"));
        ASSERT_TRUE(stay && leave);
        EXPECT_EQ(stay->text(), QStringLiteral("Seguir en la llamada"));
        EXPECT_EQ(leave->text(), QStringLiteral("Salir y colgar"));
        answer(*box, c.answer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }, 2000));

        if (c.answer == Answer::leave) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !m_sip->activeCall(); }, 15000)) << "hung up";
            expectTheEndAfterItsMoment();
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

// The call ends while the quit question is open (hung up elsewhere): the
// question stays as it was, in front with the keys, until it is answered.
// Staying gives the board back, in front, with the keys; leaving still hangs
// up and ends a moment later. On a real X server (no window manager:
// windows stack as they are raised) the screen itself shows the question in
// front of the board, which stands where it would hide it.
void TvBoardOverTheWindowTest::questionOutlivesItsCall()
{
    const bool onX = qEnvironmentVariableIsSet(kUnderX);
    const auto keep = [&](QWidget &what, const QString &name) {
        if (!onX) {
            pictures::keep(what, QStringLiteral("app-tv"), name);
            return;
        }
        const QString suffix = qEnvironmentVariable("QT_SCALE_FACTOR") == u"2" ? QStringLiteral("-x2") : QString();
        const QString dir = testpaths::artifactsDir() + QStringLiteral("/app-tv");
        QDir().mkpath(dir);
        EXPECT_TRUE(what.screen()->grabWindow(0).save(dir + QStringLiteral("/screen-") + name + suffix
                                                      + QStringLiteral(".png")));
    };
    m_delegate->setQuitDelayMs(30);
    for (const auto &[name, how] : {std::pair{"stay", Answer::stayButton}, std::pair{"leave", Answer::leave}}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(placeCall());
        QPointer<TVWallboard> board = boardInFront();
        ASSERT_TRUE(board);
        if (onX) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return inFront(*board); }, 5000)) << inFront(*board).message();
        }
        QPointer<QMessageBox> box = askToQuitFrom(board);
        ASSERT_TRUE(box) << "no question in front with the keys";
        const QString informative = box->informativeText();
        if (onX) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return inFront(*box); }, 5000)) << inFront(*box).message();
            const QRect boxPlace(box->mapToGlobal(QPoint()), box->size());
            ASSERT_TRUE(QRect(board->mapToGlobal(QPoint()), board->size()).contains(boxPlace))
                << "the board would hide the question if it stood in front of it";
        }

        ASSERT_NO_FATAL_FAILURE(callEnds());
        EXPECT_EQ(m_delegate->pendingQuitAlert(), box.data());
        ASSERT_TRUE(box && box->isVisible()) << "the question went with the call";
        if (onX) {
            EXPECT_TRUE(inFront(*box));
        }
        EXPECT_EQ(QGuiApplication::focusWindow(), box->windowHandle()) << "the keys left the question";
        EXPECT_EQ(box->text(), QStringLiteral("Tienes una llamada en curso"));
        EXPECT_EQ(box->informativeText(), informative);
        EXPECT_TRUE(pictures::showsText(*box, QStringLiteral("Seguir en la llamada")));
        EXPECT_TRUE(pictures::showsText(*box, QStringLiteral("Salir y colgar")));
        keep(*box, QStringLiteral("question-after-its-call-") + QLatin1StringView(name));
        if (!onX)
            keep(*m_window, QStringLiteral("window-under-the-question-after-its-call-") + QLatin1StringView(name));

        answer(*box, how);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }, 2000));
        if (how == Answer::leave) {
            expectTheEndAfterItsMoment();
            continue;
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(board.data())) << "the board has the keys again";
        EXPECT_TRUE(navigation().tvMode());
        EXPECT_EQ(m_terminated, 0);
        if (onX) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(*board); }, 5000)) << inFront(*board).message();
            keep(*board, QStringLiteral("board-back-after-staying"));
        }
    }
}

TEST_F(TvBoardOverTheWindowTest, TheQuestionOutlivesTheCallItAsksAbout)
{
    questionOutlivesItsCall();
}

// On a private X server, where windows stack (see below).
class TvBoardOverTheWindowOnX : public TvBoardOverTheWindowTest {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kUnderX))
            GTEST_SKIP() << "runs under Xvfb only (see TvBoardOverTheWindowUnderX)";
        TvBoardOverTheWindowTest::SetUp();
    }
};

TEST_F(TvBoardOverTheWindowOnX, TheQuestionStaysInFrontOfTheBoardOnceItsCallEnds)
{
    questionOutlivesItsCall();
}

// Windows stack only on a real X server: the test above runs again on a
// private Xvfb, at scale 1 and 2, the board on the question's only screen.
TEST(TvBoardOverTheWindowUnderX, TheQuestionStaysInFrontOfTheBoard)
{
    if (qEnvironmentVariableIsSet(kUnderX))
        GTEST_SKIP() << "already under Xvfb";
    for (const auto &[scale, screen] : {std::pair{"1", "1280x1024x24"}, std::pair{"2", "2560x2048x24"}}) {
        SCOPED_TRACE(scale);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        const underx::ChildRun run = underx::runTests(QStringLiteral("TvBoardOverTheWindowOnX.*"), kUnderX,
                                                      QString::fromLatin1(screen), extra);
        ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.allSkipped) << "the run under Xvfb skipped (its reason is in the output above)";
    }
}
