#pragma once

#include "chat/views/messages/WABubbleRow.h"
#include "ui/views/PaintedTextSelection.h"

#include <QListView>

#include <functional>
#include <optional>

// The scrolling part of the message list: a list view over a transparent
// viewport (the wallpaper shows through), with the pinned day pill painted
// over the rows and every click handed to its owner by row. Tab reaches it;
// the arrows, the page keys, Home and End then scroll it. A bubble's text
// and translation line are selected with the mouse as in a text view (drag,
// double and third click, Shift); picking some takes the keys, so Ctrl+C
// copies it. A press on text is no click.
class WAMessageListView final : public QListView, private PaintedTextSelection::Texts {
    Q_OBJECT

public:
    explicit WAMessageListView(QWidget *parent = nullptr);

    // The bubble text selected with the mouse; empty when none is.
    QString selectedText() const { return m_text.selectedText(); }
    // What of the row at `index` is selected, in the selection's colours.
    std::optional<WABubbleRow::Selection> selectionIn(const QModelIndex &index) const;
    void copySelection() const;
    void clearTextSelection() { m_text.clear(); }
    // The row's content changed: a selection in it goes.
    void forgetTextIn(const QString &rowId);

    // Painted over the rows after them (the pinned day pill).
    std::function<void(QPainter &)> paintOverlay;
    // A left click inside a row; the point in the row's own coordinates.
    std::function<void(int row, QPointF at)> onClick;
    std::function<void(int row, QPointF at, QPoint global)> onContextMenu;
    // The tooltip at a point in a row; empty: none.
    std::function<QString(int row, QPointF at)> toolTipAt;
    // Whether a point in a row takes clicks (the pointer shows a hand there).
    std::function<bool(int row, QPointF at)> clickableAt;

Q_SIGNALS:
    // The rows were placed again (scrolling, a new layout, a resize).
    void rowsPlaced();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The bubbles' texts as the selection sees them.
    std::optional<std::pair<PaintedTextSelection::Spot, int>> textAt(QPoint pos) const override;
    int positionIn(const PaintedTextSelection::Spot &spot, QPoint pos) const override;
    QString text(const PaintedTextSelection::Spot &spot) const override;
    void textPicked(const PaintedTextSelection::Spot &spot) override;
    // The bubble's layout of a row; null for rows of other kinds.
    const WABubbleRow::Layout *bubbleAt(const QModelIndex &index) const;

    PaintedTextSelection m_text{*this, *this};
    // The focus came from the keyboard: the ring shows (not after a click).
    bool m_keyboardFocus = false;
};
