/*
 * Brings up a private D-Bus bus with Evolution Data Server's registry and address-book factory on
 * it, all under one temporary folder, and tears it down again. The single session comes from
 * shared(), whose start() makes the folders, then the bus, then the services; each step uses what
 * the one before left in m_root or m_busAddress. Child processes get their whole environment from
 * environment(), while the test process itself only has its bus address changed, once everything
 * is up. Failures travel back as texts in std::expected, and the destructor undoes a partial start
 * as well as a full one.
 */
#include "support/EdsSession.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Bounds each wait by itself, not the start as a whole: launch() may spend 20 s on the process
// starting and another 20 s on its bus name.
constexpr int startTimeoutMs = 20000;
const QString libexec = QStringLiteral("/usr/libexec");

// Ends the session while RUN_ALL_TESTS is still running, so the processes are stopped there and
// not during the destruction of statics. It holds the address of the owning pointer, which is null
// after the reset.
class StopAtProgramEnd final : public ::testing::EmptyTestEventListener {
public:
    explicit StopAtProgramEnd(std::unique_ptr<EdsSession> *slot) : m_slot(slot) {}
    void OnTestProgramEnd(const ::testing::UnitTest &) override { m_slot->reset(); }

private:
    std::unique_ptr<EdsSession> *m_slot;
};

// Must be called before start(): the modifier runs in the child between fork and exec. The kernel
// then sends SIGTERM to the child when its parent ends, so a crashed test program, which runs no
// destructors, leaves no daemons behind.
void dieWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks first and kills after 3 s without an answer. A process that never started returns at once,
// so this also serves a half-started session.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

// Both outcomes are remembered: after a success the same session comes back, after a failure the
// same text, with no second attempt and no second wait for the time-outs.
std::expected<EdsSession *, QString> EdsSession::shared()
{
    static std::unique_ptr<EdsSession> instance;
    static QString failure;
    if (instance)
        return instance.get();
    if (!failure.isEmpty())
        return std::unexpected(failure);
    // The constructor is private, which std::make_unique could not reach. If start() fails, the
    // local pointer destroys the session on return, stopping whatever was already up.
    std::unique_ptr<EdsSession> session(new EdsSession);
    if (auto started = session->start(); !started) {
        failure = started.error();
        return std::unexpected(failure);
    }
    instance = std::move(session);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopAtProgramEnd(&instance));
    return instance.get();
}

// The services go before the bus they are connected to, and the folder goes last because their
// data and log are in it.
EdsSession::~EdsSession()
{
    stopServices();
    stopProcess(m_bus);
    // The root is still empty if start() ended before making the folder. An empty QDir path means
    // the current directory, so without this check that directory would be removed.
    if (!m_root.isEmpty())
        QDir(m_root).removeRecursively();
}

// This list replaces the environment of a child and is not added to it; only PATH and TMPDIR pass
// through from the test, when they are set.
QStringList EdsSession::environment() const
{
    QStringList env;
    for (const char *name : {"PATH", "TMPDIR"}) {
        if (const char *value = std::getenv(name))
            env << QLatin1String(name) + QLatin1Char('=') + QFile::decodeName(value);
    }
    env << QStringLiteral("LC_ALL=C.UTF-8") << QStringLiteral("HOME=") + m_root + QStringLiteral("/home")
        << QStringLiteral("XDG_DATA_HOME=") + m_root + QStringLiteral("/data")
        << QStringLiteral("XDG_CONFIG_HOME=") + m_root + QStringLiteral("/config")
        << QStringLiteral("XDG_CACHE_HOME=") + m_root + QStringLiteral("/cache")
        << QStringLiteral("XDG_RUNTIME_DIR=") + m_root + QStringLiteral("/runtime")
        // No dconf or remote file systems to start on a bus that cannot start them.
        << QStringLiteral("GSETTINGS_BACKEND=memory") << QStringLiteral("GIO_USE_VFS=local")
        << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_busAddress;
    return env;
}

std::expected<void, QString> EdsSession::start()
{
    // Checked before anything is created, so a computer without the packages gets a message that
    // names the absent program.
    for (const QString &tool : {QStringLiteral("/usr/bin/dbus-daemon"),
                                libexec + QStringLiteral("/evolution-source-registry"),
                                libexec + QStringLiteral("/evolution-addressbook-factory")}) {
        if (!QFile::exists(tool))
            return std::unexpected(tool + QStringLiteral(" no está instalado (paquetes dbus y evolution-data-server)"));
    }
    // mkdtemp writes the chosen name over the X's in this buffer, so /tmp/eds-XXXXXX may read
    // /tmp/eds-a1B2c3 afterwards.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/eds-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(QStringLiteral("no se pudo crear la carpeta temporal de EDS"));
    m_root = QFile::decodeName(pattern);
    // The folders match those named in environment(), plus the one for the bus socket. Only the
    // owner may enter them, as XDG_RUNTIME_DIR requires.
    for (const char *sub : {"/home", "/data", "/config", "/cache", "/runtime", "/bus"}) {
        QDir().mkpath(m_root + QLatin1String(sub));
        QFile::setPermissions(m_root + QLatin1String(sub), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (auto bus = startBus(); !bus)
        return bus;
    // The process's own bus address is changed only after this succeeds, so a failed start leaves
    // the test's environment as it was.
    if (auto services = startServices(); !services)
        return services;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(m_busAddress).constData(), 1);
    return {};
}

// The daemon stays in the foreground, so m_bus is the daemon itself and can be stopped, and it
// prints its address on standard output.
std::expected<void, QString> EdsSession::startBus()
{
    // No service folders: nothing starts on demand, so a stopped registry
    // stays stopped.
    const QString config = m_root + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(QStringLiteral("no se pudo escribir ") + config);
    // The path is escaped because it goes into XML. With unix:dir the daemon picks the socket's
    // name, so the address has to be read back from it.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=%1/bus</listen>\n"
                              "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n")
                   .arg(m_root.toHtmlEscaped())
                   .toUtf8());
    file.close();
    dieWithParent(m_bus);
    // Keeps error text out of the address line and available for the failure message.
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    m_bus.start(QStringLiteral("/usr/bin/dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QDeadlineTimer deadline(startTimeoutMs);
    QByteArray line;
    // The address may arrive in pieces, so output is gathered until the newline; a daemon that
    // dies ends the wait early.
    while (!line.contains('\n') && !deadline.hasExpired() && m_bus.state() != QProcess::NotRunning) {
        m_bus.waitForReadyRead(200);
        line += m_bus.readAllStandardOutput();
    }
    m_busAddress = QString::fromUtf8(line.trimmed());
    if (m_busAddress.isEmpty())
        return std::unexpected(QStringLiteral("dbus-daemon no dio su dirección: ") + QString::fromUtf8(m_bus.readAllStandardError()));
    return {};
}

// Each probe opens a connection of its own under a fresh UUID, because Qt keeps connections by
// name for the whole process.
bool EdsSession::nameOwned(const QString &name) const
{
    const QString connection = QStringLiteral("corvalto-eds-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool owned = false;
    {
        // The inner block drops this handle before the connection is closed by name below.
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, connection);
        owned = bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    }
    QDBusConnection::disconnectFromBus(connection);
    return owned;
}

// A process already running counts as success, so startServices() can be called again after only
// one of the two has ended.
std::expected<void, QString> EdsSession::launch(QProcess &process, const QString &program, const QString &busName)
{
    if (process.state() != QProcess::NotRunning)
        return {};
    dieWithParent(process);
    process.setEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Both services append to one log, across restarts too; logTail() reads it for the error text.
    process.setStandardOutputFile(m_root + QStringLiteral("/eds.log"), QIODevice::Append);
    process.start(libexec + QLatin1Char('/') + program, {});
    if (!process.waitForStarted(startTimeoutMs))
        return std::unexpected(program + QStringLiteral(" no arrancó"));
    // The wait also ends when the process dies, so a true result alone does not mean the name was
    // taken; the state is looked at again below.
    const bool up = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning || nameOwned(busName); },
                                    startTimeoutMs);
    if (!up || process.state() == QProcess::NotRunning)
        return std::unexpected(program + QStringLiteral(" no tomó ") + busName + QStringLiteral(": ") + logTail());
    return {};
}

// The registry must own its name before the factory starts, since nothing on this bus is started
// on demand.
std::expected<void, QString> EdsSession::startServices()
{
    if (auto r = launch(m_registry, QStringLiteral("evolution-source-registry"),
                        QStringLiteral("org.gnome.evolution.dataserver.Sources5"));
        !r)
        return r;
    return launch(m_factory, QStringLiteral("evolution-addressbook-factory"),
                  QStringLiteral("org.gnome.evolution.dataserver.AddressBook10"));
}

// Reverse order of the start. The bus and its address stay, so startServices() can bring the
// services back for the same clients.
void EdsSession::stopServices()
{
    stopProcess(m_factory);
    stopProcess(m_registry);
}

bool EdsSession::servicesRunning() const
{
    return m_registry.state() == QProcess::Running && m_factory.state() == QProcess::Running;
}

// At most the last 2000 bytes, or an empty text when the log cannot be opened.
QString EdsSession::logTail() const
{
    QFile log(m_root + QStringLiteral("/eds.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = log.readAll();
    return QString::fromUtf8(all.right(2000));
}

// The cards go through a separate program that reaches the book over the private bus, whose
// address is in environment().
std::expected<void, QString> EdsSession::fill(const QString &vcf)
{
    QProcess tool;
    tool.setEnvironment(environment());
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(testpaths::edsFill(), {});
    if (!tool.waitForStarted(startTimeoutMs))
        return std::unexpected(QStringLiteral("corvalto-eds-fill no arrancó"));
    tool.write(vcf.toUtf8());
    // Gives the tool the end of its input once the cards are written.
    tool.closeWriteChannel();
    // A time-out, a crash and a non-zero exit code all count as failure.
    if (!tool.waitForFinished(startTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::unexpected(QStringLiteral("corvalto-eds-fill: ") + QString::fromUtf8(tool.readAllStandardError()));
    return {};
}

// A file that cannot be read leaves the book as it was, because fill() is not reached.
std::expected<void, QString> EdsSession::fillFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("no se pudo leer ") + path);
    return fill(QString::fromUtf8(file.readAll()));
}
