/*
 * Keeps one mouse selection in the texts shown by an item view's rows: a spot (row and block), an
 * anchor that stays and a cursor that moves. Texts turns points into positions and tells how much
 * of a text is shown. The mouse handlers change the selection through select and clear, which
 * repaint the rows concerned, and return whether they used the event. rangeIn gives the part to
 * mark in a block and highlight its colours. A finished selection goes to the clipboard's
 * selection buffer where there is one.
 */
#include "ui/views/PaintedTextSelection.h"

#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>

#include <algorithm>

namespace {

bool isWordCharacter(QChar c)
{
    // Combining marks count, so an accent stored as its own character does not split a word.
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

} // namespace

PaintedTextSelection::PaintedTextSelection(QAbstractItemView &view, Texts &texts) : m_view(view), m_texts(texts)
{
}

QString PaintedTextSelection::selectedText() const
{
    const auto [start, end] = rangeIn(m_spot.row, m_spot.block);
    return start < end ? m_texts.text(m_spot).mid(start, end - start) : QString();
}

std::pair<int, int> PaintedTextSelection::rangeIn(const QModelIndex &row, int block) const
{
    if (!m_spot.row.isValid() || row != m_spot.row || block != m_spot.block)
        return {0, 0};
    // The row may have changed since: never past what it shows now.
    const int end = m_texts.shownEnd(m_spot);
    // Dragging backwards puts the cursor before the anchor, hence the sorting: anchor 9, cursor 4
    // and a shown end of 7 give {4, 7}.
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    return {std::clamp(from, 0, end), std::clamp(to, 0, end)};
}

void PaintedTextSelection::select(const Spot &spot, int anchor, int cursor)
{
    // Copied before m_spot is overwritten: the row left behind needs a repaint too, or its
    // highlight would stay on screen.
    const QPersistentModelIndex before = m_spot.row;
    m_spot = spot;
    m_anchor = anchor;
    m_cursor = cursor;
    if (before.isValid() && before != spot.row)
        m_view.update(before);
    m_view.update(spot.row);
    m_texts.textPicked(spot);
}

void PaintedTextSelection::clear()
{
    if (!m_spot.row.isValid())
        return;
    const QPersistentModelIndex row = m_spot.row;
    m_spot = Spot();
    m_anchor = m_cursor = 0;
    m_view.update(row);
}

void PaintedTextSelection::publish() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    // Only some platforms, such as X11, have this buffer; an empty selection leaves its content
    // alone.
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

bool PaintedTextSelection::mousePress(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const std::optional<std::pair<Spot, int>> hit = m_texts.textAt(pos);
    if (event->button() == Qt::LeftButton && hit) {
        const auto &[spot, at] = *hit;
        // A triple click is a press on the spot of the last double click, within the double-click
        // interval after it. It selects all the shown text and starts no drag.
        const bool third = m_doubleClickSpot.row.isValid() && m_doubleClickSpot == spot
                           && event->timestamp() - m_doubleClickTime < quint64(QApplication::doubleClickInterval());
        // Forgotten on every left press on text, so the next press is not taken for a third one
        // again.
        m_doubleClickSpot = Spot();
        m_ownsPress = true;
        if (third) {
            select(spot, 0, m_texts.shownEnd(spot));
            publish();
            return true;
        }
        if ((event->modifiers() & Qt::ShiftModifier) && spot == m_spot)
            select(spot, m_anchor, at);
        else
            select(spot, at, at);
        m_dragging = true;
        return true;
    }
    // A right press anywhere on the selected block, not just on the marked part, keeps the
    // selection.
    if (event->button() == Qt::RightButton && hit && hit->first == m_spot && !selectedText().isEmpty()) {
        m_ownsPress = true;
        return true;
    }
    clear();
    return false;
}

bool PaintedTextSelection::mouseMove(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton) && m_spot.row.isValid()) {
        // Past the text's edges the selection runs to its start or end.
        select(m_spot, m_anchor, m_texts.positionIn(m_spot, event->position().toPoint()));
        return true;
    }
    return false;
}

bool PaintedTextSelection::mouseRelease(QMouseEvent *)
{
    // The release is used only if its press was; the exchange also resets the flag for the next
    // press.
    if (!std::exchange(m_ownsPress, false))
        return false;
    if (std::exchange(m_dragging, false))
        publish();
    return true;
}

bool PaintedTextSelection::mouseDoubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const std::optional<std::pair<Spot, int>> hit = m_texts.textAt(event->position().toPoint());
    if (!hit)
        return false;
    const auto &[spot, at] = *hit;
    const auto [start, end] = wordAround(m_texts.text(spot), at, m_texts.shownEnd(spot));
    select(spot, start, end);
    publish();
    m_ownsPress = true;
    m_dragging = false;
    m_doubleClickSpot = spot;
    m_doubleClickTime = event->timestamp();
    return true;
}

// Grows from `position` both ways over word characters. In "hola, tu", position 2 gives {0, 4},
// and position 5, the blank, gives {5, 6}.
std::pair<int, int> PaintedTextSelection::wordAround(const QString &text, int position, int end)
{
    end = std::clamp(end, 0, int(text.size()));
    position = std::clamp(position, 0, end);
    int start = position;
    int stop = position;
    while (start > 0 && isWordCharacter(text[start - 1]))
        --start;
    while (stop < end && isWordCharacter(text[stop]))
        ++stop;
    if (start == stop && stop < end)
        ++stop; // a sign or a blank on its own
    return {start, stop};
}

// `point` is in the layout's coordinates. Above the first line gives 0, below the last the end of
// the text. With lines at y 0 and 20, a point at y 18 belongs to the first, however low that line
// is.
int PaintedTextSelection::positionIn(const QTextLayout &layout, QPointF point)
{
    const int lines = layout.lineCount();
    if (lines == 0 || point.y() < layout.lineAt(0).y())
        return 0;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        // The gap under a line belongs to it, up to the next line's top.
        const qreal bottom = i + 1 < lines ? layout.lineAt(i + 1).y() : line.y() + line.height();
        if (point.y() < bottom)
            return line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    }
    return int(layout.text().size());
}

QTextLayout::FormatRange PaintedTextSelection::highlight(int start, int end)
{
    QTextLayout::FormatRange range;
    range.start = start;
    // A reversed range gives a length of 0, never a negative one.
    range.length = std::max(0, end - start);
    range.format.setBackground(ui::Color::brand());
    range.format.setForeground(ui::Color::surface());
    return range;
}
