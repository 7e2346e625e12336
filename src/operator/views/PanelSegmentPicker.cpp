/*
 * Paints a strip of segments and turns clicks and the Left and Right keys into a request for a
 * value. Both kinds of input end in pick(), which emits picked() and changes nothing itself; the
 * knob moves once the owner answers with setValue(). Painting, hit testing and the size hint share
 * segmentWidth(), so what is drawn, clicked and reserved in the layout stays in agreement.
 */
#include "operator/views/PanelSegmentPicker.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {
constexpr int kInset = 2;
constexpr int kPadX = 9;
constexpr int kGlyph = 12;
constexpr int kSpacing = 5;
constexpr int kHeight = 28;

QFont titleFont()
{
    return ui::poppinsFont(QFont::Medium, 11);
}
} // namespace

PanelSegmentPicker::PanelSegmentPicker(QList<Segment> segments, QWidget *parent)
    : QWidget(parent)
    , m_segments(std::move(segments))
{
    // Tab brings the keyboard focus here; a click does not take it from another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, moves would arrive only with a button down and the hover fill would not
    // follow the pointer.
    setMouseTracking(true);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, 8);
}

// Emits nothing, so an owner can call it from its picked() handler without a loop. A value that no
// segment has is stored too, and then no knob is drawn.
void PanelSegmentPicker::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    const int i = selectedIndex();
    if (i >= 0)
        setAccessibleDescription(m_segments[i].title);
    update();
}

void PanelSegmentPicker::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The size policy is fixed, so the layout has to hear that sizeHint() changed or it would keep
    // the old width.
    updateGeometry();
    update();
}

// Takes the form as an argument, so an owner can measure either one without switching. Three
// symbol-only segments need 2 * 2 + 3 * 30 = 94 pixels.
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
    // A title 40 pixels wide makes the segment 30 + 5 + 40 + 1 = 76; paintEvent() leaves the last
    // pixel out of the content, as slack around it.
    if (s.showsTitle && !compact)
        w += kSpacing + QFontMetrics(titleFont()).horizontalAdvance(s.title) + 1;
    return w;
}

QRect PanelSegmentPicker::segmentRect(int index) const
{
    int x = kInset;
    for (int i = 0; i < m_segments.size(); ++i) {
        const int w = segmentWidth(m_segments[i], m_compact);
        if (i == index)
            return {x, kInset, w, height() - 2 * kInset};
        x += w;
    }
    // An index outside the list gets a null rectangle.
    return {};
}

QSize PanelSegmentPicker::sizeHint() const
{
    return {widthFor(m_compact), kHeight};
}

int PanelSegmentPicker::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    // Reached for the two-pixel border around the segments as well; pick() then drops the -1.
    return -1;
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
    // The segment already chosen is announced again when clicked; only the arrow keys filter that
    // out.
    Q_EMIT picked(m_segments[index].value);
}

bool PanelSegmentPicker::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = indexAt(help->pos());
        // A segment that shows its title needs no tip of its own, so the widget's general tooltip
        // is used there; an empty text hides the tip.
        const QString tip = (i >= 0 && !showsTitle(m_segments[i])) ? m_segments[i].title : toolTip();
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void PanelSegmentPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pick(indexAt(event->position().toPoint()));
}

void PanelSegmentPicker::mouseMoveEvent(QMouseEvent *event)
{
    const int i = indexAt(event->position().toPoint());
    // Repaints only when the pointer crosses into another segment, not on each move.
    if (i != m_hover) {
        m_hover = i;
        update();
    }
}

void PanelSegmentPicker::leaveEvent(QEvent *event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

void PanelSegmentPicker::keyPressEvent(QKeyEvent *event)
{
    const int i = selectedIndex();
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // With nothing selected i is -1, so Right gives 0 and Left gives -2, clamped to 0: both
        // choose the first segment. At either end next equals i and nothing is announced.
        const int next = std::clamp(i + step, 0, int(m_segments.size()) - 1);
        if (next != i)
            pick(next);
        // The arrows are consumed even at the ends, so they do not pass on to the parent widget.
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
    track.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(track, ui::Color::surfaceMuted());

    const int selected = selectedIndex();
    for (int i = 0; i < m_segments.size(); ++i) {
        const Segment &s = m_segments[i];
        const QRectF r = segmentRect(i);
        // Selection is tested before hover, so the knob keeps its look under the pointer.
        if (i == selected) {
            ui::paintSoftShadow(p, r, 6, QColor(0, 0, 0, 20), 3, QPointF(0, 1));
            QPainterPath knob;
            knob.addRoundedRect(r, 6, 6);
            p.fillPath(knob, ui::Color::surface());
        } else if (i == m_hover) {
            QPainterPath hover;
            hover.addRoundedRect(r, 6, 6);
            p.fillPath(hover, ui::Color::borderSoft());
        }
        const QColor fg = i == selected ? ui::Color::brand() : ui::Color::textSecondary();
        int contentWidth = kGlyph;
        if (showsTitle(s))
            contentWidth += kSpacing + QFontMetrics(titleFont()).horizontalAdvance(s.title);
        qreal x = r.left() + (r.width() - contentWidth) / 2.0;
        // Rounded to whole logical pixels, since centring can give a half that would blur the
        // symbol.
        p.drawPixmap(QPointF(std::round(x), std::round(r.center().y() - kGlyph / 2.0)),
                     ui::icon(s.symbol, fg, kGlyph, devicePixelRatioF()));
        if (showsTitle(s)) {
            x += kGlyph + kSpacing;
            p.setFont(titleFont());
            p.setPen(i == selected ? ui::Color::textPrimary() : ui::Color::textSecondary());
            p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, s.title);
        }
    }
}
