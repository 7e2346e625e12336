#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir + QStringLiteral("/corvalto.sock");
}

SingleInstance::Role SingleInstance::claim(int connectTimeoutMs)
{
    if (notifyRunningCopy(connectTimeoutMs))
        return Role::secondary;

    // Two copies started together must not both remove and re-create the
    // socket: the lock decides which of them becomes the primary.
    m_startLock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    m_startLock->setStaleLockTime(0);
    if (!m_startLock->tryLock(connectTimeoutMs)) {
        m_startLock.reset();
        return notifyRunningCopy(connectTimeoutMs) ? Role::secondary : Role::failed;
    }
    // Won the lock: a copy may have started listening just before it.
    if (notifyRunningCopy(connectTimeoutMs)) {
        m_startLock.reset();
        return Role::secondary;
    }

    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        delete m_server;
        m_server = nullptr;
        return Role::failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::primary;
}

bool SingleInstance::notifyRunningCopy(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one known request is honoured; anything else is dropped.
            if (socket->bytesAvailable() < kActivate.size())
                return;
            if (socket->read(kActivate.size()) == kActivate)
                Q_EMIT activationRequested();
            socket->disconnectFromServer();
        });
    }
}
