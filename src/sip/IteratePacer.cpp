#include "sip/IteratePacer.h"

#include <QSocketNotifier>

#include <algorithm>

IteratePacer::IteratePacer(Timing timing, Iterate iterate, Busy busy, Sockets sockets, Due due, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
    , m_iterate(std::move(iterate))
    , m_busy(std::move(busy))
    , m_sockets(std::move(sockets))
    , m_due(std::move(due))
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
    m_known.clear();
    m_socketsStale = true;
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
    if (!m_idle) {
        setIdle(true);
        return;
    }
    // Qt disables a notifier whose descriptor was closed under it: the
    // library dropped a socket, so look again.
    for (const Watched &w : m_watched) {
        if (!w.notifier->isEnabled())
            m_socketsStale = true;
    }
    if (m_socketsStale) {
        unwatch();
        watch();
    }
    m_timer.start(idleInterval());
}

int IteratePacer::idleInterval() const
{
    const std::optional<qint64> due = m_due ? m_due() : std::nullopt;
    if (!due)
        return m_timing.idleMs;
    // Something under way (a request unanswered, a look-up): full pace.
    if (*due <= 0)
        return m_timing.busyMs;
    return static_cast<int>(std::min<qint64>(*due, m_timing.idleMs));
}

void IteratePacer::dueChanged()
{
    if (!m_idle || !m_timer.isActive())
        return;
    const int interval = idleInterval();
    if (interval < m_timer.remainingTime())
        m_timer.start(interval);
}

void IteratePacer::setIdle(bool idle)
{
    m_idle = idle;
    if (!m_timer.isActive())
        return;
    if (idle) {
        watch();
        m_timer.start(idleInterval());
    } else {
        // At full pace the sockets are read every tick anyway; dropping the
        // notifiers also drops any on a descriptor the library has closed.
        unwatch();
        m_timer.start(m_timing.busyMs);
    }
}

// The set is looked up only when it may have changed (see socketsChanged);
// otherwise the known set is watched again as it was.
void IteratePacer::watch()
{
    if (m_socketsStale) {
        m_socketsStale = false;
        ++m_socketLookups;
        QList<OpenSocket> sockets = m_sockets ? m_sockets() : QList<OpenSocket>();
        if (sockets != m_known) {
            m_known = std::move(sockets);
            unwatch();
        }
    }
    if (!m_watched.empty())
        return;
    for (const OpenSocket &socket : std::as_const(m_known)) {
        auto notifier = std::make_unique<QSocketNotifier>(socket.fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
            if (!m_idle)
                return;
            // Data may also announce a connection being closed or replaced.
            m_socketsStale = true;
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
