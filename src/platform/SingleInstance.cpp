#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

// The start lock: an advisory lock on a file beside the socket. Nothing is
// written or synced (a lock file's contents cost a disk flush where the
// runtime folder is not in memory), and a copy that dies leaves no lock.
int lockStart(const QString &path, int timeoutMs)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return -1;
        }
        QThread::msleep(5);
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_startLock >= 0)
        ::close(m_startLock);
}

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
    m_startLock = lockStart(m_socketPath + QStringLiteral(".lock"), connectTimeoutMs);
    if (m_startLock < 0)
        return notifyRunningCopy(connectTimeoutMs) ? Role::secondary : Role::failed;
    // Won the lock: a copy may have started listening just before it.
    if (notifyRunningCopy(connectTimeoutMs)) {
        ::close(std::exchange(m_startLock, -1));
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
