// The operator's own call through the SIP facade over the scripted engine,
// the test playing the far ends: derivation, consultation (complete and go
// back), blind transfer with its notice after the outcome, tones, hanging up
// with a note.
#include "sip/SipTestEngine.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "support/ConsoleBasics.h"

#include <gtest/gtest.h>

namespace {

// Searches the whole list, since other notices may follow the one wanted. A check that a text is
// absent must therefore come before the step that is meant to post it.
bool posted(const Notices &notices, const QString &text)
{
    for (const Notice &n : notices.items()) {
        if (n.text == text)
            return true;
    }
    return false;
}

// The name is read as UTF-8 so it may hold accents, while the number is plain digits.
OperatorExtensionDTO line(const char *number, const char *name)
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QString::fromUtf8(name);
    return e;
}

} // namespace

// Joins the real console and service to a scripted engine. Tests drive the operator's side through
// the console and the far ends through engine.fake, and then compare what both sides saw.
class OwnCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine registers with the same number that the keychain gives as the own extension.
        // The check against transferring to oneself relies on 2001 being that line.
        ASSERT_TRUE(engine.registerAs(QStringLiteral("2001")));
        ASSERT_TRUE(keychain.set(QStringLiteral("2001"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.keychain = &keychain;
        s.notices = &engine.notices;
        // The engine's clock: its lamps and calls are dated by it.
        s.clock = &engine.clock;
        service = std::make_unique<OperatorService>(s);
        OperatorPanelSnapshot snap;
        // The names matter as well as the numbers: transfer notices use them, as in "Bruno Gil
        // (2003)".
        snap.extensions = {line("2001", "Operadora"), line("2002", "Ana Ruiz"), line("2003", "Bruno Gil")};
        OperatorServiceTestAccess::apply(*service, snap);
        layouts = std::make_unique<OperatorLayoutStore>(keychain);
        OperatorConsole::Collaborators c;
        c.log = &m_basics.log;
        c.navigation = &m_basics.navigation;
        c.service = service.get();
        c.layoutStore = layouts.get();
        c.notices = &engine.notices;
        // The later assignment is the one that counts: the console writes to the engine's log,
        // which is where the tests look with hasLog().
        c.log = &engine.log;
        // The console's own waits (a transfer's outcome, 30 s) never come:
        // every outcome is played before them.
        c.clock = &consoleClock;
        c.sip = [this] { return engine.sip.get(); };
        c.demoActive = [] { return false; };
        c.isProvisioned = [] { return true; };
        console = std::make_unique<OperatorConsole>(c);
    }
    void TearDown() override
    {
        // Ends a call that a test left open, also after a failed check, and then waits until it is
        // gone. This runs before the fixture's members are destroyed, so the console is still
        // there to hear the end.
        if (engine.sip->activeCall())
            engine.sip->hangupCall();
        engine.waitCallState(std::nullopt);
    }

    // The operator calls 2002, which answers.
    void talkTo2002()
    {
        console->dial(QStringLiteral("2002"));
        // Guards the last() below, which needs a non-empty list. The ASSERT macros return without
        // a value, so this helper has to be void.
        ASSERT_FALSE(engine.fake->invited().isEmpty());
        EXPECT_EQ(engine.fake->invited().last(), QStringLiteral("sip:2002@127.0.0.1"));
        engine.fake->farEndRings();
        ASSERT_EQ(engine.callState(), ActiveCallState::ringing);
        const auto ringing = console->ownCalls().ownCall();
        ASSERT_TRUE(ringing.has_value());
        EXPECT_TRUE(ringing->isSip());
        // Ringing at the far end is still an outgoing call for the operator. ownSIPCallIsRinging()
        // is about incoming calls, so it stays false below.
        EXPECT_EQ(ringing->phase, OwnCall::Phase::outgoing);
        EXPECT_TRUE(console->ownCalls().ownSIPCallInProgress()) << "an outgoing call counts from the moment it is placed";
        EXPECT_FALSE(console->ownCalls().ownSIPCallIsRinging());
        engine.fake->farEndAnswers();
        ASSERT_EQ(engine.callState(), ActiveCallState::active);
    }

    // Declared first and so destroyed last, because the console and the service keep pointers to
    // its notices, log and clock.
    FakeSipTestEngine engine;
    ManualClock consoleClock;
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/own-call.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<OperatorLayoutStore> layouts;
    std::unique_ptr<OperatorConsole> console;
};

TEST_F(OwnCallTest, ConsultThenCompleteHandsTheCallOver)
{
    talkTo2002();
    const auto own = console->ownCalls().ownCall();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->phase, OwnCall::Phase::active);
    EXPECT_EQ(own->peerNumber, QStringLiteral("2002"));
    EXPECT_TRUE(own->peerIsExtension);
    // A softphone call has no PBX id and no extension to be dragged from, so it carries the fixed
    // ownSipCallId and an empty string.
    EXPECT_EQ(console->ownCalls().dragPayload(*own), (DraggableCall{ownSipCallId, QString(), QStringLiteral("Tú"), own->peerName}));

    // Dialling again is refused while the call lasts.
    console->dial(QStringLiteral("2003"));
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra")));
    // The own line is never a transfer target.
    console->ownCalls().transferOwnCall(QStringLiteral("2001"), true);
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("No puedes transferir la llamada a tu propia extensión")));
    // The refusal comes before anything starts, so no consultation is left behind.
    EXPECT_EQ(console->ownCalls().consultState(), std::nullopt);

    // Shift+3 style: an attended transfer through the drag id of the own call.
    console->transfer(ownSipCallId, QStringLiteral("2003"), true);
    EXPECT_EQ(console->ownCalls().consultState(), (ConsultState{QStringLiteral("2003"), false}));
    EXPECT_EQ(engine.fake->invited().last(), QStringLiteral("sip:2003@127.0.0.1"));
    // The first call goes on hold a little after the second is placed, so the test waits for the
    // pause before letting the target answer.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.fake->callState() == QStringLiteral("Paused"); }, 10'000));
    engine.fake->consultAnswers();
    EXPECT_EQ(console->ownCalls().consultState(), (ConsultState{QStringLiteral("2003"), true}));
    console->ownCalls().completeConsult();
    // An attended transfer is announced on completion, before the far end reports success further
    // down. A blind one waits for that report.
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)")));
    ASSERT_EQ(engine.fake->referTo().size(), 1);
    // Replaces asks 2002 to take over the consultation already set up with 2003 instead of placing
    // a new call there.
    EXPECT_TRUE(engine.fake->referTo().first().startsWith(QStringLiteral("sip:2003@127.0.0.1?Replaces=")));
    engine.fake->transferSucceeds();
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_EQ(console->ownCalls().ownCall(), std::nullopt);
}

TEST_F(OwnCallTest, CancellingTheConsultationGoesBackToTheHeldCall)
{
    talkTo2002();
    // Completing before the target answers transfers nothing and says so.
    console->ownCalls().transferOwnCall(QStringLiteral("2003"), true);
    engine.fake->consultRings();
    // 2003 is still ringing, so there is no answered call to hand over: no transfer request goes
    // out, and the consultation remains for cancelConsult() to end.
    console->ownCalls().completeConsult();
    EXPECT_FALSE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)")));
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("No se pudo transferir la llamada")));
    EXPECT_TRUE(engine.fake->referTo().isEmpty());

    console->ownCalls().cancelConsult();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Transferencia atendida: cancelando consulta")));
    EXPECT_EQ(engine.fake->consultState(), QStringLiteral("End")) << "the consultation is hung up";
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return console->ownCalls().consultState() == std::nullopt; }, 10'000));
    // The consultation disappearing and the first call resuming are separate steps, so each has
    // its own wait. Reading isHeld before the media runs again could still find the call on hold.
    ASSERT_TRUE(
        SipFarEnd::waitFor([&] { return engine.fake->callState() == QStringLiteral("StreamsRunning"); }, 10'000));
    const auto own = console->ownCalls().ownCall();
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(own->isHeld);

    // Tones while the pad is open, then hanging up writes the call's note.
    console->ownCalls().toggleDTMFPad();
    ConsoleKeyPress five;
    five.text = QStringLiteral("5");
    five.characters = QStringLiteral("5");
    five.favoriteDigit = 5;
    EXPECT_TRUE(console->handleKey(five));
    ConsoleKeyPress ctrlFive = five;
    ctrlFive.ctrl = true;
    EXPECT_FALSE(console->handleKey(ctrlFive)) << "Ctrl+5 is no tone";
    // Still a single "5" after two key presses: Ctrl+5 added nothing, neither to the console's
    // record nor to what the engine sent.
    EXPECT_EQ(console->ownCalls().dtmfSent(), QStringLiteral("5"));
    EXPECT_EQ(engine.fake->dtmfSent(), QStringLiteral("5"));

    // The note is kept under the peer's number and trimmed when written: the spaces and the line
    // break around it are missing from the log line below.
    console->ownCalls().setCallNote(QStringLiteral("2002"), QStringLiteral("  quiere presupuesto \n"));
    console->ownCalls().hangUpOwnCall();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Nota de llamada con ") + own->peerName + QStringLiteral(": quiere presupuesto")));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
}

TEST_F(OwnCallTest, BlindTransferIsAnnouncedOnlyOnceTheCallWentOver)
{
    talkTo2002();
    // A target the engine refuses: no success notice, the call stays.
    console->ownCalls().transferOwnCall(QStringLiteral("20/03"), false);
    EXPECT_FALSE(posted(engine.notices, QStringLiteral("Transferida a 20/03")));
    EXPECT_EQ(engine.callState(), ActiveCallState::active);
    EXPECT_TRUE(engine.fake->referTo().isEmpty());

    console->ownCalls().transferOwnCall(QStringLiteral("2003"), false);
    // The plain address, without Replaces, marks a blind transfer. The list is compared whole, so
    // the refused attempt above must have added nothing.
    EXPECT_EQ(engine.fake->referTo(), QStringList{QStringLiteral("sip:2003@127.0.0.1")});
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::onHold)) << "the far end holds the call while it transfers";
    EXPECT_FALSE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)"))) << "not before the outcome";
    engine.fake->transferSucceeds();
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)")));
    // Read straight after the success, the call is still present as ended. TearDown() waits for it
    // to disappear.
    EXPECT_EQ(engine.callState(), ActiveCallState::ended);
}

TEST_F(OwnCallTest, IncomingCallRingsAnswersAndRejects)
{
    engine.fake->incomingCall(QStringLiteral("2002"));
    ASSERT_TRUE(console->ownCalls().ownSIPCallIsRinging());
    auto own = console->ownCalls().ownCall();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->phase, OwnCall::Phase::incoming);
    // The counterpart of the outgoing case in talkTo2002(), where the call counts as in progress
    // while it is still ringing.
    EXPECT_FALSE(console->ownCalls().ownSIPCallInProgress()) << "an incoming call counts once answered";

    // Return with nothing focused answers the ringing softphone call.
    ConsoleKeyPress ret;
    ret.key = ConsoleKeyPress::Key::returnKey;
    EXPECT_TRUE(console->handleKey(ret));
    ASSERT_EQ(engine.callState(), ActiveCallState::active);
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Usuario contestó la llamada (↩)")));
    engine.fake->settle();
    console->ownCalls().hangUpOwnCall();
    // The first call must be gone completely before the second comes in, or the engine would still
    // have an active call.
    ASSERT_TRUE(engine.waitCallState(std::nullopt));

    // Ending a call that still rings rejects it: declined, never answered.
    engine.fake->incomingCall(QStringLiteral("2002"));
    ASSERT_TRUE(console->ownCalls().ownSIPCallIsRinging());
    // The same method as for the answered call above. What it does depends on the state: it hangs
    // up an answered call and declines a ringing one, and the far end sees Declined.
    console->ownCalls().hangUpOwnCall();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Llamada rechazada")));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_EQ(engine.fake->declinedWith(), FakeSIPEngine::Reason::Declined);
}
