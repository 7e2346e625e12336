/*
 * Keeps two kinds of selection apart in one list: whole rows, left to QListView, and a range of
 * characters in a message, kept by m_text. Mouse events go to m_text first and reach QListView
 * only when m_text does not take them. In turn m_text asks back through textAt, positionIn, text
 * and shownEnd, which answer from the row's message and its cell. textPicked drops the rows when
 * text is picked, and selectionChanged drops the text when rows are.
 */
#include "model/views/ActivityLogList.h"

#include "model/ActivityLogModel.h"
#include "model/views/ActivityLogDelegate.h"
#include "model/views/LogMessageLayout.h"
#include "ui/Theme.h"
#include "ui/views/MenuEntry.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

QString messageOf(const QModelIndex &index)
{
    return index.data(ActivityLogModel::MessageRole).toString();
}

} // namespace

ActivityLogList::ActivityLogList(QWidget *parent) : QListView(parent)
{
}

void ActivityLogList::copy()
{
    QString text = selectedText();
    if (text.isEmpty() && selectionModel()) {
        QModelIndexList rows = selectionModel()->selectedRows();
        // selectedRows() promises no order, so the rows are sorted to copy the messages as listed:
        // rows picked as 7, 2, 5 come out as 2, 5, 7.
        std::sort(rows.begin(), rows.end());
        QStringList messages;
        for (const QModelIndex &row : std::as_const(rows))
            messages.append(messageOf(row));
        text = messages.join(QLatin1Char('\n'));
    }
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

QMenu *ActivityLogList::contextMenu()
{
    auto *menu = new QMenu(this);
    // popup() returns at once and leaves no caller to delete the menu, so the menu deletes itself
    // on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyEntry = ui::addMenuEntry(*menu, QStringLiteral("Copiar"), QStringLiteral("doc.on.doc"),
                                          ui::Color::textPrimary(), [this] { copy(); });
    // Fixed when the menu is built, from the two sources copy() tries: selected text, then
    // selected rows.
    copyEntry->setEnabled(!selectedText().isEmpty() || (selectionModel() && selectionModel()->hasSelection()));
    return menu;
}

QModelIndex ActivityLogList::messageAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    // The gap before the message belongs to it, so a press just left of
    // its first letter still starts there.
    const QRectF cell = ActivityLogDelegate::messageRect(visualRect(index));
    return pos.x() >= cell.left() - ActivityLogDelegate::spacing / 2.0 ? index : QModelIndex();
}

std::optional<std::pair<PaintedTextSelection::Spot, int>> ActivityLogList::textAt(QPoint pos) const
{
    const QModelIndex index = messageAt(pos);
    if (!index.isValid())
        return std::nullopt;
    const PaintedTextSelection::Spot spot{index, 0};
    return std::pair(spot, positionIn(spot, pos));
}

int ActivityLogList::positionIn(const PaintedTextSelection::Spot &spot, QPoint pos) const
{
    // Laid out anew on each call at the cell's present width, so a resize leaves no stale
    // positions. The point is made relative to the cell's corner, where the layout has its origin.
    const QRectF cell = ActivityLogDelegate::messageRect(visualRect(spot.row));
    return LogMessageLayout(messageOf(spot.row), cell.width()).positionAt(QPointF(pos) - cell.topLeft());
}

QString ActivityLogList::text(const PaintedTextSelection::Spot &spot) const
{
    return messageOf(spot.row);
}

int ActivityLogList::shownEnd(const PaintedTextSelection::Spot &spot) const
{
    const QRectF cell = ActivityLogDelegate::messageRect(visualRect(spot.row));
    return LogMessageLayout(messageOf(spot.row), cell.width()).shownEnd();
}

void ActivityLogList::textPicked(const PaintedTextSelection::Spot &spot)
{
    // One selection at a time: picking text drops the picked rows.
    if (selectionModel()->hasSelection())
        selectionModel()->clearSelection();
    // NoUpdate makes the row current without selecting it, so the arrow keys go on from this
    // message and selectionChanged does not drop the text just picked.
    selectionModel()->setCurrentIndex(spot.row, QItemSelectionModel::NoUpdate);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void ActivityLogList::updateCursorShape(QPoint pos)
{
    if (messageAt(pos).isValid())
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
}

void ActivityLogList::mousePressEvent(QMouseEvent *event)
{
    if (!m_text.mousePress(event))
        QListView::mousePressEvent(event);
}

void ActivityLogList::mouseMoveEvent(QMouseEvent *event)
{
    if (m_text.mouseMove(event))
        return;
    // While m_text owns the press, QListView must not see the move, or it could drag out a row
    // selection of its own.
    if (!m_text.ownsPress())
        QListView::mouseMoveEvent(event);
    updateCursorShape(event->position().toPoint());
}

void ActivityLogList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_text.mouseRelease(event))
        QListView::mouseReleaseEvent(event);
}

void ActivityLogList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_text.mouseDoubleClick(event))
        QListView::mouseDoubleClickEvent(event);
}

void ActivityLogList::keyPressEvent(QKeyEvent *event)
{
    // Taken before QListView, whose own copy handles just the current item.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QListView::keyPressEvent(event);
}

void ActivityLogList::contextMenuEvent(QContextMenuEvent *event)
{
    contextMenu()->popup(event->globalPos());
}

void ActivityLogList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    // Only newly selected rows drop the text. The clearSelection() in textPicked arrives here with
    // `selected` empty and must not wipe the text selection that caused it.
    if (!selected.isEmpty())
        m_text.clear();
}
