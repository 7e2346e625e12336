/*
 * Shows a contact list on top of QListView but replaces its selection, clicks and key handling
 * with signals and a key handler for the owner. Mouse events and tooltips go through
 * contactRowAt() and callButtonRect(), so they agree on what lies under the pointer, including
 * rows hidden by the pinned header. The hover state is kept here and passed to the delegate at the
 * start of each paint; the pinned header is then drawn over the finished rows.
 */
#include "contacts/views/ContactListView.h"

#include "contacts/ContactListModel.h"
#include "contacts/views/ContactRowDelegate.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

ContactListView::ContactListView(ContactListModel *model, RemoteImages &images, QWidget *parent)
    : QListView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new ContactRowDelegate(images, this));
    // Headers and contact rows have separate height constants, so the view must not assume one
    // size for all.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // revealRow() adds pixel distances to the scroll bar's value, which works only while the bar
    // counts pixels rather than items.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui::makeThinScrollBar(verticalScrollBar());
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and hover would not work.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, ui::Color::appBackground());
    viewport()->setPalette(pal);
    setViewportMargins({});
    m_scroll.setDuration(150);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
    // After a reset the stored row number may mean another contact or none.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { setHover(-1, false); });
}

QRect ContactListView::rowRect(int row) const
{
    return visualRect(m_model->index(row)).adjusted(kSideInset, 0, -kSideInset, 0);
}

QRect ContactListView::callButtonRect(int row) const
{
    // The range test comes first because entryAt() needs an existing row. Headers and contacts
    // without a phone give an empty rectangle, which contains no point, so callers can test a
    // position without checking for a button.
    if (row < 0 || row >= m_model->rowCount() || m_model->entryAt(row).header || !m_model->entryAt(row).row.phone)
        return {};
    return ContactRowDelegate::buttonRectIn(rowRect(row));
}

int ContactListView::contactRowAt(const QPoint &pos) const
{
    // Returns -1 for empty space, for headers and for rows covered by the pinned header.
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || m_model->entryAt(index.row()).header)
        return -1;
    // Rows scrolled under the pinned header are hidden by it.
    const int header = m_model->headerRowFor(index.row());
    if (header >= 0 && pos.y() < kHeaderHeight && visualRect(m_model->index(index.row())).top() < kHeaderHeight)
        return -1;
    return index.row();
}

void ContactListView::revealRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A layout still pending after a model change would make visualRect() report old positions.
    executeDelayedItemsLayout();
    const QRect r = visualRect(m_model->index(row));
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    // The pinned header covers the top of the list.
    int target = value;
    // Both cases shift by just the hidden part. With the bar at 100, a viewport 600 high and a row
    // whose bottom is at 651, the target is 100 + 651 - 600 + 1 = 152, which puts that bottom on
    // the last visible pixel, 599.
    if (r.top() < kHeaderHeight)
        target = value + r.top() - kHeaderHeight;
    else if (r.bottom() > viewport()->height())
        target = value + r.bottom() - viewport()->height() + 1;
    target = qBound(bar->minimum(), target, bar->maximum());
    if (target == value)
        return;
    // Stopped even when animations are off, since a running one would overwrite the value set
    // directly. Otherwise the new animation starts from wherever the bar is now.
    m_scroll.stop();
    if (!ui::animationsEnabled()) {
        bar->setValue(target);
        return;
    }
    m_scroll.setStartValue(value);
    m_scroll.setEndValue(target);
    m_scroll.start();
}

void ContactListView::keyPressEvent(QKeyEvent *event)
{
    // The owner's handler sees every key first. A listed key it declines is ignored, so Qt passes
    // it on to the parent widget.
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Not for the stock current-index handling: the owner decides.
        event->ignore();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ContactListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const int row = contactRowAt(event->position().toPoint());
    // A press on the call button is only remembered, and the release decides whether it counts. A
    // press elsewhere on a contact reports the click at once.
    m_pressedButtonRow = row >= 0 && callButtonRect(row).contains(event->position().toPoint()) ? row : -1;
    if (row >= 0 && m_pressedButtonRow < 0)
        Q_EMIT rowClicked(row);
    event->accept();
}

void ContactListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the signal, so a press is used up once. The release must fall on the same
    // row's button, so dragging off it cancels the call; a row that no longer exists has an empty
    // rectangle and cancels it too.
    const int pressed = m_pressedButtonRow;
    m_pressedButtonRow = -1;
    if (event->button() == Qt::LeftButton && pressed >= 0 && callButtonRect(pressed).contains(event->position().toPoint())) {
        Q_EMIT callButtonClicked(pressed);
        event->accept();
        return;
    }
    event->accept();
}

void ContactListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = contactRowAt(event->position().toPoint());
    if (row < 0)
        return;
    // A quick second click on the button is still a press of the button.
    if (callButtonRect(row).contains(event->position().toPoint())) {
        // Qt sends this event in place of the second press, so the row is stored here and the
        // release that follows emits callButtonClicked again.
        m_pressedButtonRow = row;
        return;
    }
    Q_EMIT rowDoubleClicked(row);
}

void ContactListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int row = contactRowAt(pos);
    setHover(row, row >= 0 && callButtonRect(row).contains(pos));
    QListView::mouseMoveEvent(event);
}

void ContactListView::leaveEvent(QEvent *event)
{
    setHover(-1, false);
    QListView::leaveEvent(event);
}

void ContactListView::setHover(int row, bool onButton)
{
    // Moves within the same row and area stop here, without a repaint.
    if (row == m_hoverRow && onButton == m_hoverButton)
        return;
    const int before = m_hoverRow;
    m_hoverRow = row;
    m_hoverButton = onButton;
    viewport()->setCursor(onButton || row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints the row that lost the hover and the one that gained it. The upper bound matters
    // after a reset, when the old row may be past the end.
    for (int r : {before, row}) {
        if (r >= 0 && r < m_model->rowCount())
            viewport()->update(visualRect(m_model->index(r)));
    }
}

bool ContactListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = contactRowAt(help->pos());
        if (row >= 0 && callButtonRect(row).contains(help->pos())) {
            // Passing the button's rectangle makes Qt hide the tip as soon as the pointer leaves
            // it.
            QToolTip::showText(help->globalPos(), ui::plainToolTip(QStringLiteral("Llamar a ") + m_model->entryAt(row).row.name),
                               viewport(), callButtonRect(row));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

void ContactListView::paintEvent(QPaintEvent *event)
{
    // The cast relies on the delegate installed in the constructor, so another type must not be
    // set. Its fields are filled before the base call, which is what paints the rows.
    auto *delegate = static_cast<ContactRowDelegate *>(itemDelegate());
    delegate->hoverRow = m_hoverRow;
    delegate->hoverButton = m_hoverButton;
    delegate->listFocused = hasFocus();
    QListView::paintEvent(event);
    // The header of the section at the top stays pinned; the next header
    // pushes it up as it arrives.
    const QModelIndex top = indexAt(QPoint(kSideInset + 1, 0));
    if (!top.isValid())
        return;
    const int headerRow = m_model->headerRowFor(top.row());
    if (headerRow < 0)
        return;
    int y = 0;
    // Looks for the next header only as far as it can touch the pinned one. With a header height
    // of 40, a next header at 25 gives y = -15, so the pinned one ends where it begins; at 60, y
    // stays 0.
    for (int r = top.row() + 1; r < m_model->rowCount(); ++r) {
        if (m_model->entryAt(r).header) {
            y = qMin(0, visualRect(m_model->index(r)).top() - kHeaderHeight);
            break;
        }
        if (visualRect(m_model->index(r)).top() > kHeaderHeight)
            break;
    }
    // Opened only after the base class has finished with its own painter on the viewport, and so
    // draws on top of the rows.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    ContactRowDelegate::paintHeader(p, QRect(0, y, viewport()->width(), kHeaderHeight), m_model->entryAt(headerRow).key);
}

void ContactListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // The delegate receives the focus state for all rows, so the whole viewport is repainted, not
    // just one row.
    viewport()->update();
}

void ContactListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}
