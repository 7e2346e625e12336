/*
 * Checks the confirmation that takes two presses, first as a plain value and then as an object
 * with a clock. The value gets the time with each press and decides between arming, ignoring and
 * confirming. The object takes the time from its clock, signals changes of state and schedules its
 * own disarming. A manual clock drives it, so the four-second window is tested without waiting.
 */
#include "ui/ConfirmArming.h"
#include "ui/TwoStepConfirm.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;
using Outcome = TwoStepConfirm::Outcome;

namespace {

const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

TEST(TwoStepConfirm, PressSequences)
{
    const QString k = QStringLiteral("hangup:42");
    const QString j = QStringLiteral("barge:42");
    // Times are in milliseconds from t0, not from the press before.
    struct Press {
        QString key;
        qint64 atMs;
        Outcome outcome;
    };
    // armedAfter is the key still armed once the presses are done; empty means none.
    struct Case {
        const char *name;
        std::vector<Press> presses;
        std::optional<QString> armedAfter;
    };
    // A second press confirms from 0.5 s up to, but not including, 4 s after arming. In the row on
    // ignored presses, the press at 4100 is 3700 after the ignored one and would confirm if that
    // had moved the window; counted from 0 it arms again. When the clock goes back, the elapsed
    // time is -1 s, below 0.5 s, so the press is ignored and the key stays armed.
    const Case cases[] = {
        {"first press arms", {{k, 0, Outcome::armed}}, k},
        {"double click ignored, then confirms",
         {{k, 0, Outcome::armed}, {k, 300, Outcome::ignored}, {k, 1000, Outcome::confirmed}},
         std::nullopt},
        {"exactly 0.5 s confirms", {{k, 0, Outcome::armed}, {k, 500, Outcome::confirmed}}, std::nullopt},
        {"just under 4 s confirms", {{k, 0, Outcome::armed}, {k, 3999, Outcome::confirmed}}, std::nullopt},
        {"exactly 4 s arms again", {{k, 0, Outcome::armed}, {k, 4000, Outcome::armed}, {k, 4600, Outcome::confirmed}},
         std::nullopt},
        {"ignored presses do not move the window",
         {{k, 0, Outcome::armed}, {k, 400, Outcome::ignored}, {k, 4100, Outcome::armed}}, k},
        {"another key takes over",
         {{k, 0, Outcome::armed}, {j, 1000, Outcome::armed}, {k, 2000, Outcome::armed}}, k},
        {"clock went back", {{k, 1000, Outcome::armed}, {k, 0, Outcome::ignored}}, k},
        {"after confirming the next press arms",
         {{k, 0, Outcome::armed}, {k, 1000, Outcome::confirmed}, {k, 1200, Outcome::armed}}, k},
    };
    for (const Case &c : cases) {
        TwoStepConfirm s;
        for (const Press &p : c.presses)
            EXPECT_EQ(s.press(p.key, t0.addMSecs(p.atMs)), p.outcome) << c.name << " at " << p.atMs;
        EXPECT_EQ(s.armedKey, c.armedAfter) << c.name;
    }
}

TEST(TwoStepConfirm, EqualityComparesKeyAndMoment)
{
    TwoStepConfirm a;
    TwoStepConfirm b;
    EXPECT_EQ(a, b);
    a.press(QStringLiteral("k"), t0);
    EXPECT_NE(a, b);
    b.press(QStringLiteral("k"), t0);
    EXPECT_EQ(a, b);
}

// The clock is declared first because the object under test is built with it and must be destroyed
// before it.
class ConfirmArmingTest : public ::testing::Test {
protected:
    ManualClock clock;
    ConfirmArming confirm{clock};
    const QString k = QStringLiteral("reject:7");
};

TEST_F(ConfirmArmingTest, ArmIgnoreConfirm)
{
    EXPECT_FALSE(confirm.press(k));
    EXPECT_TRUE(confirm.isArmed(k));
    clock.advance(300ms);
    EXPECT_FALSE(confirm.press(k));
    EXPECT_TRUE(confirm.isArmed(k));
    // 300 + 700 ms puts this press 1 s after arming, inside the window.
    clock.advance(700ms);
    EXPECT_TRUE(confirm.press(k));
    EXPECT_FALSE(confirm.isArmed(k));
    // Confirming also cancels the scheduled disarm, so nothing is left on the clock.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ConfirmArmingTest, DisarmsByItselfAfterFourSeconds)
{
    QSignalSpy spy(&confirm, &ConfirmArming::stateChanged);
    confirm.press(k);
    clock.advance(3999ms);
    EXPECT_TRUE(confirm.isArmed(k));
    EXPECT_TRUE(confirm.state().armedKey);
    clock.advance(1ms);
    EXPECT_FALSE(confirm.isArmed(k));
    EXPECT_FALSE(confirm.state().armedKey);
    // One signal for arming and one for disarming.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ConfirmArmingTest, IsArmedReadsFalseAfterTheWindowEvenBeforeTheTaskRuns)
{
    confirm.press(k);
    // The stored key is still there, since only the timer clears it; isArmed compares the time as
    // well and so does not depend on the timer being punctual.
    clock.setNow(clock.now().addSecs(5)); // time passes, no timer has run
    EXPECT_TRUE(confirm.state().armedKey);
    EXPECT_FALSE(confirm.isArmed(k));
}

TEST_F(ConfirmArmingTest, ReArmingAnotherKeyCancelsTheFirstDisarm)
{
    const QString other = QStringLiteral("reject:8");
    confirm.press(k);
    clock.advance(3s);
    confirm.press(other);
    EXPECT_FALSE(confirm.isArmed(k));
    // The first key's disarm was due within this step. Had it not been cancelled, it would have
    // cleared the second key too early.
    clock.advance(3s); // 6 s after the first arming, 3 s after the second
    EXPECT_TRUE(confirm.isArmed(other));
    clock.advance(1s);
    EXPECT_FALSE(confirm.isArmed(other));
    EXPECT_FALSE(confirm.state().armedKey);
}

TEST_F(ConfirmArmingTest, DisarmClearsAndCancels)
{
    QSignalSpy spy(&confirm, &ConfirmArming::stateChanged);
    // Nothing is armed yet, so there is no change and no signal.
    confirm.disarm();
    EXPECT_EQ(spy.count(), 0);
    confirm.press(k);
    confirm.disarm();
    EXPECT_FALSE(confirm.isArmed(k));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(clock.pendingCount(), 0);
    // The next press arms rather than confirms.
    clock.advance(1s);
    // One second after the first press this would confirm if the arming had survived.
    EXPECT_FALSE(confirm.press(k));
}

TEST(ConfirmArmingLifetime, PendingDisarmFindsNoObject)
{
    ManualClock clock;
    {
        // The inner scope destroys the object while its disarm is still pending; the 5 s step then
        // passes the moment it was due.
        ConfirmArming confirm(clock);
        confirm.press(QStringLiteral("k"));
    }
    clock.advance(5s);
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
