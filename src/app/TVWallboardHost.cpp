#include "app/TVWallboardHost.h"

#include "operator/OperatorConsole.h"
#include "operator/views/wallboard/TVWallboard.h"
#include "ui/ShellNavigation.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace {

// The name of the screen last picked for the TV (user defaults).
const QString screenKey = QStringLiteral("tvWallboardScreen");

// The board comes and goes with a short fade (where the desktop draws
// window opacity).
QPropertyAnimation *fade(QWidget *window, qreal from, qreal to)
{
    auto *animation = new QPropertyAnimation(window, "windowOpacity", window);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    window->setWindowOpacity(from);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

TVWallboardHost::TVWallboardHost(OperatorConsole &console, WallboardView::Services services,
                                 std::function<QWidget *()> mainWindow, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_services(services)
    , m_mainWindow(std::move(mainWindow))
{
    connect(&console.navigation(), &ShellNavigation::tvModeChanged, this, &TVWallboardHost::sync);
    sync();
}

// The boards are top-level windows without a parent: they end here, with the
// main window that owns the host, before the services their timers read.
TVWallboardHost::~TVWallboardHost()
{
    for (const QPointer<TVWallboard> &leaving : std::as_const(m_leaving))
        delete leaving.data();
    delete m_window;
}

void TVWallboardHost::shareActions(const QList<QAction *> &actions)
{
    for (QAction *action : actions)
        m_shared.append(action);
    if (m_window)
        m_window->addActions(actions);
}

void TVWallboardHost::installFullScreenHooks()
{
    QPointer<TVWallboardHost> self(this);
    m_console.navigation().setFullScreenHooks([self] { return self && self->isFullScreen(); },
                                 [self](bool on) {
                                     if (self)
                                         self->setFullScreen(on);
                                 });
}

QScreen *TVWallboardHost::targetScreen() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QString picked = QSettings().value(screenKey).toString();
    for (QScreen *screen : screens) {
        if (!picked.isEmpty() && screen->name() == picked)
            return screen;
    }
    QWidget *main = m_mainWindow ? m_mainWindow() : nullptr;
    QScreen *mainScreen = main ? main->screen() : QGuiApplication::primaryScreen();
    for (QScreen *screen : screens) {
        if (screen != mainScreen)
            return screen;
    }
    return mainScreen;
}

void TVWallboardHost::sync()
{
    if (m_console.navigation().tvMode() && !m_window) {
        m_window = new TVWallboard(m_console, m_services);
        for (const QPointer<QAction> &action : std::as_const(m_shared)) {
            if (action)
                m_window->addAction(action);
        }
        connect(m_window, &TVWallboard::screenChosen, this, [this](QScreen *screen) {
            QSettings().setValue(screenKey, screen->name());
            moveTo(screen);
        });
        moveTo(targetScreen());
        fade(m_window, 0.0, 1.0);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else if (!m_console.navigation().tvMode() && m_window) {
        // TV mode may end from inside the window's own key or close handling:
        // the window fades out and goes afterwards.
        TVWallboard *leaving = m_window;
        m_window = nullptr;
        m_leaving.removeIf([](const QPointer<TVWallboard> &board) { return board.isNull(); });
        m_leaving.append(leaving);
        leaving->setEnabled(false);
        QPropertyAnimation *out = fade(leaving, leaving->windowOpacity(), 0.0);
        connect(out, &QAbstractAnimation::finished, leaving, [leaving] {
            leaving->hide();
            leaving->deleteLater();
        });
        // The keyboard goes back to the main window when it is on screen.
        if (QWidget *main = m_mainWindow ? m_mainWindow() : nullptr; main && main->isVisible())
            main->activateWindow();
    }
}

void TVWallboardHost::moveTo(QScreen *screen)
{
    if (!m_window || !screen)
        return;
    const bool full = m_window->isFullScreen();
    if (full)
        m_window->showNormal();
    m_window->setScreen(screen);
    const QRect area = screen->availableGeometry();
    const QSize size = m_window->size().boundedTo(area.size());
    m_window->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    if (full)
        m_window->showFullScreen();
}

void TVWallboardHost::setCallShowing(bool showing)
{
    if (showing == m_callShowing)
        return;
    m_callShowing = showing;
    if (!m_window)
        return;
    QWidget *main = m_mainWindow ? m_mainWindow() : nullptr;
    if (showing && main) {
        if (main->isMinimized())
            main->showNormal();
        main->show();
        main->raise();
        main->activateWindow();
    } else if (!showing) {
        giveBoardBack();
    }
}

void TVWallboardHost::giveBoardBack()
{
    // A question the window asks (quitting with the call up, say) outlives
    // the call it was about: the board must not cover it, or it could be
    // neither seen nor answered.
    QWidget *question = QApplication::activeModalWidget();
    if (question && !m_window->isAncestorOf(question) && question != m_window) {
        if (m_question != question) {
            if (m_question)
                m_question->removeEventFilter(this);
            m_question = question;
            question->installEventFilter(this);
        }
        return;
    }
    m_window->raise();
}

bool TVWallboardHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_question && event->type() == QEvent::Hide) {
        m_question->removeEventFilter(this);
        m_question = nullptr;
        // Once the answer has been dealt with: another question may follow.
        QTimer::singleShot(0, this, [this] {
            if (m_window && !m_callShowing)
                giveBoardBack();
        });
    }
    return QObject::eventFilter(watched, event);
}

bool TVWallboardHost::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

void TVWallboardHost::setFullScreen(bool on)
{
    if (!m_window)
        return;
    if (on) {
        m_window->setGeometry(targetScreen() ? targetScreen()->geometry() : m_window->geometry());
        m_window->showFullScreen();
    } else {
        m_window->showNormal();
    }
}
