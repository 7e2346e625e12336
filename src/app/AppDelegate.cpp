/*
 * Runs the desktop side of the application's life: the launch steps, the tray icon with its menu,
 * and the way out. launch() keeps the given services and queues its steps on the event loop, those
 * that read credentials after the keychain. Leaving has two roads: requestQuit() asks first when
 * there is a live call, while endSession(), reached from signals and the session manager, does
 * not. Both drop the call through dropCallForQuit(), whose m_callEnded flag keeps the aboutToQuit
 * handler from dropping it again, and then wait m_quitDelayMs before calling m_terminate.
 */
#include "app/AppDelegate.h"

#include "app/AppServices.h"

#include "api/APIResponse.h"
#include "api/DemoMode.h"
#include "api/WebSocketManager.h"
#include "app/MainWindowOpener.h"
#include "app/TrayTint.h"
#include "calls/CallerNames.h"
#include "chat/WATempFiles.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "session/KeychainManager.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Global because a signal handler can reach nothing else. Minus one marks that no pipe exists;
// installSignalHandlers() does nothing while another delegate holds one.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

// Async-signal-safe: only hands the signal to the event loop.
void onTerminationSignal(int signal)
{
    // write() may change errno, and the handler can interrupt code that is about to read it, so
    // the old value is put back.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// A notification server answering on the session bus is our permission.
void askDesktopNotifications(std::function<void(bool)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, qApp, [answer] { answer(false); });
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    // The call does not hold up the start; with no reply within 5000 ms the watcher finishes with
    // an error and the answer is false.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [answer, watcher] {
        answer(!watcher->isError());
        watcher->deleteLater();
    });
}

// Tells a written name from a bare number: "+34 600" holds no letter, "Ext 12" does. quitRequest()
// uses it to choose what to call the other party; an empty text gives false.
bool holdsLetter(const QString &s)
{
    for (QChar c : s) {
        if (c.isLetter())
            return true;
    }
    return false;
}

} // namespace

// The callbacks refer to the engine and the names, so both must outlive the returned control.
// Without names, displayName stays unset and quitRequest() falls back to the call's own fields.
QuitCallControl QuitCallControl::forEngine(SIPManager &sip, const CallerNames *names)
{
    QuitCallControl c;
    c.activeCall = [&sip] { return sip.activeCall(); };
    c.incomingCallPending = [&sip] { return sip.incomingCallPending(); };
    c.rejectCall = [&sip](bool busy) { sip.rejectCall(busy); };
    c.hangupCall = [&sip] { sip.hangupCall(); };
    // The name the call's screens show: the phonebook's, the panel's, the caller's own.
    if (names) {
        c.displayName = [names](const ActiveCall &call) {
            return names->callerDisplayName(call.remoteNumber, call.remoteName).value_or(QString());
        };
    }
    return c;
}

AppDelegate::AppDelegate(QuitCallControl calls, SilentRingManager *silent, ActivityLogManager &log, TrayTint &tint,
                         std::function<void()> terminate, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_calls(std::move(calls))
    , m_log(log)
    , m_tint(tint)
    , m_silent(silent)
    , m_terminate(terminate ? std::move(terminate) : [] { QCoreApplication::quit(); })
    , m_clock(clock)
{
}

void AppDelegate::logApp(const QString &message, LogEntry::LogLevel level)
{
    m_log.log(message, level, QStringLiteral("APP"));
}

AppDelegate::~AppDelegate()
{
    // A quit question asked without a window to hang from is a window of its
    // own: it goes with the delegate, before the services.
    delete m_pendingAlert.data();
    // The old handlers come back before the pipe is closed, so no signal writes to a closed
    // descriptor; the notifier is deleted in between because it still watches the read end.
    if (m_signalsInstalled) {
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        ::sigaction(SIGINT, &g_previousInt, nullptr);
        delete m_signalNotifier;
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
}

LaunchServices LaunchServices::of(AppServices &app)
{
    LaunchServices s;
    SIPManager &sip = app.sip();
    KeychainManager &keychain = app.keychain();
    WebSocketManager &socket = app.socket();
    ProvisioningManager &provisioning = app.provisioning();
    s.askNotifications = askDesktopNotifications;
    // Demo mode's line is simulated and its account lives in memory: there
    // is nothing in the keychain to restore, nor to warn about.
    DemoMode &demo = app.demoMode();
    s.restoreSip = [&sip, &demo] { return !demo.isActive() && sip.restoreFromKeychain(); };
    s.authToken = [&keychain] { return keychain.get(KeychainManager::Key::authToken); };
    // The holder exists from the start; nothing more to make.
    s.createSocketHolder = [] {};
    s.afterKeychainRead = [&provisioning](std::function<void()> then) {
        if (provisioning.linkChecked()) {
            then();
            return;
        }
        // This context object ends the connection after use: deleting it drops the lambda and the
        // steps it holds. As a child of the provisioning manager it also goes if the signal never
        // comes.
        auto *once = new QObject(&provisioning);
        QObject::connect(&provisioning, &ProvisioningManager::linkCheckedChanged, once, [once, then = std::move(then)] {
            once->deleteLater();
            then();
        });
    };
    s.api = &app.api();
    s.matcher = &app.contacts();
    s.sip = &sip;
    // Leaving: drop the registration and the socket holder.
    s.onTerminate = [&sip, &socket] {
        sip.unregister();
        socket.disconnect();
    };
    return s;
}

void AppDelegate::launch(LaunchServices services)
{
    m_services = std::move(services);
    logApp(QStringLiteral("Corvalto Linux arrancando..."));
    purgeWhatsAppTempFiles();
    if (m_services.askNotifications) {
        QPointer<AppDelegate> self(this);
        m_services.askNotifications([self](bool granted) {
            QTimer::singleShot(0, qApp, [self, granted] {
                if (self)
                    self->logApp(QStringLiteral("Permisos notificación: ") + (granted ? QStringLiteral("OK") : QStringLiteral("denegados")));
            });
        });
    }
    // Runs however the loop ends. The call goes before onTerminate, which in the application drops
    // the SIP registration; if the call was already dropped, m_callEnded makes endLiveCall() do
    // nothing.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // The event loop is ending on its own (session end): the call goes too.
        endLiveCall();
        if (m_services.onTerminate)
            m_services.onTerminate();
    });
    if (auto *gui = qobject_cast<QGuiApplication *>(qApp)) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { endSession(); },
                Qt::DirectConnection);
    }
    QTimer::singleShot(0, this, [this] {
        QPointer<AppDelegate> self(this);
        // The steps may be stored until the keychain has been read, longer than the delegate
        // lives, so they hold a guarded pointer and stop when it is null.
        const auto credentialSteps = [self] {
            if (!self)
                return;
            const bool restored = self->m_services.restoreSip && self->m_services.restoreSip();
            self->logApp(QStringLiteral("SIP keychain restore: ") + (restored ? QStringLiteral("OK") : QStringLiteral("sin credenciales")));
            if (self->m_services.authToken && self->m_services.authToken() && self->m_services.createSocketHolder)
                self->m_services.createSocketHolder();
            self->preloadContacts();
        };
        if (m_services.afterKeychainRead)
            m_services.afterKeychainRead(credentialSteps);
        else
            credentialSteps();
    });
    QTimer::singleShot(0, this, [this] { setupStatusItem(m_services.sip); });
}

// Fetches the phonebook and hands it to the matcher. With no token, no client or a failed request
// the list stays empty and the matcher is refreshed all the same; a failure only adds a warning to
// the log.
QCoro::Task<> AppDelegate::preloadContacts()
{
    QPointer<AppDelegate> self(this);
    QPointer<ContactMatcher> matcher = m_services.matcher;
    QList<Contact> contacts;
    if (m_services.authToken && m_services.authToken() && m_services.api) {
        auto pending = m_services.api->request<APIResponse<QList<Contact>>>(APIEndpoint::contacts());
        auto reply = co_await pending;
        if (reply) {
            contacts = reply->data.value_or(QList<Contact>());
        } else {
            logApp(QStringLiteral("Preload contactos API falló (non-fatal): ") + reply.error().errorDescription(),
                   LogEntry::LogLevel::warning);
        }
    }
    if (!self || !matcher)
        co_return;
    co_await matcher->refresh(contacts);
    if (!self || !matcher)
        co_return;
    logApp(QStringLiteral("ContactMatcher precargado: ") + QString::number(matcher->resolvedNames().size())
           + QStringLiteral(" contactos"));
}

// ------------------------------------------------------------------ signals and session end

void AppDelegate::installSignalHandlers()
{
    if (m_signalsInstalled || g_signalPipe[0] != -1)
        return;
    // If the pipe cannot be made, the signals keep their earlier handling. Non-blocking lets
    // onSignalPipe() read until empty, and close-on-exec keeps the ends out of programs started
    // from here.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The pipe and its notifier exist before the handlers are set, because a signal may arrive at
    // once.
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &AppDelegate::onSignalPipe);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
    m_signalsInstalled = true;
}

// Empties the pipe, or the notifier would fire again for the bytes left in it. Which signal came
// does not matter: SIGTERM followed by SIGINT leaves bytes 15 and 2, both read in one go, and
// endSession() runs once.
void AppDelegate::onSignalPipe()
{
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    endSession();
}

void AppDelegate::endSession()
{
    // Signals and the session manager can both ask; the first request wins, or the wait would be
    // started twice.
    if (m_ending)
        return;
    m_ending = true;
    // An open confirmation goes away unanswered; nobody is there to answer it.
    if (m_pendingAlert) {
        QMessageBox *box = m_pendingAlert;
        // Cleared and disconnected before closing, since closing emits finished and would run
        // finishQuitConfirmation() as a refusal.
        m_pendingAlert = nullptr;
        box->disconnect(this);
        box->close();
    }
    if (endLiveCall())
        m_clock.after(std::chrono::milliseconds(m_quitDelayMs), this, [this] { m_terminate(); });
    else
        m_terminate();
}

bool AppDelegate::endLiveCall()
{
    if (m_callEnded)
        return false;
    const auto call = m_calls.activeCall ? m_calls.activeCall() : std::nullopt;
    if (!call || call->state == ActiveCallState::ended)
        return false;
    dropCallForQuit();
    return true;
}

void AppDelegate::dropCallForQuit()
{
    m_callEnded = true;
    // Asked afresh rather than taken from the question: a call that was ringing when the box
    // opened may have been answered since, and is then hung up instead of rejected.
    const bool ringing = m_calls.incomingCallPending && m_calls.incomingCallPending();
    logApp(ringing ? QStringLiteral("Salir con una entrante sonando: deja de sonar en este equipo")
                   : QStringLiteral("Salir con una llamada en curso: se cuelga"),
           LogEntry::LogLevel::warning);
    if (ringing) {
        if (m_calls.rejectCall)
            m_calls.rejectCall(true);
    } else if (m_calls.hangupCall) {
        m_calls.hangupCall();
    }
}

// ------------------------------------------------------------------ quitting

void AppDelegate::requestQuit()
{
    // Only the answer "now" ends here: "cancel" means a question is already open, and "later"
    // leaves the decision to finishQuitConfirmation().
    if (quitRequest() == QuitAnswer::now)
        m_terminate();
}

AppDelegate::QuitAnswer AppDelegate::quitRequest()
{
    if (m_pendingAlert)
        return QuitAnswer::cancel;
    const auto call = m_calls.activeCall ? m_calls.activeCall() : std::nullopt;
    if (!call || call->state == ActiveCallState::ended)
        return QuitAnswer::now;
    QString name = m_calls.displayName ? m_calls.displayName(*call) : QString();
    if (name.isEmpty()) {
        // The caller's own name is used only if it says more than the number: " 1001 " is trimmed,
        // holds no letter and gives way to remoteNumber, while "Recepción" with number 1001 is
        // kept.
        const QString remote = call->remoteName.value_or(QString()).trimmed();
        name = (holdsLetter(remote) && remote != call->remoteNumber) ? remote : call->remoteNumber;
    }
    const bool ringing = m_calls.incomingCallPending && m_calls.incomingCallPending();
    // Shown from the event loop, so a menu that is still tracking has closed.
    QTimer::singleShot(0, this, [this, name, ringing] { showQuitConfirmation(name, ringing); });
    return QuitAnswer::later;
}

void AppDelegate::showQuitConfirmation(const QString &name, bool ringing)
{
    // Two requests in the same turn of the event loop both queue a question; the second finds the
    // box here.
    if (m_pendingAlert)
        return;
    // Noted before the main window is brought forward, which could make that one the active
    // window.
    m_askedFrom = QApplication::activeWindow();
    MainWindowOpener::show();
    QWidget *window = MainWindowOpener::mainWindow();
    // A visible main window carries the box as its sheet; otherwise the box has no parent, blocks
    // the whole application and is the destructor's to delete if still open.
    const bool sheet = window && window->isVisible();
    auto *box = new QMessageBox(sheet ? window : nullptr);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Corvalto"));
    box->setText(ringing ? QStringLiteral("Tienes una llamada entrante") : QStringLiteral("Tienes una llamada en curso"));
    box->setInformativeText(ringing ? QStringLiteral("Si sales de Corvalto, la llamada de ") + name
                                          + QStringLiteral(" dejará de sonar en este equipo (sigue sonando en los demás teléfonos de tu extensión).")
                                    : QStringLiteral("Si sales de Corvalto se colgará la llamada con ") + name + QStringLiteral("."));
    // The caller's name comes from the SIP peer.
    ui::setPlainTexts(*box);
    QPushButton *stay = box->addButton(ringing ? QStringLiteral("Seguir aquí") : QStringLiteral("Seguir en la llamada"),
                                       QMessageBox::AcceptRole);
    QPushButton *leave = box->addButton(ringing ? QStringLiteral("Salir") : QStringLiteral("Salir y colgar"),
                                        QMessageBox::DestructiveRole);
    stay->setObjectName(QStringLiteral("stay"));
    leave->setObjectName(QStringLiteral("leave"));
    // Return and Escape both stay in the call. With autoDefault left on, the leave button would
    // become the default whenever it took the focus.
    leave->setAutoDefault(false);
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    box->setWindowModality(sheet ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_pendingAlert = box;
    connect(box, &QMessageBox::finished, this, [this, box, leave] { finishQuitConfirmation(box->clickedButton() == leave); });
    box->open();
}

void AppDelegate::finishQuitConfirmation(bool quit)
{
    // Forgetting the box first lets a new quit request through. Its signal is cut so that closing
    // it here, when this method was called directly and the box is still up, does not come back
    // in.
    if (m_pendingAlert) {
        QMessageBox *box = m_pendingAlert;
        m_pendingAlert = nullptr;
        box->disconnect(this);
        if (box->isVisible())
            box->close();
    }
    if (!quit) {
        logApp(QStringLiteral("Salir cancelado: hay una llamada en curso"));
        // Back where the question came from: the main window only came
        // forward to ask.
        if (QWidget *from = m_askedFrom; from && from->isVisible() && from != MainWindowOpener::mainWindow()) {
            from->raise();
            from->activateWindow();
        }
        return;
    }
    dropCallForQuit();
    // The event loop keeps running for m_quitDelayMs, 800 ms unless set otherwise, so the engine
    // can still act on the hang-up before the process ends.
    m_clock.after(std::chrono::milliseconds(m_quitDelayMs), this, [this] { m_terminate(); });
}

// ------------------------------------------------------------------ tray item

QString AppDelegate::symbolFor(const SIPRegistrationState &state)
{
    switch (state.kind()) {
    case SIPRegistrationState::Kind::registered:
        return QStringLiteral("phone.fill");
    case SIPRegistrationState::Kind::registering:
        return QStringLiteral("phone.arrow.up.right");
    case SIPRegistrationState::Kind::unregistered:
    case SIPRegistrationState::Kind::failed:
        return QStringLiteral("phone.down.fill");
    }
    return QStringLiteral("phone.fill");
}

QString AppDelegate::stateTextFor(const SIPRegistrationState &state)
{
    switch (state.kind()) {
    case SIPRegistrationState::Kind::registered:
        return QStringLiteral("Conectado");
    case SIPRegistrationState::Kind::registering:
        return QStringLiteral("Conectando...");
    case SIPRegistrationState::Kind::unregistered:
        return QStringLiteral("Desconectado");
    case SIPRegistrationState::Kind::failed:
        return QStringLiteral("Error: ") + state.message();
    }
    return {};
}

void AppDelegate::setupStatusItem(SIPManager *sip)
{
    // Without a system tray the icon is left out, yet the menu, symbol and tooltip are still kept
    // up to date, so the methods that update them check m_tray.
    if (QSystemTrayIcon::isSystemTrayAvailable() && !m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setIcon(ui::iconSet(QStringLiteral("phone.fill"), m_tint.ink(), 22));
        // The panel's colours may change while we run (light/dark switch).
        connect(&m_tint, &TrayTint::changed, this, [this] {
            if (m_tray)
                m_tray->setIcon(ui::iconSet(m_symbol, m_tint.ink(), 22));
        });
        // A click on the item does what a click on the dock icon does: bring the window back.
        connect(m_tray, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click opens the window; the context-menu click has another reason and
            // just shows the menu.
            if (reason == QSystemTrayIcon::Trigger)
                MainWindowOpener::show();
        });
        m_tray->show();
    }
    rebuildStatusMenu(false);
    if (sip) {
        connect(sip, &SIPManager::registrationStateChanged, this, [this](const SIPRegistrationState &state) {
            updateStatusIcon(state);
            rebuildStatusMenu(state.is(SIPRegistrationState::Kind::registered));
        });
        updateStatusIcon(sip->registrationState());
        rebuildStatusMenu(sip->registrationState().is(SIPRegistrationState::Kind::registered));
    }
    // The menu's tick mirrors the manager, so the menu is rebuilt when the switch changes from
    // elsewhere too, with the last known line state.
    if (m_silent)
        connect(m_silent, &SilentRingManager::isEnabledChanged, this, [this] { rebuildStatusMenu(m_registered); });
}

void AppDelegate::updateStatusIcon(const SIPRegistrationState &state)
{
    QString symbol = symbolFor(state);
    // The first icon the set has is used: a registering line tries phone.arrow.up.right, then
    // phone.fill, then circle.fill. If none exists the state's own symbol stays.
    for (const QString &candidate : {symbol, QStringLiteral("phone.fill"), QStringLiteral("circle.fill")}) {
        if (ui::hasIcon(candidate)) {
            symbol = candidate;
            break;
        }
    }
    m_symbol = symbol;
    m_toolTip = QStringLiteral("Corvalto — ") + stateTextFor(state);
    if (m_tray) {
        m_tray->setIcon(ui::iconSet(symbol, m_tint.ink(), 22));
        m_tray->setToolTip(m_toolTip);
    }
}

QMenu *AppDelegate::rebuildStatusMenu(bool registered)
{
    m_registered = registered;
    auto menu = std::make_unique<QMenu>();
    QAction *heading = menu->addAction(QStringLiteral("Corvalto"));
    heading->setEnabled(false);
    menu->addSeparator();
    QAction *line = menu->addAction(registered ? QStringLiteral("● Conectado") : QStringLiteral("● Desconectado"));
    line->setEnabled(false);
    menu->addSeparator();
    QAction *silent = menu->addAction(QStringLiteral("Silencio (este equipo no suena)"));
    silent->setCheckable(true);
    silent->setChecked(m_silent && m_silent->isEnabled());
    // Deferred because the switch's change rebuilds the menu, which would delete this action while
    // it is still emitting triggered.
    connect(silent, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { toggleSilentRing(); }); });
    menu->addSeparator();
    QAction *open = menu->addAction(QStringLiteral("Abrir Corvalto"));
    connect(open, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [] { MainWindowOpener::show(); }); });
    menu->addSeparator();
    QAction *quit = menu->addAction(QStringLiteral("Salir"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, &AppDelegate::requestQuit);
    // The tray gets the new menu before the assignment below deletes the old one.
    if (m_tray)
        m_tray->setContextMenu(menu.get());
    m_statusMenu = std::move(menu);
    return m_statusMenu.get();
}

// No rebuild here: isEnabledChanged, connected in setupStatusItem(), brings the menu up to date.
void AppDelegate::toggleSilentRing()
{
    if (m_silent)
        m_silent->setEnabled(!m_silent->isEnabled());
}
