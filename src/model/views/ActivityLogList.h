#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include <utility>

class QMenu;

// The log's list. Rows are picked as rows (click, keys), and the text of a
// message is selected with the mouse as in a text view: press and drag,
// double click for a word, a third click for the whole message, Shift to
// extend. Ctrl+C and the context menu's "Copiar" copy the selected text, or
// with none the selected rows' messages, one a line.
class ActivityLogList final : public QListView {
    Q_OBJECT
public:
    explicit ActivityLogList(QWidget *parent = nullptr);

    // Lays out pending rows now, so the scroll range is final.
    void layoutNow() { executeDelayedItemsLayout(); }

    // The message text selected with the mouse; empty when none is.
    QString selectedText() const;
    // The selected range [start, end) of the message at `index`; {0, 0}
    // where nothing of it is selected.
    std::pair<int, int> textSelectionIn(const QModelIndex &index) const;
    void copy();
    // The menu a right click opens, on what the press left selected.
    QMenu *contextMenu();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // The row whose message cell holds `pos`, or an invalid index.
    QModelIndex messageAt(QPoint pos) const;
    // The position in the message of `index` nearest `pos`.
    int positionAt(const QModelIndex &index, QPoint pos) const;
    void selectText(const QModelIndex &index, int anchor, int cursor);
    void clearTextSelection();
    void publishSelection();
    void updateCursorShape(QPoint pos);

    QPersistentModelIndex m_textRow;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_dragging = false;
    // The press (and its release) went to the text, not to the rows.
    bool m_ownsPress = false;
    // A press on the same row within the double-click interval of a double
    // click is the third click (by the events' own times).
    QPersistentModelIndex m_doubleClickRow;
    quint64 m_doubleClickTime = 0;
};
