#include "operator/views/cards/PulseLayer.h"
#include "platform/SharedInstance.h"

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

PulseDriver &PulseDriver::shared()
{
    return SharedInstance<PulseDriver>::get();
}

PulseDriver::PulseDriver(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // About 30 frames a second is smooth for a half-second fade.
    m_timer->setInterval(33);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PulseDriver::frame);
    m_elapsed.start();
}

void PulseDriver::subscribe(QWidget *widget)
{
    if (!widget || isSubscribed(widget))
        return;
    m_widgets.push_back(widget);
    if (!m_timer->isActive())
        m_timer->start();
}

void PulseDriver::unsubscribe(QWidget *widget)
{
    std::erase(m_widgets, widget);
    if (m_widgets.empty())
        m_timer->stop();
}

bool PulseDriver::isSubscribed(const QWidget *widget) const
{
    return std::find(m_widgets.begin(), m_widgets.end(), widget) != m_widgets.end();
}

bool PulseDriver::isRunning() const
{
    return m_timer->isActive();
}

void PulseDriver::frame()
{
    for (QWidget *w : m_widgets)
        w->update();
}
