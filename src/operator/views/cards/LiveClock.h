#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

#include "platform/Clock.h"

// A running call time: "0:00" with no start or a start still ahead,
// otherwise the time since the start as "m:ss" (from one hour "h:mm:ss").
namespace LiveClock {
QString text(const std::optional<QDateTime> &start, const QDateTime &now);
} // namespace LiveClock

// Something on screen that changes with the seconds (a call clock, a ring
// level). It is told the time on each tick while it is subscribed.
class LiveTickTarget {
public:
    virtual void liveTick(const QDateTime &now) = 0;

protected:
    ~LiveTickTarget() = default;
};

// The one 1 s ticker behind every visible clock. Views subscribe while they
// are shown and something on them moves, so a hidden or off-screen view costs
// nothing; with no subscriber the ticker stops.
class LiveTicker final : public QObject {
public:
    explicit LiveTicker(Clock &clock, QObject *parent = nullptr);

    Clock &clock() const { return m_clock; }
    void subscribe(LiveTickTarget *target);
    void unsubscribe(LiveTickTarget *target);
    bool isSubscribed(const LiveTickTarget *target) const;
    int subscriberCount() const { return int(m_targets.size()); }
    bool isRunning() const { return !m_next.isNull(); }
    // One tick now: every subscriber is told the time.
    void tick();
    // Whether the window is on screen: off it (minimised, hidden, asleep) the
    // ticker rests with its subscribers kept, and tells them the time again
    // when it comes back.
    void setOnScreen(bool onScreen);
    bool isOnScreen() const { return m_onScreen; }

private:
    void schedule();

    Clock &m_clock;
    std::vector<LiveTickTarget *> m_targets;
    TimerHandle m_next;
    bool m_ticking = false;
    bool m_onScreen = true;
};
