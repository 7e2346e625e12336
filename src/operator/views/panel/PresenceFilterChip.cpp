/*
 * Draws a capsule-shaped toggle for one presence filter and keeps it in step with state handed in
 * from outside. The constructor fixes the filter, text and object name, and setState() then brings
 * in selection and count, the two values that sizeHint(), contentOpacity() and paintEvent() read
 * back. Hovering changes just the background of an unselected chip, through a fader. A click is
 * not taken as a new selection here: the owner has to answer it with setState().
 */
#include "operator/views/panel/PresenceFilterChip.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitAccessible.h"
#include "ui/views/KitSupport.h"

#include <QAccessible>
#include <QPainter>

namespace {

constexpr int kPadX = ui::Space::s9;
constexpr int kPadY = ui::Space::s5;
constexpr int kSpacing = ui::Space::s5;
constexpr int kGlyph = ui::Size::icon10;

QFont labelFont()
{
    return ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
}

QFont countFont()
{
    return ui::withTabularDigits(ui::systemFont(ui::FontSize::f11, QFont::Bold));
}

} // namespace

PresenceFilterChip::PresenceFilterChip(PresenceFilter filter, QWidget *parent)
    : QAbstractButton((ui::installKitAccessibility(), parent))
    , m_filter(filter)
    , m_hover(new ui::Fader(this))
{
    // Must come before setState(), which builds the tooltip and the accessible name from text().
    setText(label(filter));
    setObjectName(QStringLiteral("presenceChip-") + rawValue(filter));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
    // Checkable so that accessibility reports the selected chip; the state
    // itself always comes from the console through setState.
    setCheckable(true);
    // m_count still holds -1 here, so 0 counts as a change and the tooltip and accessible name get
    // filled in.
    setState(false, 0);
}

QString PresenceFilterChip::symbolFor(PresenceFilter filter)
{
    switch (filter) {
    case PresenceFilter::all: return QStringLiteral("square.grid.2x2");
    case PresenceFilter::available: return QStringLiteral("checkmark.circle.fill");
    case PresenceFilter::talking: return QStringLiteral("phone.fill");
    case PresenceFilter::ringing: return QStringLiteral("bell.fill");
    case PresenceFilter::dnd: return QStringLiteral("minus.circle.fill");
    case PresenceFilter::offline: return QStringLiteral("moon.zzz.fill");
    case PresenceFilter::favorites: return QStringLiteral("star.fill");
    }
    // Reached just for a value outside the listed ones; the switch has no default.
    return {};
}

void PresenceFilterChip::setState(bool selected, int count)
{
    // Every change of the panel comes by; one that kept this chip's count
    // neither repaints it nor lays the row out again. A click toggles the
    // button by itself: that is put back here too.
    const bool selectionChanged = selected != m_selected;
    const bool countChanged = count != m_count;
    // isChecked() can differ from m_selected after a click, because QAbstractButton flips its own
    // checked state. Example: m_selected is false, a click makes isChecked() true, and
    // setState(false, same count) still goes on to uncheck the button.
    if (!selectionChanged && !countChanged && isChecked() == selected)
        return;
    m_selected = selected;
    m_count = count;
    setChecked(selected);
    setToolTip(text() + QStringLiteral(": ") + QString::number(count));
    setAccessibleName(text() + QStringLiteral(", ") + QString::number(count));
    // The width depends on the digits of the count and not on the selection, so a mere selection
    // change needs a repaint but no new layout.
    if (countChanged)
        updateGeometry();
    update();
    if (selectionChanged && QAccessible::isActive()) {
        QAccessible::State changed;
        // In a state change event this bit names which state changed, not its new value. Assistive
        // tools ask for the value afterwards, so m_selected and the checked state have to be set
        // before the event goes out.
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

qreal PresenceFilterChip::contentOpacity() const
{
    return (m_count != 0 || m_selected || m_filter == PresenceFilter::all) ? 1.0 : 0.55;
}

// Two passes over the filter: `all` and `favorites` follow the text colour whether selected or
// not, then selection turns the others white, and what remains gets its presence colour. The
// argument is the foreground already chosen by paintEvent().
QColor PresenceFilterChip::symbolColor(const QColor &text) const
{
    switch (m_filter) {
    case PresenceFilter::all:
    case PresenceFilter::favorites: return text;
    default: break;
    }
    if (m_selected)
        return Qt::white;
    switch (m_filter) {
    case PresenceFilter::available: return ui::Color::success();
    case PresenceFilter::talking: return ui::Color::alert();
    case PresenceFilter::ringing: return ui::Color::warning();
    case PresenceFilter::dnd: return ui::Hue::purple();
    case PresenceFilter::offline: return ui::Color::textTertiary();
    default: return text;
    }
}

QSize PresenceFilterChip::sizeHint() const
{
    const QFontMetrics lf(labelFont());
    const QFontMetrics cf(countFont());
    // Adds up the same steps as the x positions in paintEvent(), so a change to the spacing or
    // fonts has to be made in both. The final pixel is slack for the count, which is drawn into
    // whatever width is left.
    const int w = kGlyph + kSpacing + lf.horizontalAdvance(text()) + kSpacing
                  + cf.horizontalAdvance(QString::number(m_count)) + 2 * kPadX + 1;
    const int h = std::max({lf.height(), cf.height(), kGlyph}) + 2 * kPadY;
    return {w, h};
}

void PresenceFilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The two factors multiply, so a disabled chip with a count of 0 is fainter than either reason
    // alone would make it.
    p.setOpacity(contentOpacity() * ui::enabledOpacity(this));
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    if (m_selected)
        p.setBrush(ui::Color::brand());
    else
        p.setBrush(ui::mix(ui::Color::surfaceMuted(), ui::Color::border(), m_hover->value()));
    p.drawPath(ui::capsulePath(r));

    const QColor fg = m_selected ? QColor(Qt::white) : ui::Color::textSecondary();
    qreal x = kPadX;
    p.drawPixmap(QPointF(x, (height() - kGlyph) / 2.0),
                 ui::icon(symbolFor(m_filter), symbolColor(fg), kGlyph, devicePixelRatioF()));
    x += kGlyph + kSpacing;
    p.setPen(fg);
    p.setFont(labelFont());
    const int tw = QFontMetrics(labelFont()).horizontalAdvance(text());
    // The rectangle is one pixel wider than the measured text to keep its last glyph from being
    // clipped, while x below advances by the plain width.
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += tw + kSpacing;
    p.setPen(m_selected ? QColor(Qt::white) : ui::Color::textPrimary());
    p.setFont(countFont());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(m_count));
}

void PresenceFilterChip::enterEvent(QEnterEvent *event)
{
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void PresenceFilterChip::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}
