/*
 * Provides one-shot timers over two notions of time: real time through QTimer, and a manual time
 * that moves on request. Both hand back a handle whose cancel function stops the pending callback.
 * The manual clock keeps its callbacks in a list that advance() works through on the caller's
 * stack.
 */
#include "platform/Clock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    TimerHandle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) override
    {
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // deleteLater() only queues the deletion, so fn, which this connection owns, survives its
        // own call. The timer is a child of the context and dies with it.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
            timer->deleteLater();
            fn();
        });
        timer->start(delay);
        // The handle may outlive the timer; cancelling after it fired and was deleted then does
        // nothing.
        QPointer<QTimer> guard(timer);
        return TimerHandle(std::make_shared<std::function<void()>>([guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        }));
    }
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

TimerHandle ManualClock::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn)
{
    auto cancelled = std::make_shared<bool>(false);
    m_pending.push_back({m_now.addMSecs(delay.count()), ++m_seq, context, std::move(fn), cancelled});
    return TimerHandle(std::make_shared<std::function<void()>>([cancelled] { *cancelled = true; }));
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        // Repeated every round, since a callback may cancel another or destroy its context.
        std::erase_if(m_pending, [](const Pending &p) { return *p.cancelled || !p.context; });
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        if (next == m_pending.end() || next->due > target)
            break;
        // Taken out of the list before it runs, because fn may call after() and reallocate
        // m_pending.
        Pending due = std::move(*next);
        m_pending.erase(next);
        // Callbacks see their own due time. With advance(10 s), one due at 3 s that schedules
        // another 4 s later gives runs at 3 s and 7 s, then time ends at 10 s. An entry overtaken
        // by setNow() does not turn time back.
        if (due.due > m_now)
            m_now = due.due;
        due.fn();
    }
    m_now = target;
}

int ManualClock::pendingCount() const
{
    return static_cast<int>(std::count_if(m_pending.begin(), m_pending.end(),
                                          [](const Pending &p) { return !*p.cancelled && p.context; }));
}
