#include "chat/views/messages/WAMessageListView.h"

#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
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
    // Reached with Tab to read back with the keys; a click on a message
    // leaves the keys where they were (the composer).
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Mensajes"));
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
    if (hasFocus()) {
        // Inside the edge: the list fills its pane, a ring outside would be cut off.
        QPainter p(viewport());
        ui::paintFocusRing(p, QRectF(viewport()->rect()).adjusted(4, 4, -4, -4), ui::RingShape::roundedRect,
                           ui::Radius::r4);
    }
}

void WAMessageListView::keyPressEvent(QKeyEvent *event)
{
    // No row is current in a list without selection: the keys scroll.
    QScrollBar *bar = verticalScrollBar();
    if (event->modifiers() & ~Qt::KeypadModifier)
        return QListView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        return QListView::keyPressEvent(event);
    }
    event->accept();
}

void WAMessageListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void WAMessageListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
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
