#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QWindow>

class SleepMonitor;

// What the user can see of the application, as one published state: whether
// it is the active application, whether its main window is on screen (shown,
// not minimised, not wholly covered) and whether the machine or its screens
// sleep. Each is fed by a source below; tests set them directly.
// Every signal carries a real change only. Main thread only.
class AppVisibility final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool windowShown READ isWindowShown NOTIFY windowShownChanged)
    Q_PROPERTY(bool asleep READ isAsleep NOTIFY asleepChanged)

public:
    // Starts from the application's state at this moment (inactive without
    // one) and a shown window, as nothing says otherwise yet.
    explicit AppVisibility(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    bool isWindowShown() const { return m_windowShown; }
    // The machine sleeps, or its screens are off or locked.
    bool isAsleep() const { return m_systemSleeping || m_screensAsleep; }
    bool isSystemSleeping() const { return m_systemSleeping; }
    bool areScreensAsleep() const { return m_screensAsleep; }
    // The window is on screen and somebody could be looking at it.
    bool isShown() const { return m_windowShown && !isAsleep(); }

    void setActive(bool active);
    void setWindowShown(bool shown);
    void setSystemSleeping(bool sleeping);
    void setScreensAsleep(bool asleep);

    // ---- sources ----
    // The application's active state.
    void followApplication();
    // The main window: shown, hidden, minimised, exposed or covered; read
    // again one turn of the event loop after each change, once the window
    // system has settled. A window that goes away counts as not shown.
    void followWindow(QWindow *window);
    // The machine's sleep and wake.
    void followSleep(SleepMonitor &monitor);
    // The desktop's screen saver (freedesktop's and GNOME's), whose activity
    // means the screens are blank or locked.
    void followScreenSaver(const QDBusConnection &bus);

    // Whether a window is on screen: visible, not minimised and exposed.
    static bool isOnScreen(const QWindow *window);

Q_SIGNALS:
    void activeChanged(bool active);
    void windowShownChanged(bool shown);
    void asleepChanged(bool asleep);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onScreenSaverActiveChanged(bool active);

private:
    void scheduleWindowCheck();
    void setSleeping(bool system, bool screens);

    bool m_active = false;
    bool m_windowShown = true;
    bool m_systemSleeping = false;
    bool m_screensAsleep = false;
    bool m_followingApplication = false;
    bool m_checkPending = false;
    QPointer<QWindow> m_window;
};
