// In demo mode a transfer of the softphone's own call goes through the
// simulated PBX as a REFER would through a real one: the target rings with
// the caller, the caller stays on its line, and the softphone's call ends.
#include "AppFixture.h"

#include "demo/SimulatedBackends.h"

#include <QCoro/QCoroTask>

namespace {

class DemoTransferTest : public AppTest {
protected:
    void TearDown() override
    {
        if (m_pbx)
            m_pbx->setFrozen(false);
        AppTest::TearDown();
    }

    void refresh() { QCoro::waitFor(m_services->operatorService().refresh()); }
    OperatorExtensionDTO line(const char *number)
    {
        return m_services->operatorService().extension(QString::fromLatin1(number)).value_or(OperatorExtensionDTO{});
    }

    OperatorDemoData::Simulation *m_pbx = nullptr;
};

} // namespace

TEST_F(DemoTransferTest, TheTargetRingsWithTheCallerAndTheCallerStaysOnTheLine)
{
    demo::SimulatedBackends &simulated = demo::installSimulatedBackends();
    m_pbx = &simulated.operatorPanel();
    m_pbx->reset();
    m_pbx->setFrozen(true);
    m_pm->activateDemoMode();
    ASSERT_TRUE(m_sip->isDemo());
    refresh();
    ASSERT_TRUE(m_services->operatorService().hasLoadedOnce());

    // The receptionist (100) calls Tomás Rubio (301) from the softphone.
    m_sip->makeCall(QStringLiteral("301"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sip->activeCall() && m_sip->activeCall()->startTime; }, 10000));
    refresh();
    ASSERT_EQ(line("301").calls.size(), 1);

    // Put through to Alicia Méndez (400).
    ASSERT_TRUE(console().ownCalls().transferOwnCall(QStringLiteral("400"), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console().actionsInFlight() == 0; }, 10000));
    refresh();
    const OperatorExtensionDTO target = line("400");
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.presence, PresenceState::ringing);
    EXPECT_EQ(target.calls[0].peerNumber, QStringLiteral("301"));
    const OperatorExtensionDTO caller = line("301");
    ASSERT_EQ(caller.calls.size(), 1) << "the caller is not dropped";
    EXPECT_EQ(caller.presence, PresenceState::talking);
    EXPECT_EQ(caller.calls[0].peerNumber, QStringLiteral("400"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_sip->activeCall(); }, 10000)) << "the softphone's call ends";
    refresh();
    for (const LiveCall &c : line("100").calls)
        EXPECT_NE(c.peerNumber, QStringLiteral("301")) << "the operator's line no longer holds the call";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<Notice> items = m_notices->items();
        return std::any_of(items.cbegin(), items.cend(),
                           [](const Notice &n) { return n.text.startsWith(QStringLiteral("Transferida a ")); });
    }, 5000));
}
