/*
 * Shows the inbox's filters as pill buttons and fits them to the width at hand. A click only calls
 * the choose function; the selection changes when the owner calls setState(), which switches at
 * once and takes new counts, or animateSelection(), which fades. In the chip m_selected sets the
 * font weight while m_selectedness, from 0 to 1, blends the colours. relayout() picks one of three
 * arrangements from the chips' measured widths: full, compact, or wrapped over several lines; it
 * runs after each setState() of the row and on each resize.
 */
#include "chat/views/inbox/WAFilterChips.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

constexpr int kFullSpacing = 7;
constexpr int kCompactSpacing = 4;
// Left and right margin of the row, used by the box layout and again by hand in idealWidth() and
// the wrapped arrangement.
constexpr int kRowMargin = 12;
constexpr int kSelectionMs = 120;

} // namespace

WAFilterChip::WAFilterChip(wa::WAFilter filter, QWidget *parent)
    : QAbstractButton(parent)
    , m_filter(filter)
    , m_selection(new QVariantAnimation(this))
{
    m_selection->setDuration(kSelectionMs);
    m_selection->setEasingCurve(QEasingCurve::InOutQuad);
    // Each step of the animation goes through setSelectedness(), which stores the value and
    // repaints.
    connect(m_selection, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setSelectedness(v.toReal()); });
    setText(wa::title(filter));
    setToolTip(wa::tooltip(filter));
    setFocusPolicy(Qt::TabFocus);
    // Reads text(), so it has to come after setText().
    setObjectName(QStringLiteral("chip-") + text());
    ui::setPointerCursor(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<int> WAFilterChip::shownCount() const
{
    // A count of 0 is treated as no count: nothing is drawn, measured or read out for it.
    return m_count && *m_count >= 1 ? m_count : std::nullopt;
}

void WAFilterChip::setSelectedness(qreal value)
{
    m_selectedness = value;
    update();
}

void WAFilterChip::animateSelection(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The title's weight follows at once; the fill and colour blend over.
    updateGeometry();
    m_selection->stop();
    const qreal end = selected ? 1.0 : 0.0;
    if (!ui::animationsEnabled() || !isVisible()) {
        setSelectedness(end);
        return;
    }
    // Starts from wherever the colours stand now, so a change of mind halfway doesn't jump: a chip
    // deselected at 0.4 fades from 0.4 to 0.
    m_selection->setStartValue(m_selectedness);
    m_selection->setEndValue(end);
    m_selection->start();
}

void WAFilterChip::setState(bool selected, std::optional<int> count, bool compact)
{
    // Compared before the members are overwritten below; afterwards there would be no difference
    // left to find.
    const bool resized = compact != m_compact || count != m_count || selected != m_selected;
    // Only a real change of selection stops a running fade. animateSelection() has already set
    // m_selected, so new counts or a switch to compact during the fade let it finish.
    if (selected != m_selected) {
        m_selection->stop();
        setSelectedness(selected ? 1.0 : 0.0);
    }
    m_selected = selected;
    m_count = count;
    m_compact = compact;
    // Gives screen readers the title and count, as in "title, 3", or the title alone when no count
    // is shown.
    setAccessibleName(shownCount() ? text() + QStringLiteral(", ") + QString::number(*shownCount()) : text());
    if (resized)
        updateGeometry();
    update();
}

QFont WAFilterChip::titleFont() const
{
    return ui::systemFont(m_compact ? ui::FontSize::f12 : ui::FontSize::f13,
                          m_selected ? QFont::DemiBold : QFont::Normal);
}

QFont WAFilterChip::countFont() const
{
    return countFont(m_compact);
}

QFont WAFilterChip::countFont(bool compact)
{
    return ui::systemFont(compact ? ui::FontSize::f12 : ui::FontSize::f13, QFont::DemiBold);
}

// Takes the mode as an argument instead of reading m_compact, so idealWidth() can try both without
// touching the chips.
int WAFilterChip::widthFor(bool compact) const
{
    const int pad = compact ? ui::Space::s8 : ui::Space::s12;
    // Measured in the semibold face, so choosing a chip never moves its neighbours.
    const QFontMetrics metrics(countFont(compact));
    int w = metrics.horizontalAdvance(text());
    if (const auto n = shownCount())
        w += ui::Space::s4 + metrics.horizontalAdvance(QString::number(*n));
    return w + 2 * pad;
}

QSize WAFilterChip::sizeHint() const
{
    return {widthFor(m_compact), QFontMetrics(titleFont()).height() + 2 * ui::Space::s5};
}

void WAFilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on every side, which keeps the smoothed edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor rest = ui::WAPalette::fieldFill();
    if (m_hovering && !m_selected)
        rest = rest.darker(104);
    // Fill and ink are mixed with the same m_selectedness, so they change in step.
    const QColor fill = ui::mix(rest, ui::WAPalette::chipSelectedFill(), m_selectedness);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(ui::Color::brand(), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 pixel pen runs 1 pixel inside the pill, so the ring's outer edge meets the pill's;
        // the radius shrinks by the same 1 to keep the curves parallel.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }
    const QColor ink = ui::mix(ui::WAPalette::textSecondary(), ui::WAPalette::chipSelectedText(), m_selectedness);
    p.setPen(ink);
    const int pad = m_compact ? ui::Space::s8 : ui::Space::s12;
    QFontMetrics tm(titleFont());
    const qreal baseline = (height() - tm.height()) / 2.0 + tm.ascent();
    p.setFont(titleFont());
    p.drawText(QPointF(pad, baseline), text());
    if (const auto n = shownCount()) {
        p.setFont(countFont());
        // Follows the title's width in the font it is drawn in. The room reserved for the semibold
        // face that a lighter title doesn't use is left at the right end.
        const qreal x = pad + tm.horizontalAdvance(text()) + ui::Space::s4;
        p.drawText(QPointF(x, baseline), QString::number(*n));
    }
}

void WAFilterChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WAFilterChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WAFilterChip::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void WAFilterChip::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

WAFilterChips::WAFilterChips(std::function<void(wa::WAFilter)> choose, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not stretch the row: its size comes from the box layout or, when
    // wrapped, from relayout().
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_row = new QWidget(this);
    m_row->setAutoFillBackground(false);
    auto *box = new QHBoxLayout(m_row);
    box->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
    box->setSpacing(kFullSpacing);
    // While the layout is enabled it holds the row at exactly the size its chips ask for.
    box->setSizeConstraint(QLayout::SetFixedSize);
    for (wa::WAFilter f : wa::allFilters) {
        auto *chip = new WAFilterChip(f, m_row);
        // The chip keeps its own copy of choose and of its filter, so the connection doesn't
        // depend on the constructor's arguments or the loop variable.
        connect(chip, &QAbstractButton::clicked, this, [choose, f] { choose(f); });
        box->addWidget(chip);
        m_chips.append(chip);
    }
    setWidget(m_row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

WAFilterChip *WAFilterChips::chip(wa::WAFilter filter) const
{
    for (WAFilterChip *c : m_chips) {
        if (c->filter() == filter)
            return c;
    }
    return nullptr;
}

void WAFilterChips::setState(wa::WAFilter selected,
                             const std::function<std::optional<int>(wa::WAFilter)> &count)
{
    // count must be callable; it is asked once for each chip. The present mode is passed along
    // unchanged, because relayout() decides on it afterwards, when the new counts have changed the
    // widths.
    for (WAFilterChip *c : m_chips)
        c->setState(c->filter() == selected, count(c->filter()), c->isCompact());
    relayout();
}

void WAFilterChips::animateSelection(wa::WAFilter selected)
{
    // No new layout is needed here: widthFor() gives the same width whether or not a chip is
    // selected.
    for (WAFilterChip *c : m_chips)
        c->animateSelection(c->filter() == selected);
}

int WAFilterChips::idealWidth(bool compact) const
{
    // Four chips of 60 need 24 + 240 + 3 * 7 = 285 in full; if they shrink to 50 they need 24 +
    // 200 + 3 * 4 = 236 in compact. With 260 available relayout() would pick compact, and with 230
    // it would wrap.
    int w = 2 * kRowMargin;
    for (const WAFilterChip *c : m_chips)
        w += c->widthFor(compact);
    return w + int(m_chips.size() - 1) * (compact ? kCompactSpacing : kFullSpacing);
}

void WAFilterChips::relayout()
{
    // Before the viewport has a width of its own, the widget's width stands in.
    const int available = viewport()->width() > 0 ? viewport()->width() : width();
    Layout layout = Layout::wrapped;
    if (idealWidth(false) <= available)
        layout = Layout::full;
    else if (idealWidth(true) <= available)
        layout = Layout::compact;
    const bool compact = layout != Layout::full;
    for (WAFilterChip *c : m_chips) {
        if (c->isCompact() != compact)
            c->setState(c->isSelected(), c->shownCount(), compact);
    }
    // Read after the chips have switched mode, since the compact font is smaller. There must be at
    // least one chip.
    const int chipHeight = m_chips.first()->sizeHint().height();
    QLayout *box = m_row->layout();
    box->setSpacing(compact ? kCompactSpacing : kFullSpacing);
    if (layout == Layout::wrapped) {
        // Too narrow for one line: the chips go on as many lines as they
        // need, each whole, rather than out of sight.
        box->setEnabled(false);
        int x = kRowMargin;
        int y = 0;
        for (WAFilterChip *c : m_chips) {
            const int w = c->widthFor(true);
            // The first chip of a line stays there even if it is too wide, which avoids empty
            // lines. With 200 available and chips of 60, they start at 12, 76 and 140; the third
            // would end at 200, past 188, and moves down.
            if (x > kRowMargin && x + w > available - kRowMargin) {
                x = kRowMargin;
                y += chipHeight + kCompactSpacing;
            }
            c->setGeometry(x, y, w, chipHeight);
            x += w + kCompactSpacing;
        }
        m_row->setFixedSize(available, y + chipHeight);
        // The new height may bring another resize and so another relayout(), but the arrangement
        // depends on the width alone, so it settles.
        setFixedHeight(y + chipHeight);
    } else {
        // Lifts the fixed size a wrapped arrangement leaves on the row; the layout can then size
        // it again.
        m_row->setMinimumSize(0, 0);
        m_row->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        box->setEnabled(true);
        box->activate();
        m_row->adjustSize();
        setFixedHeight(chipHeight);
    }
    if (layout != m_layout) {
        m_layout = layout;
        // Only on a change of arrangement, so an ordinary refresh of the counts leaves the scroll
        // position alone.
        horizontalScrollBar()->setValue(0);
        viewport()->update();
    }
}

QSize WAFilterChips::sizeHint() const
{
    return {idealWidth(false), m_chips.first()->sizeHint().height()};
}

QSize WAFilterChips::minimumSizeHint() const
{
    // No least width, so the pane can get narrower than the full row and the chips turn compact or
    // wrap instead of holding it open.
    return {0, m_chips.first()->sizeHint().height()};
}

void WAFilterChips::resizeEvent(QResizeEvent *event)
{
    // The arrangement is chosen afresh after the base class has handled the new size, as
    // relayout() measures the viewport.
    QScrollArea::resizeEvent(event);
    relayout();
}

