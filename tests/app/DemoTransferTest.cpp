// In demo mode the softphone's call has no far end to take a REFER: a blind
// transfer of it simply ends it and says so, and the simulated PBX, which
// never saw it, is left as it was.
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

TEST_F(DemoTransferTest, ABlindTransferEndsTheSoftphoneCallAndLeavesThePbxAsItWas)
{
    demo::SimulatedBackends &simulated = demo::installSimulatedBackends();
    m_pbx = &simulated.operatorPanel();
    m_pbx->reset();
    m_pbx->setFrozen(true);
    m_pm->activateDemoMode();
    ASSERT_TRUE(m_sip->isDemo());
    refresh();
    ASSERT_TRUE(m_services->operatorService().hasLoadedOnce());
    const QList<OperatorExtensionDTO> before = m_services->operatorService().extensions();

    // The receptionist (100) calls Tomás Rubio (301) from the softphone.
    m_sip->makeCall(QStringLiteral("301"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sip->activeCall() && m_sip->activeCall()->startTime; }, 10000));
    refresh();
    EXPECT_TRUE(line("301").calls.isEmpty()) << "the simulated PBX does not see the softphone";

    // Put through to Alicia Méndez (400).
    ASSERT_TRUE(console().ownCalls().transferOwnCall(QStringLiteral("400"), false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_sip->activeCall(); }, 10000)) << "the softphone's call ends";
    const QList<Notice> items = m_notices->items();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.last().text, QStringLiteral("Transferida a ") + console().label(QStringLiteral("400")));
    EXPECT_EQ(console().actionsInFlight(), 0) << "nothing is asked of the PBX";
    refresh();
    EXPECT_EQ(m_services->operatorService().extensions(), before) << "every line as it was";
}
