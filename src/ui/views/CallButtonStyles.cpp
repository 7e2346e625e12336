#include "ui/views/CallButtonStyles.h"

#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QEnterEvent>
#include <QPainter>

PressScaleButton::PressScaleButton(QSize size, QWidget *parent)
    : QAbstractButton(parent), m_size(size), m_press(new ui::Fader(this, 120))
{
    setFixedSize(size);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::pressed, this, [this] { m_press->setOn(true); });
    connect(this, &QAbstractButton::released, this, [this] { m_press->setOn(false); });
}

qreal PressScaleButton::currentScale() const
{
    return ui::mix(1.0, pressedScale(), m_press->value());
}

bool PressScaleButton::hitButton(const QPoint &pos) const
{
    if (!m_circular)
        return rect().contains(pos);
    const QPointF c = QRectF(rect()).center();
    const qreal r = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) - c;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void PressScaleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    ui::scaleAbout(p, r, currentScale());
    paintLabel(p, r);
}

void PressScaleButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PressScaleButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ------------------------------------------------------------------ dial key

DialKeyButton::DialKeyButton(const QString &digit, const QString &letters, int size, QWidget *parent)
    : PressScaleButton(QSize(size, size), parent), m_digit(digit), m_letters(letters)
{
    setText(digit);
    setToolTip(letters.isEmpty() ? digit : digit + QStringLiteral(" · ") + letters);
    setAccessibleName(digit);
    setFocusPolicy(Qt::NoFocus);
    ui::setPointerCursor(this);
}

QColor DialKeyButton::keyColor() const
{
    // A disabled key keeps its colours: the style draws no disabled state.
    if (isDown())
        return ui::Color::border();
    if (isHovering())
        return ui::withOpacity(ui::Color::border(), 0.6);
    return ui::Color::surfaceMuted();
}

void DialKeyButton::paintLabel(QPainter &p, const QRectF &r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(keyColor());
    p.drawEllipse(r);
    // The digit over a 10 px line of letters, 1 px apart, centred together.
    const QFontMetricsF digitMetrics(ui::Font::light26());
    const qreal digitHeight = digitMetrics.height();
    const qreal total = digitHeight + 1 + 10;
    const qreal top = r.center().y() - total / 2;
    p.setFont(ui::Font::light26());
    p.setPen(ui::Color::textPrimary());
    p.drawText(QRectF(r.left(), top, r.width(), digitHeight), Qt::AlignCenter, m_digit);
    if (!m_letters.isEmpty()) {
        QFont small = ui::Font::semibold8_5();
        small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        p.setFont(small);
        p.setPen(ui::Color::textTertiary());
        p.drawText(QRectF(r.left(), top + digitHeight + 1, r.width(), 10), Qt::AlignCenter, m_letters);
    }
}

// ----------------------------------------------------------- in-call panel

CallPanelButton::CallPanelButton(QSize size, Painter paint, bool circular, QWidget *parent)
    : PressScaleButton(size, parent), m_paint(std::move(paint))
{
    m_circular = circular;
    ui::setPointerCursor(this);
}

void CallPanelButton::setPainter(Painter paint)
{
    m_paint = std::move(paint);
    update();
}

QColor CallPanelButton::lifted(const QColor &color, qreal lift)
{
    if (lift <= 0)
        return color;
    auto up = [lift](int v) { return std::min(255, v + qRound(255 * lift)); };
    return QColor(up(color.red()), up(color.green()), up(color.blue()), color.alpha());
}

void CallPanelButton::paintLabel(QPainter &p, const QRectF &r)
{
    if (m_paint)
        m_paint(p, r, brightness());
}

// ------------------------------------------------------ painted dial buttons

PaintedPressButton::PaintedPressButton(QSize size, Painter paint, QWidget *parent)
    : PressScaleButton(size, parent), m_paint(std::move(paint))
{
}

void PaintedPressButton::paintLabel(QPainter &p, const QRectF &r)
{
    if (m_paint)
        m_paint(p, r, *this);
}
