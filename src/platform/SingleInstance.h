#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

// Keeps one copy of the application per user. The first copy listens on a
// local socket in the private runtime folder; a later copy asks it to come
// forward and is told to exit.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary, failed };

    // `socketPath` defaults to <runtime dir>/corvalto.sock.
    explicit SingleInstance(QString socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary copy, or asks the running one to activate.
    Role claim(int connectTimeoutMs = 1000);

    QString socketPath() const { return m_socketPath; }

    static QString defaultSocketPath();

Q_SIGNALS:
    // Another launch asked this copy to bring its windows forward.
    void activationRequested();

private:
    bool notifyRunningCopy(int timeoutMs);
    void acceptConnections();

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_startLock;
    QLocalServer *m_server = nullptr;
};
