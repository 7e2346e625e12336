#pragma once

#include "platform/Clock.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The system's time, with every wait shortened by `scale`: an engine talking
// to a real server at the server's pace runs its own ladders and checks in a
// fraction of their time. It knows which waits are still to come, so a test
// can wait until they have all run instead of sleeping.
class FastClock final : public Clock {
public:
    explicit FastClock(double scale) : m_scale(scale > 0 ? scale : 1.0) {}

    QDateTime now() const override { return Clock::system().now(); }

    TimerHandle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) override
    {
        auto wait = std::make_shared<Wait>(Wait{context, false});
        std::erase_if(m_waits, [](const std::shared_ptr<Wait> &w) { return w->done || !w->context; });
        m_waits.push_back(wait);
        const auto scaled = std::chrono::milliseconds(std::llround(double(delay.count()) * m_scale));
        TimerHandle inner = Clock::system().after(scaled, context, [wait, fn = std::move(fn)] {
            wait->done = true;
            fn();
        });
        return TimerHandle(std::make_shared<std::function<void()>>([wait, inner]() mutable {
            wait->done = true;
            inner.cancel();
        }));
    }

    // Waits neither run, cancelled, nor dropped with their context.
    int pendingCount() const
    {
        return int(std::count_if(m_waits.begin(), m_waits.end(),
                                 [](const std::shared_ptr<Wait> &w) { return !w->done && w->context; }));
    }

private:
    struct Wait {
        QPointer<QObject> context;
        bool done = false;
    };
    double m_scale;
    std::vector<std::shared_ptr<Wait>> m_waits;
};
