#pragma once

#include "ui/views/PaintedTextSelection.h"

#include <QListView>

#include <utility>

class QMenu;

// The log's list. Rows are picked as rows (click, keys), and the text of a
// message is selected with the mouse as in a text view: press and drag,
// double click for a word, a third click for the whole message, Shift to
// extend. Ctrl+C and the context menu's "Copiar" copy the selected text, or
// with none the selected rows' messages, one a line.
class ActivityLogList final : public QListView, private PaintedTextSelection::Texts {
    Q_OBJECT
public:
    explicit ActivityLogList(QWidget *parent = nullptr);

    // Lays out pending rows now, so the scroll range is final.
    void layoutNow() { executeDelayedItemsLayout(); }

    // The message text selected with the mouse; empty when none is.
    QString selectedText() const { return m_text.selectedText(); }
    // The selected range [start, end) of the message at `index`; {0, 0}
    // where nothing of it is selected.
    std::pair<int, int> textSelectionIn(const QModelIndex &index) const { return m_text.rangeIn(index); }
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
    // The messages as the selection sees them: one text a row.
    std::optional<std::pair<PaintedTextSelection::Spot, int>> textAt(QPoint pos) const override;
    int positionIn(const PaintedTextSelection::Spot &spot, QPoint pos) const override;
    QString text(const PaintedTextSelection::Spot &spot) const override;
    int shownEnd(const PaintedTextSelection::Spot &spot) const override;
    void textPicked(const PaintedTextSelection::Spot &spot) override;

    // The row whose message cell holds `pos`, or an invalid index.
    QModelIndex messageAt(QPoint pos) const;
    void updateCursorShape(QPoint pos);

    PaintedTextSelection m_text{*this, *this};
};
