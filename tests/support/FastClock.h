#pragma once

#include "platform/Clock.h"

#include <cmath>

// The system's time, with every wait shortened by `scale`: an engine talking
// to a real server at the server's pace runs its own ladders and checks in a
// fraction of their time.
class FastClock final : public Clock {
public:
    explicit FastClock(double scale) : m_scale(scale > 0 ? scale : 1.0) {}

    QDateTime now() const override { return Clock::system().now(); }
    TimerHandle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) override
    {
        const auto scaled = std::chrono::milliseconds(std::llround(double(delay.count()) * m_scale));
        return Clock::system().after(scaled, context, std::move(fn));
    }

private:
    double m_scale;
};
