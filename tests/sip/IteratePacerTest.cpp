#include "sip/IteratePacer.h"
#include "sip/StackTimerWatch.h"

#include "support/SipFarEnd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A UDP socket on loopback that nothing in Qt knows about, as the SIP
// library's own sockets are.
struct RawUdp {
    RawUdp()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RawUdp() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void sendTo(int toPort) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<quint16>(toPort));
        ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    // What the pacer reads, as the library would.
    void drain() const
    {
        char byte = 0;
        while (::recv(fd, &byte, 1, MSG_DONTWAIT) > 0) {
        }
    }
    OpenSocket described() const
    {
        struct stat info {};
        ::fstat(fd, &info);
        return OpenSocket{fd, info.st_ino, false, port, 0};
    }
    int fd = -1;
    int port = 0;
};

void spin(int ms)
{
    SipFarEnd::waitFor([] { return false; }, ms);
}

struct Fixture {
    explicit Fixture(IteratePacer::Timing timing)
        : pacer(
              timing,
              [this] {
                  ++iterations;
                  socket.drain();
              },
              [this] { return busy; },
              [this] {
                  ++lookups;
                  return socket.fd >= 0 ? QList<OpenSocket>{socket.described()} : QList<OpenSocket>{};
              },
              [this] { return due; })
    {
    }
    RawUdp socket;
    RawUdp sender;
    bool busy = false;
    std::optional<qint64> due;
    int iterations = 0;
    int lookups = 0;
    IteratePacer pacer;
};

TEST(IteratePacerTest, FullPaceWhileBusyOrRecentlyActiveThenSlowWithTheSocketsWatched)
{
    Fixture f({20, 60 * 60 * 1000, 150});
    f.busy = true;
    f.pacer.start();
    spin(400);
    EXPECT_FALSE(f.pacer.isIdle());
    EXPECT_EQ(f.pacer.interval(), 20);
    EXPECT_EQ(f.pacer.watchedSocketCount(), 0);

    f.busy = false;
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
    EXPECT_EQ(f.pacer.interval(), 60 * 60 * 1000);
    EXPECT_EQ(f.pacer.watchedSocketCount(), 1);

    // Asked for something: full pace at once, slow again only after quiet.
    f.pacer.wake();
    EXPECT_FALSE(f.pacer.isIdle());
    EXPECT_EQ(f.pacer.interval(), 20);
    EXPECT_EQ(f.pacer.watchedSocketCount(), 0);
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
}

TEST(IteratePacerTest, DataOnAWatchedSocketIteratesAtOnce)
{
    Fixture f({20, 60 * 60 * 1000, 100});
    f.pacer.start();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
    const int before = f.iterations;
    spin(200);
    EXPECT_EQ(f.iterations, before) << "the slow timer is an hour here";

    f.sender.sendTo(f.socket.port);
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.iterations > before; }, 2000));
    EXPECT_FALSE(f.pacer.isIdle());
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
}

// Idle ticks make no system calls of their own: the sockets are looked up
// once on going idle and again only when told they changed.
TEST(IteratePacerTest, SocketsAreLookedUpOnlyWhenTheyMayHaveChanged)
{
    Fixture f({20, 30, 100});
    f.pacer.start();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
    EXPECT_EQ(f.lookups, 1);
    const auto ticks = [&](int n) {
        const int target = f.iterations + n;
        return SipFarEnd::waitFor([&] { return f.iterations >= target; }, 5000);
    };
    ASSERT_TRUE(ticks(10));
    EXPECT_EQ(f.lookups, 1);
    EXPECT_EQ(f.pacer.watchedSocketCount(), 1);

    // Told: the next slow tick looks again, once.
    f.pacer.socketsChanged();
    ASSERT_TRUE(ticks(5));
    EXPECT_EQ(f.lookups, 2);

    // A wake and the quiet after it reuse what is known.
    f.pacer.wake();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
    ASSERT_TRUE(ticks(5));
    EXPECT_EQ(f.lookups, 2);
    EXPECT_EQ(f.pacer.watchedSocketCount(), 1);

    // Data that wakes it may announce a connection closing: look again.
    f.sender.sendTo(f.socket.port);
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.lookups == 3; }, 3000));
    EXPECT_TRUE(f.pacer.isIdle());
}

// A descriptor the library closes while it is watched must not keep the
// event loop spinning, and the next slow tick stops watching it.
TEST(IteratePacerTest, AClosedSocketDoesNotSpin)
{
    Fixture f({20, 200, 100});
    f.pacer.start();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
    ASSERT_EQ(f.pacer.watchedSocketCount(), 1);
    f.socket.close();
    const int before = f.iterations;
    spin(1000);
    // Five slow ticks, or one wake and a few at full pace; a spin makes thousands.
    EXPECT_LT(f.iterations - before, 80);
    EXPECT_TRUE(f.pacer.isIdle());
    EXPECT_EQ(f.pacer.watchedSocketCount(), 0);
}

// While idle the core is iterated when its own timers next fall due, never
// more than the slow pace apart, and at full pace while something is under
// way; the sockets stay watched throughout.
TEST(IteratePacerTest, IdlePaceFollowsWhatTheCoreHasDue)
{
    const int hour = 60 * 60 * 1000;
    Fixture f({20, hour, 100});
    f.due = 300;
    f.pacer.start();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return f.pacer.isIdle(); }, 2000));
    EXPECT_EQ(f.pacer.interval(), 300);
    EXPECT_EQ(f.pacer.watchedSocketCount(), 1);
    const auto ticks = [&](int n) {
        const int target = f.iterations + n;
        return SipFarEnd::waitFor([&] { return f.iterations >= target; }, 5000);
    };

    f.due = 0;
    ASSERT_TRUE(ticks(1));
    EXPECT_EQ(f.pacer.interval(), 20);
    EXPECT_TRUE(f.pacer.isIdle());
    EXPECT_EQ(f.pacer.watchedSocketCount(), 1);
    ASSERT_TRUE(ticks(5));

    // Further off than the slow pace: the slow pace.
    f.due = 2LL * hour;
    ASSERT_TRUE(ticks(1));
    EXPECT_EQ(f.pacer.interval(), hour);
    f.due = std::nullopt;
    f.pacer.dueChanged();
    EXPECT_EQ(f.pacer.interval(), hour);

    // Something new falls due before the running wait ends: it is not waited out.
    f.due = 50;
    f.pacer.dueChanged();
    EXPECT_EQ(f.pacer.interval(), 50);
    ASSERT_TRUE(ticks(1));
}

// The SIP stack's lines as it writes them, and when the core must be iterated
// for what they announce.
TEST(StackTimerWatchTest, ARefresherIsDueWhenItsTimerFires)
{
    constexpr qint64 margin = StackTimerWatch::lateMarginMs;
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
    w.iterating(10'030);
    EXPECT_EQ(w.dueIn(10'030), 2000 + margin - 30);
    // Past its time but not yet iterated since: due at once.
    EXPECT_EQ(w.dueIn(12'500), 0);
    w.iterating(12'500);
    EXPECT_EQ(w.dueIn(12'500), std::nullopt);
    // Lines about other things change nothing.
    w.line("channel [0x55d0c3]: message sent to [UDP://127.0.0.1:5060], size: [420] bytes", 12'600);
    w.line("Refresher[0x55d0a1] already has transaction [0x55d0d4] in state [TRYING]", 12'600);
    EXPECT_EQ(w.dueIn(12'600), std::nullopt);
}

TEST(StackTimerWatchTest, KeepAlivesBeatFromEachListeningPointsCreation)
{
    constexpr qint64 margin = StackTimerWatch::lateMarginMs;
    StackTimerWatch w;
    w.setKeepAlivePeriod(30'000);
    w.line("Creating listening point [0x55e0a1] on [sip:[::0]:5060;transport=UDP]", 500);
    EXPECT_TRUE(w.takeSocketsChanged());
    EXPECT_EQ(w.dueIn(500), 30'000 + margin);
    w.iterating(10'500);
    EXPECT_EQ(w.dueIn(10'500), 20'000 + margin);
    w.iterating(30'520);
    EXPECT_EQ(w.dueIn(30'520), 30'000);
    // Iterated late (the core was busy elsewhere): the next beat is still on the phase.
    w.iterating(95'000);
    EXPECT_EQ(w.dueIn(95'000), 120'500 + margin - 95'000);
    // Made again on a network change: from then.
    w.line("Listening point [0x55e0a1] on [sip:[::0]:5060;transport=UDP] destroyed", 100'000);
    EXPECT_TRUE(w.takeSocketsChanged());
    EXPECT_EQ(w.dueIn(100'000), std::nullopt);
    w.line("Creating listening point [0x55e0b2] on [sip:[::0]:5060;transport=UDP]", 100'000);
    EXPECT_EQ(w.dueIn(100'000), 30'000 + margin);

    StackTimerWatch without;
    without.line("Creating listening point [0x55e0a1] on [sip:[::0]:5060;transport=UDP]", 500);
    EXPECT_EQ(without.dueIn(500), std::nullopt);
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

} // namespace
