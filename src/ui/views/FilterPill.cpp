#include "ui/views/FilterPill.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitAccessible.h"
#include "ui/views/KitSupport.h"

#include <QAccessible>

#include <QPainter>

namespace {
constexpr int kPad = ui::Space::s14;
constexpr int kSpacing = ui::Space::s5;
constexpr int kGlyph = ui::Size::icon10;

QFont titleFont()
{
    return ui::poppinsFont(QFont::Medium, ui::FontSize::f12);
}

QFont countFont()
{
    return ui::withTabularDigits(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f12));
}
} // namespace

FilterPill::FilterPill(const QString &title, std::optional<int> count, const QString &icon, bool selected,
                       QWidget *parent)
    : QAbstractButton((ui::installKitAccessibility(), parent)) // before the base, which may already be asked about
    , m_count(count)
    , m_icon(icon)
    , m_selected(selected)
    , m_hover(new ui::Fader(this))
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
}

void FilterPill::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void FilterPill::setCount(std::optional<int> count)
{
    m_count = count;
    updateGeometry();
    update();
}

QString FilterPill::countText() const
{
    return m_count ? QString::number(*m_count) : QString();
}

QSize FilterPill::sizeHint() const
{
    int w = QFontMetrics(titleFont()).horizontalAdvance(text());
    if (!m_icon.isEmpty())
        w += kGlyph + kSpacing;
    if (m_count)
        w += kSpacing + QFontMetrics(countFont()).horizontalAdvance(countText());
    return {w + 2 * kPad, ui::Size::buttonHeight};
}

void FilterPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    if (m_selected)
        p.setBrush(ui::Gradient::brand());
    else
        p.setBrush(ui::mix(ui::Color::surfaceMuted(), ui::withOpacity(ui::Color::border(), 0.75), m_hover->value()));
    p.drawPath(ui::capsulePath(r));

    const QColor fg = m_selected ? QColor(Qt::white) : ui::Color::textSecondary();
    qreal x = kPad;
    if (!m_icon.isEmpty()) {
        p.drawPixmap(QPointF(x, (height() - kGlyph) / 2.0), ui::icon(m_icon, fg, kGlyph, devicePixelRatioF()));
        x += kGlyph + kSpacing;
    }
    p.setPen(fg);
    p.setFont(titleFont());
    const int tw = QFontMetrics(titleFont()).horizontalAdvance(text());
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += tw + kSpacing;
    if (m_count) {
        p.setFont(countFont());
        p.setOpacity(m_selected ? 0.9 : 0.75);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
    }
}

void FilterPill::enterEvent(QEnterEvent *event)
{
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void FilterPill::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}
