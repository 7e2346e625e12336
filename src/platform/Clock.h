#pragma once

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// A pending one-shot callback; cancelling it (or dropping the context object)
// means the callback never runs. Copies share the same pending callback.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<std::function<void()>> cancel) : m_cancel(std::move(cancel)) {}
    // Inline: the SIP engine's module uses it without linking the program's core.
    void cancel()
    {
        if (m_cancel && *m_cancel) {
            auto fn = std::move(*m_cancel);
            *m_cancel = nullptr;
            fn();
        }
    }
    bool isNull() const { return !m_cancel; }

private:
    std::shared_ptr<std::function<void()>> m_cancel;
};

// Wall time plus one-shot timers: the one source of time for services,
// timers and the demo backends, so timed behaviour (notice lifetimes, arming
// windows, retry ladders, simulated calls) can be driven by tests without
// sleeping. now() of the system clock is safe from any thread; after() is
// for the main thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Runs `fn` on the main thread after `delay`, unless cancelled or `context` is gone.
    virtual TimerHandle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) = 0;

    // The production clock: system time and QTimer.
    static Clock &system();
};

// A clock that moves only when told to; due callbacks run in order of their
// due time (then of scheduling) as the time passes them.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    QDateTime now() const override { return m_now; }
    TimerHandle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) override;

    void advance(std::chrono::milliseconds by);
    // Moves the time without running anything (a clock that jumps, even backwards).
    void setNow(const QDateTime &now) { m_now = now; }
    int pendingCount() const;

private:
    struct Pending {
        QDateTime due;
        quint64 seq = 0;
        QPointer<QObject> context;
        std::function<void()> fn;
        std::shared_ptr<bool> cancelled;
    };
    QDateTime m_now;
    quint64 m_seq = 0;
    std::vector<Pending> m_pending;
};
