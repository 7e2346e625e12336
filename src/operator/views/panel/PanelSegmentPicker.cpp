/*
 * Draws a row of segments on a shared track, with one checkable child button per segment painting
 * its own knob, symbol and title. A click or an arrow key ends in pick(), which only emits
 * picked(); the highlight moves when the owner answers with setValue(). segmentWidth() feeds both
 * the size hint and the button rectangles, so the two agree in compact and full form.
 */
#include "operator/views/panel/PanelSegmentPicker.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kInset = ui::Space::s2;
constexpr int kPadX = ui::Space::s9;
constexpr int kGlyph = ui::Size::icon12;
constexpr int kSpacing = ui::Space::s5;
constexpr int kHeight = ui::Size::pickerHeight;

QFont titleFont()
{
    return ui::poppinsFont(QFont::Medium, ui::FontSize::f11);
}
} // namespace

// The picker is the parent and owns the button. Its segment list must be filled before the first
// button is made, since the title is read here.
PanelSegmentButton::PanelSegmentButton(PanelSegmentPicker &picker, int index)
    : QAbstractButton(&picker)
    , m_picker(picker)
    , m_index(index)
{
    setCheckable(true);
    // The picker holds the keyboard focus and moves the choice with the arrows.
    setFocusPolicy(Qt::NoFocus);
    ui::setPointerCursor(this);
    const PanelSegmentPicker::Segment &s = picker.segments()[index];
    setText(s.title);
    setAccessibleName(s.title);
}

void PanelSegmentButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelSegmentButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelSegmentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Follows the picker's enabled state, so the track and its segments fade together.
    p.setOpacity(ui::enabledOpacity(&m_picker));
    const PanelSegmentPicker::Segment &s = m_picker.segments()[m_index];
    const QRectF r(rect());
    const bool selected = isChecked();
    if (selected) {
        // Shadow first, then the knob over it; the other way round the shadow would tint the knob.
        ui::paintSoftShadow(p, r.adjusted(1, 1, -1, -1), ui::Radius::r6, QColor(0, 0, 0, 20), 3, QPointF(0, 1));
        QPainterPath knob;
        knob.addRoundedRect(r, ui::Radius::r6, ui::Radius::r6);
        p.fillPath(knob, ui::Color::surface());
    } else if (m_hover || isDown()) {
        QPainterPath hover;
        hover.addRoundedRect(r, ui::Radius::r6, ui::Radius::r6);
        p.fillPath(hover, ui::Color::borderSoft());
    }
    const bool titled = m_picker.showsTitle(m_index);
    const QColor fg = selected ? ui::Color::brand() : ui::Color::textSecondary();
    // Symbol and title are centred as one block: in a segment 100 wide with 60 of content, drawing
    // starts at 20.
    int contentWidth = kGlyph;
    if (titled)
        contentWidth += kSpacing + QFontMetrics(titleFont()).horizontalAdvance(s.title);
    qreal x = (r.width() - contentWidth) / 2.0;
    p.drawPixmap(QPointF(std::round(x), std::round(r.center().y() - kGlyph / 2.0)),
                 ui::icon(s.symbol, fg, kGlyph, devicePixelRatioF()));
    if (titled) {
        x += kGlyph + kSpacing;
        p.setFont(titleFont());
        p.setPen(selected ? ui::Color::textPrimary() : ui::Color::textSecondary());
        p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, s.title);
    }
}

PanelSegmentPicker::PanelSegmentPicker(QList<Segment> segments, QWidget *parent)
    : QWidget(parent)
    , m_segments(std::move(segments))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);
    for (int i = 0; i < m_segments.size(); ++i) {
        auto *b = new PanelSegmentButton(*this, i);
        // The shown choice comes back through setValue; a click only asks.
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            // Qt has already toggled the button when clicked arrives, so its mark is set back to
            // match m_value before asking. setValue() would not repair it if the owner keeps the
            // old value, because it returns early on an unchanged one.
            m_buttons[i]->setChecked(m_segments[i].value == m_value);
            pick(i);
        });
        m_buttons.append(b);
    }
    setCompact(false);
    placeButtons();
}

void PanelSegmentPicker::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    // A value that matches no segment leaves every button unchecked and the accessible description
    // as it was.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_segments[i].value == value);
    const int i = selectedIndex();
    if (i >= 0)
        setAccessibleDescription(m_segments[i].title);
    update();
}

// A tooltip carries the title only where it isn't painted. updateGeometry() tells the parent
// layout about the new width, while the buttons are placed at once for the current size.
void PanelSegmentPicker::setCompact(bool compact)
{
    m_compact = compact;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setToolTip(showsTitle(i) ? QString() : ui::plainToolTip(m_segments[i].title));
    updateGeometry();
    placeButtons();
    update();
}

int PanelSegmentPicker::widthFor(bool compact) const
{
    int w = 2 * kInset;
    for (const Segment &s : m_segments)
        w += segmentWidth(s, compact);
    return w;
}

int PanelSegmentPicker::segmentWidth(const Segment &s, bool compact) const
{
    int w = kGlyph + 2 * kPadX;
    if (s.showsTitle && !compact)
        w += kSpacing + QFontMetrics(titleFont()).horizontalAdvance(s.title) + 1;
    return w;
}

// Segments lie edge to edge from the inset: after a first one 30 wide, the second starts at kInset
// + 30. An unknown index gives a null rectangle.
QRect PanelSegmentPicker::segmentRect(int index) const
{
    int x = kInset;
    for (int i = 0; i < m_segments.size(); ++i) {
        const int w = segmentWidth(m_segments[i], m_compact);
        if (i == index)
            return {x, kInset, w, height() - 2 * kInset};
        x += w;
    }
    return {};
}

void PanelSegmentPicker::placeButtons()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(segmentRect(i));
}

QSize PanelSegmentPicker::sizeHint() const
{
    return {widthFor(m_compact), kHeight};
}

int PanelSegmentPicker::selectedIndex() const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].value == m_value)
            return i;
    }
    return -1;
}

void PanelSegmentPicker::pick(int index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    Q_EMIT picked(m_segments[index].value);
}

// Segment rectangles take their height from the widget's, so a resize has to place them again.
void PanelSegmentPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void PanelSegmentPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // With nothing selected, i is -1 and either arrow lands on the first segment. At the ends
        // the clamp returns i itself, so no choice is announced, yet the key still counts as
        // handled.
        const int i = selectedIndex();
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        const int next = std::clamp(i + step, 0, int(m_segments.size()) - 1);
        if (next != i)
            pick(next);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelSegmentPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), ui::Radius::r8, ui::Radius::r8);
    p.fillPath(track, ui::Color::surfaceMuted());
}
