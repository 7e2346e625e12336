#pragma once

#include "model/ActiveCall.h"
#include "sip/SIPTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LauncherEntry;
class QMenu;
#include <QMessageBox>
class QSystemTrayIcon;
class SIPManager;
class SilentRingManager;

// The call the quit confirmation looks at and acts on.
struct QuitCallControl {
    std::function<std::optional<ActiveCall>()> activeCall;
    std::function<bool()> incomingCallPending;
    std::function<void(bool busy)> rejectCall;
    std::function<void()> hangupCall;
    std::function<QString(const ActiveCall &)> displayName; // empty: remote name or number

    static QuitCallControl forEngine(SIPManager &sip);
};

// Launch, the tray item with its menu, and quitting (asking first while a
// call rings or is in progress).
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    enum class QuitAnswer { now, cancel, later };

    // `terminate` ends the process; the default quits the event loop.
    AppDelegate(QuitCallControl calls, SilentRingManager *silent, std::function<void()> terminate = {},
                QObject *parent = nullptr);
    ~AppDelegate() override;

    // Light look, start line, temporary files, SIP restore, tray.
    void launch(SIPManager &sip);

    // Every "Salir" goes through here.
    void requestQuit();
    QuitAnswer quitRequest();
    void showQuitConfirmation(const QString &name, bool ringing);
    void finishQuitConfirmation(bool quit);
    QMessageBox *pendingQuitAlert() const { return m_pendingAlert; }
    // Wait before ending after the call was declined or hung up.
    void setQuitDelayMs(int ms) { m_quitDelayMs = ms; }

    // Tray item.
    void setupStatusItem(SIPManager *sip);
    void updateStatusIcon(const SIPRegistrationState &state);
    QMenu *rebuildStatusMenu(bool registered);
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    QString statusToolTip() const { return m_toolTip; }
    QString statusSymbol() const { return m_symbol; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    void toggleSilentRing();

    static QString symbolFor(const SIPRegistrationState &state);
    static QString stateTextFor(const SIPRegistrationState &state);

    // Keeps the launcher badge in step with the unread counters.
    void followUnreadCounts(LauncherEntry *entry);

private:
    QuitCallControl m_calls;
    SilentRingManager *m_silent = nullptr;
    std::function<void()> m_terminate;
    QPointer<QMessageBox> m_pendingAlert;
    int m_quitDelayMs = 800;
    QSystemTrayIcon *m_tray = nullptr;
    std::unique_ptr<QMenu> m_statusMenu;
    QString m_toolTip;
    QString m_symbol = QStringLiteral("phone.fill");
    bool m_registered = false;
};
