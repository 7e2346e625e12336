/*
 * Gives the tests a private D-Bus session bus with its own gnome-keyring-daemon, so that the
 * user's real keyring is not involved. shared() starts one session per test program: temporary
 * folder, bus, daemon, a check that the default collection is unlocked, and then the bus address
 * exported to the test process. The remaining session methods stop and restart the parts, or
 * inspect and fill the keyring through short-lived connections. KeyringPrompter takes the place of
 * the desktop's password prompter on such a bus, recording the prompts it is asked to show and
 * cancelling them on request.
 */
#include "support/KeyringSession.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto secretsName = "org.freedesktop.secrets";
// Applied separately to the bus printing its address and to the daemon claiming its name.
constexpr int startTimeoutMs = 15000;

// Not a product secret: it only unlocks the throwaway keyring of a test run.
constexpr char testPassword[] = "corvalto-test-keyring";

std::vector<std::string> toStrings(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(QFile::encodeName(s).toStdString());
    return out;
}

// fork + exec with the given descriptors as stdin/stdout/stderr and one more
// (extraFd, kept as the same number); the child dies with the test process.
pid_t spawn(const QString &program, const QStringList &arguments, const QStringList &environment, int in, int out,
            int err, int extraFd = -1)
{
    // All strings and pointer arrays are built before the fork, since allocating memory in the
    // child is not async-signal-safe. args and env own the text that argv and envp point into, so
    // they must stay unchanged until exec.
    const std::vector<std::string> args = toStrings(QStringList{program} + arguments);
    const std::vector<std::string> env = toStrings(environment);
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    // Taken before the fork so that the child can compare it with getppid().
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Child: only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl() took effect, no signal will ever come. A changed parent
    // pid reveals that case, and the child leaves by itself.
    if (::getppid() != parent)
        ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Clears close-on-exec, so this descriptor survives exec under the number the program was
    // told. The other O_CLOEXEC descriptors close, while the copies made by dup2() stay open.
    if (extraFd >= 0)
        ::fcntl(extraFd, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Polls every 10 ms and reaps the child when it has ended. ECHILD counts as ended too, because it
// means that the child was already reaped elsewhere, for instance by alive().
bool waitExit(pid_t pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// Asks with SIGTERM, waits up to three seconds, then forces with SIGKILL. The pid is set to -1 at
// the end, which makes a second call harmless.
void terminate(pid_t &pid)
{
    // More than a shortcut: kill() with 0 or -1 would signal the test's own process group or every
    // process it may reach.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!waitExit(pid, 3000)) {
        ::kill(pid, SIGKILL);
        waitExit(pid, 3000);
    }
    pid = -1;
}

// waitpid() returns 0 while the child runs. An ended child is reaped by this very call, so after a
// false result the pid may be reused and the caller must drop it.
bool alive(pid_t pid)
{
    return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// Built from scratch instead of inherited, so that no variable of the user's desktop session leaks
// in. The XDG folders point below root, which keeps keyring files and sockets inside the temporary
// folder.
QStringList baseEnvironment(const QString &root)
{
    QStringList env;
    for (const char *name : {"HOME", "PATH", "TMPDIR"}) {
        if (const char *value = std::getenv(name))
            env << QLatin1String(name) + QLatin1Char('=') + QFile::decodeName(value);
    }
    env << QStringLiteral("LC_ALL=C.UTF-8") << QStringLiteral("XDG_DATA_HOME=") + root + QStringLiteral("/data")
        << QStringLiteral("XDG_CONFIG_HOME=") + root + QStringLiteral("/config")
        << QStringLiteral("XDG_RUNTIME_DIR=") + root + QStringLiteral("/runtime");
    return env;
}

// Stops the session when the test program ends, before main's locals (and
// with them the private temp tree) go away.
class StopAtProgramEnd final : public ::testing::EmptyTestEventListener {
public:
    explicit StopAtProgramEnd(std::unique_ptr<KeyringSession> *slot) : m_slot(slot) {}
    // Works on the slot and not on the session, so the owner ends up empty and static destruction
    // later finds nothing to stop.
    void OnTestProgramEnd(const ::testing::UnitTest &) override { m_slot->reset(); }

private:
    std::unique_ptr<KeyringSession> *m_slot;
};

// A short-lived connection to the private bus. QtDBus keeps connections by name, so the random
// name stops two probes from sharing one, and the destructor disconnects its own alone.
class Probe {
public:
    explicit Probe(const QString &address)
        : m_name(QStringLiteral("corvalto-keyring-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_connection(QDBusConnection::connectToBus(address, m_name))
    {
    }
    ~Probe() { QDBusConnection::disconnectFromBus(m_name); }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    QDBusConnection &bus() { return m_connection; }

    // Blocks for up to five seconds. Failures, a missing connection included, come back as an
    // error message and not as an exception, so callers must check the reply's type before using
    // its arguments.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        auto message = QDBusMessage::createMethodCall(QLatin1String(secretsName), path, interface, method);
        message.setArguments(arguments);
        return m_connection.call(message, QDBus::Block, 5000);
    }

private:
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace

// Both outcomes are remembered. After a failure later callers get the same text at once, instead
// of each test waiting through the timeouts again.
std::expected<KeyringSession *, QString> KeyringSession::shared()
{
    static std::unique_ptr<KeyringSession> instance;
    static QString failure;
    if (instance)
        return instance.get();
    if (!failure.isEmpty())
        return std::unexpected(failure);

    std::unique_ptr<KeyringSession> session(new KeyringSession);
    if (auto started = session->start(); !started) {
        failure = started.error();
        return std::unexpected(failure);
    }
    // The listener gets the address of the static slot, which outlives the test run. GoogleTest
    // owns the appended listener and deletes it.
    instance = std::move(session);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopAtProgramEnd(&instance));
    return instance.get();
}

KeyringSession::~KeyringSession()
{
    stop();
}

// Each step needs the one before: the bus configuration lives in the folder, the daemon connects
// to the bus, and the lock check talks to the daemon. A failure after the folder exists goes
// through stop(), so no process or folder remains.
std::expected<void, QString> KeyringSession::start()
{
    for (const char *tool : {"dbus-daemon", "gnome-keyring-daemon"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return std::unexpected(QStringLiteral("%1 no está instalado (paquetes dbus y gnome-keyring)")
                                       .arg(QLatin1String(tool)));
    }
    // mkdtemp() replaces the XXXXXX inside this buffer, so the real name is read back from it
    // afterwards.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/keyring-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(QStringLiteral("no se pudo crear la carpeta temporal del keyring"));
    m_root = QFile::decodeName(pattern);
    // The mode is set explicitly because mkpath() depends on the umask, and a runtime folder is
    // expected to be accessible to its owner alone.
    for (const char *sub : {"/data", "/config", "/runtime", "/bus"}) {
        QDir().mkpath(m_root + QLatin1String(sub));
        ::chmod(QFile::encodeName(m_root + QLatin1String(sub)).constData(), 0700);
    }
    if (auto bus = startBus(); !bus) {
        stop();
        return bus;
    }
    if (auto daemon = startDaemon(); !daemon) {
        stop();
        return daemon;
    }
    auto locked = defaultCollectionLocked();
    if (!locked || *locked) {
        // The text is put together before stop(), while the session is still there. *locked is
        // read only when a value is present, because the condition tests for the error first.
        const QString why = locked ? QStringLiteral("la colección predeterminada sigue bloqueada") : locked.error();
        stop();
        return std::unexpected(why);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(m_busAddress).constData(), 1);
    // The address is exported as the last step, so a failed start leaves the test process's
    // environment as it was.
    return {};
}

std::expected<void, QString> KeyringSession::startBus()
{
    // No service directories: nothing is started on demand, so a stopped
    // keyring daemon stays stopped and no GUI prompter is ever launched.
    const QString config = m_root + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(QStringLiteral("no se pudo escribir ") + config);
    // The root path is escaped because it goes into XML. With unix:dir the daemon chooses the
    // socket name itself, so the address cannot be predicted and has to be read from it.
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=%1/bus</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n")
                   .arg(m_root.toHtmlEscaped())
                   .toUtf8());
    file.close();

    int address[2];
    if (::pipe2(address, O_CLOEXEC) != 0)
        return std::unexpected(QStringLiteral("pipe falló"));
    const int log = ::open(QFile::encodeName(m_root + QStringLiteral("/dbus.log")).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The daemon writes its address to the pipe's write end, named by number: with descriptor 7
    // the option reads --print-address=7, and passing it as extraFd keeps that number valid after
    // exec. --nofork makes the stored pid that of the daemon itself. The parent then closes its
    // own copy, without which a daemon that dies early would never show up as end of file below.
    m_busPid = spawn(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=%1").arg(address[1])},
                     baseEnvironment(m_root), devnull, log, log, address[1]);
    ::close(address[1]);
    ::close(log);
    ::close(devnull);

    QByteArray line;
    QDeadlineTimer deadline(startTimeoutMs);
    // The address may arrive in pieces, so reading goes on until the newline, the end of the pipe
    // or the deadline. Each poll lasts at most 200 ms, and less when less time remains.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        pollfd pfd{address[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
        if (ready > 0) {
            char buffer[512];
            const ssize_t n = ::read(address[0], buffer, sizeof buffer);
            // End of file here means that the daemon closed the pipe or exited. With nothing read,
            // the empty address below becomes an error carrying the end of its log.
            if (n <= 0)
                break;
            line.append(buffer, n);
        }
    }
    ::close(address[0]);
    m_busAddress = QString::fromUtf8(line.trimmed());
    if (m_busAddress.isEmpty())
        return std::unexpected(QStringLiteral("dbus-daemon no dio su dirección: ") + logTail(QStringLiteral("dbus.log")));
    return {};
}

std::expected<void, QString> KeyringSession::startDaemon()
{
    return launchDaemon(true);
}

std::expected<void, QString> KeyringSession::startDaemonWithoutKeyrings()
{
    return launchDaemon(false);
}

// Does nothing while a daemon pid is recorded, so to switch between the two variants stopDaemon()
// must come first.
std::expected<void, QString> KeyringSession::launchDaemon(bool withLogin)
{
    if (m_keyringPid > 0)
        return {};
    int password[2];
    if (::pipe2(password, O_CLOEXEC) != 0)
        return std::unexpected(QStringLiteral("pipe falló"));
    // Appended to, unlike the bus log, so that the output of earlier daemon starts in this session
    // is kept.
    const int log = ::open(QFile::encodeName(m_root + QStringLiteral("/keyring.log")).constData(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    QStringList environment = baseEnvironment(m_root) << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_busAddress;
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (withLogin) {
        // Makes the daemon read a password from stdin and open the login keyring with it, creating
        // that keyring when there is none yet.
        arguments << QStringLiteral("--unlock");
    } else {
        // A folder of its own, so the login keyring of the other starts is not there.
        const QString data = m_root + QStringLiteral("/data-empty-") + QString::number(++m_emptyProfiles);
        QDir().mkpath(data);
        environment.replaceInStrings(QRegularExpression(QStringLiteral("^XDG_DATA_HOME=.*")),
                                     QStringLiteral("XDG_DATA_HOME=") + data);
    }
    // A non-empty password on stdin: with an empty one the daemon asks a GUI
    // prompter instead and waits for ever.
    m_keyringPid = spawn(QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")), arguments,
                         environment, password[0], log, log);
    ::close(password[0]);
    ::close(log);
    // sizeof counts the closing NUL, so one is taken off to send just the characters. Without a
    // login keyring nothing is written and the expected length is filled in, which lets both
    // variants share the check below. Closing the write end then gives the daemon its end of
    // input.
    const ssize_t written = withLogin ? ::write(password[1], testPassword, sizeof testPassword - 1)
                                      : static_cast<ssize_t>(sizeof testPassword - 1);
    ::close(password[1]);
    if (written != static_cast<ssize_t>(sizeof testPassword - 1)) {
        terminate(m_keyringPid);
        return std::unexpected(QStringLiteral("no se pudo pasar la contraseña a gnome-keyring-daemon"));
    }
    if (auto ready = waitForSecretService(); !ready) {
        terminate(m_keyringPid);
        return ready;
    }
    return {};
}

// A running process is not enough, since the daemon claims its bus name some time after starting.
// This returns once the name has an owner, and fails early if the daemon exits first.
std::expected<void, QString> KeyringSession::waitForSecretService()
{
    Probe probe(m_busAddress);
    if (!probe.bus().isConnected())
        return std::unexpected(QStringLiteral("no se pudo conectar al bus privado: ")
                               + probe.bus().lastError().message());
    QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        if (!alive(m_keyringPid)) {
            // alive() has already reaped the process, so the pid is dropped here; the terminate()
            // in launchDaemon() then does nothing instead of signalling a stranger.
            m_keyringPid = -1;
            return std::unexpected(QStringLiteral("gnome-keyring-daemon terminó al arrancar: ")
                                   + logTail(QStringLiteral("keyring.log")));
        }
        // Asks the bus itself, which answers at once even while the service is absent.
        const QDBusReply<bool> owned = probe.bus().interface()->call(QStringLiteral("NameHasOwner"),
                                                                     QLatin1String(secretsName));
        if (owned.isValid() && owned.value())
            return {};
        QThread::msleep(20);
    }
    return std::unexpected(QStringLiteral("org.freedesktop.secrets no apareció en el bus: ")
                           + logTail(QStringLiteral("keyring.log")));
}

// The data folder stays, so a later startDaemon() finds the same login keyring and opens it with
// the same password.
void KeyringSession::stopDaemon()
{
    terminate(m_keyringPid);
}

// Ends just the bus; the daemon's pid and m_busAddress are left as they are.
void KeyringSession::stopBus()
{
    terminate(m_busPid);
}

// The Secret Service answers "/" when no collection has the alias. That is returned as an ordinary
// value, and defaultCollectionLocked() turns it into an error.
std::expected<QString, QString> KeyringSession::defaultCollectionPath() const
{
    Probe probe(m_busAddress);
    const QDBusMessage reply = probe.call(QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                          QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::unexpected(QStringLiteral("ReadAlias falló: ") + reply.errorMessage());
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

std::expected<bool, QString> KeyringSession::defaultCollectionLocked() const
{
    const auto path = defaultCollectionPath();
    if (!path)
        return std::unexpected(path.error());
    if (*path == QLatin1String("/"))
        return std::unexpected(QStringLiteral("gnome-keyring no tiene colección predeterminada"));
    Probe probe(m_busAddress);
    const QDBusMessage reply = probe.call(*path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("Get"),
                                          {QStringLiteral("org.freedesktop.Secret.Collection"),
                                           QStringLiteral("Locked")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::unexpected(QStringLiteral("no se pudo leer Locked: ") + reply.errorMessage());
    // Properties.Get wraps its result in a D-Bus variant, so two layers are removed before the
    // boolean can be read.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

std::expected<void, QString> KeyringSession::lockDefaultCollection()
{
    const auto path = defaultCollectionPath();
    if (!path)
        return std::unexpected(path.error());
    Probe probe(m_busAddress);
    const QDBusMessage reply = probe.call(QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                          {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(*path)})});
    // Success means that the service answered the call; the contents of the reply are not
    // examined.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(QStringLiteral("Lock falló: ") + reply.errorMessage());
    return {};
}

std::expected<QStringList, QString> KeyringSession::itemPaths(const QMap<QString, QString> &attributes) const
{
    // QtDBus can send a string map only after its type is registered. Repeating the registration
    // on every call does no harm.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    Probe probe(m_busAddress);
    const QDBusMessage reply = probe.call(QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                          QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return std::unexpected(QStringLiteral("SearchItems falló: ") + reply.errorMessage());
    QStringList paths;
    // SearchItems answers with two lists, unlocked items and then locked ones. They are joined in
    // that order, so an item is found whatever its lock state.
    for (const QVariant &list : reply.arguments()) {
        for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(list))
            paths << path.path();
    }
    return paths;
}

// Stores through the secret-tool program, which takes the secret from stdin, so the bytes are
// passed on as given. An empty collection name leaves the choice to the tool.
std::expected<void, QString> KeyringSession::storeRaw(const QMap<QString, QString> &attributes,
                                                      const QByteArray &bytes, const QString &collection) const
{
    QStringList arguments{QStringLiteral("store"), QStringLiteral("--label=corvalto test")};
    if (!collection.isEmpty())
        arguments << QStringLiteral("--collection=") + collection;
    // secret-tool expects attributes as alternating names and values: {"user": "bob"} becomes the
    // two arguments "user" and "bob".
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        arguments << it.key() << it.value();
    QProcess tool;
    // A changed copy of the environment, so the tool reaches the private bus without any effect on
    // the test process's own variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(5000))
        return std::unexpected(QStringLiteral("secret-tool no arrancó (paquete libsecret-tools)"));
    tool.write(bytes);
    // The tool reads the secret up to end of file, so without this it would wait until the
    // timeout.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return std::unexpected(QStringLiteral("secret-tool no terminó"));
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::unexpected(QStringLiteral("secret-tool falló: ") + QString::fromUtf8(tool.readAllStandardError()));
    return {};
}

// The daemon goes before the bus it is connected to, and the folder last, once neither should be
// writing to it. Calling it again is harmless, since the pids are -1 and the root is empty by
// then.
void KeyringSession::stop()
{
    terminate(m_keyringPid);
    terminate(m_busPid);
    // An empty path means the current folder to QDir, so without this check a second stop() would
    // delete the working directory.
    if (!m_root.isEmpty())
        QDir(m_root).removeRecursively();
    m_root.clear();
}

// Returns at most the last 600 bytes, enough for an error message. It must be called before
// stop(), which removes the logs with the folder.
QString KeyringSession::logTail(const QString &name) const
{
    QFile file(m_root + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(sin registro)");
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(600)).trimmed();
}

// ---------------------------------------------------------------- prompter

namespace {

constexpr auto prompterName = "org.gnome.keyring.SystemPrompter";
constexpr auto prompterPath = "/org/gnome/keyring/Prompter";
constexpr auto prompterInterface = "org.gnome.keyring.internal.Prompter";
constexpr auto callbackInterface = "org.gnome.keyring.internal.Prompter.Callback";
// A well-formed secret-exchange opening (our public value is the group's
// generator); enough for prompts that are cancelled, never for a secret.
constexpr auto exchangeOpening = "[sx-aes-1]\npublic=Ag==\n";

} // namespace

// The object is registered before the well-known name is claimed, so a call that arrives as soon
// as the name appears already finds it. The chain stops at the first failure, and m_serving
// records whether all three steps worked.
KeyringPrompter::KeyringPrompter(const QString &busAddress)
    : m_name(QStringLiteral("corvalto-keyring-prompter-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_bus(QDBusConnection::connectToBus(busAddress, m_name))
{
    m_serving = m_bus.isConnected()
        && m_bus.registerVirtualObject(QLatin1String(prompterPath), this, QDBusConnection::SingleNode)
        && m_bus.registerService(QLatin1String(prompterName));
}

// Undone in reverse order: the name goes first so that no new prompts are directed here, then the
// object, because Qt must not call into it once it is destroyed.
KeyringPrompter::~KeyringPrompter()
{
    m_bus.unregisterService(QLatin1String(prompterName));
    m_bus.unregisterObject(QLatin1String(prompterPath));
    QDBusConnection::disconnectFromBus(m_name);
}

// A virtual object has no generated description, so this text answers introspection. The path is
// ignored since the object is registered for a single node.
QString KeyringPrompter::introspect(const QString &) const
{
    return QStringLiteral(
        "<interface name=\"org.gnome.keyring.internal.Prompter\">"
        "<method name=\"BeginPrompting\"><arg name=\"callback\" type=\"o\" direction=\"in\"/></method>"
        "<method name=\"PerformPrompt\"><arg name=\"callback\" type=\"o\" direction=\"in\"/>"
        "<arg name=\"type\" type=\"s\" direction=\"in\"/><arg name=\"properties\" type=\"a{sv}\" direction=\"in\"/>"
        "<arg name=\"exchange\" type=\"s\" direction=\"in\"/></method>"
        "<method name=\"StopPrompting\"><arg name=\"callback\" type=\"o\" direction=\"in\"/></method>"
        "</interface>");
}

// Handles the daemon's side of a prompt. BeginPrompting is answered with PromptReady,
// PerformPrompt then opens a prompt that stays open until dismiss(), and StopPrompting ends with
// PromptDone. Returning false tells Qt that the message was not handled.
bool KeyringPrompter::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != QLatin1String(prompterInterface) || message.arguments().isEmpty())
        return false;
    QDBusConnection bus(connection);
    const QString callback = message.arguments().constFirst().value<QDBusObjectPath>().path();
    const QString member = message.member();
    if (member == QLatin1String("BeginPrompting")) {
        // The method reply goes out before the callback, so the daemon's own call is completed
        // before the next step reaches it.
        bus.send(message.createReply());
        // The sender's unique bus name and its callback object are kept, because the callbacks are
        // separate calls back to that connection.
        m_caller = message.service();
        m_callbackPath = callback;
        // Ready to show a prompt: gnome-keyring then says what to ask.
        callBack(QStringLiteral("PromptReady"),
                 {QString(), QVariant::fromValue(QVariantMap()), QString::fromLatin1(exchangeOpening)});
        return true;
    }
    if (member == QLatin1String("PerformPrompt")) {
        bus.send(message.createReply());
        m_caller = message.service();
        m_callbackPath = callback;
        // Argument 1 is the prompt's type, and a missing one gives an empty string. m_shown counts
        // every prompt, while m_open describes just the current one.
        m_lastType = message.arguments().value(1).toString();
        m_open = true;
        ++m_shown;
        return true;
    }
    if (member == QLatin1String("StopPrompting")) {
        bus.send(message.createReply());
        m_open = false;
        // Must come before m_caller is cleared, because callBack() sends nothing without a caller.
        callBack(QStringLiteral("PromptDone"), {});
        m_caller.clear();
        return true;
    }
    return false;
}

// Answers an open prompt with "no", as if the user had cancelled it. m_open is cleared first, so a
// repeated call sends nothing; the caller is kept because StopPrompting still needs it.
void KeyringPrompter::dismiss()
{
    if (!m_open)
        return;
    m_open = false;
    callBack(QStringLiteral("PromptReady"),
             {QStringLiteral("no"), QVariant::fromValue(QVariantMap()), QString::fromLatin1(exchangeOpening)});
}

void KeyringPrompter::callBack(const QString &method, const QVariantList &arguments)
{
    if (m_caller.isEmpty())
        return;
    auto call = QDBusMessage::createMethodCall(m_caller, m_callbackPath, QLatin1String(callbackInterface), method);
    call.setArguments(arguments);
    // Not awaited: gnome-keyring answers it from its own loop.
    m_bus.asyncCall(call);
}
