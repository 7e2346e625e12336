/*
 * Paints a ring of fading spokes that turns above a line of text. An endless one-second animation
 * feeds the angle that painting reads. The animation starts with the show event and stops with the
 * hide event, so a hidden view asks for no repaints. With animations off the ring is drawn
 * standing still.
 */
#include "ui/views/LoadingView.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

namespace {
constexpr int kSpinner = 24; // the platform's small indicator, scaled 1.2
constexpr int kGap = ui::Space::s16;
} // namespace

LoadingView::LoadingView(const QString &message, QWidget *parent) : QWidget(parent), m_message(message)
{
    // The message is painted, not a label: a screen reader reads it from here.
    setAccessibleName(message);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(1000);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
}

QSize LoadingView::sizeHint() const
{
    const QFontMetrics fm(ui::Font::medium13());
    return {std::max(kSpinner, fm.horizontalAdvance(m_message)) + 2 * ui::Space::s8,
            kSpinner + kGap + fm.height() + 2 * ui::Space::s8};
}

void LoadingView::showEvent(QShowEvent *event)
{
    if (ui::animationsEnabled())
        m_spin.start();
    QWidget::showEvent(event);
}

void LoadingView::hideEvent(QHideEvent *event)
{
    m_spin.stop();
    QWidget::hideEvent(event);
}

void LoadingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF fm(ui::Font::medium13());
    const qreal total = kSpinner + kGap + fm.height();
    const qreal top = (height() - total) / 2.0;
    const QRectF spinner(width() / 2.0 - kSpinner / 2.0, top, kSpinner, kSpinner);

    // Twelve spokes fading around the turn.
    p.save();
    p.translate(spinner.center());
    // Rounds the turn down to whole spokes, so the ring ticks round in twelve steps: an angle of
    // 100 gives floor(3.33) * 30 = 90.
    p.rotate(std::floor(m_angle / 30.0) * 30.0);
    for (int i = 0; i < 12; ++i) {
        // Opacity climbs from 0.15 at i = 0 to 1.0 at i = 11, so the brightest spoke leads the
        // clockwise turn and the others trail behind it.
        QPen pen(ui::withOpacity(ui::Color::brand(), 0.15 + 0.85 * (i / 11.0)), 2.4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(0, -kSpinner / 2.0 + 1.5), QPointF(0, -kSpinner / 4.0));
        p.rotate(30);
    }
    p.restore();

    p.setFont(ui::Font::medium13());
    p.setPen(ui::Color::textSecondary());
    p.drawText(QRectF(0, spinner.bottom() + kGap, width(), fm.height()), Qt::AlignHCenter, m_message);
}
