#include "SipTestEngine.h"

#include "sip/IteratePacer.h"
#include "support/KamailioServer.h"
#include "support/SippProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

// An idle line sleeps between the SIP stack's timers: what they send must
// still leave when the stack meant it to, however long the pace's slow step.
namespace {

// A registrar on UDP that grants `grant` seconds and notes when each REGISTER
// came; `answer` decides whether one gets its 200 (a retransmission repeats
// its request's branch).
class TestRegistrar {
public:
    struct Request {
        qint64 atMs;
        QString branch;
    };

    explicit TestRegistrar(int grant) : m_grant(grant)
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        m_clock.start();
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { read(); });
    }
    int port() const { return m_socket.localPort(); }
    const QList<Request> &requests() const { return m_requests; }
    std::function<bool(const Request &)> answer = [](const Request &) { return true; };

private:
    void read()
    {
        while (m_socket.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 fromPort = 0;
            QByteArray data(static_cast<int>(m_socket.pendingDatagramSize()), '\0');
            m_socket.readDatagram(data.data(), data.size(), &from, &fromPort);
            const QString text = QString::fromUtf8(data);
            if (!text.startsWith(QLatin1String("REGISTER ")))
                continue;
            const QStringList lines = text.split(QStringLiteral("\r\n"));
            QStringList copied;
            QString contact;
            QString branch;
            bool tagged = false;
            for (const QString &line : lines) {
                const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
                if (name == QLatin1String("via")) {
                    copied << line;
                    branch = QRegularExpression(QStringLiteral("branch=([^;\\s]+)")).match(line).captured(1);
                } else if (name == QLatin1String("from") || name == QLatin1String("call-id")
                           || name == QLatin1String("cseq")) {
                    copied << line;
                } else if (name == QLatin1String("to")) {
                    tagged = line.contains(QLatin1String(";tag="));
                    copied << (tagged ? line : line + QStringLiteral(";tag=registrar"));
                } else if (name == QLatin1String("contact")) {
                    contact = line.section(QLatin1Char(':'), 1).trimmed();
                    contact.remove(QRegularExpression(QStringLiteral(";expires=\\d+")));
                }
            }
            const Request request{m_clock.elapsed(), branch};
            m_requests.append(request);
            if (!answer(request))
                continue;
            QString response = QStringLiteral("SIP/2.0 200 OK\r\n") + copied.join(QStringLiteral("\r\n"))
                               + QStringLiteral("\r\nContact: %1;expires=%2\r\nExpires: %2\r\nContent-Length: 0\r\n\r\n")
                                     .arg(contact)
                                     .arg(m_grant);
            m_socket.writeDatagram(response.toUtf8(), from, fromPort);
        }
    }

    const int m_grant;
    QUdpSocket m_socket;
    QElapsedTimer m_clock;
    QList<Request> m_requests;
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

// On the registrar itself: a call placed at any moment of the grant rings.
// Nothing else wakes the line between the calls: the one just after the first
// grant would have run out finds the line only if it was refreshed in time,
// and the one in the last second of the second grant rings too.
TEST(SIPStackTimersTest, CallsRingThroughoutTheGrant)
{
    constexpr int grantMs = 20'000;
    KamailioServer kamailio;
    KamailioServer::Options options;
    options.maxExpires = grantMs / 1000;
    ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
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
