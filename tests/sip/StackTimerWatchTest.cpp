#include "sip/StackTimerWatch.h"

#include <gtest/gtest.h>

#include <vector>

// The SIP stack's lines as it writes them, and when the core must be iterated
// for what they announce.
namespace {

constexpr qint64 margin = StackTimerWatch::lateMarginMs;

// One iterate of the core from `startMs` to `endMs`, in which the stack wrote `lines`.
void iterate(StackTimerWatch &w, qint64 startMs, qint64 endMs, const std::vector<const char *> &lines = {})
{
    w.iterating(startMs);
    for (const char *line : lines)
        w.line(line, endMs);
    w.iterated(endMs);
}

const char *const udpPoint = "Creating listening point [0x55e0a1] on [sip:[::0]:5060;transport=UDP]";
const char *const tcpPoint = "Creating listening point [0x55e0b2] on [sip:[::0]:5060;transport=TCP]";
const char *const udpBeat = "channel [0x55e0c3]: keep alive sent to [UDP://127.0.0.1:5060]";

TEST(StackTimerWatchTest, ARefresherIsDueWhenItsTimerFiresUntilItsRequestIsSeen)
{
    StackTimerWatch w;
    EXPECT_EQ(w.dueIn(0), std::nullopt);
    w.line("Refresher[0x55d0a1]: scheduling next timer in 18000 ms for purpose [normal refresh]", 1000);
    EXPECT_EQ(w.dueIn(1000), 18000 + margin);
    EXPECT_EQ(w.dueIn(10'000), 9000 + margin);
    // Set again (a retry after a failure): the newer time counts.
    w.line("Refresher[0x55d0a1]: scheduling next timer in 2000 ms for purpose [retry]", 10'000);
    EXPECT_EQ(w.dueIn(10'000), 2000 + margin);
    // Another refresher, sooner.
    w.line("Refresher[0x55d0b2]: scheduling next timer in 0 ms for purpose [retry]", 10'000);
    EXPECT_EQ(w.dueIn(10'000), margin);
    // Fired: its request went out in that iterate.
    iterate(w, 10'020, 10'021, {"Changing [client] [SUBSCRIBE] transaction [0x5a1], from state [INIT] to [TRYING]"});
    w.line("Changing [client] [SUBSCRIBE] transaction [0x5a1], from state [TRYING] to [COMPLETED]", 10'040);
    EXPECT_EQ(w.dueIn(10'040), 2000 + margin - 40);
    // Past its time but not yet iterated since: due at once.
    EXPECT_EQ(w.dueIn(12'500), 0);
    // An iterate a millisecond past its time may find the stack's clock
    // short of it; one past it by more that shows no request leaves it due,
    // for a while, then forgets it.
    iterate(w, 12'001, 12'001);
    EXPECT_EQ(w.dueIn(12'001), 19);
    iterate(w, 12'020, 12'021);
    EXPECT_EQ(w.dueIn(12'021), 0);
    iterate(w, 12'000 + StackTimerWatch::unconfirmedBoundMs, 12'000 + StackTimerWatch::unconfirmedBoundMs);
    EXPECT_EQ(w.dueIn(13'100), std::nullopt);
    // A stopped refresher fires no more.
    w.line("Refresher[0x55d0a1]: scheduling next timer in 5000 ms for purpose [normal refresh]", 14'000);
    w.line("Refresher [0x55d0a1] stopped.", 14'100);
    EXPECT_EQ(w.dueIn(14'100), std::nullopt);
    // Lines about other things change nothing.
    w.line("channel [0x55d0c3]: message sent to [UDP://127.0.0.1:5060], size: [420] bytes", 14'200);
    w.line("Refresher[0x55d0a1] already has transaction [0x55d0d4] in state [TRYING]", 14'200);
    EXPECT_EQ(w.dueIn(14'200), std::nullopt);
}

// The stack counts each beat from the iterate that sent the one before, not
// from when that one was due: an iterate late by any amount moves every later
// beat by as much.
TEST(StackTimerWatchTest, KeepAlivesBeatOnePeriodAfterTheLastWentOut)
{
    StackTimerWatch w;
    w.setKeepAlivePeriod(30'000);
    w.line(udpPoint, 500);
    EXPECT_TRUE(w.takeSocketsChanged());
    EXPECT_EQ(w.dueIn(500), 30'000 + margin);
    iterate(w, 10'500, 10'501);
    EXPECT_EQ(w.dueIn(10'501), 20'000 + margin - 1);

    // Woken for it: it goes out a little after its time, and the next one
    // counts from then.
    iterate(w, 30'523, 30'524, {udpBeat});
    EXPECT_EQ(w.dueIn(30'524), 30'000 + margin);
    // The core busy elsewhere: late, and so is the one after.
    iterate(w, 61'900, 61'901, {udpBeat});
    EXPECT_EQ(w.dueIn(61'901), 30'000 + margin);

    // A wake that finds it not sent yet stays on it until it is.
    iterate(w, 91'921, 91'922);
    EXPECT_EQ(w.dueIn(91'922), 0);
    iterate(w, 91'942, 91'943, {udpBeat});
    EXPECT_EQ(w.dueIn(91'943), 30'000 + margin);

    // Its connection gone without a word: it fired all the same, at the
    // first iterate past its time, and it is not waited for again.
    iterate(w, 121'963, 121'964);
    EXPECT_EQ(w.dueIn(121'964), 0);
    iterate(w, 121'943 + StackTimerWatch::unconfirmedBoundMs, 121'943 + StackTimerWatch::unconfirmedBoundMs);
    EXPECT_EQ(w.dueIn(123'000), 151'964 + margin - 123'000);
    iterate(w, 151'984, 151'985);
    EXPECT_EQ(w.dueIn(151'985), 30'000 + margin);

    // Made again on a network change: from then.
    w.line("Listening point [0x55e0a1] on [sip:[::0]:5060;transport=UDP] destroyed", 160'000);
    EXPECT_TRUE(w.takeSocketsChanged());
    EXPECT_EQ(w.dueIn(160'000), std::nullopt);
    w.line(udpPoint, 160'000);
    EXPECT_EQ(w.dueIn(160'000), 30'000 + margin);

    StackTimerWatch without;
    without.line(udpPoint, 500);
    iterate(without, 40'000, 40'001);
    EXPECT_EQ(without.dueIn(40'001), std::nullopt);
}

// A listening point without a connection beats unseen, in the same iterate as
// the others: the core is not woken twice a period for them.
TEST(StackTimerWatchTest, ListeningPointsWithoutAConnectionBeatWithTheOthers)
{
    StackTimerWatch w;
    w.setKeepAlivePeriod(30'000);
    w.line(udpPoint, 500);
    w.line(tcpPoint, 501);
    EXPECT_EQ(w.dueIn(501), 30'000 + margin - 1);
    // A long iterate: the TCP one fired with the UDP one, not at its end.
    w.iterating(30'521);
    w.line(udpBeat, 30'522);
    w.iterated(30'560);
    EXPECT_EQ(w.dueIn(30'560), 30'000 + margin - 38);
    iterate(w, 60'542, 60'543, {udpBeat});
    EXPECT_EQ(w.dueIn(60'543), 30'000 + margin);
    // Neither sends: the end of the iterate is the latest they fired.
    w.line("Listening point [0x55e0a1] on [sip:[::0]:5060;transport=UDP] destroyed", 70'000);
    iterate(w, 90'563, 90'570);
    EXPECT_EQ(w.dueIn(90'570), 30'000 + margin);
}

TEST(StackTimerWatchTest, RequestsAndLookUpsUnderWayKeepTheCoreAwakeWithinBounds)
{
    struct Case {
        const char *name;
        std::vector<const char *> underWay;
        const char *over;
        bool socketsChanged;
    };
    const Case cases[] = {
        {"a REGISTER answered",
         {"Changing [client] [REGISTER] transaction [0x5a1], from state [INIT] to [TRYING]",
          "Changing [client] [REGISTER] transaction [0x5a1], from state [TRYING] to [PROCEEDING]"},
         "Changing [client] [REGISTER] transaction [0x5a1], from state [PROCEEDING] to [COMPLETED]",
         false},
        {"a SUBSCRIBE dropped",
         {"Changing [client] [SUBSCRIBE] transaction [0x5a2], from state [INIT] to [TRYING]"},
         "Transaction [0x5a2] deleted",
         false},
        {"an INVITE ended",
         {"Changing [client] [INVITE] transaction [0x5a3], from state [INIT] to [CALLING]"},
         "Changing [client] [INVITE] transaction [0x5a3], from state [CALLING] to [TERMINATED]",
         false},
        {"a name looked up",
         {"channel[0x5c1]: entering state RES_IN_PROGRESS", "channel[0x5c1]: entering state RES_DONE",
          "channel[0x5c1]: entering state CONNECTING"},
         "channel[0x5c1]: entering state READY",
         true},
        {"a connection refused",
         {"channel[0x5c2]: entering state CONNECTING"},
         "channel[0x5c2]: entering state ERROR",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StackTimerWatch w;
        int told = 0;
        w.onDue = [&] { ++told; };
        for (const char *line : c.underWay) {
            w.line(line, 1000);
            EXPECT_EQ(w.dueIn(1000), 0);
        }
        EXPECT_GE(told, 1);
        EXPECT_EQ(w.dueIn(30'000), 0);
        w.line(c.over, 30'000);
        EXPECT_EQ(w.dueIn(30'000), std::nullopt);
        EXPECT_EQ(w.takeSocketsChanged(), c.socketsChanged);

        // Should its end never be written, it stops keeping the core awake.
        w.line(c.underWay.front(), 40'000);
        EXPECT_EQ(w.dueIn(40'000 + StackTimerWatch::underWayBoundMs - 1), 0);
        EXPECT_EQ(w.dueIn(40'000 + StackTimerWatch::underWayBoundMs + 1), std::nullopt);
    }

    // What the stack answers (a NOTIFY received) is answered within the iterate.
    StackTimerWatch w;
    w.line("Changing [server] [NOTIFY] transaction [0x5b1], from state [INIT] to [TRYING]", 1000);
    EXPECT_EQ(w.dueIn(1000), std::nullopt);
}


// What a registration needs read: the request that got it, the refresh its
// answer scheduled and the listening point it went through. Whatever a later
// library no longer writes as this one does keeps the core at full pace, told
// once, until a registration shows it read again.
TEST(StackTimerWatchTest, LinesARegistrationNeedsAreMissedOnceAndFoundAgain)
{
    using Lines = StackTimerWatch::Lines;
    const char *const trying = "Changing [client] [REGISTER] transaction [0x5a1], from state [INIT] to [TRYING]";
    const char *const completed = "Changing [client] [REGISTER] transaction [0x5a1], from state [TRYING] to [COMPLETED]";
    const char *const refresh = "Refresher[0x5d1]: scheduling next timer in 3240000 ms for purpose [normal refresh]";
    struct Case {
        const char *name;
        const char *point;               // at the core's start
        const char *request;             // as the REGISTER leaves
        std::vector<const char *> answer; // in the iterate that got its 200
        const char *transport;
        std::vector<Lines> missing;
    };
    const Case cases[] = {
        {"all read", udpPoint, trying, {completed, refresh}, "UDP", {}},
        {"the refresh reworded",
         udpPoint,
         trying,
         {completed, "Refresher[0x5d1]: next refresh in 3240000 ms (normal refresh)"},
         "UDP",
         {Lines::refresher}},
        {"the requests reworded",
         udpPoint,
         "Client transaction [0x5a1] [REGISTER]: INIT -> TRYING",
         {"Client transaction [0x5a1] [REGISTER]: TRYING -> COMPLETED", refresh},
         "UDP",
         {Lines::transaction}},
        {"the listening points reworded",
         "New listening point [0x55e0a1] at [sip:[::0]:5060;transport=UDP]",
         trying,
         {completed, refresh},
         "UDP",
         {Lines::listeningPoint}},
        {"none of it read",
         "",
         "REGISTER sent",
         {"200 OK"},
         "UDP",
         {Lines::refresher, Lines::transaction, Lines::listeningPoint}},
        {"registered over another transport", udpPoint, trying, {completed, refresh}, "TCP", {Lines::listeningPoint}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StackTimerWatch w;
        w.setKeepAlivePeriod(30'000);
        int told = 0;
        w.onMissingChanged = [&] { ++told; };
        const auto registerOnce = [&](qint64 at) {
            iterate(w, at, at + 1, {c.request});
            // Reported within the iterate, before its lines: weighed at its end.
            w.iterating(at + 20);
            w.registered(c.transport);
            for (const char *line : c.answer)
                w.line(line, at + 21);
            w.iterated(at + 21);
        };
        w.line(c.point, 0);
        registerOnce(100);
        EXPECT_EQ(w.missing(), c.missing);
        EXPECT_EQ(told, c.missing.empty() ? 0 : 1);
        // Missing, the core is iterated at full pace; else at the next beat.
        EXPECT_EQ(w.dueIn(200), c.missing.empty() ? std::optional<qint64>(30'000 + margin - 200) : 0);

        // Refreshed the same way: no second word.
        registerOnce(3'240'121);
        EXPECT_EQ(told, c.missing.empty() ? 0 : 1);

        // Read again (here, outside an iterate): the idle pace is back.
        for (const char *line : {tcpPoint, udpPoint, trying, completed, refresh})
            w.line(line, 3'240'150);
        w.registered(c.transport);
        EXPECT_TRUE(w.missing().empty());
        EXPECT_EQ(told, c.missing.empty() ? 0 : 2);
        EXPECT_EQ(w.dueIn(3'240'150), 30'000 + margin);
    }
}

} // namespace
