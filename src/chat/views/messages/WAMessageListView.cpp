/*
 * Scrolls the chat's rows and turns mouse, key and tooltip events into calls to the owner, with a
 * row number and a point measured from that row's top left corner. Presses, moves, releases and
 * double clicks go to the text selection `m_text` first; what it turns down goes on to QListView
 * and the callbacks. The selection asks back through textAt, positionIn and text, which read the
 * bubble layouts that the delegate gives for the model's rows. An owner may leave a callback
 * unset, so each one is tested before its call.
 */
#include "chat/views/messages/WAMessageListView.h"

#include "chat/views/messages/WAMessageDelegate.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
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
    // Rows differ in height and a long bubble can fill the viewport, so scrolling row by row would
    // jump.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reached with Tab to read back with the keys; a click on a message
    // leaves the keys where they were (the composer).
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Mensajes"));
    // With uniform sizes Qt would measure one row and use its height for the others.
    setUniformItemSizes(false);
    // Lays out all rows in one go, so the scroll bar's range covers the whole chat from the start.
    setLayoutMode(QListView::SinglePass);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // change the pointer on hover.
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
    // The order decides what lies on top: rows, overlay, ring. A device takes one active painter
    // at a time, so the overlay's painter lives in its own block and has ended before the ring's
    // begins.
    QListView::paintEvent(event);
    if (paintOverlay) {
        QPainter p(viewport());
        paintOverlay(p);
    }
    if (hasFocus() && m_keyboardFocus) {
        // Inside the edge: the list fills its pane, a ring outside would be cut off.
        QPainter p(viewport());
        ui::paintFocusRing(p, QRectF(viewport()->rect()).adjusted(4, 4, -4, -4), ui::RingShape::roundedRect,
                           ui::Radius::r4);
    }
}

void WAMessageListView::keyPressEvent(QKeyEvent *event)
{
    // Tested before the modifiers below, since Ctrl+C carries one. The key is taken even when no
    // text is selected; the clipboard then stays as it is.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    // No row is current in a list without selection: the keys scroll.
    QScrollBar *bar = verticalScrollBar();
    // Arrow keys can carry KeypadModifier (on macOS they do), so it is masked out. Together with
    // Ctrl, Shift or Alt a key goes to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return QListView::keyPressEvent(event);
    // The scroll bar's own actions stop at the ends of its range and use the steps set in
    // updateGeometries: 24 pixels for an arrow, one viewport height for a page.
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

// Decides whether paintEvent draws the ring, which needs both the focus and m_keyboardFocus. The
// focus that textPicked takes has a mouse reason, so selecting text clears the flag.
void WAMessageListView::focusInEvent(QFocusEvent *event)
{
    // The window or a closed menu giving the focus back keeps the ring as it was.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyboardFocus = true;
    else if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_keyboardFocus = false;
    QListView::focusInEvent(event);
    viewport()->update();
}

// Leaves m_keyboardFocus alone, so focusInEvent can bring the same ring back when the window
// becomes active again. The repaint takes the ring away meanwhile.
void WAMessageListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void WAMessageListView::mousePressEvent(QMouseEvent *event)
{
    if (!m_text.mousePress(event))
        QListView::mousePressEvent(event);
}

void WAMessageListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_text.mouseDoubleClick(event))
        QListView::mouseDoubleClickEvent(event);
}

void WAMessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that the selection takes ends here and never reaches onClick.
    if (m_text.mouseRelease(event))
        return;
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !onClick)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // Both points are in viewport coordinates. A row scrolled partly out has a negative top: with
    // its top at -40, a click at y 10 is reported as y 50 in the row.
    onClick(index.row(), event->position() - QPointF(visualRect(index).topLeft()));
}

void WAMessageListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_text.mouseMove(event))
        return;
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The hand wins over the text cursor, so a clickable point inside a text shows as clickable;
    // textAt is asked only when there is no hand.
    const bool hand = index.isValid() && clickableAt
        && clickableAt(index.row(), event->position() - QPointF(visualRect(index).topLeft()));
    const bool onText = !hand && textAt(event->position().toPoint()).has_value();
    viewport()->setCursor(hand ? Qt::PointingHandCursor : onText ? Qt::IBeamCursor : Qt::ArrowCursor);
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
    // Answers the event even when there is no tip, which keeps QListView from asking the delegate
    // for one. The empty case hides a tip still open from another spot.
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

// The base class sets scroll steps of its own from the layout, so ours must be set after its call,
// and again each time.
void WAMessageListView::updateGeometries()
{
    QListView::updateGeometries();
    verticalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setPageStep(viewport()->height());
    Q_EMIT rowsPlaced();
}

void WAMessageListView::scrollContentsBy(int dx, int dy)
{
    // The base call comes first: whoever reads visualRect on rowsPlaced must get the positions
    // after the scroll.
    QListView::scrollContentsBy(dx, dy);
    Q_EMIT rowsPlaced();
}

// ---- the bubbles' texts ----

const WABubbleRow::Layout *WAMessageListView::bubbleAt(const QModelIndex &index) const
{
    // Both casts give null when another kind of model or delegate is set, and an index from a
    // different model is turned down too. Callers treat null as a row without text, and use the
    // layout at once without keeping the pointer.
    const auto *rows = qobject_cast<const WAMessageListModel *>(model());
    const auto *painter = qobject_cast<const WAMessageDelegate *>(itemDelegate());
    if (!rows || !painter || !index.isValid() || index.model() != rows)
        return nullptr;
    const WAMessageRow &row = rows->row(index.row());
    return row.kind == WAMessageRow::Kind::bubble ? &painter->bubbleLayout(row) : nullptr;
}

// Finds the text under a viewport point: the row and block as a spot, then the position in that
// block's text. Empty between rows, on pills and beside a bubble's text.
std::optional<std::pair<PaintedTextSelection::Spot, int>> WAMessageListView::textAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    const WABubbleRow::Layout *layout = bubbleAt(index);
    if (!layout)
        return std::nullopt;
    const auto hit = WABubbleRow::textHit(*layout, QPointF(pos - visualRect(index).topLeft()));
    if (!hit)
        return std::nullopt;
    return std::pair(PaintedTextSelection::Spot{index, hit->first}, hit->second);
}

// Unlike textAt this makes no hit test. The block is given and the point only shifted into the
// row's coordinates, so it may lie outside the text. A row without a bubble layout gives 0.
int WAMessageListView::positionIn(const PaintedTextSelection::Spot &spot, QPoint pos) const
{
    const WABubbleRow::Layout *layout = bubbleAt(spot.row);
    return layout ? WABubbleRow::textPosition(*layout, spot.block, QPointF(pos - visualRect(spot.row).topLeft())) : 0;
}

QString WAMessageListView::text(const PaintedTextSelection::Spot &spot) const
{
    const WABubbleRow::Layout *layout = bubbleAt(spot.row);
    const QTextLayout *text = layout ? WABubbleRow::textOf(*layout, spot.block) : nullptr;
    return text ? text->text() : QString();
}

void WAMessageListView::textPicked(const PaintedTextSelection::Spot &)
{
    // A click that picks nothing leaves the keys where they were (the
    // composer); picked text takes them, for Ctrl+C.
    if (!hasFocus() && !m_text.selectedText().isEmpty())
        setFocus(Qt::MouseFocusReason);
}

// A selection lies in one block of one row, so other rows get nothing. An empty range, such as 3
// to 3, counts as no selection.
std::optional<WABubbleRow::Selection> WAMessageListView::selectionIn(const QModelIndex &index) const
{
    if (index != m_text.spot().row)
        return std::nullopt;
    const int block = m_text.spot().block;
    const auto [start, end] = m_text.rangeIn(index, block);
    if (start >= end)
        return std::nullopt;
    return WABubbleRow::Selection{block, PaintedTextSelection::highlight(start, end)};
}

void WAMessageListView::copySelection() const
{
    const QString text = m_text.selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Compares ids, not row numbers, which shift when rows are inserted above. The selection's
// positions count characters of the old text and would mark the wrong ones in the new. A row that
// has gone leaves an invalid index, and nothing is done.
void WAMessageListView::forgetTextIn(const QString &rowId)
{
    const QPersistentModelIndex &row = m_text.spot().row;
    if (row.isValid() && row.data(WAMessageListModel::RowIdRole).toString() == rowId)
        m_text.clear();
}
