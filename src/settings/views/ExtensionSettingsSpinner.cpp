/*
 * Draws a faint ring with a brighter arc whose angle is driven by an endless animation. Each new
 * value is stored and triggers a repaint; the animation runs only between show and hide, so a
 * hidden spinner costs no ticks.
 */
#include "settings/views/ExtensionSettingsSpinner.h"

#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

ExtensionSettingsSpinner::ExtensionSettingsSpinner(const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(size)
{
    setFixedSize(size, size);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
}

void ExtensionSettingsSpinner::showEvent(QShowEvent *event)
{
    // With animations off the arc is still drawn, but stands still.
    if (ui::animationsEnabled())
        m_spin.start();
    QWidget::showEvent(event);
}

void ExtensionSettingsSpinner::hideEvent(QHideEvent *event)
{
    m_spin.stop();
    QWidget::hideEvent(event);
}

void ExtensionSettingsSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A size of 16 gives a stroke of 2; below 12 the minimum of 1.5 applies.
    const qreal w = std::max(1.5, m_size / 8.0);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    p.setPen(QPen(ui::withOpacity(m_color, 0.2), w));
    p.drawEllipse(r);
    QPen arc(m_color, w);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts sixteenths of a degree anticlockwise from three o'clock. Angle 0 thus starts at
    // the top, angle 90 at the right, and the negative span runs 100 degrees clockwise.
    p.drawArc(r, int((90 - m_angle) * 16), -100 * 16);
}
