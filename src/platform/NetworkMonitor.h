#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Reports the machine's network path: whether it is usable and a text
// signature of its interfaces and gateways (only ever compared). The base
// class does nothing by itself, so tests can emit updates on it directly.
class NetworkMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~NetworkMonitor() override = default;

    // Starts watching; the first update follows soon after.
    virtual void start() {}
    virtual bool isRunning() const { return false; }
    // Whether localAddressesUpdated follows every change of the addresses the
    // machine reaches out from, so nobody else need poll for them.
    virtual bool watchesLocalAddresses() const { return false; }

Q_SIGNALS:
    void pathUpdated(bool satisfied, const QString &signature);
    // The source addresses of the machine's default routes (IPv4, then
    // IPv6), joined with ","; empty when there is no way out.
    void localAddressesUpdated(const QString &addresses);
};

// Linux: route and link events from a netlink socket; the path is read again
// after each burst of events settles.
class NetlinkNetworkMonitor final : public NetworkMonitor {
    Q_OBJECT

public:
    explicit NetlinkNetworkMonitor(QObject *parent = nullptr);
    ~NetlinkNetworkMonitor() override;

    void start() override;
    bool isRunning() const override { return m_fd >= 0; }
    bool watchesLocalAddresses() const override { return m_fd >= 0; }

    struct Path {
        bool satisfied = false;
        QString signature;
        QString localAddresses;
    };
    // The current path from the kernel's tables; public for tests.
    static Path currentPath();

private:
    void drain();
    void publish();

    int m_fd = -1;
    class QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
};
