/*
 * Returns the push channel's holder to its closed state, tells listeners, and copies its log lines
 * to the console and the activity log.
 */
#include "api/WebSocketManager.h"

#include "model/ActivityLogManager.h"
#include "model/Console.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

WebSocketManager::WebSocketManager(ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_log(log)
{
}

void WebSocketManager::disconnect()
{
    if (m_webSocketTask)
        m_webSocketTask->deleteLater();
    // deleteLater() acts only from the event loop, so the pointer is cleared by hand for hasTask()
    // to read false at once.
    m_webSocketTask = nullptr;
    m_isConnected = false;
    Q_EMIT isConnectedChanged(false);
    if (m_pingTimer)
        m_pingTimer->stop();
    m_pingTimer = nullptr;
    log(QStringLiteral("Disconnected"));
}

void WebSocketManager::log(const QString &message)
{
    consolePrint(QStringLiteral("[WS] ") + message);
    // The activity log is written on the main thread, after this returns.
    QMetaObject::invokeMethod(
        &m_log,
        [log = QPointer<ActivityLogManager>(&m_log), message] {
            if (log)
                log->log(message, LogEntry::LogLevel::info, QStringLiteral("WS"));
        },
        Qt::QueuedConnection);
}
