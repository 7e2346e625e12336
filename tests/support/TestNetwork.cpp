/*
 * Decides at the start of a test process where its ports come from, and reports that choice when a
 * test fails. enter() acts only if wantOwnNetwork() was called before it: it stays in an inherited
 * network, moves into a new namespace, or locks a block of ports on the machine's network.
 * takePorts() then serves ports from that block, or returns 0 when there is none to serve from.
 * All of it shares one State, which also lists the live PortNotes that the failure listener
 * prints.
 */
#include "support/TestNetwork.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testnetwork {
namespace {

struct State {
    bool wanted = false;
    bool own = false;
    // The block this process holds in a shared network; 0: none.
    int firstPort = 0;
    int lastPort = 0;
    int next = 0;
    std::vector<PortNote *> notes;
};

// Built on first use, because wantOwnNetwork() runs before main, when a plain static of this file
// might not exist yet.
State &state()
{
    static State s;
    return s;
}

// Blocks below the kernel's usual range for ports it picks itself, so that
// no socket bound to port 0 lands in one.
constexpr int blockArea = 20000;
constexpr int blockSize = 200;
// With these numbers block 0 is 20000-20199 and block 59, the last, is 31800-31999.
constexpr int blockCount = 60;
const char *const lockFolder = "/tmp/corvalto-test-ports";

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text goes out in a single write because the kernel accepts only one write to a user or
    // group map.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

bool bringLoopbackUp(std::string &why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting IFF_UP leaves the others as they were.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        why = std::string("loopback: ") + std::strerror(errno);
    ::close(fd);
    return up;
}

// A new network namespace; for a user other than root inside a new user
// namespace that maps only that user, which then may bring loopback up.
bool enterNamespace(std::string &why)
{
    // Both ids are read before unshare(): inside a new user namespace without a map they would
    // read as the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const int flags = CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER);
    if (::unshare(flags) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // The order matters: without privileges the kernel refuses gid_map until setgroups is denied.
    if (uid != 0
        && !(writeFile("/proc/self/setgroups", "deny")
             && writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
             && writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))) {
        why = std::string("user map: ") + std::strerror(errno);
        return false;
    }
    return bringLoopbackUp(why);
}

std::pair<int, int> kernelPickedPorts()
{
    int low = 32768;
    int high = 60999;
    if (FILE *file = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "re")) {
        // A partial match may already have overwritten low, so both defaults are put back.
        if (std::fscanf(file, "%d %d", &low, &high) != 2) {
            low = 32768;
            high = 60999;
        }
        std::fclose(file);
    }
    return {low, high};
}

// The first free block; the lock goes with the process, however it ends.
bool claimBlock(std::string &why)
{
    ::mkdir(lockFolder, 01777);
    ::chmod(lockFolder, 01777);
    const auto [kernelLow, kernelHigh] = kernelPickedPorts();
    for (int block = 0; block < blockCount; ++block) {
        const int first = blockArea + block * blockSize;
        const int last = first + blockSize - 1;
        // Skips a block that overlaps the kernel's range. If that range began at 30100, block 50
        // (30000-30199) would be skipped and block 49 (29800-29999) kept.
        if (last >= kernelLow && first <= kernelHigh)
            continue;
        const std::string path = std::string(lockFolder) + "/block-" + std::to_string(block);
        // The mask is cleared so that the file really gets mode 0666 and test processes of other
        // users can open it too.
        const mode_t mask = ::umask(0);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ::umask(mask);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The descriptor stays open on purpose, as closing it would release the lock.
            state().firstPort = first;
            state().lastPort = last;
            state().next = first;
            return true;
        }
        ::close(fd);
    }
    why = "every block of ports is held by another test process";
    return false;
}

// Looks for the port at the end of each row's local address. A table that cannot be opened counts
// as holding nothing.
bool heldIn(const char *table, const QByteArray &port, bool listenersOnly)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "sl local_address rem_address st ...", the address as HEX:PORT.
        if (fields.size() < 4 || !fields[1].endsWith(port))
            continue;
        if (!listenersOnly || fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace

void wantOwnNetwork()
{
    state().wanted = true;
}

void enter()
{
    State &s = state();
    if (!s.wanted)
        return;
    // Stands as the reason when the shared network was asked for; enterNamespace() overwrites it
    // when it fails.
    std::string why = "CORVALTO_TEST_NETWORK=shared";
    const char *asked = std::getenv("CORVALTO_TEST_NETWORK");
    // A test's run of its own program (a child under an X server, one that
    // aborts) is part of that test and stays in its network: an X server's
    // socket, among others, is reached only there.
    if (asked && std::strcmp(asked, "inherited") == 0) {
        s.own = true;
        return;
    }
    if (!(asked && std::strcmp(asked, "shared") == 0) && enterNamespace(why)) {
        s.own = true;
        ::setenv("CORVALTO_TEST_NETWORK", "inherited", 1);
        return;
    }
    // A namespace half made (no loopback) has no network at all.
    if (why.starts_with("loopback") || why.starts_with("user map")) {
        std::fprintf(stderr, "test network: a namespace without loopback (%s)\n", why.c_str());
        std::exit(3);
    }
    std::string claimed;
    if (claimBlock(claimed))
        std::fprintf(stderr, "test network: the machine's own (%s); this process's ports are %d-%d\n", why.c_str(),
                     s.firstPort, s.lastPort);
    else
        std::fprintf(stderr, "test network: the machine's own (%s) and no ports of its own (%s)\n", why.c_str(),
                     claimed.c_str());
}

bool ownNetwork()
{
    return state().own;
}

int takePorts(int count)
{
    State &s = state();
    // A run longer than the block can never fit, so it gets 0 like a process without a block.
    if (s.own || s.firstPort == 0 || count > s.lastPort - s.firstPort + 1)
        return 0;
    // Round the block, past what a fixture of this process still holds.
    for (int tried = 0; tried <= s.lastPort - s.firstPort; ++tried) {
        // A run never straddles the end of the block. With 20000-20199, next at 20198 and count 4,
        // the run would end at 20201, so it starts again at 20000 and next becomes 20004.
        if (s.next + count - 1 > s.lastPort)
            s.next = s.firstPort;
        const int first = s.next;
        s.next += count;
        bool free = true;
        for (int port = first; free && port < first + count; ++port)
            free = !portHeld(port);
        if (free)
            return first;
    }
    return 0;
}

bool portHeld(int port)
{
    // The tables write ports as four upper-case hex digits: 8080 becomes ":1F90" and 80 becomes
    // ":0050". The colon keeps the match from starting inside the address.
    const QByteArray needle = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    return heldIn("/proc/net/udp", needle, false) || heldIn("/proc/net/udp6", needle, false)
           || heldIn("/proc/net/tcp", needle, true) || heldIn("/proc/net/tcp6", needle, true);
}

PortNote::PortNote(std::function<QString()> describe) : m_describe(std::move(describe))
{
    // Only the pointer is kept, so the note must stay at one address until its destructor takes it
    // off the list.
    state().notes.push_back(this);
}

PortNote::~PortNote()
{
    std::erase(state().notes, this);
}

namespace {

void printNotes()
{
    const State &s = state();
    std::string text = s.own ? "network of its own" : "the machine's network";
    if (!s.own && s.firstPort)
        text += ", ports " + std::to_string(s.firstPort) + "-" + std::to_string(s.lastPort);
    std::printf("[ ports    ] %s\n", text.c_str());
    // text() calls the fixture's function now, so a note tells the state at the failure and not at
    // its creation.
    for (const PortNote *note : s.notes)
        std::printf("[ ports    ] %s\n", note->text().toStdString().c_str());
    std::fflush(stdout);
}

class FailureListener final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { m_printed = false; }
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        // With no live notes m_printed stays false, so a later failure in the same test can still
        // print.
        if (!result.failed() || m_printed || state().notes.empty())
            return;
        m_printed = true;
        printNotes();
    }
    bool m_printed = false;
};

} // namespace

// googletest takes ownership of the listener and deletes it.
void installFailureListener()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureListener);
}

} // namespace testnetwork
