#pragma once

#include "api/APIClient.h"
#include "model/ActiveCall.h"
#include "model/LogEntry.h"
#include "platform/Clock.h"
#include "sip/SIPTypes.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActivityLogManager;
class AppServices;
class CallerNames;
class ContactMatcher;
class QMenu;
#include <QMessageBox>
class QSystemTrayIcon;
class SIPManager;
class SilentRingManager;
class TrayTint;
class QSocketNotifier;

// What the launch sequence starts; tests hand in their own.
struct LaunchServices {
    // Asks whether desktop notifications may be shown; the answer may come later.
    std::function<void(std::function<void(bool granted)>)> askNotifications;
    // True when stored credentials were found.
    std::function<bool()> restoreSip;
    std::function<std::optional<QString>()> authToken;
    std::function<void()> createSocketHolder;
    // Runs `then` once the start has read the keychain (at once when unset):
    // the steps that read credentials wait for it rather than ask the
    // keyring themselves on the UI thread.
    std::function<void(std::function<void()> then)> afterKeychainRead;
    APIClient *api = nullptr;
    ContactMatcher *matcher = nullptr;
    SIPManager *sip = nullptr; // the tray follows its registration
    // Run while the event loop ends.
    std::function<void()> onTerminate;

    // The application's own: its engine, session, client and phonebook.
    static LaunchServices of(AppServices &services);
};

// The call the quit confirmation looks at and acts on.
struct QuitCallControl {
    std::function<std::optional<ActiveCall>()> activeCall;
    std::function<bool()> incomingCallPending;
    std::function<void(bool busy)> rejectCall;
    std::function<void()> hangupCall;
    std::function<QString(const ActiveCall &)> displayName; // empty: remote name or number

    // `names` (not owned; null: none) names the caller as the call's screens do.
    static QuitCallControl forEngine(SIPManager &sip, const CallerNames *names = nullptr);
};

// Launch, the tray item with its menu, and quitting (asking first while a
// call rings or is in progress).
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    enum class QuitAnswer { now, cancel, later };

    // `terminate` ends the process; empty quits the event loop. The clock
    // (not owned) times the wait before ending. The tray icon takes its ink
    // from `tint`.
    AppDelegate(QuitCallControl calls, SilentRingManager *silent, ActivityLogManager &log, TrayTint &tint,
                std::function<void()> terminate, Clock &clock, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Start line, temporary files, notifications, then SIP restore, socket
    // holder, contact preload and tray, each from the event loop.
    void launch(LaunchServices services);
    QCoro::Task<> preloadContacts();

    // SIGTERM and SIGINT end the application like the session ending does;
    // the handler only writes to a pipe. Undone by the destructor.
    void installSignalHandlers();
    // Leaving without asking: a live call is declined or hung up first.
    void endSession();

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

private:
    void logApp(const QString &message, LogEntry::LogLevel level = LogEntry::LogLevel::info);
    // Declines a ringing call or hangs up a live one, once; false without one.
    bool endLiveCall();
    // Declines a ringing call or hangs up a live one on the way out.
    void dropCallForQuit();
    void onSignalPipe();

    QuitCallControl m_calls;
    ActivityLogManager &m_log;
    TrayTint &m_tint;
    LaunchServices m_services;
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_signalsInstalled = false;
    bool m_ending = false;
    bool m_callEnded = false;
    SilentRingManager *m_silent = nullptr;
    std::function<void()> m_terminate;
    Clock &m_clock;
    QPointer<QMessageBox> m_pendingAlert;
    // The window the user asked to quit from (the TV board, say), theirs
    // again when they stay.
    QPointer<QWidget> m_askedFrom;
    int m_quitDelayMs = 800;
    QSystemTrayIcon *m_tray = nullptr;
    std::unique_ptr<QMenu> m_statusMenu;
    QString m_toolTip;
    QString m_symbol = QStringLiteral("phone.fill");
    bool m_registered = false;
};
