/*
 * Turns an incoming call into a log line and, unless the main window is in front, a desktop
 * notification with actions. The notification's action comes back through handleAction(), which
 * drives the SIP manager and asks for the window by signal. Posting, withdrawing and matching
 * actions share incomingRequestId, so they all concern the same notification. The SIP manager and
 * the window query are set after construction, and both may be absent.
 */
#include "sip/CallManager.h"

#include "model/ActivityLogManager.h"
#include "platform/DesktopNotifications.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"

CallManager::CallManager(ActivityLogManager &log, SilentRingManager &silentRing,
                         DesktopNotifications &notifications, QObject *parent)
    : QObject(parent), m_log(log), m_silentRing(silentRing), m_notifications(notifications)
{
    connect(&m_notifications, &DesktopNotifications::actionInvoked, this, &CallManager::handleAction);
    // The permission line is written once, by the launch, from the answer of
    // the desktop's notification server.
    m_log.log(QStringLiteral("CallManager inicializado"), LogEntry::LogLevel::info, QStringLiteral("APP"));
}

// Out of line on purpose: SIPManager calls it, so every program that links
// the engine's facade also links this file, whose members the engine's
// module resolves when it is loaded.
void CallManager::setSIPManager(SIPManager *sip)
{
    m_sip = sip;
}

bool CallManager::isMainWindowFrontmost() const
{
    // Without a query the window counts as not in front, so the call is still notified.
    return m_isMainWindowFrontmost && m_isMainWindowFrontmost();
}

void CallManager::notifyIncomingCall(const QString &number, const std::optional<QString> &name,
                                     std::function<void(bool)> completion)
{
    // Read once per call, so the log line, title and sound agree.
    const bool silent = m_silentRing.isEnabled();
    m_log.log(QStringLiteral("Llamada entrante de ") + name.value_or(number)
                  + (silent ? QStringLiteral(" (Silencio: aviso sin sonido)") : QString()),
              LogEntry::LogLevel::received, QStringLiteral("CALL"));

    // With the main window in front the application shows the call itself.
    if (isMainWindowFrontmost()) {
        // Clears a notification left from when the window was behind. Completion still gets true,
        // although nothing is posted here.
        m_notifications.withdraw(incomingRequestId);
        if (completion)
            completion(true);
        return;
    }
    DesktopNotifications::Content content;
    content.title = silent ? QStringLiteral("Llamada entrante · Silencio") : QStringLiteral("Llamada entrante");
    // An empty name counts as none: "Ana" with 600 gives "Ana (600)", an empty name gives "600".
    content.body = (name && !name->isEmpty()) ? *name + QStringLiteral(" (") + number + QLatin1Char(')') : number;
    content.sound = !silent;
    content.category = incomingCategory;
    content.actions = {{QStringLiteral("default"), QStringLiteral("Mostrar")},
                       {answerAction, QStringLiteral("Contestar")},
                       {declineAction, QStringLiteral("Rechazar")}};
    m_notifications.post(incomingRequestId, content, std::move(completion));
}

void CallManager::notifyOutgoingCall(const QString &number, const std::optional<QString> &name)
{
    m_log.log(QStringLiteral("Llamada saliente a ") + name.value_or(number), LogEntry::LogLevel::sent,
              QStringLiteral("CALL"));
}

void CallManager::withdrawIncomingCall()
{
    m_notifications.withdraw(incomingRequestId);
}

void CallManager::handleAction(const QString &key, const QString &actionId)
{
    // The signal carries a key for each notification, so actions on others are ignored here.
    if (key != incomingRequestId)
        return;
    if (actionId == answerAction) {
        m_log.log(QStringLiteral("Usuario contestó desde el aviso"), LogEntry::LogLevel::info,
                  QStringLiteral("CALL"));
        Q_EMIT showMainWindowRequested();
        // m_sip is a QPointer: null before setSIPManager() and again once the manager is
        // destroyed. The window is requested either way.
        if (m_sip)
            m_sip->answerCall();
    } else if (actionId == declineAction) {
        m_log.log(QStringLiteral("Usuario rechazó desde el aviso"), LogEntry::LogLevel::info,
                  QStringLiteral("CALL"));
        // Declining leaves the window where it is.
        if (m_sip)
            m_sip->rejectCall(false);
    } else if (actionId == QStringLiteral("default")) {
        Q_EMIT showMainWindowRequested();
    }
}
