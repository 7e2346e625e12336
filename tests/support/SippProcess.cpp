/*
 * Runs one sipp process at a time from a scenario written into a fresh temporary folder, and gives
 * back what it prints and traces. start() ends an earlier run, writes the scenario, launches sipp
 * and polls for its UDP port; waitForFinished() then waits for the exit code. The folder and the
 * process object outlive the run, so messages() and output() can still be read after it ends,
 * until the next start().
 */
#include "support/SippProcess.h"

#include "support/KamailioServer.h"
#include "support/TestChildren.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

SippProcess::~SippProcess()
{
    stop();
}

bool SippProcess::start(const QString &scenarioXml, int port, const QStringList &extraArgs, const QString &remote)
{
    // An earlier run must end first, because replacing m_dir deletes the folder it works in.
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;
    m_port = port ? port : KamailioServer::freePort();
    const QString scenario = m_dir->filePath(QStringLiteral("scenario.xml"));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(scenarioXml.toUtf8());
    file.close();

    QStringList args{QStringLiteral("-sf"),          scenario,
                     QStringLiteral("-i"),           QStringLiteral("127.0.0.1"),
                     QStringLiteral("-p"),           QString::number(m_port),
                     QStringLiteral("-m"),           QStringLiteral("1"),
                     QStringLiteral("-nostdin"),     QStringLiteral("-trace_msg"),
                     QStringLiteral("-message_file"), m_dir->filePath(QStringLiteral("messages.log")),
                     QStringLiteral("-timeout"),     QStringLiteral("60s"),
                     QStringLiteral("-timeout_error")};
    args << extraArgs;
    if (!remote.isEmpty())
        args << remote;
    m_process = std::make_unique<QProcess>();
    // Merged, so that output() holds sipp's error text along with its standard output.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_dir->path());
    testchildren::dieWithTest(*m_process);
    m_process->start(QStringLiteral("sipp"), args);
    if (!m_process->waitForStarted(5000))
        return false;
    // Ready once its socket is bound.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        if (KamailioServer::udpPortListening(m_port))
            return true;
        QThread::msleep(20);
    }
    return m_process->state() == QProcess::Running;
}

bool SippProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

int SippProcess::waitForFinished(int ms)
{
    if (!m_process)
        return -1;
    const QDeadlineTimer deadline(ms);
    // Keep the caller's event loop (and its SIP stacks) turning meanwhile.
    while (m_process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Kept short so that control soon returns to the event loop above; a long wait here would
        // stall the SIP stacks sipp is talking to.
        m_process->waitForFinished(10);
    }
    if (m_process->state() != QProcess::NotRunning) {
        stop();
        return -1;
    }
    return m_process->exitCode();
}

QString SippProcess::messages() const
{
    if (!m_dir)
        return {};
    QFile file(m_dir->filePath(QStringLiteral("messages.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Hands over only what arrived since the last call, because readAll() empties the buffer.
QString SippProcess::output() const
{
    return m_process ? QString::fromUtf8(m_process->readAll()) : QString();
}

void SippProcess::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Waiting after the kill lets QProcess collect the ended child before start() or the
        // destructor drops it.
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}
