#include "sip/IteratePacer.h"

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

} // namespace
