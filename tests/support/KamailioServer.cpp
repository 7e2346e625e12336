/*
 * Runs a real Kamailio process for the SIP tests, with its configuration written into a temporary
 * folder. start() makes up to five attempts through startOnce(), each of which stops the previous
 * server, picks a port, writes the file, launches the process and polls until the port is bound.
 * Success needs two facts from /proc to agree: the kernel's UDP table names a socket on the port,
 * and the child process holds that same socket. A port lost to someone else leads to another
 * attempt, while other failures end the start with the reason in m_error.
 */
#include "support/KamailioServer.h"

#include "support/TestChildren.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include <utility>

namespace {

// Inode of the UDP socket bound to `port` on the kernel's table, 0 when none.
quint64 udpPortInode(int port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    // The table prints ports as four upper-case hex digits after a colon, so 5060 is searched as
    // ":13C4". The padding keeps a low port such as 80 (":0050") matching the kernel's form.
    const QByteArray needle = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address and port, field 9 the inode. The size check skips the empty
        // last line, and the header's words cannot end with the needle.
        if (fields.size() > 9 && fields[1].endsWith(needle))
            return fields[9].toULongLong();
    }
    return 0;
}

// Whether process `pid` holds the socket with `inode`: the port is ours, not
// taken by someone else between picking it and starting.
bool processHoldsSocket(qint64 pid, quint64 inode)
{
    const QByteArray link = "socket:[" + QByteArray::number(inode) + ']';
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The entries are links to names like "socket:[12345]" that exist nowhere as files.
    // QDir::System is needed so that such dangling links are listed at all.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        // readlink() does not terminate its result, so the length n is what bounds the comparison.
        // Longer targets are cut at 63 bytes, which cannot produce a false match because a socket
        // link is far shorter.
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, static_cast<int>(n)) == link)
            return true;
    }
    return false;
}

} // namespace

// The modules folder as the installed package lays it out (multiarch on
// Debian); empty when Kamailio is not installed.
QString KamailioServer::moduleDir()
{
    // Worked out once per test program and then kept, including an empty result. When dpkg is
    // missing or takes over ten seconds, the search goes on with the fixed candidates.
    static const QString dir = [] {
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("kamailio")});
        if (dpkg.waitForFinished(10'000)) {
            for (const QByteArray &line : dpkg.readAllStandardOutput().split('\n')) {
                if (line.endsWith("/modules/tm.so"))
                    return QFileInfo(QString::fromUtf8(line)).path();
            }
        }
        // Not a Debian package: the usual places.
        QStringList candidates;
        // Each subfolder of /usr/lib is tried so that multiarch layouts such as
        // /usr/lib/x86_64-linux-gnu/kamailio/modules are found without knowing the architecture.
        for (const QFileInfo &lib : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            candidates << lib.filePath() + QStringLiteral("/kamailio/modules");
        candidates << QStringLiteral("/usr/lib/kamailio/modules") << QStringLiteral("/usr/lib64/kamailio/modules")
                   << QStringLiteral("/usr/local/lib/kamailio/modules") << QStringLiteral("/usr/local/lib64/kamailio/modules");
        for (const QString &candidate : candidates) {
            if (QFileInfo::exists(candidate + QStringLiteral("/tm.so")))
                return candidate;
        }
        return QString();
    }();
    return dir;
}

// Bound UDP sockets from the kernel's table; binding a probe is no test since
// the servers share their addresses.
bool KamailioServer::udpPortListening(int port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && (fields[1] + ' ').endsWith(needle))
            return true;
    }
    return false;
}

namespace {

QString config(int port, const QString &moduleDir, const KamailioServer::Options &options)
{
    QString routes;
    for (const auto &[user, target] : options.staticRoutes) {
        routes += QStringLiteral("  if ($rU == \"%1\") { $du = \"sip:127.0.0.1:%2\"; t_relay(); exit; }\n")
                      .arg(user)
                      .arg(target);
    }
    QString auth;
    if (!options.authUser.isEmpty()) {
        auth = QStringLiteral("    if ($fU == \"%1\") {\n"
                              "      if (!pv_www_authenticate(\"$fd\", \"%2\", \"0\")) { www_challenge(\"$fd\", \"0\"); exit; }\n"
                              "    }\n")
                   .arg(options.authUser, options.authPassword);
    }
    // %1 is the port, filled in first; the second arg() call then fills %2 to %5 in order: modules
    // folder, authentication, routes and registrar limits. The last three may be empty, and
    // otherwise must end in a newline because script text follows them on the same line. The order
    // inside request_route matters: CANCEL and in-dialog requests leave before the REGISTER block,
    // and the authentication check has to come before save(). min_expires drops to 1 along with a
    // maximum, so that the registrar's default minimum does not exceed a short limit.
    return QStringLiteral(R"cfg(#!KAMAILIO
debug=1
log_stderror=yes
fork=yes
children=1
tcp_children=1
auto_aliases=no
listen=udp:127.0.0.1:%1
listen=tcp:127.0.0.1:%1
mpath="%2/"
loadmodule "kex.so"
loadmodule "corex.so"
loadmodule "tm.so"
loadmodule "tmx.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "auth.so"
modparam("usrloc", "db_mode", 0)
modparam("registrar", "gruu_enabled", 0)
%5modparam("rr", "enable_full_lr", 1)
request_route {
  if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  if (has_totag()) {
    if (loose_route()) { t_relay(); exit; }
    if (is_method("ACK")) { if (t_check_trans()) t_relay(); exit; }
    t_relay();
    exit;
  }
  t_check_trans();
  if (is_method("REGISTER")) {
%3    if ($fU == "forbidden") { sl_send_reply("403", "Forbidden"); exit; }
    save("location");
    exit;
  }
  if (is_method("INVITE|SUBSCRIBE|REFER")) record_route();
%4  if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
  t_relay();
}
)cfg")
        .arg(port)
        .arg(moduleDir, auth, routes,
             options.maxExpires > 0
                 ? QStringLiteral("modparam(\"registrar\", \"max_expires\", %1)\n"
                                  "modparam(\"registrar\", \"min_expires\", 1)\n")
                       .arg(options.maxExpires)
                 : QString());
}

} // namespace

// QProcess's own destructor would kill just the main process, so stop() has to run first to take
// the workers along.
KamailioServer::~KamailioServer()
{
    stop();
}

int KamailioServer::freePort()
{
    if (const int reserved = testnetwork::takePorts())
        return reserved;
    // The system picks a free TCP port, and the UDP table is then checked for the same number,
    // since the server listens on both. Nothing holds the port after close(), which is why start()
    // can retry. After 50 misses the result is 0, which startOnce() reports as an error.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        const int port = tcp.serverPort();
        tcp.close();
        if (!udpPortListening(port))
            return port;
    }
    return 0;
}

bool KamailioServer::start(const Options &options)
{
    // The free port may be taken between picking it and binding it: try
    // again on another one.
    m_firstPort = options.firstPort;
    for (int attempt = 0; attempt < 5; ++attempt) {
        switch (startOnce(options)) {
        case Attempt::started:
            return true;
        case Attempt::portTaken:
            continue;
        case Attempt::failed:
            return false;
        }
    }
    m_error = QStringLiteral("no free port after 5 attempts: ") + m_error;
    return false;
}

KamailioServer::Attempt KamailioServer::startOnce(const Options &options)
{
    // The old process must be gone before m_dir is replaced, because that deletes the folder it
    // runs in.
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    m_port = freePort();
    // The exchange clears the requested port as it is read, so it counts for the first attempt and
    // the retries use the one from freePort().
    if (const int wanted = std::exchange(m_firstPort, 0))
        m_port = wanted;
    if (!m_dir->isValid() || m_port == 0) {
        m_error = QStringLiteral("no temporary folder or free port");
        return Attempt::failed;
    }
    const QString modules = moduleDir();
    if (modules.isEmpty()) {
        m_error = QStringLiteral("kamailio's modules folder not found");
        return Attempt::failed;
    }
    const QString cfgPath = m_dir->filePath(QStringLiteral("kamailio.cfg"));
    QFile cfg(cfgPath);
    if (!cfg.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the configuration");
        return Attempt::failed;
    }
    cfg.write(config(m_port, modules, options).toUtf8());
    cfg.close();

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_dir->path());
    testchildren::dieWithTest(*m_process);
    // -DD keeps the main process from daemonizing, so the pid QProcess knows is the one whose
    // descriptors are checked below. -E sends the log to stderr, which the merged channels make
    // readable through output().
    m_process->start(QStringLiteral("kamailio"),
                     {QStringLiteral("-f"), cfgPath, QStringLiteral("-DD"), QStringLiteral("-E"), QStringLiteral("-m"),
                      QStringLiteral("16"), QStringLiteral("-M"), QStringLiteral("4"), QStringLiteral("-Y"),
                      m_dir->path()});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("kamailio did not start: ") + m_process->errorString();
        return Attempt::failed;
    }
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        // Read before the state check, so that an exit can be told apart: if the port is bound
        // although our process is gone, someone else has it and another port is worth trying.
        const quint64 inode = udpPortInode(m_port);
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("kamailio exited: ") + output();
            // Someone else holds the port now, or it could not bind it.
            return inode != 0 || m_error.contains(QStringLiteral("Address already in use")) ? Attempt::portTaken
                                                                                            : Attempt::failed;
        }
        if (inode != 0) {
            if (processHoldsSocket(m_process->processId(), inode))
                return Attempt::started;
            m_error = QStringLiteral("port %1 taken by another process").arg(m_port);
            return Attempt::portTaken;
        }
        // Serves as the pause between polls and lets QProcess notice an exit, in which case it
        // returns early.
        m_process->waitForFinished(50);
    }
    m_error = QStringLiteral("kamailio does not listen: ") + output();
    return Attempt::failed;
}

// Reading drains the buffer: a second call returns just what arrived since, and text already
// copied into m_error does not come back.
QString KamailioServer::output() const
{
    return m_process ? QString::fromUtf8(m_process->readAll()) : QString();
}

// m_port and m_dir stay as they were, so the port note can still name the last port. The folder
// goes with the next start or with the object.
void KamailioServer::stop()
{
    // Its workers too: they outlive a main process that was killed.
    if (m_process)
        testchildren::stopGroup(*m_process);
    m_process.reset();
}
