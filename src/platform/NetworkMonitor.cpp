/*
 * Watches the kernel's routing netlink socket and reports whether a network path exists, a text
 * signature of it and the local source addresses. Netlink messages serve only as a wake-up: drain
 * discards them and restarts a settle timer, and publish then reads the whole state afresh.
 * Nothing is reported until start is called, and the timers and the notifier need a running Qt
 * event loop.
 */
#include "platform/NetworkMonitor.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStringList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Default gateways from the kernel's routing tables; the text only has to be
// stable and differ for different gateways.
QStringList defaultGateways()
{
    QStringList gateways;
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = v4.readAll().split('\n');
        // Index 0 is the column header; the IPv6 table below has none.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() >= 3 && f[1] == "00000000")
                gateways << QString::fromLatin1(f[0] + '@' + f[2]);
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : v6.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // A default route is the zero destination with prefix length 00. Those on lo are
            // skipped because the kernel can list one there without any IPv6 connectivity.
            if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo")
                gateways << QString::fromLatin1(f[9] + '@' + f[4]);
        }
    }
    // Sorting keeps the signature unchanged when the kernel merely lists the same routes in
    // another order.
    gateways.sort();
    gateways.removeDuplicates();
    return gateways;
}

QString interfaceType(const QString &name)
{
    // Tested before the device entry, which a wireless card normally has too and which would make
    // it count as wired.
    if (QDir(QStringLiteral("/sys/class/net/") + name + QStringLiteral("/wireless")).exists())
        return QStringLiteral("wifi");
    if (QFile::exists(QStringLiteral("/sys/class/net/") + name + QStringLiteral("/device")))
        return QStringLiteral("wiredEthernet");
    return QStringLiteral("other");
}

// The address the kernel would send from towards the internet: a UDP
// socket's connect picks the route and sends nothing. The destinations are
// documentation addresses, so only the default route leads to them.
QString sourceAddressTowardsInternet(int family)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_storage target{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&target);
        in->sin_family = AF_INET;
        in->sin_port = htons(5060);
        ::inet_pton(AF_INET, "192.0.2.1", &in->sin_addr);
        length = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&target);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(5060);
        ::inet_pton(AF_INET6, "2001:db8::1", &in6->sin6_addr);
        length = sizeof(sockaddr_in6);
    }
    QString address;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    // Without a route for this family connect fails and the address stays empty, which currentPath
    // leaves out.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0)
        address = QHostAddress(reinterpret_cast<sockaddr *>(&local)).toString();
    ::close(fd);
    return address;
}

} // namespace

NetlinkNetworkMonitor::NetlinkNetworkMonitor(QObject *parent) : NetworkMonitor(parent)
{
    m_settle.setSingleShot(true);
    // Each wake-up restarts the wait, so messages at 0, 100 and 200 ms lead to one publish at
    // about 500 ms.
    m_settle.setInterval(300);
    connect(&m_settle, &QTimer::timeout, this, &NetlinkNetworkMonitor::publish);
}

NetlinkNetworkMonitor::~NetlinkNetworkMonitor()
{
    // Deleted by hand because the QObject parent would do so only after the descriptor it watches
    // was closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void NetlinkNetworkMonitor::start()
{
    // Repeated calls do nothing while the socket is open. If opening or binding failed, m_fd is -1
    // and another call tries again.
    if (m_fd >= 0)
        return;
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd >= 0) {
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE
                         | RTMGRP_IPV6_ROUTE;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            // The notifier keeps firing while data is unread, so the socket is emptied before the
            // timer starts.
            drain();
            m_settle.start();
        });
    }
    // The first update tells the listener where it starts from; not through
    // m_settle, whose start(0) would keep 0 as its interval for every burst.
    QTimer::singleShot(0, this, &NetlinkNetworkMonitor::publish);
}

void NetlinkNetworkMonitor::drain()
{
    char buffer[8192];
    // Message contents are not used, so truncation to the buffer does no harm. The socket is
    // non-blocking, and recv returns -1 once it is empty, ending the loop.
    while (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

void NetlinkNetworkMonitor::publish()
{
    const Path path = currentPath();
    Q_EMIT pathUpdated(path.satisfied, path.signature);
    Q_EMIT localAddressesUpdated(path.localAddresses);
}

NetlinkNetworkMonitor::Path NetlinkNetworkMonitor::currentPath()
{
    QStringList interfaces;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs *it = list; it; it = it->ifa_next) {
            // Entries can lack an address. IFF_UP means the interface is enabled, IFF_RUNNING that
            // it is operational, so an unplugged cable normally drops out here.
            if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP)
                || !(it->ifa_flags & IFF_RUNNING))
                continue;
            const int family = it->ifa_addr->sa_family;
            if (family != AF_INET && family != AF_INET6)
                continue;
            const QString name = QString::fromLocal8Bit(it->ifa_name);
            const QString entry = name + QLatin1Char('/') + interfaceType(name);
            // getifaddrs lists an interface once per address; one with an IPv4 and two IPv6
            // addresses still yields a single entry.
            if (!interfaces.contains(entry))
                interfaces << entry;
        }
        ::freeifaddrs(list);
    }
    const QStringList gateways = defaultGateways();
    Path path;
    // An interface without a default gateway, as on an isolated network, does not count as a path.
    path.satisfied = !interfaces.isEmpty() && !gateways.isEmpty();
    // For example "wlan0/wifi|wlan0@0101A8C0". Local addresses are left out, so a new address
    // alone does not alter the signature.
    path.signature = interfaces.join(QLatin1Char(',')) + QLatin1Char('|') + gateways.join(QLatin1Char(','));
    QStringList addresses;
    // The fixed order puts IPv4 first whenever both families have an address.
    for (const int family : {AF_INET, AF_INET6}) {
        const QString address = sourceAddressTowardsInternet(family);
        if (!address.isEmpty())
            addresses << address;
    }
    path.localAddresses = addresses.join(QLatin1Char(','));
    return path;
}
