#include "SipTestEngine.h"

#include "sip/IteratePacer.h"
#include "support/KamailioServer.h"
#include "support/SippProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

// An idle line sleeps between the SIP stack's timers: what they send must
// still leave when the stack meant it to, however long the pace's slow step.
namespace {

// The registrar's 200 to `request`: its Via, From, Call-ID and CSeq, its To
// tagged, and `grant` seconds on its contact.
QByteArray okTo(const QString &request, int grant)
{
    QStringList copied;
    QString contact;
    for (const QString &line : request.split(QStringLiteral("\r\n"))) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        if (name == QLatin1String("via") || name == QLatin1String("from") || name == QLatin1String("call-id")
            || name == QLatin1String("cseq")) {
            copied << line;
        } else if (name == QLatin1String("to")) {
            copied << (line.contains(QLatin1String(";tag=")) ? line : line + QStringLiteral(";tag=registrar"));
        } else if (name == QLatin1String("contact")) {
            contact = line.section(QLatin1Char(':'), 1).trimmed();
            contact.remove(QRegularExpression(QStringLiteral(";expires=\\d+")));
        }
    }
    return (QStringLiteral("SIP/2.0 200 OK\r\n") + copied.join(QStringLiteral("\r\n"))
            + QStringLiteral("\r\nContact: %1;expires=%2\r\nExpires: %2\r\nContent-Length: 0\r\n\r\n")
                  .arg(contact)
                  .arg(grant))
        .toUtf8();
}

// A registrar on UDP or TCP that grants `grant` seconds and notes when each
// REGISTER came, and each keep-alive (a bare CRLF pair); `answer` decides
// whether a REGISTER gets its 200 (a retransmission repeats its request's
// branch).
class TestRegistrar {
public:
    struct Request {
        qint64 atMs;
        QString branch;
    };

    explicit TestRegistrar(int grant, SIPTransport transport = SIPTransport::udp) : m_grant(grant)
    {
        m_clock.start();
        if (transport == SIPTransport::tcp) {
            m_tcp.listen(QHostAddress::LocalHost, 0);
            QObject::connect(&m_tcp, &QTcpServer::newConnection, &m_tcp, [this] {
                while (QTcpSocket *connection = m_tcp.nextPendingConnection()) {
                    QObject::connect(connection, &QTcpSocket::readyRead, connection,
                                     [this, connection] { readStream(*connection); });
                }
            });
        } else {
            m_udp.bind(QHostAddress::LocalHost, 0);
            QObject::connect(&m_udp, &QUdpSocket::readyRead, &m_udp, [this] { readDatagrams(); });
        }
    }
    int port() const { return m_tcp.isListening() ? m_tcp.serverPort() : m_udp.localPort(); }
    const QList<Request> &requests() const { return m_requests; }
    // When each keep-alive came, and whether `atBeat` said yes then.
    const QList<QPair<qint64, bool>> &beats() const { return m_beats; }
    std::function<bool(const Request &)> answer = [](const Request &) { return true; };
    std::function<bool()> atBeat = [] { return true; };

private:
    void readDatagrams()
    {
        while (m_udp.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 fromPort = 0;
            QByteArray data(static_cast<int>(m_udp.pendingDatagramSize()), '\0');
            m_udp.readDatagram(data.data(), data.size(), &from, &fromPort);
            if (data == "\r\n\r\n")
                m_beats.append({m_clock.elapsed(), atBeat()});
            else if (const auto reply = take(QString::fromUtf8(data)))
                m_udp.writeDatagram(*reply, from, fromPort);
        }
    }

    // Keep-alives between messages; a REGISTER has no body.
    void readStream(QTcpSocket &connection)
    {
        QByteArray &pending = m_streams[&connection];
        pending += connection.readAll();
        for (;;) {
            if (pending.startsWith("\r\n\r\n")) {
                m_beats.append({m_clock.elapsed(), atBeat()});
                pending.remove(0, 4);
                continue;
            }
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (pending.startsWith("\r\n") || end < 0)
                return;
            const QString message = QString::fromUtf8(pending.left(end + 4));
            pending.remove(0, end + 4);
            if (const auto reply = take(message))
                connection.write(*reply);
        }
    }

    std::optional<QByteArray> take(const QString &message)
    {
        if (!message.startsWith(QLatin1String("REGISTER ")))
            return std::nullopt;
        const QString branch = QRegularExpression(QStringLiteral("branch=([^;\\s]+)")).match(message).captured(1);
        const Request request{m_clock.elapsed(), branch};
        m_requests.append(request);
        if (!answer(request))
            return std::nullopt;
        return okTo(message, m_grant);
    }

    const int m_grant;
    QUdpSocket m_udp;
    QTcpServer m_tcp;
    QHash<const QTcpSocket *, QByteArray> m_streams;
    QElapsedTimer m_clock;
    QList<Request> m_requests;
    QList<QPair<qint64, bool>> m_beats;
};

// Until the engine rings or the caller hears that it cannot.
bool engineRings(SipTestEngine &e, const SipFarEnd &caller)
{
    SipFarEnd::waitFor(
        [&] {
            const QString state = caller.state();
            return e.callState() == ActiveCallState::ringing || state == QLatin1String("Error")
                   || state == QLatin1String("End") || state == QLatin1String("Released");
        },
        10'000);
    return e.callState() == ActiveCallState::ringing;
}

// The final status of an OPTIONS for `user` sent through the registrar from a
// bare socket: 200 when the registrar still has the user's line and the
// engine answers, 404 once the registration ran out; 0 without an answer.
int optionsStatus(int registrarPort, const QString &user)
{
    static int probes = 0;
    const int n = ++probes;
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    const QString request =
        QStringLiteral("OPTIONS sip:%1@127.0.0.1:%2 SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 127.0.0.1:%3;branch=z9hG4bK-probe-%4;rport\r\n"
                       "Max-Forwards: 70\r\n"
                       "From: <sip:probe@127.0.0.1>;tag=probe-%4\r\n"
                       "To: <sip:%1@127.0.0.1>\r\n"
                       "Call-ID: probe-%4@127.0.0.1\r\n"
                       "CSeq: 1 OPTIONS\r\n"
                       "Content-Length: 0\r\n\r\n")
            .arg(user)
            .arg(registrarPort)
            .arg(socket.localPort())
            .arg(n);
    socket.writeDatagram(request.toUtf8(), QHostAddress::LocalHost, static_cast<quint16>(registrarPort));
    int status = 0;
    SipFarEnd::waitFor(
        [&] {
            while (socket.hasPendingDatagrams()) {
                QByteArray data(static_cast<int>(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(data.data(), data.size());
                const int code = QString::fromUtf8(data).section(QLatin1Char(' '), 1, 1).toInt();
                if (code >= 200)
                    status = code;
            }
            return status != 0;
        },
        5000);
    return status;
}

// A registrar that grants `grantMs` at most.
KamailioServer::Options granting(int grantMs)
{
    KamailioServer::Options options;
    options.maxExpires = grantMs / 1000;
    return options;
}

// Grants of a few seconds show what grants of minutes do: the stack refreshes
// at nine tenths of the grant, whatever its length. The slow step is far
// longer than any grant here.
TEST(SIPStackTimersTest, RefreshesLeaveBeforeTheGrantRunsOutAndALostOneIsResent)
{
    constexpr int grantMs = 4000;
    TestRegistrar registrar(grantMs / 1000);
    // The second refresh's first copy is lost.
    int refreshes = 0;
    QString lost;
    registrar.answer = [&](const TestRegistrar::Request &r) {
        const QList<TestRegistrar::Request> &all = registrar.requests();
        if (all.size() >= 2 && all[all.size() - 2].branch == r.branch)
            return true;
        if (all.size() > 1)
            ++refreshes;
        if (refreshes == 2) {
            lost = r.branch;
            return false;
        }
        return true;
    };
    SipTestEngine e(0.05, [](SIPManager::Options &o) { o.idleIterateMs = 10 * 60 * 1000; });
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), registrar.port()))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    QStringList leftRegistered;
    QObject watch;
    QObject::connect(e.sip.get(), &SIPManager::registrationStateChanged, &watch, [&] {
        if (!e.sip->registrationState().is(SIPRegistrationState::Kind::registered))
            leftRegistered << e.sip->registrationState().message();
    });
    const IteratePacer *pacer = e.sip->iteratePacer();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return pacer->isIdle(); }, 10'000));

    ASSERT_TRUE(SipFarEnd::waitFor([&] { return refreshes >= 3; }, 30'000))
        << registrar.requests().size() << " REGISTERs";
    const QList<TestRegistrar::Request> seen = registrar.requests();
    // Each new REGISTER left before the grant the one before it got ran out,
    // and the lost one was sent again within the stack's first retransmission
    // time (T1, half a second), each with some leeway for a loaded machine.
    qint64 answeredAt = seen.first().atMs;
    int retransmissions = 0;
    for (qsizetype i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        if (seen[i].branch == seen[i - 1].branch) {
            ++retransmissions;
            EXPECT_EQ(seen[i].branch, lost);
            EXPECT_LT(seen[i].atMs - seen[i - 1].atMs, 1500);
        } else {
            EXPECT_LT(seen[i].atMs - answeredAt, grantMs);
            // Not before its time either: the line does not spin on REGISTERs.
            EXPECT_GT(seen[i].atMs - answeredAt, grantMs / 2);
        }
        answeredAt = seen[i].atMs;
    }
    EXPECT_EQ(retransmissions, 1);
    EXPECT_FALSE(lost.isEmpty());
    // A lost copy is the stack's business: the line never stopped being registered.
    EXPECT_TRUE(leftRegistered.isEmpty()) << leftRegistered.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("REGISTER FAILED")));
}

// The stack sends each keep-alive one period after the one before it left,
// not on a grid from when it began to listen: on an idle line every beat must
// still leave one period after the last, on UDP as on TCP. Nothing else wakes
// the line here: the slow step is far longer than the test.
TEST(SIPStackTimersTest, KeepAlivesLeaveOnePeriodAfterTheLast)
{
    constexpr int periodMs = 1000;
    constexpr int intervals = 5;
    for (const SIPTransport transport : {SIPTransport::udp, SIPTransport::tcp}) {
        SCOPED_TRACE(transport == SIPTransport::tcp ? "TCP" : "UDP");
        TestRegistrar registrar(3600, transport);
        SipTestEngine e(0.05, [](SIPManager::Options &o) {
            o.idleIterateMs = 10 * 60 * 1000;
            o.quietBeforeIdleMs = 500;
            o.keepAlivePeriodMs = periodMs;
        });
        const IteratePacer *pacer = nullptr;
        registrar.atBeat = [&] { return pacer && pacer->isIdle(); };
        e.sip->configure(e.account(QStringLiteral("2001"), registrar.port(), transport));
        e.sip->registerAccount();
        ASSERT_TRUE(e.waitRegistered()) << e.messages().join(QLatin1Char('\n')).toStdString();
        pacer = e.sip->iteratePacer();
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return pacer->isIdle(); }, 10'000));
        const qsizetype first = registrar.beats().size();
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return registrar.beats().size() > first + intervals; },
                                       (intervals + 2) * 3 * periodMs))
            << registrar.beats().size() - first << " keep-alives";
        const auto beats = registrar.beats().mid(first);
        for (qsizetype i = 1; i < beats.size(); ++i) {
            SCOPED_TRACE(i);
            // Sent from the idle pace, not by a core woken for something else.
            EXPECT_TRUE(beats[i].second);
            // A beat the wake missed waits a whole period more; a loaded
            // machine may be late by a fraction of one.
            const qint64 interval = beats[i].first - beats[i - 1].first;
            EXPECT_GE(interval, periodMs - 5);
            EXPECT_LT(interval, periodMs * 3 / 2);
        }
    }
}

// On the registrar itself: a call placed at any moment of the grant rings.
// Nothing else wakes the line between the calls: the one just after the first
// grant would have run out finds the line only if it was refreshed in time,
// and the one in the last second of the second grant rings too.
TEST(SIPStackTimersTest, CallsRingThroughoutTheGrant)
{
    constexpr int grantMs = 20'000;
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start(granting(grantMs))) << kamailio.errorText().toStdString();
    SipTestEngine e(0.05, [](SIPManager::Options &o) { o.idleIterateMs = 10 * 60 * 1000; });
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    QElapsedTimer sinceRegistered;
    sinceRegistered.start();
    const QString registered = QStringLiteral("REGISTER 200 OK — Registrado");
    const int refreshesBefore = e.countLog(registered);
    SipFarEnd peer(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(peer.registerAndWait());
    const IteratePacer *pacer = e.sip->iteratePacer();

    // The registrar counts whole seconds: the grant may end up to a second early.
    for (const int atMs : {3000, grantMs + 500, 2 * grantMs - 2300}) {
        SCOPED_TRACE(atMs);
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return sinceRegistered.elapsed() >= atMs; }, grantMs * 3));
        ASSERT_TRUE(peer.call(QStringLiteral("2001")));
        ASSERT_TRUE(engineRings(e, peer)) << peer.history().join(QLatin1Char(',')).toStdString();
        e.sip->rejectCall(true);
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return peer.state() == QStringLiteral("Released"); }, 10'000));
        ASSERT_TRUE(e.waitCallState(std::nullopt));
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return pacer->isIdle(); }, 10'000));
    }
    EXPECT_GE(e.countLog(registered), refreshesBefore + 2);
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("REGISTER FAILED")));
}

// A later library may word its log otherwise. A registration whose refresh
// the engine cannot read is kept at the full pace the stack was made for, the
// activity log says so once, and the idle pace comes back when a refresh is
// read again. Nothing else wakes the line: the slow step is longer than the
// test, and its first keep-alive comes after the first grant.
TEST(SIPStackTimersTest, ARefreshWordedOtherwiseStillLeavesInTime)
{
    constexpr int grantMs = 20'000;
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start(granting(grantMs))) << kamailio.errorText().toStdString();
    bool reworded = true;
    SipTestEngine e(0.05, [&reworded](SIPManager::Options &o) {
        o.idleIterateMs = 10 * 60 * 1000;
        o.stackLogLine = [&reworded](const std::string &line) {
            if (!reworded || !line.starts_with("Refresher["))
                return line;
            return "Refresco" + line.substr(9);
        };
    });
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    QElapsedTimer sinceRegistered;
    sinceRegistered.start();
    const QString missed = QStringLiteral(
        "No se reconocen en la traza de la pila SIP las líneas de: refresco programado — el motor SIP itera cada 20 ms");
    const QString found =
        QStringLiteral("La traza de la pila SIP vuelve a reconocerse — el motor SIP vuelve al ritmo de reposo");
    EXPECT_EQ(e.countLog(missed), 1);
    for (const LogEntry &entry : e.log.entries()) {
        if (entry.message == missed) {
            EXPECT_EQ(entry.level, LogEntry::LogLevel::warning);
            EXPECT_EQ(entry.source, QStringLiteral("SIP"));
        }
    }

    // Past the first grant (the registrar counts whole seconds): the line is
    // there only if its refresh left in time.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return sinceRegistered.elapsed() >= grantMs + 500; }, grantMs * 2));
    EXPECT_EQ(optionsStatus(kamailio.port(), QStringLiteral("2001")), 200);
    EXPECT_GE(e.countLog(QStringLiteral("REGISTER 200 OK — Registrado")), 2);
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("REGISTER FAILED")));
    EXPECT_FALSE(e.hasLog(found));

    // Worded as the engine reads it again: the next refresh says so, and
    // the idle pace waits for the stack's next timer again.
    reworded = false;
    e.sip->refreshRegistration(QStringLiteral("prueba"));
    ASSERT_TRUE(e.waitLog(found));
    const IteratePacer *pacer = e.sip->iteratePacer();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return pacer->isIdle(); }, 10'000));
    EXPECT_GT(pacer->interval(), 1000);
    EXPECT_EQ(e.countLog(missed), 1);
    EXPECT_EQ(e.countLog(found), 1);
}

// A busy-lamp notifier that grants `grant` seconds and, after each SUBSCRIBE,
// notifies the next of `states`; each refresh must reach it before the grant
// it answered runs out, or the scenario fails.
QString refreshedNotifierScenario(int grant, const QStringList &states)
{
    const QString ok = QStringLiteral(R"xml(  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]%1
[last_Call-ID:]
[last_CSeq:]
%2Contact: <sip:2100@[local_ip]:[local_port]>
Expires: %3
Content-Length: 0

]]></send>
)xml");
    const QString notify = QStringLiteral(R"xml(  <send><![CDATA[
NOTIFY [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[routes]
From: <sip:2100@127.0.0.1>;tag=[pid]SIPpTag01[call_number]
To: [$remote_from]
Call-ID: [call_id]
CSeq: %1 NOTIFY
Contact: <sip:2100@[local_ip]:[local_port]>
Max-Forwards: 70
Event: dialog
Subscription-State: active;expires=%2
Content-Type: application/dialog-info+xml
Content-Length: [len]

<?xml version="1.0"?>
<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="%1" state="full" entity="sip:2100@127.0.0.1">
  <dialog id="d%1" call-id="c-%1" direction="initiator"><state>%3</state></dialog>
</dialog-info>
]]></send>
  <recv response="200" />
)xml");
    QString s = QStringLiteral(R"xml(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="refreshed dialog notifier">
  <recv request="SUBSCRIBE" rrs="true">
    <action>
      <ereg regexp=".*" search_in="hdr" header="From:" assign_to="remote_from" />
    </action>
  </recv>
)xml");
    s += ok.arg(QStringLiteral(";tag=[pid]SIPpTag01[call_number]"), QStringLiteral("[last_Record-Route:]\n"))
             .arg(grant);
    for (qsizetype i = 0; i < states.size(); ++i) {
        if (i > 0) {
            s += QStringLiteral("  <recv request=\"SUBSCRIBE\" timeout=\"%1\" />\n").arg(grant * 1000);
            s += ok.arg(QString(), QString()).arg(grant);
        }
        s += notify.arg(i + 1).arg(grant).arg(states[i]);
    }
    return s + QStringLiteral("</scenario>\n");
}

TEST(SIPStackTimersTest, ABusyLampSubscriptionIsRefreshedBeforeItsGrantRunsOut)
{
    const int sippPort = KamailioServer::freePort();
    KamailioServer kamailio;
    KamailioServer::Options options;
    options.staticRoutes = {{QStringLiteral("2100"), sippPort}};
    ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
    SippProcess sipp;
    const QStringList states{QStringLiteral("confirmed"), QStringLiteral("early"), QStringLiteral("terminated"),
                             QStringLiteral("confirmed")};
    ASSERT_TRUE(sipp.start(refreshedNotifierScenario(4, states), sippPort));

    SipTestEngine e(0.05, [](SIPManager::Options &o) { o.idleIterateMs = 10 * 60 * 1000; });
    e.sip->setBLFNumbers({QStringLiteral("2100")});
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    EXPECT_EQ(sipp.waitForFinished(30'000), 0) << sipp.output().toStdString();
    // Every notice of every refreshed subscription reached the lamp.
    const auto lamps = [&] {
        QStringList shown;
        for (const QString &line : e.messages()) {
            if (line.startsWith(QStringLiteral("BLF 2100 -> ")))
                shown << line.mid(12);
        }
        return shown;
    };
    SipFarEnd::waitFor([&] { return lamps().size() >= states.size(); }, 5000);
    EXPECT_EQ(lamps(), (QStringList{QStringLiteral("busy"), QStringLiteral("ringing"), QStringLiteral("free"),
                                    QStringLiteral("busy")}));
    EXPECT_EQ(e.sip->blfStates().value(QStringLiteral("2100")), BLFState::busy);
}

} // namespace
