#include "support/KamailioServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

namespace {

} // namespace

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

QString config(int port, const KamailioServer::Options &options)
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
    return QStringLiteral(R"cfg(#!KAMAILIO
debug=1
log_stderror=yes
fork=yes
children=1
tcp_children=1
auto_aliases=no
listen=udp:127.0.0.1:%1
listen=tcp:127.0.0.1:%1
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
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
modparam("rr", "enable_full_lr", 1)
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
%2    if ($fU == "forbidden") { sl_send_reply("403", "Forbidden"); exit; }
    save("location");
    exit;
  }
  if (is_method("INVITE|SUBSCRIBE|REFER")) record_route();
%3  if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
  t_relay();
}
)cfg")
        .arg(port)
        .arg(auth, routes);
}

} // namespace

KamailioServer::~KamailioServer()
{
    stop();
}

int KamailioServer::freePort()
{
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
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    m_port = freePort();
    if (!m_dir->isValid() || m_port == 0) {
        m_error = QStringLiteral("no temporary folder or free port");
        return false;
    }
    const QString cfgPath = m_dir->filePath(QStringLiteral("kamailio.cfg"));
    QFile cfg(cfgPath);
    if (!cfg.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    cfg.write(config(m_port, options).toUtf8());
    cfg.close();

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_dir->path());
    m_process->start(QStringLiteral("kamailio"),
                     {QStringLiteral("-f"), cfgPath, QStringLiteral("-DD"), QStringLiteral("-E"), QStringLiteral("-m"),
                      QStringLiteral("16"), QStringLiteral("-M"), QStringLiteral("4"), QStringLiteral("-Y"),
                      m_dir->path()});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("kamailio did not start: ") + m_process->errorString();
        return false;
    }
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("kamailio exited: ") + output();
            return false;
        }
        if (udpPortListening(m_port))
            return true;
        m_process->waitForFinished(50);
    }
    m_error = QStringLiteral("kamailio does not listen: ") + output();
    return false;
}

QString KamailioServer::output() const
{
    return m_process ? QString::fromUtf8(m_process->readAll()) : QString();
}

void KamailioServer::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}
