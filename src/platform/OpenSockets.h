#pragma once

#include <QList>
#include <QtGlobal>

// An internet socket this process has open, whoever opened it.
struct OpenSocket {
    int fd = -1;
    quint64 inode = 0;
    bool stream = false;
    int localPort = 0;
    int peerPort = 0; // 0 when not connected

    bool operator==(const OpenSocket &) const = default;
};

// The process's open IPv4/IPv6 sockets, read from /proc/self/fd. Used to
// watch sockets a library keeps to itself; empty when /proc is unreadable.
QList<OpenSocket> openInternetSockets();

// Whether a socket of this machine's network, in any process, takes what
// arrives at `port`: a bound UDP socket or a TCP listener, IPv4 or IPv6.
// From the kernel's tables; false when they are unreadable.
bool localPortHeld(int port);
