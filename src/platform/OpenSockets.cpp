/*
 * Answers two questions about ports from /proc. openInternetSockets walks this process's own
 * descriptors and asks the kernel about each socket, with portOf turning an address into a port or
 * a rejection. localPortHeld looks machine-wide instead, letting tableHolds scan the UDP and TCP
 * tables until one matches. Nothing is kept between calls, so each result is a snapshot that may
 * be out of date at once.
 */
#include "platform/OpenSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    // Other families, such as AF_UNIX, give -1, which no real port can equal, so the caller can
    // drop them.
    return -1;
}

// A line of /proc/net/{udp,tcp}[6] whose local address (HEX:PORT) ends in
// `port`, in the TCP state `tcpState` when one is given.
bool tableHolds(const char *path, int port, int tcpState)
{
    FILE *table = std::fopen(path, "re");
    if (!table)
        return false;
    char line[512];
    bool held = false;
    // The heading line first.
    if (std::fgets(line, sizeof line, table)) {
        while (!held && std::fgets(line, sizeof line, table)) {
            char local[64] = {};
            unsigned state = 0;
            if (std::sscanf(line, " %*u: %63s %*s %x", local, &state) != 2)
                continue;
            const char *colon = std::strrchr(local, ':');
            // The port is hexadecimal: 0100007F:1F90 gives 0x1F90, which matches port 8080.
            held = colon && std::strtol(colon + 1, nullptr, 16) == port
                   && (tcpState < 0 || state == static_cast<unsigned>(tcpState));
        }
    }
    std::fclose(table);
    return held;
}

} // namespace

bool localPortHeld(int port)
{
    constexpr int listening = 0x0A;
    // A UDP socket has no listening state, so -1 accepts any; for TCP, an established connection
    // on the port does not count.
    return tableHolds("/proc/net/udp", port, -1) || tableHolds("/proc/net/udp6", port, -1)
           || tableHolds("/proc/net/tcp", port, listening) || tableHolds("/proc/net/tcp6", port, listening);
}

QList<OpenSocket> openInternetSockets()
{
    QList<OpenSocket> sockets;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    const int own = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Drops "." and "..", which are not numbers, and the descriptor that readdir itself is
        // using.
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        const int descriptor = static_cast<int>(fd);
        struct stat info {};
        if (::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &length) != 0)
            continue;
        const int localPort = portOf(local);
        if (localPort < 0)
            continue;
        OpenSocket socket;
        socket.fd = descriptor;
        socket.inode = info.st_ino;
        socket.localPort = localPort;
        int type = 0;
        socklen_t typeLength = sizeof type;
        socket.stream = ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
        sockaddr_storage peer{};
        // getsockname overwrote length with the size of the local address, so it is set back to
        // the full buffer.
        length = sizeof peer;
        if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) == 0)
            socket.peerPort = qMax(0, portOf(peer));
        sockets.append(socket);
    }
    ::closedir(dir);
    return sockets;
}
