/*
 * Places, receives, refuses and ends calls on a real engine and checks what it publishes: the
 * active call, the log, the history records and the notices. The fixture registers the engine as
 * 2001 and a far end as 2002 with a Kamailio of its own, and SIPp scripts stand in for callees
 * that refuse. Some changes are published before the call returns and are checked at once; those
 * that need the far end are waited for with a limit. Counts of records and log lines are mostly
 * checked after the library has released the call, so a late duplicate would show. The text rules
 * and the simulated call run without a server.
 */
#include "SipTestEngine.h"

#include "sip/IteratePacer.h"
#include "support/KamailioServer.h"
#include "support/SippProcess.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// Refuses one INVITE and ends when the ACK arrives. Another test swaps the words "486 Busy Here"
// for other status lines by plain text replacement, so they must stay exactly as written here. The
// empty line before the end of the CDATA section closes the SIP header block.
const QString busyScenario = QStringLiteral(R"xml(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="busy here">
  <recv request="INVITE" />
  <send><![CDATA[
SIP/2.0 486 Busy Here
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
  <recv request="ACK" />
</scenario>
)xml");

// Each test gets a new fixture, so registrations, history and log lines do not carry over from one
// test to the next.
class SIPCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is reserved by number only: nothing listens on it until a test starts SIPp
        // there. It has to be known now because Kamailio takes its routes at start.
        sippPort = KamailioServer::freePort();
        KamailioServer::Options options;
        // Both names lead to the same SIPp port. "486" is just a dialled name and does not decide
        // which status the script answers with.
        options.staticRoutes = {{QStringLiteral("486"), sippPort}, {QStringLiteral("91.555.12.34"), sippPort}};
        ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
        // Registration needs Kamailio's final port, so it follows the start. The far end is
        // created here for the same reason, which is why it is held by pointer.
        ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()))
            << engine.messages().join(QLatin1Char('\n')).toStdString();
        peer = std::make_unique<SipFarEnd>(QStringLiteral("2002"), kamailio.port());
        ASSERT_TRUE(peer->registerAndWait());
    }

    // Compares the state the far end is in now. A state it has already passed through is missed;
    // for those, look in its history.
    bool waitPeer(SipFarEnd &p, const QString &state, int ms = 10'000)
    {
        return SipFarEnd::waitFor([&] { return p.state() == state; }, ms);
    }

    // Members are destroyed in reverse order: the far end and the engine go first, while the
    // Kamailio they are registered with still runs.
    int sippPort = 0;
    KamailioServer kamailio;
    SipTestEngine engine;
    std::unique_ptr<SipFarEnd> peer;
};

TEST_F(SIPCallTest, OutgoingCallHoldMuteDtmfAndHangUpWritesOneAnsweredRecord)
{
    SIPManager &sip = *engine.sip;
    // Two forms of the number come out of this. The one shown and recorded loses only its outer
    // spaces, "20 02"; the one dialled loses the inner space as well, 2002.
    sip.makeCall(QStringLiteral("  20 02 "), QStringLiteral("Recepción"));
    ASSERT_TRUE(sip.activeCall());
    EXPECT_EQ(sip.activeCall()->remoteNumber, QStringLiteral("20 02"));
    EXPECT_EQ(sip.activeCall()->direction, CallDirection::outbound);
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Llamando a 20 02...")));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("INVITE enviado a 2002@127.0.0.1")));

    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("IncomingReceived")));
    EXPECT_EQ(peer->remoteUser(), QStringLiteral("2001"));
    EXPECT_TRUE(peer->offeredVideo());
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    ASSERT_TRUE(peer->answer());
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(sip.activeCall()->startTime);
    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("StreamsRunning")));

    // Muting takes effect on this side alone, so the flag is checked without waiting for the far
    // end.
    sip.setMuted(true);
    EXPECT_TRUE(sip.activeCall()->isMuted);
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Micro: MUTE")));
    sip.setMuted(false);

    // Tones go one at a time, as a keypad sends them.
    sip.sendDTMF(QStringLiteral("5"));
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return peer->dtmf() == QStringLiteral("5"); }, 10'000));
    // Only the first character of a string is sent and an empty string sends nothing. "5", "#9"
    // and "" therefore reach the far end as "5#", with two tones logged.
    sip.sendDTMF(QStringLiteral("#9"));
    sip.sendDTMF(QString());
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return peer->dtmf() == QStringLiteral("5#"); }, 10'000)) << peer->dtmf().toStdString();
    EXPECT_EQ(engine.countLog(QStringLiteral("DTMF enviado")), 2);

    // The hold is published at once, before the far end has agreed to it; PausedByRemote is the
    // sign that it has.
    sip.setHeld(true);
    EXPECT_EQ(engine.callState(), ActiveCallState::onHold);
    EXPECT_TRUE(sip.activeCall()->isOnHold);
    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("PausedByRemote"))) << peer->history().join(QLatin1Char(',')).toStdString();
    // Pausing, then Paused once the far end agreed.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.countLog(QStringLiteral("Llamada en espera")) == 2; }, 5000));
    // The second request says "sin cambios" with the state Paused, which is why both hold lines
    // are awaited first: asked earlier, the call would still be pausing.
    sip.setHeld(true);
    EXPECT_TRUE(engine.hasLog(QStringLiteral("setHeld(true) sin cambios (estado SIP Paused)")));
    sip.setHeld(false);
    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("StreamsRunning")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    EXPECT_FALSE(sip.activeCall()->isOnHold);
    // Resuming again is a no-op once this side's call runs again; until then
    // the engine only answers that it is still resuming, so ask until then.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&sip] { sip.setHeld(false); });
    again.start(50);
    EXPECT_TRUE(engine.waitLog(QStringLiteral("setHeld(false) sin cambios (estado SIP StreamsRunning)"), 5000));
    // Stopped before the hang-up, or a later tick would ask an ending call to resume.
    again.stop();

    // Read before hanging up, so the wait below ends on this call's release and not on a line that
    // was already there.
    const int released = engine.countLog(QStringLiteral("Call released"));
    sip.hangupCall();
    // The hang-up publishes "ended" straight away; the active call is cleared only later, when
    // waitCallState sees no call at all.
    EXPECT_EQ(engine.callState(), ActiveCallState::ended);
    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("Released")));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    // The End event after the local hang-up still finds the call published.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !engine.history.isEmpty(); }, 5000));
    // Released is the library's last word on the call: nothing is recorded after it.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.countLog(QStringLiteral("Call released")) > released; }, 5000));
    ASSERT_EQ(engine.history.size(), 1);
    // The hang-up ended the call; the End that follows ends nothing more.
    EXPECT_EQ(engine.countLog(QStringLiteral("Llamada finalizada")), 1);
    // The record keeps the number as shown, with its inner space, not the dialled form.
    EXPECT_EQ(engine.history[0].number, QStringLiteral("20 02"));
    EXPECT_EQ(engine.history[0].status, CallStatus::answered);
    EXPECT_EQ(engine.history[0].direction, CallDirection::outbound);
    EXPECT_TRUE(engine.history[0].duration.has_value());
    // The last ended call stays readable after the active call has been cleared.
    ASSERT_TRUE(sip.lastEndedCall());
    EXPECT_EQ(sip.lastEndedCall()->remoteNumber, QStringLiteral("20 02"));
}

TEST_F(SIPCallTest, IncomingCallRingsAndASecondCallerGets486)
{
    SIPManager &sip = *engine.sip;
    ASSERT_TRUE(peer->call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    EXPECT_TRUE(sip.incomingCallPending());
    EXPECT_EQ(sip.activeCall()->direction, CallDirection::inbound);
    EXPECT_EQ(sip.activeCall()->remoteNumber, QStringLiteral("2002"));

    // A third account is needed because the engine's line has to be occupied by 2002 while this
    // call comes in.
    SipFarEnd second(QStringLiteral("2003"), kamailio.port());
    ASSERT_TRUE(second.registerAndWait());
    ASSERT_TRUE(second.call(QStringLiteral("2001")));
    // The history is searched instead of the current state, since the caller may already have
    // moved on from Error or End by the time it is looked at.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return second.history().contains(QStringLiteral("Error")) || second.history().contains(QStringLiteral("End")); }, 10'000))
        << second.history().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Entrante de 2003 RECHAZADA (486 ocupado): ya hay una llamada en curso")));
    // Only the refused caller has a record so far: the first call is still ringing, and its own
    // comes when it ends.
    ASSERT_EQ(engine.history.size(), 1);
    EXPECT_EQ(engine.history[0].number, QStringLiteral("2003"));
    EXPECT_EQ(engine.history[0].status, CallStatus::missed);
    // The ringing call is undisturbed.
    EXPECT_EQ(engine.callState(), ActiveCallState::ringing);

    sip.answerCall();
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    EXPECT_FALSE(sip.incomingCallPending());
    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("StreamsRunning")));
    // With the call already answered nothing is left ringing, so this one only logs a line and the
    // call goes on.
    sip.answerCall();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("answerCall — no hay ninguna entrante sonando")));

    ASSERT_TRUE(peer->terminate());
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ended));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    // Records follow the order in which calls ended: the refused 2003 first, then 2002.
    ASSERT_EQ(engine.history.size(), 2);
    EXPECT_EQ(engine.countLog(QStringLiteral("Llamada finalizada")), 1);
    EXPECT_EQ(engine.history[1].number, QStringLiteral("2002"));
    EXPECT_EQ(engine.history[1].status, CallStatus::answered);
    EXPECT_EQ(engine.history[1].direction, CallDirection::inbound);
}

// The library's news of the answer comes after a hang-up made in the same
// turn: it must not bring the call back, nor end it a second time.
TEST_F(SIPCallTest, HangingUpRightAfterAnsweringEndsTheCallOnce)
{
    SIPManager &sip = *engine.sip;
    ASSERT_TRUE(peer->call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    sip.answerCall();
    sip.hangupCall();
    EXPECT_EQ(engine.callState(), ActiveCallState::ended);
    bool cameBack = false;
    QObject watch;
    // Connected after the hang-up, so the changes made by answering are not counted. Any later
    // notice that shows a call in a state other than ended sets the flag. The flag is declared
    // before the context object and so outlives the connection that writes to it.
    QObject::connect(&sip, &SIPManager::activeCallChanged, &watch, [&] {
        cameBack = cameBack || (sip.activeCall() && sip.activeCall()->state != ActiveCallState::ended);
    });
    ASSERT_TRUE(waitPeer(*peer, QStringLiteral("Released")));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_FALSE(cameBack);
    EXPECT_EQ(engine.countLog(QStringLiteral("Llamada finalizada")), 1);
    ASSERT_EQ(engine.history.size(), 1);
    // The call was answered first, so it counts as answered although it was hung up in the same
    // turn.
    EXPECT_EQ(engine.history[0].status, CallStatus::answered);
}

// A quiet engine iterates slowly (here: not at all by its timer), yet a call
// coming in is read as soon as its INVITE reaches the core's socket.
TEST(SIPQuietEngineTest, IncomingCallWakesAQuietEngine)
{
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
    // Ten minutes between idle iterations is far more than the 5 s allowed for ringing, so the
    // slow timer cannot be what reads the INVITE. The 300 ms of quiet lets the engine reach that
    // pace soon after registering.
    SipTestEngine engine(0.05, [](SIPManager::Options &o) {
        o.idleIterateMs = 10 * 60 * 1000;
        o.quietBeforeIdleMs = 300;
    });
    ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd peer(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(peer.registerAndWait());
    const IteratePacer *pacer = engine.sip->iteratePacer();
    ASSERT_NE(pacer, nullptr);
    // The engine has to be idle before the call is placed. At full pace it would read the INVITE
    // on its next tick, and the test would prove nothing about waking.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return pacer->isIdle(); }, 5000));
    // With no socket watched, the INVITE would have nothing to wake the engine with.
    EXPECT_GE(pacer->watchedSocketCount(), 1);

    ASSERT_TRUE(peer.call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing, 5000));
    // A call under way keeps the engine at full pace.
    EXPECT_FALSE(pacer->isIdle());
    engine.sip->answerCall();
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(peer.terminate());
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
}

TEST_F(SIPCallTest, RejectedCallIsRecordedOnceAsMissed)
{
    struct Case {
        bool busy;
        const char *reason;
    };
    // Both ways of refusing must leave the same single record. The history is cleared each round
    // so the count of one holds for the second as well.
    for (const Case c : {Case{true, "Busy"}, Case{false, "Declined"}}) {
        SCOPED_TRACE(c.reason);
        engine.history.clear();
        // A declined call is the line's no more: its end comes as a foreign call's.
        const QString releasedLine = QStringLiteral("Evento Released de una llamada ajena — ignorado");
        // The second round starts with the first round's line already in the log, so the wait
        // compares with this count.
        const int released = engine.countLog(releasedLine);
        ASSERT_TRUE(peer->call(QStringLiteral("2001")));
        ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
        engine.sip->rejectCall(c.busy);
        // The line is free as soon as the call is rejected, before the far end has heard of it.
        EXPECT_FALSE(engine.sip->activeCall());
        ASSERT_TRUE(waitPeer(*peer, QStringLiteral("Released")));
        // Released is the library's last word on the call: nothing is recorded after it.
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.countLog(releasedLine) > released; }, 5000));
        ASSERT_EQ(engine.history.size(), 1);
        EXPECT_EQ(engine.history[0].status, CallStatus::missed);
        // A call that was never answered has no duration at all, rather than a duration of zero.
        EXPECT_FALSE(engine.history[0].duration);
    }
}

TEST_F(SIPCallTest, ForgettingTheAccountLeavesNothingOfTheUserInTheLibrary)
{
    SIPManager &sip = *engine.sip;
    // A whole answered call comes first so that the library has something to forget; without it
    // the zeros below would hold from the start.
    ASSERT_TRUE(peer->call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    sip.answerCall();
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(peer->terminate());
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    ASSERT_GT(sip.libraryTraces().callLogs, 0);
    ASSERT_GT(sip.libraryTraces().authInfos, 0);

    sip.forgetAccount();
    // Read before the server has confirmed the unregistration: the traces must be gone by the time
    // forgetAccount returns. The accounts are counted again after "Desregistrado", so that the
    // late answer cannot leave one behind.
    const SIPManager::LibraryTraces traces = sip.libraryTraces();
    EXPECT_EQ(traces.callLogs, 0);
    EXPECT_EQ(traces.authInfos, 0);
    EXPECT_EQ(traces.accounts, 0);
    ASSERT_TRUE(engine.waitLog(QStringLiteral("Desregistrado")));
    EXPECT_EQ(sip.libraryTraces().accounts, 0);

    // Nor in the library's files: no number of either side, in any byte.
    QDirIterator files(engine.dir.filePath(QStringLiteral("linphone")), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The search runs over raw bytes, so databases and other binary files are covered as well
        // as text. Both numbers are looked for because a call log names both sides.
        const QByteArray bytes = file.readAll();
        for (const char *number : {"2002", "2001"})
            EXPECT_FALSE(bytes.contains(number)) << file.fileName().toStdString() << " holds " << number;
    }

    // The next user links on the same core and calls out.
    ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()));
    sip.makeCall(QStringLiteral("2002"));
    EXPECT_TRUE(waitPeer(*peer, QStringLiteral("IncomingReceived")));
}

TEST_F(SIPCallTest, BusyCalleeGivesTheSpanishTextAFailedRecordAndANotice)
{
    // SIPp has to be listening before the call is made, since Kamailio sends 486 to its port.
    SippProcess sipp;
    ASSERT_TRUE(sipp.start(busyScenario, sippPort));
    engine.sip->makeCall(QStringLiteral("486"));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.sip->lastCallError().has_value(); }, 10'000))
        << engine.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(engine.sip->lastCallError(), QStringLiteral("Ocupado"));
    // The log keeps the library's own phrase and reason, while the screen and the notice get the
    // Spanish word.
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Call ERROR: Busy Here (reason Busy)")));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    // A refused outgoing call is recorded as failed; missed is what a refused incoming call gets.
    ASSERT_EQ(engine.history.size(), 1);
    EXPECT_EQ(engine.history[0].status, CallStatus::failed);
    ASSERT_FALSE(engine.notices.items().isEmpty());
    EXPECT_EQ(engine.notices.items().last().text, QStringLiteral("Ocupado"));
    EXPECT_EQ(engine.notices.items().last().kind, Notice::Kind::error);
    EXPECT_EQ(sipp.waitForFinished(5000), 0);
}

// The far end's refusal as the screen reads it: in Spanish where the
// library files it under a reason with a word of its own, else with the
// library's message.
TEST_F(SIPCallTest, ARefusedCallReadsInSpanishOrWithTheLibrarysMessage)
{
    // 480 comes under a reason with its own word, so its phrase is not shown. 405 and 499 do not,
    // so the phrase of the status line goes in brackets: "499 Something Odd" gives "Error en la
    // llamada (Something Odd)".
    const struct {
        const char *statusLine;
        const char *shown;
    } cases[] = {
        {"480 Temporarily Unavailable", "No disponible"},
        {"405 Method Not Allowed", "Error en la llamada (Method Not Allowed)"},
        {"499 Something Odd", "Error en la llamada (Something Odd)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statusLine);
        SippProcess sipp;
        // The replacement works on a copy, so the shared script still says 486 in the next round.
        QString scenario = busyScenario;
        scenario.replace(QStringLiteral("486 Busy Here"), QString::fromUtf8(c.statusLine));
        ASSERT_TRUE(sipp.start(scenario, sippPort));
        engine.sip->makeCall(QStringLiteral("486"));
        // From the second round on this relies on makeCall clearing the previous error; otherwise
        // the wait would end at once with the old text.
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.sip->lastCallError().has_value(); }, 10'000))
            << engine.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(engine.sip->lastCallError(), QString::fromUtf8(c.shown));
        ASSERT_FALSE(engine.notices.items().isEmpty());
        EXPECT_EQ(engine.notices.items().last().text, QString::fromUtf8(c.shown));
        // The next round dials on the same engine, so this call has to be gone first.
        ASSERT_TRUE(engine.waitCallState(std::nullopt));
        // Each round starts SIPp on the same port, so the one before must have exited.
        EXPECT_EQ(sipp.waitForFinished(5000), 0);
    }
}

// Dots and the digits between them go out as typed: what a dot means is the
// PBX's to say.
TEST_F(SIPCallTest, ADottedNumberIsDialledAsWritten)
{
    SippProcess sipp;
    ASSERT_TRUE(sipp.start(busyScenario, sippPort));
    engine.sip->makeCall(QStringLiteral(" 91.555.12.34 "));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.sip->lastCallError().has_value(); }, 10'000))
        << engine.messages().join(QLatin1Char('\n')).toStdString();
    // SIPp is left to finish before its messages are searched.
    EXPECT_EQ(sipp.waitForFinished(5000), 0);
    // The request line is the proof that the dots survive the whole way; only the spaces around
    // the number are gone.
    EXPECT_TRUE(sipp.messages().contains(QStringLiteral("INVITE sip:91.555.12.34@127.0.0.1 SIP/2.0")))
        << sipp.messages().toStdString();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("INVITE enviado a 91.555.12.34@127.0.0.1")));
}

TEST_F(SIPCallTest, DialStringsThatPlaceNoCall)
{
    struct Case {
        QString typed;
        std::optional<QString> error;
    };
    // Spaces alone count as nothing typed and give no error. "( ) -" does give one, because
    // something was typed and nothing is left once the separators are dropped. A comma, a tab or
    // an accented letter refuses the whole string; it is not dialled without that character.
    const QList<Case> cases{
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("( ) -"), QStringLiteral("Número no válido")},
        {QStringLiteral("20,02"), QStringLiteral("Número no válido")},
        {QStringLiteral("20\t02"), QStringLiteral("Número no válido")},
        {QStringLiteral("josé"), QStringLiteral("Número no válido")},
    };
    engine.callsTabShown = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        engine.sip->makeCall(c.typed);
        EXPECT_EQ(engine.sip->lastCallError(), c.error);
        EXPECT_FALSE(engine.sip->activeCall());
    }
    // On the dial-pad tab the text is shown there, not as a notice.
    EXPECT_TRUE(engine.notices.items().isEmpty());

    engine.sip->unregister();
    // The line has to be down before the next call, so that the valid number 2002 fails for the
    // missing registration and not for its form.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.hasLog(QStringLiteral("Desregistrado")); }, 5000));
    engine.callsTabShown = false;
    engine.sip->makeCall(QStringLiteral("2002"));
    EXPECT_EQ(engine.sip->lastCallError(), QStringLiteral("Sin conexión con la centralita: la línea no está registrada"));
    // Exactly one: with the dial-pad tab no longer shown, this error becomes a notice, and the
    // earlier ones left none.
    ASSERT_EQ(engine.notices.items().size(), 1);
}

TEST(SIPDialString, SanitizerRules)
{
    // Spaces, hyphens and brackets are dropped, so "+34 (91) 123-45-67" becomes +34911234567.
    // Letters, dots, underscores, "*", "#" and "+" are kept where they stand. A non-breaking space
    // is dropped like a plain one, but a tab, slash or comma refuses the string. When nothing is
    // left the result is no value, not an empty string.
    const QList<QPair<QString, std::optional<QString>>> cases{
        {QStringLiteral("+34 (91) 123-45-67"), QStringLiteral("+34911234567")},
        {QStringLiteral(" ana.perez_2 "), QStringLiteral("ana.perez_2")},
        {QStringLiteral("*72#"), QStringLiteral("*72#")},
        {QStringLiteral("91.555.12.34"), QStringLiteral("91.555.12.34")},
        {QStringLiteral("00 34 91 555"), QStringLiteral("003491555")},
        {QStringLiteral("+"), QStringLiteral("+")}, // a "+" anywhere is kept
        {QStringLiteral("1+2"), QStringLiteral("1+2")},
        {QStringLiteral("20\u00A002"), QStringLiteral("2002")},
        {QStringLiteral("20/02"), std::nullopt},
        {QStringLiteral("20,02"), std::nullopt},
        {QStringLiteral("20\t02"), std::nullopt},
        {QStringLiteral("ñ"), std::nullopt},
        {QStringLiteral("()- "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(SIPManager::sanitizeDialString(input), expected) << input.toStdString();
    // No input gives no result, the same as an empty string.
    EXPECT_EQ(SIPManager::sanitizeDialString(std::nullopt), std::nullopt);
}

// The text a failed call shows. A reason with a word of its own says it,
// whatever the library's message; any other shows the message, when there
// is one, after "Error en la llamada".
TEST(SIPCallErrors, ReasonTexts)
{
    // liblinphone's reason values.
    enum R { None = 0, NoResponse = 1, Forbidden = 2, Declined = 3, NotFound = 4, NotAnswered = 5, Busy = 6,
             UnsupportedContent = 7, BadEvent = 8, IOError = 9, DoNotDisturb = 10, Unauthorized = 11,
             NotAcceptable = 12, NoMatch = 13, MovedPermanently = 14, Gone = 15, TemporarilyUnavailable = 16,
             AddressIncomplete = 17, NotImplemented = 18, BadGateway = 19, SessionIntervalTooSmall = 20,
             ServerTimeout = 21, Unknown = 22, Transferred = 23 };
    // The reason decides first: DoNotDisturb arrives with "Busy Everywhere" and still reads "No
    // molestar", and Busy with an empty message still reads "Ocupado". Some reasons share a text,
    // such as NoResponse and NotAnswered. For the rest an empty message gives the bare text,
    // without empty brackets.
    const struct {
        R reason;
        const char *message; // what liblinphone says alongside
        const char *shown;
    } cases[] = {
        {NoResponse, "Request Timeout", "Sin respuesta"},
        {NotAnswered, "Not answered", "Sin respuesta"},
        {Forbidden, "Forbidden", "Llamada no permitida"},
        {Declined, "Call declined", "Llamada rechazada"},
        {NotFound, "Not Found", "Número no encontrado"},
        {Busy, "Busy Here", "Ocupado"},
        {UnsupportedContent, "Unsupported Media Type", "Formato de audio no compatible"},
        {NotAcceptable, "Not Acceptable Here", "Formato de audio no compatible"},
        {IOError, "io error", "Error de red"},
        {DoNotDisturb, "Busy Everywhere", "No molestar"},
        {Unauthorized, "Unauthorized", "No autorizado"},
        {TemporarilyUnavailable, "Temporarily Unavailable", "No disponible"},
        {AddressIncomplete, "Address Incomplete", "Número incompleto"},
        {ServerTimeout, "Server Time-out", "La centralita no responde"},
        {Busy, "", "Ocupado"},
        // No word of its own: the message, or the bare text.
        {Unknown, "Method Not Allowed", "Error en la llamada (Method Not Allowed)"},
        {Unknown, "", "Error en la llamada"},
        {None, "", "Error en la llamada"},
        {None, "Call terminated", "Error en la llamada (Call terminated)"},
        {BadEvent, "Bad Event", "Error en la llamada (Bad Event)"},
        {NoMatch, "Call Does Not Exist", "Error en la llamada (Call Does Not Exist)"},
        {MovedPermanently, "Moved Permanently", "Error en la llamada (Moved Permanently)"},
        {Gone, "", "Error en la llamada"},
        {NotImplemented, "Not Implemented", "Error en la llamada (Not Implemented)"},
        {BadGateway, "Bad Gateway", "Error en la llamada (Bad Gateway)"},
        {SessionIntervalTooSmall, "Session Interval Too Small", "Error en la llamada (Session Interval Too Small)"},
        {Transferred, "", "Error en la llamada"},
    };
    for (const auto &c : cases) {
        // The reason is passed as a plain number, so the values in the enum above have to match
        // the library's.
        EXPECT_EQ(SIPManager::callErrorText(int(c.reason), QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << "reason " << int(c.reason) << ", message \"" << c.message << '"';
    }
}

} // namespace

namespace {

TEST(SIPDemoCall, RingsThenConnectsAndStopsWhenHungUp)
{
    SipTestEngine e(0.1);
    // Puts the engine in its simulated mode, so calls can be made with no server and no
    // registration.
    e.sip->activateDemoRegistration();
    e.sip->makeCall(QStringLiteral("600 100 200"), QStringLiteral("Demo"));
    // The first state is there when makeCall returns; ringing and active follow by timer.
    EXPECT_EQ(e.callState(), ActiveCallState::connecting);
    ASSERT_TRUE(e.waitCallState(ActiveCallState::ringing, 2000));
    ASSERT_TRUE(e.waitCallState(ActiveCallState::active, 2000));
    EXPECT_TRUE(e.sip->activeCall()->startTime);
    e.sip->setHeld(true);
    EXPECT_EQ(e.callState(), ActiveCallState::onHold);
    EXPECT_TRUE(e.hasLog(QStringLiteral("[DEMO] Llamada en espera")));
    e.sip->hangupCall();
    ASSERT_TRUE(e.waitCallState(std::nullopt, 2000));
    // Its history record, as a real call's end gives one.
    ASSERT_EQ(e.history.size(), 1);
    // The number is recorded as typed, inner spaces included, as for a real call.
    EXPECT_EQ(e.history[0].number, QStringLiteral("600 100 200"));
    EXPECT_EQ(e.history[0].direction, CallDirection::outbound);
    EXPECT_EQ(e.history[0].status, CallStatus::answered);

    // Hung up before it rings: it never rings, and stays unanswered.
    e.sip->makeCall(QStringLiteral("600100200"));
    // Hung up in the same turn, before any timed step could run: the steps still waiting to ring
    // and connect must not act on the ended call.
    e.sip->hangupCall();
    EXPECT_EQ(e.callState(), ActiveCallState::ended);
    // The record is written during the hang-up itself, so there is nothing to wait for.
    // Unanswered, it is filed as missed although the call was outgoing.
    ASSERT_EQ(e.history.size(), 2);
    EXPECT_EQ(e.history[1].status, CallStatus::missed);
    EXPECT_FALSE(e.history[1].duration);
    // The simulated call's steps are timed on the engine's clock.
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_FALSE(e.sip->activeCall());
    // The only connection is the first call's. Checked once the engine is idle, when a leftover
    // step of the second call would already have run.
    EXPECT_EQ(e.countLog(QStringLiteral("[DEMO] Llamada conectada")), 1);
}

} // namespace
