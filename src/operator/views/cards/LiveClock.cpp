/*
 * Gives the call clocks their text and drives them all from one timer that fires on whole seconds.
 * Targets are held as plain pointers, so each has to unsubscribe before it is destroyed. The timer
 * is started only while the ticker is on screen and has targets; m_next is null when none is
 * pending.
 */
#include "operator/views/cards/LiveClock.h"

#include "operator/views/OperatorViewText.h"

#include <algorithm>

QString LiveClock::text(const std::optional<QDateTime> &start, const QDateTime &now)
{
    if (!start || !start->isValid() || *start > now)
        return QStringLiteral("0:00");
    return opview::formatCallDuration(start->secsTo(now));
}

LiveTicker::LiveTicker(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void LiveTicker::subscribe(LiveTickTarget *target)
{
    // Null and repeated subscriptions are ignored, so a target is told once per tick.
    if (!target || isSubscribed(target))
        return;
    m_targets.push_back(target);
    if (m_next.isNull() && m_onScreen)
        schedule();
}

void LiveTicker::unsubscribe(LiveTickTarget *target)
{
    const auto it = std::find(m_targets.begin(), m_targets.end(), target);
    if (it == m_targets.end())
        return;
    // Erasing during the loop would shift the rest: if A of A, B, C left at index 0, B would move
    // into its place and be skipped. A null slot keeps the positions.
    if (m_ticking)
        *it = nullptr; // compacted after the tick that is running
    else
        m_targets.erase(it);
    // Null slots count as gone, so the last target can stop the timer even from within its own
    // tick.
    if (std::none_of(m_targets.begin(), m_targets.end(), [](LiveTickTarget *t) { return t != nullptr; })) {
        m_next.cancel();
        m_next = TimerHandle();
    }
}

bool LiveTicker::isSubscribed(const LiveTickTarget *target) const
{
    return target && std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end();
}

void LiveTicker::tick()
{
    const QDateTime now = m_clock.now();
    m_ticking = true;
    // Targets may unsubscribe (or subscribe others) while being told.
    for (size_t i = 0; i < m_targets.size(); ++i) {
        // The loop goes by index and rereads the size, because a subscription made here may
        // reallocate the vector. A target added during the tick is told in the same round.
        if (LiveTickTarget *t = m_targets[i])
            t->liveTick(now);
    }
    m_ticking = false;
    std::erase(m_targets, nullptr);
}

void LiveTicker::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    m_next.cancel();
    m_next = TimerHandle();
    if (!onScreen || m_targets.empty())
        return;
    // Refreshes at once the texts that stood still off screen, instead of leaving them stale for
    // up to a second. The targets are checked again afterwards, since they may unsubscribe while
    // being told.
    tick();
    if (!m_targets.empty())
        schedule();
}

void LiveTicker::schedule()
{
    // On the next whole wall-clock second, so every clock on screen turns at once.
    const qint64 ms = m_clock.now().time().msec();
    // At .400 of a second this waits 600 ms.
    m_next = m_clock.after(std::chrono::milliseconds(1000 - ms), this, [this] {
        m_next = TimerHandle();
        tick();
        if (!m_targets.empty() && m_onScreen)
            schedule();
    });
}
