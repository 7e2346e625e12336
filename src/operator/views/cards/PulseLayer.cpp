/*
 * Computes the opacity curve of a pulsing colour, paints it, and times the repaints of the widgets
 * that show it. PulseDriver keeps one shared animation clock and one timer; each subscriber has a
 * start on that clock and a due time that its PulseLayer works out with nextFrameMs(). When the
 * timer fires, frame() requests updates for the due widgets, moves their due times on, and
 * restart() arms the timer for the earliest one left. Changes to the subscribers, the screen state
 * or the hold must go through restart(), or the timer waits for the wrong moment.
 */
#include "operator/views/cards/PulseLayer.h"

#include <QEasingCurve>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

void PulseLayer::apply(const QColor &color, qreal cornerRadius, float maxOpacity, double duration)
{
    m_color = color;
    m_radius = cornerRadius;
    if (!m_fade)
        m_fade = Fade{std::clamp(maxOpacity, 0.f, 1.f), std::max(duration, 0.01)};
}

qreal PulseLayer::opacityAt(qint64 elapsedMs) const
{
    // Without a fade the layer counts as fully transparent, so paint() draws nothing.
    if (!m_fade)
        return 0;
    const qint64 half = std::max<qint64>(1, qint64(std::llround(m_fade->duration * 1000)));
    // One cycle is a fade in plus a fade out. With a duration of 0.5 s, half is 500; at 750 ms
    // progress is (1000 - 750) / 500 = 0.5, which gives half the peak on the way down.
    const qint64 t = std::max<qint64>(0, elapsedMs) % (2 * half);
    const qreal progress = t < half ? qreal(t) / half : qreal(2 * half - t) / half;
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return curve.valueForProgress(progress) * m_fade->maxOpacity;
}

int PulseLayer::steps() const
{
    if (!m_fade)
        return 0;
    // A peak of 0.5 gives 8 steps, and one of 0.1 gives ceil(1.6) = 2. The tiny subtraction keeps
    // a rounding error from adding a step to an exact ratio, and the minimum of 1 keeps
    // nextFrameMs() from dividing by 0.
    return std::max(1, int(std::ceil(m_fade->maxOpacity / largestStep - 1e-9)));
}

qint64 PulseLayer::nextFrameMs(qint64 elapsedMs) const
{
    if (!m_fade)
        return std::max<qint64>(0, elapsedMs) + 1000;
    const qint64 half = std::max<qint64>(1, qint64(std::llround(m_fade->duration * 1000)));
    const qint64 at = std::max<qint64>(0, elapsedMs);
    const qint64 cycleStart = at - at % (2 * half);
    const qint64 t = at - cycleStart;
    // Where the eased fade in reaches a fraction of its peak: the inverse of
    // the in-out quadratic curve opacityAt follows.
    const auto reach = [half](qreal fraction) {
        const qreal x = fraction <= 0.5 ? std::sqrt(fraction / 2) : 1 - std::sqrt((1 - fraction) / 2);
        return qint64(std::ceil(x * qreal(half)));
    };
    // With a peak of 0.25 and half = 1000 there are 4 steps: frames fall at 354, 500, 647 and 1000
    // going up, then at 1353, 1500, 1646 and 2000. The strict comparison with t keeps the answer
    // later than the moment asked about.
    const int n = steps();
    // Up, step by step to the peak, then down the same steps to 0.
    for (int k = 1; k <= n; ++k) {
        if (const qint64 ms = reach(qreal(k) / n); ms > t)
            return cycleStart + ms;
    }
    for (int k = n - 1; k >= 0; --k) {
        if (const qint64 ms = 2 * half - reach(qreal(k) / n); ms > t)
            return cycleStart + ms;
    }
    return cycleStart + 2 * half + reach(1.0 / n);
}

void PulseLayer::paint(QPainter &painter, const QRectF &rect, qint64 elapsedMs) const
{
    const qreal opacity = opacityAt(elapsedMs);
    if (opacity <= 0.001)
        return;
    // The shape at full colour, made once per size and colour; each frame
    // only blends it at the frame's opacity.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize px = (rect.size() * dpr).toSize();
    if (m_shape.size() != px || m_shapeColor != m_color || m_shapeRadius != m_radius) {
        m_shape = QPixmap(px);
        m_shape.setDevicePixelRatio(dpr);
        m_shape.fill(Qt::transparent);
        QPainter p(&m_shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(QPointF(0, 0), rect.size()), m_radius, m_radius);
        m_shapeColor = m_color;
        m_shapeRadius = m_radius;
    }
    painter.save();
    // Multiplied rather than set, so an opacity the caller already put on the painter still
    // counts.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawPixmap(rect.topLeft(), m_shape);
    painter.restore();
}

PulseDriver::PulseDriver(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_wall(clock.now())
{
}

PulseDriver::~PulseDriver()
{
    m_next.cancel();
}

qint64 PulseDriver::elapsedMs() const
{
    // A wall clock set back must not hold every fade still until it has
    // caught up again: the fades' own time only moves on.
    const QDateTime now = m_clock.now();
    // Held time is dropped, not saved up: m_wall below moves on even while nothing is added to
    // m_elapsed.
    if (!m_held)
        m_elapsed += std::max<qint64>(0, m_wall.msecsTo(now));
    m_wall = now;
    return m_elapsed;
}

void PulseDriver::subscribe(QWidget *widget, const PulseLayer &layer, qint64 startMs)
{
    if (!widget)
        return;
    const auto it = std::find_if(m_widgets.begin(), m_widgets.end(), [widget](const Subscriber &s) {
        return s.widget == widget;
    });
    const qint64 now = elapsedMs();
    // The layer counts from its own start, so the due time is shifted back onto the shared clock,
    // where restart() can compare subscribers.
    const qint64 due = startMs + layer.nextFrameMs(now - startMs);
    if (it == m_widgets.end()) {
        m_widgets.push_back({widget, &layer, startMs, due});
    } else if (it->unseen || it->startMs != startMs || it->layer != &layer) {
        *it = Subscriber{widget, &layer, startMs, due};
    } else {
        // The same running fade is already scheduled, so repeated calls leave the timer and the
        // due time alone.
        return;
    }
    restart();
}

void PulseDriver::unsubscribe(QWidget *widget)
{
    if (std::erase_if(m_widgets, [widget](const Subscriber &s) { return s.widget == widget; }) > 0)
        restart();
}

void PulseDriver::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    restart();
}

void PulseDriver::setHeld(bool held)
{
    if (held == m_held)
        return;
    elapsedMs(); // the time up to now counts, or not, as it was
    m_held = held;
    restart();
}

bool PulseDriver::isSubscribed(const QWidget *widget) const
{
    return std::any_of(m_widgets.begin(), m_widgets.end(),
                       [widget](const Subscriber &s) { return s.widget == widget; });
}

bool PulseDriver::isRunning() const
{
    return !m_next.isNull();
}

void PulseDriver::restart()
{
    m_next.cancel();
    m_next = TimerHandle();
    if (!m_onScreen || m_held)
        return;
    std::optional<qint64> earliest;
    for (const Subscriber &s : m_widgets) {
        // Unseen subscribers do not count, so the timer stops once no other is left.
        if (!s.unseen)
            earliest = std::min(earliest.value_or(s.dueMs), s.dueMs);
    }
    if (!earliest)
        return;
    const qint64 wait = std::max<qint64>(0, *earliest - elapsedMs());
    m_next = m_clock.after(std::chrono::milliseconds(wait), this, [this] {
        m_next = TimerHandle();
        frame();
    });
}

void PulseDriver::frame()
{
    const qint64 now = elapsedMs();
    for (Subscriber &s : m_widgets) {
        // A couple of milliseconds early is on time: the timer rounds.
        if (s.unseen || s.dueMs > now + 2)
            continue;
        if (s.widget->visibleRegion().isEmpty()) {
            s.unseen = true;
            continue;
        }
        s.widget->update();
        // A timer 2 ms early would otherwise find the same step again: due at 354 and woken at
        // 352, counting from 352 gives 354 once more, while counting from 354 gives 500.
        s.dueMs = s.startMs + s.layer->nextFrameMs(std::max(now, s.dueMs) - s.startMs);
    }
    restart();
}
