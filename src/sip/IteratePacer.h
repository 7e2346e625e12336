#pragma once

#include "platform/OpenSockets.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

// Paces the SIP core's iterate: every 20 ms while anything is under way; once
// the engine has been quiet for a while, when the core's own timers next fall
// due (at most a slow pace apart), and at once whenever one of the core's own
// sockets has data. A registered, idle softphone then wakes a few times a
// minute instead of fifty times a second, yet an incoming call or a busy-lamp
// notice is read as soon as it arrives, and a refresh, a retransmission or a
// keep-alive leaves when the SIP stack meant it to.
// Visible outside the engine's module for the engine's own tests.
class Q_DECL_EXPORT IteratePacer final : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int busyMs = 20;
        int idleMs = 1000;
        int quietMs = 2000; // without activity before slowing down
    };
    using Iterate = std::function<void()>;
    // Whether something is under way (a call, a registration in progress...).
    using Busy = std::function<bool()>;
    // The sockets whose data must wake the core while idle.
    using Sockets = std::function<QList<OpenSocket>()>;
    // Milliseconds until the core's own timers need an iterate (0: now and
    // for as long as it says so); nullopt: nothing known.
    using Due = std::function<std::optional<qint64>()>;

    IteratePacer(Timing timing, Iterate iterate, Busy busy, Sockets sockets, Due due = {},
                 QObject *parent = nullptr);
    ~IteratePacer() override;

    void start();
    void stop();
    // Something was asked of the core or came out of it: full pace again.
    void wake();
    // The core may have opened or closed sockets (registration, network
    // change, call start or end): look them up again when next idle. They
    // are otherwise not looked up, so an idle engine makes no system calls
    // of its own between ticks.
    void socketsChanged() { m_socketsStale = true; }
    // Something new fell due: while idle, wake for it if it comes first.
    void dueChanged();

    bool isIdle() const { return m_idle; }
    int interval() const { return m_timer.interval(); }
    int watchedSocketCount() const { return static_cast<int>(m_watched.size()); }
    // How many times the sockets were looked up.
    int socketLookups() const { return m_socketLookups; }

private:
    struct Watched {
        OpenSocket socket;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void tick();
    void setIdle(bool idle);
    int idleInterval() const;
    void watch();
    void unwatch();

    const Timing m_timing;
    const Iterate m_iterate;
    const Busy m_busy;
    const Sockets m_sockets;
    const Due m_due;
    QTimer m_timer;
    QElapsedTimer m_sinceActivity;
    bool m_idle = false;
    std::vector<Watched> m_watched;
    QList<OpenSocket> m_known;
    bool m_socketsStale = true;
    int m_socketLookups = 0;
};
