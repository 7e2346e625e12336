/*
 * Shows a row of equal segments with a sliding knob under the selected one. The selection is kept
 * as a value and looked up among the options when an index is needed, while the knob has its own
 * fractional index that the animation moves. Clicks go through pick, which slides the knob, and
 * setSelection makes it jump; both then repaint, tell accessibility clients and emit the signal,
 * in that order.
 */
#include "ui/views/SegmentedPills.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitAccessible.h"
#include "ui/views/KitSupport.h"

#include <QAccessible>

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kInset = ui::Space::s2;
constexpr int kSpacing = ui::Space::s2;
constexpr int kSegmentHeight = 26;
} // namespace

SegmentedPills::SegmentedPills(QList<Option> options, const QVariant &selection, QWidget *parent)
    : QWidget((ui::installKitAccessibility(), parent)) // before the base, which may already be asked about
    , m_options(std::move(options))
    , m_selection(selection)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kSegmentHeight + 2 * kInset);
    ui::setPointerCursor(this);
    // A selection that matches no option gives -1; the knob then rests at 0 and is not painted.
    m_knobIndex = std::max(0, selectedIndex());
    m_knob.setDuration(180);
    m_knob.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_knob, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_knobIndex = v.toReal();
        update();
    });
}

int SegmentedPills::selectedIndex() const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == m_selection)
            return i;
    }
    return -1;
}

void SegmentedPills::setSelection(const QVariant &value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    // A slide still running would overwrite the new knob position with its next step, so it is
    // stopped first.
    m_knob.stop();
    m_knobIndex = std::max(0, selectedIndex());
    update();
    announceSelection();
    Q_EMIT selectionChanged(value);
}

QRectF SegmentedPills::segmentRect(int index) const
{
    // At least 1, so an empty list does not divide by zero. For example, with inset and spacing
    // both 2, three options in a width of 308 get (308 - 4 - 4) / 3 = 100 each, starting at 2, 104
    // and 206.
    const int n = std::max<int>(1, static_cast<int>(m_options.size()));
    const qreal w = (width() - 2 * kInset - (n - 1) * kSpacing) / qreal(n);
    return {kInset + index * (w + kSpacing), qreal(kInset), w, qreal(kSegmentHeight)};
}

QSize SegmentedPills::sizeHint() const
{
    int w = 0;
    // Measured in the heavier weight of the selected title, so a segment has room for its title in
    // either state.
    const QFontMetrics fm(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f12));
    for (const Option &o : m_options)
        w = std::max(w, fm.horizontalAdvance(o.title) + 2 * ui::Space::s12);
    return {static_cast<int>(m_options.size()) * (w + kSpacing) + 2 * kInset, kSegmentHeight + 2 * kInset};
}

void SegmentedPills::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes the release come here too, instead of the press passing to the
    // parent.
    event->accept();
}

void SegmentedPills::mouseReleaseEvent(QMouseEvent *event)
{
    // The point of release decides, so a press dragged to another segment picks that one, and a
    // release in a gap picks nothing.
    for (int i = 0; i < m_options.size(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            pick(i);
            return;
        }
    }
}

void SegmentedPills::pick(int i)
{
    if (i < 0 || i >= m_options.size() || m_options[i].value == m_selection)
        return;
    // Starting from where the knob is now lets a click in the middle of a slide carry on without a
    // jump.
    const qreal from = m_knobIndex;
    m_selection = m_options[i].value;
    if (ui::animationsEnabled() && isVisible()) {
        m_knob.stop();
        m_knob.setStartValue(from);
        m_knob.setEndValue(qreal(i));
        m_knob.start();
    } else {
        m_knobIndex = i;
    }
    update();
    announceSelection();
    Q_EMIT selectionChanged(m_selection);
}

void SegmentedPills::announceSelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *self = QAccessible::queryAccessibleInterface(this);
    const int i = selectedIndex();
    if (!self || i < 0)
        return;
    if (QAccessibleInterface *segment = self->child(i)) {
        QAccessible::State changed;
        // In a state change event this flag says which state changed, not its new value; the event
        // names the segment, not the whole control.
        changed.selected = true;
        QAccessibleStateChangeEvent event(segment, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void SegmentedPills::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::surfaceMuted());
    p.drawRoundedRect(QRectF(rect()), ui::Radius::r10, ui::Radius::r10);

    if (selectedIndex() >= 0) {
        const QRectF a = segmentRect(0);
        // One index step is a segment plus its spacing, so an index of 1.5 puts the knob midway
        // between the second and third segments.
        QRectF knob = a.translated((a.width() + kSpacing) * m_knobIndex, 0);
        ui::paintSoftShadow(p, knob, ui::Radius::r8, QColor(0, 0, 0, qRound(0.08 * 255)), 2, QPointF(0, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(knob, ui::Radius::r8, ui::Radius::r8);
    }
    // The titles follow the selection at once, while the knob may still be on its way.
    const int sel = selectedIndex();
    for (int i = 0; i < m_options.size(); ++i) {
        const bool selected = i == sel;
        p.setFont(ui::poppinsFont(selected ? QFont::DemiBold : QFont::Medium, ui::FontSize::f12));
        p.setPen(selected ? ui::Color::textPrimary() : ui::Color::textSecondary());
        p.drawText(segmentRect(i), Qt::AlignCenter | Qt::TextSingleLine, m_options[i].title);
    }
}
