/*
 * Paints a capsule button whose click opens a menu that the chip owns and its user fills through
 * menu(). The look comes from outside through setLook, which stores it and asks for a new layout
 * and paint. sizeHint and paintEvent step through the same widths (pad, dot, label, chevron, pad),
 * so a change to one needs the same change in the other.
 */
#include "model/views/LogFilterChip.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QMenu>
#include <QPainter>

namespace {
constexpr int kPad = ui::Space::s12;
constexpr int kSpacing = ui::Space::s5;
constexpr int kDot = 7;
constexpr int kChevron = ui::Size::icon8;

QFont labelFont()
{
    return ui::poppinsFont(QFont::Medium, ui::FontSize::f12);
}
} // namespace

LogFilterChip::LogFilterChip(QWidget *parent) : QAbstractButton(parent), m_menu(new QMenu(this))
{
    // Tab reaches the chip but a click does not focus it, so the mouse leaves the keyboard focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
    connect(this, &QAbstractButton::clicked, this, [this] { m_menu->popup(mapToGlobal(rect().bottomLeft())); });
}

void LogFilterChip::setLook(const QString &label, bool active, std::optional<QColor> dot)
{
    // The log view calls this on each refresh, so an unchanged look must cost no layout or paint.
    if (label == text() && active == m_active && dot == m_dot)
        return;
    setText(label);
    m_active = active;
    m_dot = dot;
    // The size policy is fixed, so a longer label gets its room only when the layout asks
    // sizeHint() again.
    updateGeometry();
    update();
}

QSize LogFilterChip::sizeHint() const
{
    int w = QFontMetrics(labelFont()).horizontalAdvance(text()) + kSpacing + kChevron;
    if (m_dot)
        w += kDot + kSpacing;
    return {w + 2 * kPad, ui::Size::buttonHeight};
}

void LogFilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_active ? ui::Color::brandTint() : ui::Color::surfaceMuted());
    p.drawPath(ui::capsulePath(r));

    const QColor fg = m_active ? ui::Color::brand() : ui::Color::textSecondary();
    qreal x = kPad;
    if (m_dot) {
        p.setBrush(*m_dot);
        p.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
        x += kDot + kSpacing;
    }
    p.setFont(labelFont());
    p.setPen(fg);
    const int tw = QFontMetrics(labelFont()).horizontalAdvance(text());
    // One pixel over the measured width, so rounding does not clip the last letter; x moves on by
    // tw alone, as in sizeHint().
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    x += tw + kSpacing;
    p.drawPixmap(QPointF(x, (height() - kChevron) / 2.0),
                 ui::icon(QStringLiteral("chevron.down"), fg, kChevron, devicePixelRatioF()));
}
