#pragma once

#include "api/WebSocketEvent.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class ActivityLogManager;

// The holder of a push channel the app prepares but never opens: start-up,
// shutdown and unlinking treat it uniformly; everything else polls.
class WebSocketManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)

public:
    static constexpr int maxReconnectAttempts = 5;

    // Every line goes to the console and to `log`, which must outlive it.
    explicit WebSocketManager(ActivityLogManager &log, QObject *parent = nullptr);

    bool isConnected() const { return m_isConnected; }
    const std::optional<WebSocketEvent> &lastEvent() const { return m_lastEvent; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool hasTask() const { return m_webSocketTask != nullptr; }
    bool hasPingTimer() const { return m_pingTimer != nullptr; }

    using QObject::disconnect;
    // Closes the channel (going away) if one were open and logs "Disconnected".
    void disconnect();

Q_SIGNALS:
    // Published on every disconnect, also when it was already false.
    void isConnectedChanged(bool connected);
    void lastEventChanged();

private:
    void log(const QString &message);

    ActivityLogManager &m_log;
    bool m_isConnected = false;
    std::optional<WebSocketEvent> m_lastEvent;
    // Never set: no channel is ever opened. Kept so shutdown reads alike.
    QPointer<QObject> m_webSocketTask;
    QPointer<QTimer> m_pingTimer;
    int m_reconnectAttempts = 0;
};
