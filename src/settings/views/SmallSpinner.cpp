/*
 * Draws a faint ring with a brighter arc turning over it, driven by an endless animation that runs
 * only between show and hide events.
 */
#include "settings/views/SmallSpinner.h"

#include "ui/views/KitSupport.h"

#include "ui/Theme.h"

#include <QPainter>

SmallSpinner::SmallSpinner(const QColor &tint, int size, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("En curso"));
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
}

void SmallSpinner::showEvent(QShowEvent *)
{
    // With animations turned off the arc stays still at its last angle, at first the top.
    if (ui::animationsEnabled())
        m_spin.start();
}

void SmallSpinner::hideEvent(QHideEvent *)
{
    m_spin.stop();
}

void SmallSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(ui::withOpacity(m_tint, 0.2), 2));
    p.drawEllipse(r);
    p.setPen(QPen(m_tint, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree counterclockwise from three o'clock, so the minus signs
    // turn it clockwise: m_angle 90 starts at 0.
    p.drawArc(r, int((90 - m_angle) * 16), -100 * 16);
}
