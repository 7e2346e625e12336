/*
 * Gathers application, window, sleep and screen-saver events into a few flags and signals only
 * when a published value changes. The follow functions connect the sources, whose events all end
 * in the setters; those compare with the stored state first, so repeated reports are harmless.
 * Window events take a detour through a queued check, while the other sources apply at once.
 */
#include "platform/AppVisibility.h"

#include "platform/SleepMonitor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

namespace {

// The two screen-saver services desktops offer; both say ActiveChanged(bool).
struct ScreenSaver {
    const char *path;
    const char *interface;
};
// Each row gets its own subscription. A desktop that announces one change on several paths only
// repeats a value, which setSleeping() absorbs.
constexpr ScreenSaver screenSavers[] = {
    {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

} // namespace

AppVisibility::AppVisibility(QObject *parent) : QObject(parent)
{
    // The cast fails both without an application and with a console-only one; m_active then stays
    // false.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void AppVisibility::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}

void AppVisibility::setWindowShown(bool shown)
{
    if (m_windowShown == shown)
        return;
    m_windowShown = shown;
    Q_EMIT windowShownChanged(shown);
}

void AppVisibility::setSystemSleeping(bool sleeping)
{
    setSleeping(sleeping, m_screensAsleep);
}

void AppVisibility::setScreensAsleep(bool asleep)
{
    setSleeping(m_systemSleeping, asleep);
}

// Sleep has two causes but one signal, sent when their combination changes. If the machine sleeps
// and then the screens do, only the first step emits; waking the machine while the screens still
// sleep emits nothing until they wake too. Both flags are stored before the signal, so slots read
// the new state.
void AppVisibility::setSleeping(bool system, bool screens)
{
    const bool before = isAsleep();
    m_systemSleeping = system;
    m_screensAsleep = screens;
    if (isAsleep() != before)
        Q_EMIT asleepChanged(isAsleep());
}

void AppVisibility::followApplication()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // A second call would connect the same signal twice.
    if (!app || m_followingApplication)
        return;
    m_followingApplication = true;
    // The state may have changed since the constructor read it, so it is read again here.
    setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setActive(state == Qt::ApplicationActive); });
}

bool AppVisibility::isOnScreen(const QWindow *window)
{
    if (!window || !window->isVisible())
        return false;
    if (window->windowStates().testFlag(Qt::WindowMinimized))
        return false;
    // A window the window system does not draw (wholly covered, on another
    // workspace, minimised by the compositor) is not exposed.
    return window->isExposed();
}

void AppVisibility::followWindow(QWindow *window)
{
    if (m_window == window)
        return;
    // m_window is a QPointer and turns null when the window dies, so a destroyed window is never
    // touched here.
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        connect(window, &QWindow::visibilityChanged, this, &AppVisibility::scheduleWindowCheck);
        connect(window, &QWindow::windowStateChanged, this, &AppVisibility::scheduleWindowCheck);
        // No later event would report the loss. A check still queued finds m_window null and gives
        // the same answer.
        connect(window, &QObject::destroyed, this, [this] { setWindowShown(false); });
    }
    // Read at once, not queued, so the state is right on return; a null window counts as not
    // shown.
    setWindowShown(isOnScreen(window));
}

bool AppVisibility::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            scheduleWindowCheck();
            break;
        default:
            break;
        }
    }
    // Events are only observed: the base filter returns false, so the window still receives them.
    return QObject::eventFilter(watched, event);
}

void AppVisibility::scheduleWindowCheck()
{
    // One queued check serves a whole burst: an expose event and a state change in the same turn
    // lead to a single reading.
    if (m_checkPending)
        return;
    m_checkPending = true;
    // The window system reports a change in several steps (state, then
    // exposure); the state is read once they are all in.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so that a window change made by a windowShownChanged slot can
        // queue another.
        m_checkPending = false;
        setWindowShown(isOnScreen(m_window));
    });
}

void AppVisibility::followSleep(SleepMonitor &monitor)
{
    // Connected before start(), so no signal sent while starting is missed.
    connect(&monitor, &SleepMonitor::willSleep, this, [this] { setSystemSleeping(true); });
    connect(&monitor, &SleepMonitor::didWake, this, [this] { setSystemSleeping(false); });
    monitor.start();
}

void AppVisibility::followScreenSaver(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return;
    QDBusConnection connection = bus;
    for (const ScreenSaver &saver : screenSavers) {
        // Any sender: the service owning the name differs between desktops.
        connection.connect(QString(), QLatin1String(saver.path), QLatin1String(saver.interface),
                           QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void AppVisibility::onScreenSaverActiveChanged(bool active)
{
    setScreensAsleep(active);
}
