#pragma once

#include <QListView>

#include <functional>

// The scrolling part of the message list: a list view over a transparent
// viewport (the wallpaper shows through), with the pinned day pill painted
// over the rows and every click handed to its owner by row. Tab reaches it;
// the arrows, the page keys, Home and End then scroll it.
class WAMessageListView final : public QListView {
    Q_OBJECT

public:
    explicit WAMessageListView(QWidget *parent = nullptr);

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
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

};
