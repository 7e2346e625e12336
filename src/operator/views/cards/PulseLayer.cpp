#include "operator/views/cards/PulseLayer.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimer>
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
    if (!m_fade)
        return 0;
    const qint64 half = std::max<qint64>(1, qint64(std::llround(m_fade->duration * 1000)));
    const qint64 t = std::max<qint64>(0, elapsedMs) % (2 * half);
    const qreal progress = t < half ? qreal(t) / half : qreal(2 * half - t) / half;
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return curve.valueForProgress(progress) * m_fade->maxOpacity;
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
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawPixmap(rect.topLeft(), m_shape);
    painter.restore();
}

PulseDriver::PulseDriver(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // 25 frames a second keep a half-second fade smooth; more only costs.
    m_timer->setInterval(frameMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PulseDriver::frame);
    m_elapsed.start();
}

void PulseDriver::subscribe(QWidget *widget, int everyMs)
{
    if (!widget)
        return;
    const auto it = std::find_if(m_widgets.begin(), m_widgets.end(), [widget](const Subscriber &s) {
        return s.widget == widget;
    });
    if (it == m_widgets.end())
        m_widgets.push_back({widget, std::max(frameMs, everyMs), elapsedMs()});
    else if (it->unseen)
        it->unseen = false;
    else
        return;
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

bool PulseDriver::isSubscribed(const QWidget *widget) const
{
    return std::any_of(m_widgets.begin(), m_widgets.end(),
                       [widget](const Subscriber &s) { return s.widget == widget; });
}

bool PulseDriver::isRunning() const
{
    return m_timer->isActive();
}

int PulseDriver::intervalMs() const
{
    int shortest = 0;
    for (const Subscriber &s : m_widgets) {
        if (!s.unseen)
            shortest = shortest == 0 ? s.everyMs : std::min(shortest, s.everyMs);
    }
    return shortest;
}

void PulseDriver::restart()
{
    const int interval = intervalMs();
    if (interval == 0 || !m_onScreen) {
        m_timer->stop();
        return;
    }
    if (m_timer->isActive() && m_timer->interval() == interval)
        return;
    m_timer->start(interval);
}

void PulseDriver::frame()
{
    const qint64 now = elapsedMs();
    // A few milliseconds of slack: a late frame must not skip a slower pulse's turn.
    bool unseen = false;
    for (Subscriber &s : m_widgets) {
        if (s.unseen || now - s.shownMs < s.everyMs - frameMs / 4)
            continue;
        if (s.widget->visibleRegion().isEmpty()) {
            s.unseen = true;
            unseen = true;
            continue;
        }
        s.shownMs = now;
        s.widget->update();
    }
    if (unseen)
        restart();
}
