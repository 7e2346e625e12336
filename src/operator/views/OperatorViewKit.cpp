/*
 * Builds the operator screens' labels and does the geometry of their progress bar, wrapping row
 * and column grid. A clock label is made empty by makeClockLabel() and then fed through
 * setClockText(), which also fixes its size. Both FlowLayout and AdaptiveGrid keep their
 * arithmetic in one place() function: run without applying it measures a height for a width, and
 * run with applying it moves the items, so the measured and the real layout cannot drift apart.
 */
#include "operator/views/OperatorViewKit.h"

#include "ui/ClockText.h"
#include "ui/views/ElidingLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace opview {

namespace {

// Draws its time from glyphs laid out once (ui::ClockGlyphs): the label
// repaints every second.
class ClockLabel final : public QLabel {
public:
    ClockLabel(std::optional<QColor> background, QWidget *parent) : QLabel(parent), m_background(background)
    {
        // Opaque painting tells Qt to skip what lies beneath, so paintEvent() then has to cover
        // the whole rectangle itself; without a background the attribute stays off.
        setAttribute(Qt::WA_OpaquePaintEvent, m_background.has_value());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        if (m_background)
            p.fillRect(rect(), *m_background);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        if (ui::drawClockGlyphs(p, font(), contentsRect(), alignment(), text()))
            return;
        // QLabel opens its own painter on this widget, and two cannot be active at once, so this
        // one ends first.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    const std::optional<QColor> m_background;
};

} // namespace

QLabel *makeClockLabel(const QFont &font, const QColor &color, QWidget *parent, std::optional<QColor> background)
{
    auto *label = new ClockLabel(background, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel *makeElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ElidingLabel(font, color, parent);
    label->setText(text);
    // Ignored lets the layout make the label narrower than its text, which is what gives the
    // elision something to do.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    // Setting a role without naming a group changes the active, inactive and disabled colours
    // alike, so a disabled label keeps this colour.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

void setClockText(QLabel *label, const QString &text)
{
    // A clock keeps its size while its length stays, so that it does not
    // shake every second, but never stays narrower than what it now reads.
    const bool wider = label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width();
    // Going from "9:59" to "10:00" changes the length and resizes; "1:11" to "1:12" does so only
    // if the new text is wider than the label. Differing minimum and maximum sizes mark a label
    // that was not fixed yet, so its first text always sizes it.
    const bool resized = wider || label->text().size() != text.size() || label->minimumSize() != label->maximumSize();
    label->setText(text);
    if (resized)
        label->setFixedSize(label->sizeHint());
}

CapsuleProgress::CapsuleProgress(int height, const QColor &track, QWidget *parent)
    : QWidget(parent), m_height(height), m_track(track)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

void CapsuleProgress::setValue(qreal fraction, const QColor &fill)
{
    // Clamping comes before the comparison, so going from 1.0 to 1.2 counts as no change and
    // repaints nothing.
    const qreal f = std::clamp(fraction, 0.0, 1.0);
    if (f == m_fraction && fill == m_fill)
        return;
    m_fraction = f;
    m_fill = fill;
    update();
}

void CapsuleProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(m_track);
    p.drawRoundedRect(r, radius, radius);
    if (m_fraction <= 0)
        return;
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * m_fraction, r.height()), radius, radius);
}

} // namespace opview

namespace opview {

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent)
{
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and they have to go here: m_items no longer exists when the base
    // destructor runs.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Null for an index out of range is how callers that loop over a layout, the destructor among
    // them, find its end.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    QSize line;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        line.setWidth(line.width() + (line.width() > 0 ? spacing() : 0) + size.width());
        line.setHeight(std::max(line.height(), size.height()));
    }
    const QMargins m = contentsMargins();
    return line + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    QSize widest;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            widest = widest.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins m = contentsMargins();
    // Lines first, then each line's items centred on it.
    QList<QList<QLayoutItem *>> lines{{}};
    int x = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // The first item of a line is never wrapped, so one wider than the area gets a line to
        // itself instead of looping or leaving an empty line. In a width of 100 with spacing 6,
        // items of 40, 40 and 30 reach 40, then 86, and the third would reach 122, so it starts
        // the second line.
        if (!lines.last().isEmpty() && x + spacing() + w > area.width()) {
            lines.append(QList<QLayoutItem *>());
            x = 0;
        }
        x += (lines.last().isEmpty() ? 0 : spacing()) + w;
        lines.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem *> &line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        int height = 0;
        for (QLayoutItem *item : line)
            height = std::max(height, item->sizeHint().height());
        int left = area.left();
        for (QLayoutItem *item : line) {
            const QSize size = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(left, y + (height - size.height()) / 2), size));
            left += size.width() + spacing();
        }
        y += height + spacing();
    }
    // The loop adds spacing after every line, so the last one is taken off again; with no visible
    // items just the margins remain.
    const int used = y == area.top() ? 0 : y - spacing() - area.top();
    return used + m.top() + m.bottom();
}

AdaptiveGrid::AdaptiveGrid(int minColumnWidth, int spacing, QWidget *parent)
    : QWidget(parent), m_min(minColumnWidth), m_spacing(spacing)
{
    // Without this flag a parent layout would not ask heightForWidth(), and the grid's height
    // depends on how many columns fit.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::setItems(const QList<QWidget *> &items)
{
    // Widgets left out of the new list are neither hidden nor deleted here. The list holds plain
    // pointers, so a widget has to leave it through another setItems() before it is deleted.
    m_items = items;
    for (QWidget *w : m_items) {
        if (w->parentWidget() != this)
            w->setParent(this);
        // setParent() hides a widget, so it is shown again after the move.
        w->show();
    }
    relayout();
}

void AdaptiveGrid::setInset(int inset)
{
    m_inset = std::max(0, inset);
    relayout();
}

int AdaptiveGrid::columnsFor(int width) const
{
    // A row of n columns has n - 1 gaps; adding one spacing to the width lets a plain division
    // count them. With width 500, minimum 150, spacing 10 and no inset, 510 / 160 gives 3 columns,
    // and place() makes each (500 - 20) / 3 = 160 wide. At least one column is kept, which also
    // keeps place() from dividing by zero.
    return std::max(1, (width - 2 * m_inset + m_spacing) / (m_min + m_spacing));
}

int AdaptiveGrid::place(int width, bool apply, int rows) const
{
    const int cols = columnsFor(width);
    const int cell = std::max(1, (width - 2 * m_inset - (cols - 1) * m_spacing) / cols);
    int y = m_inset;
    // rows counts down to 0 and stops the loop there; the default of -1 moves away from 0, so
    // every row is placed.
    for (qsizetype start = 0; start < m_items.size() && rows != 0; start += cols, --rows) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + cols, m_items.size()); ++i) {
            QWidget *w = m_items[i];
            const int h = w->hasHeightForWidth() ? w->heightForWidth(cell) : w->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            // Each child gets its own height rather than the row's, which leaves it at the top of
            // its cell.
            if (apply)
                w->setGeometry(m_inset + int(i - start) * (cell + m_spacing), y, cell, h);
        }
        y += rowHeight + m_spacing;
    }
    // Swaps the spacing after the last row for the bottom inset. With inset 4, spacing 10 and rows
    // of 30 and 50, y ends at 104 and the height is 98. A grid without rows takes no height, not
    // even its insets.
    return y == m_inset ? 0 : y - m_spacing + m_inset;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    return place(width, false);
}

int AdaptiveGrid::heightOfRows(int width, int rows) const
{
    return place(width, false, std::max(0, rows));
}

int AdaptiveGrid::rowCount(int width) const
{
    const int cols = columnsFor(width);
    // Rounds up, so 7 items in 3 columns make 3 rows.
    return int((m_items.size() + cols - 1) / cols);
}

QSize AdaptiveGrid::sizeHint() const
{
    const int w = std::max(width(), m_min + 2 * m_inset);
    return {w, place(w, false)};
}

void AdaptiveGrid::relayout()
{
    // Children move first, then the height they need becomes the minimum, so a parent cannot
    // squeeze the rows. A resize that follows comes back here through resizeEvent(); at an
    // unchanged width it finds the same height and settles.
    const int h = place(width(), true);
    setMinimumHeight(h);
    updateGeometry();
}

void AdaptiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool AdaptiveGrid::event(QEvent *event)
{
    // A child whose content changed may have changed its height.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

} // namespace opview
