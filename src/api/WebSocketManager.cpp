#include "api/WebSocketManager.h"

#include "model/ActivityLogManager.h"
#include "model/Console.h"

#include <QCoreApplication>
#include <QTimer>

WebSocketManager::WebSocketManager(QObject *parent)
    : QObject(parent)
{
}

WebSocketManager &WebSocketManager::shared()
{
    static WebSocketManager *instance = new WebSocketManager;
    return *instance;
}

void WebSocketManager::disconnect()
{
    if (m_webSocketTask)
        m_webSocketTask->deleteLater();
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
        QCoreApplication::instance(),
        [message] { ActivityLogManager::shared().log(message, LogEntry::LogLevel::info, QStringLiteral("WS")); },
        Qt::QueuedConnection);
}
