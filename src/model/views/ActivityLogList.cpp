#include "model/views/ActivityLogList.h"

#include "model/ActivityLogModel.h"
#include "model/views/ActivityLogDelegate.h"
#include "model/views/LogMessageLayout.h"
#include "ui/Theme.h"
#include "ui/views/MenuEntry.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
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

QString ActivityLogList::selectedText() const
{
    const auto [start, end] = textSelectionIn(m_textRow);
    return start < end ? messageOf(m_textRow).mid(start, end - start) : QString();
}

std::pair<int, int> ActivityLogList::textSelectionIn(const QModelIndex &index) const
{
    if (!m_textRow.isValid() || index != m_textRow)
        return {0, 0};
    return std::minmax(m_anchor, m_cursor);
}

void ActivityLogList::copy()
{
    QString text = selectedText();
    if (text.isEmpty() && selectionModel()) {
        QModelIndexList rows = selectionModel()->selectedRows();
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyEntry = ui::addMenuEntry(*menu, QStringLiteral("Copiar"), QStringLiteral("doc.on.doc"),
                                          ui::Color::textPrimary(), [this] { copy(); });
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

int ActivityLogList::positionAt(const QModelIndex &index, QPoint pos) const
{
    const QRectF cell = ActivityLogDelegate::messageRect(visualRect(index));
    return LogMessageLayout(messageOf(index), cell.width()).positionAt(QPointF(pos) - cell.topLeft());
}

void ActivityLogList::selectText(const QModelIndex &index, int anchor, int cursor)
{
    // One selection at a time: picking text drops the picked rows.
    if (selectionModel()->hasSelection())
        selectionModel()->clearSelection();
    const QPersistentModelIndex before = m_textRow;
    m_textRow = index;
    m_anchor = anchor;
    m_cursor = cursor;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (before.isValid() && before != index)
        update(before);
    update(index);
}

void ActivityLogList::clearTextSelection()
{
    if (!m_textRow.isValid())
        return;
    const QPersistentModelIndex row = m_textRow;
    m_textRow = QPersistentModelIndex();
    m_anchor = m_cursor = 0;
    update(row);
}

void ActivityLogList::publishSelection()
{
    // What a middle click pastes on this desktop, as text views do.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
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
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = messageAt(pos);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        setFocus(Qt::MouseFocusReason);
        const bool third = m_doubleClickRow.isValid() && m_doubleClickRow == index
                           && event->timestamp() - m_doubleClickTime < quint64(QApplication::doubleClickInterval());
        m_doubleClickRow = QPersistentModelIndex();
        m_ownsPress = true;
        if (third) {
            const QRectF cell = ActivityLogDelegate::messageRect(visualRect(index));
            selectText(index, 0, LogMessageLayout(messageOf(index), cell.width()).shownEnd());
            publishSelection();
            return;
        }
        const int at = positionAt(index, pos);
        if ((event->modifiers() & Qt::ShiftModifier) && index == m_textRow)
            selectText(index, m_anchor, at);
        else
            selectText(index, at, at);
        m_dragging = true;
        return;
    }
    // A right click on the selected text keeps it for the menu's "Copiar".
    if (event->button() == Qt::RightButton && index.isValid() && index == m_textRow && !selectedText().isEmpty()) {
        m_ownsPress = true;
        return;
    }
    clearTextSelection();
    QListView::mousePressEvent(event);
}

void ActivityLogList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragging && (event->buttons() & Qt::LeftButton) && m_textRow.isValid()) {
        // Past the row's edges the selection runs to the message's start or end.
        selectText(m_textRow, m_anchor, positionAt(m_textRow, pos));
        return;
    }
    if (!m_ownsPress)
        QListView::mouseMoveEvent(event);
    updateCursorShape(pos);
}

void ActivityLogList::mouseReleaseEvent(QMouseEvent *event)
{
    if (std::exchange(m_ownsPress, false)) {
        if (std::exchange(m_dragging, false))
            publishSelection();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ActivityLogList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = messageAt(pos);
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    const QRectF cell = ActivityLogDelegate::messageRect(visualRect(index));
    const LogMessageLayout layout(messageOf(index), cell.width());
    const auto [start, end] = layout.wordAt(layout.positionAt(QPointF(pos) - cell.topLeft()));
    selectText(index, start, end);
    publishSelection();
    m_ownsPress = true;
    m_dragging = false;
    m_doubleClickRow = index;
    m_doubleClickTime = event->timestamp();
}

void ActivityLogList::keyPressEvent(QKeyEvent *event)
{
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
    if (!selected.isEmpty())
        clearTextSelection();
}
