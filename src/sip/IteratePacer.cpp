#include "sip/IteratePacer.h"

#include <QSocketNotifier>

IteratePacer::IteratePacer(Timing timing, Iterate iterate, Busy busy, Sockets sockets, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
    , m_iterate(std::move(iterate))
    , m_busy(std::move(busy))
    , m_sockets(std::move(sockets))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &IteratePacer::tick);
}

IteratePacer::~IteratePacer() = default;

void IteratePacer::start()
{
    m_idle = false;
    m_sinceActivity.start();
    m_timer.start(m_timing.busyMs);
}

void IteratePacer::stop()
{
    m_timer.stop();
    m_idle = false;
    m_watched.clear();
}

void IteratePacer::wake()
{
    m_sinceActivity.start();
    if (m_idle)
        setIdle(false);
}

void IteratePacer::tick()
{
    m_iterate();
    const bool quiet = !m_busy() && m_sinceActivity.hasExpired(m_timing.quietMs);
    if (!quiet) {
        if (m_idle)
            setIdle(false);
        return;
    }
    if (!m_idle)
        setIdle(true);
    else
        watch();
}

void IteratePacer::setIdle(bool idle)
{
    m_idle = idle;
    if (!m_timer.isActive())
        return;
    if (idle) {
        watch();
        m_timer.start(m_timing.idleMs);
    } else {
        // At full pace the sockets are read every tick anyway; dropping the
        // notifiers also drops any on a descriptor the library has closed.
        unwatch();
        m_timer.start(m_timing.busyMs);
    }
}

// The set is read again at every slow tick: the library may have opened a new
// connection or closed one, and a descriptor number can be reused.
void IteratePacer::watch()
{
    const QList<OpenSocket> sockets = m_sockets ? m_sockets() : QList<OpenSocket>();
    bool same = static_cast<qsizetype>(m_watched.size()) == sockets.size();
    for (qsizetype i = 0; same && i < sockets.size(); ++i)
        same = m_watched[static_cast<size_t>(i)].socket == sockets[i];
    if (same)
        return;
    unwatch();
    for (const OpenSocket &socket : sockets) {
        auto notifier = std::make_unique<QSocketNotifier>(socket.fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
            if (!m_idle)
                return;
            wake();
            m_iterate();
        });
        m_watched.push_back({socket, std::move(notifier)});
    }
}

void IteratePacer::unwatch()
{
    for (Watched &w : m_watched) {
        w.notifier->setEnabled(false);
        // Possibly inside this notifier's own signal.
        w.notifier.release()->deleteLater();
    }
    m_watched.clear();
}
