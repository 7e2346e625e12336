#pragma once

#include <QString>

#include <functional>

// Where a test process's SIP stacks, servers and media listen. A program
// that starts them (it links support's OwnNetwork object) runs in a network
// namespace of its own with only loopback up, where no other test process
// can bind its ports: the SIP stacks and RTP share addresses (SO_REUSEADDR),
// and the kernel gives a shared port's datagrams to whoever bound it last.
// Where the machine allows no namespace, or CORVALTO_TEST_NETWORK=shared
// asks for the machine's own network (to watch the wire from outside), the
// process holds a block of ports by a lock instead, and the fixtures take
// every port they bind, media ranges included, from it. The processes a
// test starts inherit its network.
namespace testnetwork {

// Called by the OwnNetwork object before main runs.
void wantOwnNetwork();
// First thing in main, before any thread or socket exists.
void enter();
// Whether this process has a network of its own.
bool ownNetwork();
// The first of `count` consecutive ports, on UDP and TCP, that no other
// test process takes and nothing holds right now; 0 in a network of our
// own, where a port the kernel picks is as good.
int takePorts(int count = 1);
// Whether any socket of this network holds `port` (bound UDP or a TCP
// listener, IPv4 or IPv6), from the kernel's tables.
bool portHeld(int port);

// What a fixture says about where it listens, printed beside the first
// failure of a test while the fixture lives: a request answered by another
// process's socket is then told from the engine's own fault.
class PortNote {
public:
    explicit PortNote(std::function<QString()> describe);
    ~PortNote();
    PortNote(const PortNote &) = delete;
    PortNote &operator=(const PortNote &) = delete;
    QString text() const { return m_describe(); }

private:
    std::function<QString()> m_describe;
};

// Prints every live note once per failing test (support/TestMain installs it).
void installFailureListener();

} // namespace testnetwork
