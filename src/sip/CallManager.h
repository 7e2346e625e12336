#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ActivityLogManager;
class DesktopNotifications;
class SilentRingManager;
class SIPManager;

// The incoming-call notification with its answer and decline buttons, and the
// log line of an outgoing call. Main thread only.
class CallManager final : public QObject {
    Q_OBJECT

public:
    static inline const QString incomingCategory = QStringLiteral("INCOMING_CALL");
    static inline const QString answerAction = QStringLiteral("ANSWER_CALL");
    static inline const QString declineAction = QStringLiteral("DECLINE_CALL");
    static inline const QString incomingRequestId = QStringLiteral("incoming_call");

    CallManager(ActivityLogManager &log, SilentRingManager &silentRing, DesktopNotifications &notifications,
                QObject *parent = nullptr);

    void setSIPManager(SIPManager *sip);
    // Whether the main window is the active, visible one; the application
    // shell answers it, the core has no windows.
    void setMainWindowFrontmost(std::function<bool()> query) { m_isMainWindowFrontmost = std::move(query); }

    void notifyIncomingCall(const QString &number, const std::optional<QString> &name,
                            std::function<void(bool)> completion);
    void notifyOutgoingCall(const QString &number, const std::optional<QString> &name);
    void withdrawIncomingCall();
    bool isMainWindowFrontmost() const;

Q_SIGNALS:
    // The main window should come to the front.
    void showMainWindowRequested();

private:
    void handleAction(const QString &key, const QString &actionId);

    ActivityLogManager &m_log;
    SilentRingManager &m_silentRing;
    DesktopNotifications &m_notifications;
    QPointer<SIPManager> m_sip;
    std::function<bool()> m_isMainWindowFrontmost;
};
