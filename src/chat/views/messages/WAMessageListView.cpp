#include "chat/views/messages/WAMessageListView.h"

#include "ui/views/KitSupport.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

WAMessageListView::WAMessageListView(QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    ui::makeThinScrollBar(verticalScrollBar());
    verticalScrollBar()->setSingleStep(24);
}

void WAMessageListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (paintOverlay) {
        QPainter p(viewport());
        paintOverlay(p);
    }
}

void WAMessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !onClick)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    onClick(index.row(), event->position() - QPointF(visualRect(index).topLeft()));
}

void WAMessageListView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool hand = index.isValid() && clickableAt
        && clickableAt(index.row(), event->position() - QPointF(visualRect(index).topLeft()));
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void WAMessageListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!index.isValid() || !onContextMenu)
        return;
    const QPoint inViewport = viewport()->mapFrom(this, event->pos());
    onContextMenu(index.row(), QPointF(inViewport - visualRect(index).topLeft()), event->globalPos());
}

bool WAMessageListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTipAt) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid()
            ? toolTipAt(index.row(), QPointF(help->pos() - visualRect(index).topLeft()))
            : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            // Attachment names and error texts come from the customer and the server.
            QToolTip::showText(help->globalPos(), ui::plainToolTip(tip), viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

void WAMessageListView::updateGeometries()
{
    QListView::updateGeometries();
    verticalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setPageStep(viewport()->height());
    Q_EMIT rowsPlaced();
}

void WAMessageListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    Q_EMIT rowsPlaced();
}
