/*
 * Exercises blind and attended call transfer end to end through a local Kamailio server. The
 * fixture registers the engine as 2001 and two far ends as 2002 and 2003, then brings up a call
 * from 2001 to 2002, so each test starts with that call active. The tests act on the engine and
 * check both sides: its state and log, and what the far ends saw, namely their call state, their
 * remote party and the Refer-To they received.
 */
#include "SipTestEngine.h"

#include "support/KamailioServer.h"

#include <gtest/gtest.h>

namespace {

class SIPTransferTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests can rely on an
    // established call.
    void SetUp() override
    {
        ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
        ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()));
        // The far ends are built here and not as plain members because they need the server's
        // port, which is read once it has started.
        held = std::make_unique<SipFarEnd>(QStringLiteral("2002"), kamailio.port());
        target = std::make_unique<SipFarEnd>(QStringLiteral("2003"), kamailio.port());
        ASSERT_TRUE(held->registerAndWait());
        ASSERT_TRUE(target->registerAndWait());
        // Set before the call is placed. Only 2002 answers by itself; 2003 is left to ring unless
        // a test says otherwise.
        held->setAutoAnswer(true);
        engine.sip->makeCall(QStringLiteral("2002"));
        ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return held->state() == QStringLiteral("StreamsRunning"); }, 10'000));
    }

    // Members are destroyed in reverse order, so the server outlives the engine and both far ends.
    KamailioServer kamailio;
    SipTestEngine engine;
    std::unique_ptr<SipFarEnd> held;
    std::unique_ptr<SipFarEnd> target;
};

TEST_F(SIPTransferTest, BlindTransferRefersTheCallToTheTarget)
{
    target->setAutoAnswer(true);
    // The blanks around the number must be dropped: the log line and the Refer-To both carry plain
    // 2003.
    engine.sip->blindTransfer(QStringLiteral(" 2003 "));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("REFER a 2003")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !held->referTo().isEmpty(); }, 10'000));
    EXPECT_TRUE(held->referTo().first().contains(QStringLiteral("sip:2003@127.0.0.1")));
    EXPECT_FALSE(held->referTo().first().contains(QStringLiteral("Replaces")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return target->state() == QStringLiteral("StreamsRunning"); }, 10'000));
    // 2003 sees 2002 as its peer, not 2001: the referred party places the new call itself.
    EXPECT_EQ(target->remoteUser(), QStringLiteral("2002"));
    EXPECT_TRUE(engine.waitLog(QStringLiteral("Transferencia aceptada por el destino")));
}

TEST_F(SIPTransferTest, AttendedTransferSendsReferWithReplaces)
{
    target->setAutoAnswer(true);
    engine.sip->startAttendedTransfer(QStringLiteral("2003"));
    EXPECT_EQ(engine.sip->attendedTransferState(), SIPManager::AttendedTransferState::calling);
    EXPECT_EQ(engine.sip->attendedTransferNumber(), QStringLiteral("2003"));
    // A second consultation is refused while the first is still calling; the steps below go on
    // with 2003.
    engine.sip->startAttendedTransfer(QStringLiteral("2004"));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("startAttendedTransfer - ya hay una consulta en curso")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return held->state() == QStringLiteral("PausedByRemote"); }, 10'000));
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return engine.sip->attendedTransferState() == SIPManager::AttendedTransferState::connected; }, 10'000));

    engine.sip->completeAttendedTransfer();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Transferencia atendida: REFER enviado")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !held->referTo().isEmpty(); }, 10'000));
    // Replaces names the consultation's dialog, so 2003 swaps its call with 2001 for the one
    // arriving from 2002.
    EXPECT_TRUE(held->referTo().first().contains(QStringLiteral("Replaces")))
        << held->referTo().first().toStdString();
    // The target ends up talking to the held party, the consultation replaced.
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return target->remoteUser() == QStringLiteral("2002") && target->state() == QStringLiteral("StreamsRunning"); },
        10'000));
    // Both of this side's legs end; the published call goes away.
    ASSERT_TRUE(engine.waitCallState(std::nullopt, 15'000));
    EXPECT_TRUE(SipFarEnd::waitFor(
        [&] { return engine.sip->attendedTransferState() == SIPManager::AttendedTransferState::none; }, 10'000));
}

TEST_F(SIPTransferTest, CancelledConsultationResumesTheHeldCall)
{
    // No consultation has been started yet, so completing is refused with a log line.
    engine.sip->completeAttendedTransfer();
    EXPECT_TRUE(engine.hasLog(QStringLiteral("completeAttendedTransfer - la consulta no está establecida")));

    engine.sip->startAttendedTransfer(QStringLiteral("2003"));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return target->state() == QStringLiteral("IncomingReceived"); }, 10'000));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return held->state() == QStringLiteral("PausedByRemote"); }, 10'000));
    // 2003 is ringing but has not answered: refused again, which takes the count from 1 to 2.
    engine.sip->completeAttendedTransfer();
    EXPECT_EQ(engine.countLog(QStringLiteral("completeAttendedTransfer - la consulta no está establecida")), 2);

    engine.sip->cancelAttendedTransfer();
    // Looks in the history because End is a passing state that Released may already have followed.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return target->history().contains(QStringLiteral("End")); }, 10'000));
    ASSERT_TRUE(engine.waitLog(QStringLiteral("Consulta terminada sin transferir — llamada original reanudada")));
    EXPECT_EQ(engine.sip->attendedTransferState(), SIPManager::AttendedTransferState::none);
    EXPECT_TRUE(engine.sip->attendedTransferNumber().isEmpty());
    EXPECT_EQ(engine.callState(), ActiveCallState::active);
    EXPECT_FALSE(engine.sip->activeCall()->isOnHold);
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return held->state() == QStringLiteral("StreamsRunning"); }, 10'000));
    // Neither refused completion nor the cancellation sent 2002 a REFER.
    EXPECT_TRUE(held->referTo().isEmpty());
}

TEST_F(SIPTransferTest, InvalidTargetsAreRefused)
{
    engine.sip->blindTransfer(QStringLiteral("20/03"));
    EXPECT_EQ(engine.sip->lastCallError(), QStringLiteral("No se pudo transferir: el número no es válido"));
    // The same kind of bad number gives a different message here, since a consultation begins as a
    // call.
    engine.sip->startAttendedTransfer(QStringLiteral("20,03"));
    EXPECT_EQ(engine.sip->lastCallError(), QStringLiteral("No se pudo llamar a 20,03: el número no es válido"));
    engine.sip->blindTransfer(QStringLiteral("   "));
    EXPECT_EQ(engine.sip->attendedTransferState(), SIPManager::AttendedTransferState::none);
    EXPECT_TRUE(held->referTo().isEmpty());
}

} // namespace
