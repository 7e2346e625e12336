// The wallboard's headline figures: which set is shown, the counts, the
// level colours at their thresholds, the abandon and service-level rules,
// and the board's scale factor.
#include "operator/WallboardKPIs.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-built users, tray entries and queues to `wallboard::kpis` and compares the figures it
// returns, field by field, with no widget or service involved. Small builders make the inputs, and
// each test sets just the fields it is about, so the rest keep their defaults. Lookups go by
// figure id, so a test does not depend on a figure's position unless it compares the id list.
// Every age is measured back from this fixed instant, which is also passed to the function, so the
// results do not depend on when the tests run.
const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

OperatorExtensionDTO user(const char *number, PresenceState presence, bool dnd = false, QList<LiveCall> calls = {})
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QStringLiteral("Persona ") + e.number;
    e.presence = presence;
    e.dnd = dnd;
    e.calls = std::move(calls);
    return e;
}

LiveCall call(const char *id, LiveCallState state, std::optional<QDateTime> started = std::nullopt)
{
    LiveCall c;
    c.id = QString::fromLatin1(id);
    c.peerNumber = QStringLiteral("612000000");
    c.state = state;
    c.startedAt = started;
    return c;
}

// The extension number doubles as the call id, so two rings in one tray differ in both.
TrayItem ring(const char *number, std::optional<QDateTime> started)
{
    return TrayItem{user(number, PresenceState::ringing), call(number, LiveCallState::ringing, started), std::nullopt};
}

// Counts left out stay absent, which is not the same as zero. Statistics are marked available
// here, so a test that wants a queue without them has to clear the flag afterwards.
QueueStatus queue(const char *name, qint64 waiting, qint64 longest, std::optional<qint64> answered = std::nullopt,
                  std::optional<qint64> abandoned = std::nullopt, std::optional<double> sla = std::nullopt)
{
    QueueStatus q;
    q.number = QStringLiteral("80") + QString::fromLatin1(name).left(2);
    q.name = QString::fromLatin1(name);
    q.waiting = waiting;
    q.longestWaitSeconds = longest;
    q.answeredToday = answered;
    q.abandonedToday = abandoned;
    q.slaPercent = sla;
    q.statsAvailable = true;
    return q;
}

// A missing id is a non-fatal failure and yields a default figure, so the caller's remaining
// checks still run and fail on their own instead of ending the test.
WallboardKPI find(const QList<WallboardKPI> &kpis, const char *id)
{
    for (const WallboardKPI &k : kpis) {
        if (k.id == QLatin1String(id))
            return k;
    }
    ADD_FAILURE() << "no figure " << id;
    return {};
}

// Keeps the order of the list, so comparing the result checks the sequence of the figures as well
// as which ones are there.
QStringList ids(const QList<WallboardKPI> &kpis)
{
    QStringList out;
    for (const WallboardKPI &k : kpis)
        out.append(k.id);
    return out;
}

} // namespace

// Default inputs hold no users, tray or queues, and the result is still five figures at zero. The
// ringing figure is green at zero, while the talking one is red even when nobody talks.
TEST(WallboardKPIs, WithoutDataTheExtensionSetShowsZeros)
{
    const QList<WallboardKPI> k = wallboard::kpis({}, now);
    EXPECT_EQ(ids(k), QStringList({QStringLiteral("ringing"), QStringLiteral("longest"), QStringLiteral("free"),
                                   QStringLiteral("talking"), QStringLiteral("parked")}));
    const struct {
        const char *id, *title, *value, *icon;
        QColor color;
    } rows[] = {{"ringing", "Sonando", "0", "bell.fill", ui::Color::success()},
                {"longest", "Mayor espera", "0:00", "clock", ui::Color::success()},
                {"free", "Libres", "0", "checkmark.circle.fill", ui::Color::success()},
                {"talking", "Hablando", "0", "phone.fill", ui::Color::alert()},
                {"parked", "Aparcadas", "0", "parkingsign.circle.fill", ui::Color::sky()}};
    for (const auto &r : rows) {
        const WallboardKPI f = find(k, r.id);
        EXPECT_EQ(f.title, QString::fromUtf8(r.title)) << r.id;
        EXPECT_EQ(f.value, QString::fromLatin1(r.value)) << r.id;
        EXPECT_EQ(f.icon, QString::fromLatin1(r.icon)) << r.id;
        EXPECT_EQ(f.color, r.color) << r.id;
        // With nothing ringing there is no instant to count from, so even the longest wait carries
        // no clock start.
        EXPECT_FALSE(f.detail) << r.id;
        EXPECT_FALSE(f.clockStart) << r.id;
    }
}

// Six people give 1 free and 2 talking: just 101 is free, while 104 (held) and 105 (talking in
// DND) count as talking. The offline one counts in neither figure.
TEST(WallboardKPIs, FreeAndTalkingCounts)
{
    WallboardKPIInputs in;
    in.users = {
        user("101", PresenceState::available),
        user("102", PresenceState::available, true),                                             // DND: not free
        user("103", PresenceState::available, false, {call("c3", LiveCallState::ringing)}),      // rings: not free
        user("104", PresenceState::held),                                                        // on hold talks
        user("105", PresenceState::talking, true),                                               // talks in DND
        user("106", PresenceState::offline),
    };
    // Parked calls come in as a ready count, not from the users.
    in.parkedCount = 3;
    const QList<WallboardKPI> k = wallboard::kpis(in, now);
    EXPECT_EQ(find(k, "free").value, QStringLiteral("1"));
    EXPECT_EQ(find(k, "talking").value, QStringLiteral("2"));
    EXPECT_EQ(find(k, "parked").value, QStringLiteral("3"));
}

// Each row sets the age of the first ringing call and the two thresholds. A level starts at its
// threshold, not after it: 15 s with a warning at 15 is already orange, and 30 s with a critical
// at 30 is red.
TEST(WallboardKPIs, LongestRingingFollowsTheOldestRingingCallAndItsLevel)
{
    const struct {
        const char *what;
        std::optional<qint64> agoSeconds; // absent: the call has no start
        qint64 warn, critical;
        const char *value, *icon;
        QColor color;
    } cases[] = {
        {"fresh", 3, 15, 30, "0:03", "clock", ui::Color::success()},
        {"at warning", 15, 15, 30, "0:15", "clock.badge.exclamationmark", ui::Color::warning()},
        {"just under critical", 29, 15, 30, "0:29", "clock.badge.exclamationmark", ui::Color::warning()},
        {"at critical", 30, 15, 30, "0:30", "exclamationmark.triangle.fill", ui::Color::alert()},
        {"other thresholds", 30, 40, 90, "0:30", "clock", ui::Color::success()},
        {"no start", std::nullopt, 15, 30, "0:00", "clock", ui::Color::success()},
    };
    for (const auto &c : cases) {
        WallboardKPIInputs in;
        in.alerts.ringWarnSeconds = c.warn;
        in.alerts.ringCriticalSeconds = c.critical;
        // The extra 400 ms put the age between two whole seconds: 3 gives a start 3400 ms back,
        // which must show as 0:03, so a figure rounded up would fail. A row without an age makes a
        // call without a start.
        const std::optional<QDateTime> start =
            c.agoSeconds ? std::optional(now.addMSecs(-*c.agoSeconds * 1000 - 400)) : std::nullopt;
        // The tray's first ringing entry counts; a talking one before it does not ring.
        TrayItem talking{user("100", PresenceState::talking), call("t", LiveCallState::talking, now.addSecs(-500)),
                         std::nullopt};
        // The talking call is 500 s old and would show 8:20 if it were counted. The second ring is
        // 1 s old, so in the row without a start a fallback to it would show 0:01 instead of the
        // expected 0:00.
        in.tray = {talking, ring("101", start), ring("102", now.addSecs(-1))};
        const QList<WallboardKPI> k = wallboard::kpis(in, now);
        EXPECT_EQ(find(k, "ringing").value, QStringLiteral("2")) << c.what;
        EXPECT_EQ(find(k, "ringing").color, ui::Color::alert()) << c.what;
        const WallboardKPI longest = find(k, "longest");
        EXPECT_EQ(longest.value, QString::fromLatin1(c.value)) << c.what;
        EXPECT_EQ(longest.icon, QString::fromLatin1(c.icon)) << c.what;
        EXPECT_EQ(longest.color, c.color) << c.what;
        // The start is handed on unchanged, or absent when the call has none, so a view can go on
        // counting from it between polls.
        EXPECT_EQ(longest.clockStart, start) << c.what;
    }
}

// Two callers and a 40 s wait are not enough to switch sets: while no queue has statistics, the
// list still ends with the parked figure.
TEST(WallboardKPIs, QueuesWithoutStatisticsKeepTheExtensionSet)
{
    WallboardKPIInputs in;
    QueueStatus quiet = queue("Soporte", 2, 40);
    quiet.statsAvailable = false;
    in.queues = {quiet};
    EXPECT_EQ(ids(wallboard::kpis(in, now)).last(), QStringLiteral("parked"));
}

// Each row is a whole queue set. The abandon share is abandoned / (answered + abandoned): 1 of 10
// is 10 % and orange, 1 of 9 is 11 % and red, and 0 of 0 gives 0 % rather than a division by zero.
// The first warning level of the longest wait starts at half the alert wait in whole seconds, 61 /
// 2 = 30. In the weighted row, the queue without a service level adds no weight: counting it as
// zero with weight 1 would give 270 / 5 = 54.
TEST(WallboardKPIs, QueueSet)
{
    const QColor &green = ui::Color::success();
    const QColor &orange = ui::Color::warning();
    const QColor &red = ui::Color::alert();
    const struct {
        const char *what;
        QList<QueueStatus> queues;
        qint64 waitSeconds;
        const char *wait;
        QColor waitColor;
        const char *waitDetail;
        const char *longest, *longestIcon, *longestDetail;
        const char *abandoned;
        QColor abandonedColor;
        const char *abandonedDetail;
        const char *sla, *slaIcon; // "" when absent
        QColor slaColor;           // invalid when absent
    } cases[] = {
        {"one caller in one queue, no service level", {queue("Ventas", 1, 10, 9, 1)}, 60,
         "1", orange, "en 1 cola", "0:10", "clock", "Ventas", "1", orange, "10% del total", "", "", QColor()},
        {"abandon share 11 %", {queue("Ventas", 0, 0, 8, 1)}, 60,
         "0", green, "en 0 colas", "0:00", "clock", "—", "1", red, "11% del total", "", "", QColor()},
        {"nothing answered or abandoned", {queue("Ventas", 0, 0, 0, 0, 90)}, 60,
         "0", green, "en 0 colas", "0:00", "clock", "—", "0", orange, "0% del total", "90%",
         "checkmark.seal.fill", green},
        {"tie on the longest wait: the first queue, empty, is on top",
         {queue("Ventas", 0, 70, 5, 0), queue("Soporte", 4, 70, 5, 0)}, 60,
         "4", red, "en 1 cola", "1:10", "clock", "—", "0", orange, "0% del total", "", "", QColor()},
        {"alert wait 61: level 1 from 30 s", {queue("Ventas", 1, 30, 5, 0)}, 61,
         "1", orange, "en 1 cola", "0:30", "clock.badge.exclamationmark", "Ventas", "0", orange, "0% del total",
         "", "", QColor()},
        {"alert wait 61: 29 s is level 0", {queue("Ventas", 1, 29, 5, 0)}, 61,
         "1", orange, "en 1 cola", "0:29", "clock", "Ventas", "0", orange, "0% del total", "", "", QColor()},
        {"at the alert wait: level 2", {queue("Ventas", 2, 60, 5, 0)}, 60,
         "2", orange, "en 1 cola", "1:00", "exclamationmark.triangle.fill", "Ventas", "0", orange,
         "0% del total", "", "", QColor()},
        {"74.6 rounds to 75 but looks red", {queue("Ventas", 0, 0, 10, 0, 74.6)}, 60,
         "0", green, "en 0 colas", "0:00", "clock", "—", "0", orange, "0% del total", "75%",
         "exclamationmark.triangle.fill", red},
        {"75 is the orange band", {queue("Ventas", 0, 0, 10, 0, 75)}, 60,
         "0", green, "en 0 colas", "0:00", "clock", "—", "0", orange, "0% del total", "75%",
         "clock.badge.exclamationmark", orange},
        // Weights: 1 answered weighs like none (1); 3 answered weigh 3: (90 + 3 × 60) / 4 = 67.5.
        {"service level weighted by answered calls",
         {queue("Ventas", 0, 0, 1, 0, 90), queue("Soporte", 0, 0, 3, 0, 60), queue("Admin", 0, 0)}, 60,
         "0", green, "en 0 colas", "0:00", "clock", "—", "0", orange, "0% del total", "68%",
         "exclamationmark.triangle.fill", red},
    };
    for (const auto &c : cases) {
        WallboardKPIInputs in;
        in.alerts.queueAlertWaitSeconds = c.waitSeconds;
        in.queues = c.queues;
        // One free and one talking person, the same for every row, feed the free figure's detail
        // checked below.
        in.users = {user("101", PresenceState::available), user("102", PresenceState::talking)};
        const QList<WallboardKPI> k = wallboard::kpis(in, now);
        // A row with no expected text has no service level, and the figure must then be left out
        // of the set, not shown empty: five figures instead of six.
        const bool sla = *c.sla != 0;
        EXPECT_EQ(k.size(), sla ? 6 : 5) << c.what;
        const WallboardKPI wait = find(k, "wait");
        EXPECT_EQ(wait.value, QString::fromLatin1(c.wait)) << c.what;
        EXPECT_EQ(wait.color, c.waitColor) << c.what;
        EXPECT_EQ(wait.detail, QString::fromLatin1(c.waitDetail)) << c.what;
        const WallboardKPI longest = find(k, "longest");
        EXPECT_EQ(longest.value, QString::fromLatin1(c.longest)) << c.what;
        EXPECT_EQ(longest.icon, QString::fromLatin1(c.longestIcon)) << c.what;
        // Read as UTF-8 because the dash shown for no queue is not a Latin-1 character.
        EXPECT_EQ(longest.detail, QString::fromUtf8(c.longestDetail)) << c.what;
        // A queue reports its longest wait as a number of seconds, so there is no start instant to
        // count on from.
        EXPECT_FALSE(longest.clockStart) << c.what;
        const WallboardKPI abandoned = find(k, "abandoned");
        EXPECT_EQ(abandoned.value, QString::fromLatin1(c.abandoned)) << c.what;
        EXPECT_EQ(abandoned.color, c.abandonedColor) << c.what;
        EXPECT_EQ(abandoned.detail, QString::fromLatin1(c.abandonedDetail)) << c.what;
        EXPECT_EQ(find(k, "free").detail, QStringLiteral("1 hablando")) << c.what;
        if (sla) {
            const WallboardKPI s = find(k, "sla");
            EXPECT_EQ(s.value, QString::fromLatin1(c.sla)) << c.what;
            EXPECT_EQ(s.icon, QString::fromLatin1(c.slaIcon)) << c.what;
            EXPECT_EQ(s.color, c.slaColor) << c.what;
            EXPECT_EQ(s.detail, QStringLiteral("objetivo 85%")) << c.what;
        }
    }
}

// The count is compared as a sum over the queues: 3 + 1 reaches the limit of 4, though neither
// queue does alone. The 5 s waits are short, so the red comes from the count.
TEST(WallboardKPIs, CallersAtTheAlertCountTurnTheWaitRed)
{
    WallboardKPIInputs in;
    in.alerts.queueAlertWaitingCalls = 4;
    in.queues = {queue("Ventas", 3, 5, 1), queue("Soporte", 1, 5, 1)};
    const WallboardKPI wait = find(wallboard::kpis(in, now), "wait");
    EXPECT_EQ(wait.value, QStringLiteral("4"));
    EXPECT_EQ(wait.color, ui::Color::alert());
    EXPECT_EQ(wait.detail, QStringLiteral("en 2 colas"));
}

// The scale is width / 1100 held between 0.85 and 1.6. 1650 gives 1.5, while 935 and 1760 land
// exactly on the two limits; 800 would give 0.73 and 2000 would give 1.82, and both are cut.
TEST(WallboardKPIs, ScaleFactor)
{
    const struct {
        double width, scale;
    } cases[] = {{400, 0.85}, {800, 0.85}, {935, 0.85}, {1100, 1.0}, {1650, 1.5}, {1760, 1.6}, {2000, 1.6}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(wallboard::scaleFor(c.width), c.scale) << c.width;
}
