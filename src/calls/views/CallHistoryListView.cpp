/*
 * Shows the call history as a scrolling list and paints a copy of the current day's title over it.
 * Painting runs the normal list first, then asks pinned() which title to draw and how far up to
 * shift it; pinnedTitle() asks the same question, so both agree. The title's look and band height
 * come from CallHistoryRowDelegate, the lookup of a row's day title from the model.
 */
#include "calls/views/CallHistoryListView.h"

#include "calls/CallHistoryListModel.h"
#include "calls/views/CallHistoryRowDelegate.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>

CallHistoryListView::CallHistoryListView(CallHistoryListModel &model, QWidget *parent)
    : QListView(parent), m_model(model)
{
    setModel(&model);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, moves arrive only while a button is held, and the delegate needs them to
    // refresh its call button's hover.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setViewportMargins(ui::Space::none, ui::Space::none, ui::Space::none, ui::Space::s16);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ui::Color::appBackground());
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

std::pair<int, int> CallHistoryListView::pinned() const
{
    // Just inside the row inset at the viewport's top edge; an empty list gives no valid index and
    // so no pinned title.
    const QModelIndex top = indexAt(QPoint(CallHistoryRowDelegate::listInset + 1, 0));
    if (!top.isValid())
        return {-1, 0};
    const int headerRow = m_model.headerRowFor(top.row());
    if (headerRow < 0)
        return {-1, 0};
    const QRect headerRect = visualRect(m_model.index(headerRow));
    // The header itself fully on screen: drawn where it is.
    if (headerRect.top() >= 0)
        return {-1, 0};
    int y = 0;
    // The next day's title pushes the pinned one up.
    for (int r = top.row() + 1; r < m_model.rowCount(); ++r) {
        // With 32 px titles, a next title at 20 gives y = 20 - 32 = -12, so the two meet edge to
        // edge; at 32 or lower down y stays 0.
        if (m_model.items().at(r).header) {
            const int nextTop = visualRect(m_model.index(r)).top();
            if (nextTop < CallHistoryRowDelegate::headerHeight)
                y = nextTop - CallHistoryRowDelegate::headerHeight;
            break;
        }
        if (visualRect(m_model.index(r)).top() > CallHistoryRowDelegate::headerHeight)
            break;
    }
    return {headerRow, y};
}

QString CallHistoryListView::pinnedTitle() const
{
    const auto [row, y] = pinned();
    Q_UNUSED(y);
    return row < 0 ? QString() : m_model.items().at(row).title;
}

void CallHistoryListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    const auto [row, y] = pinned();
    if (row < 0)
        return;
    QPainter p(viewport());
    CallHistoryRowDelegate::paintHeader(p, QRect(0, y, viewport()->width(), CallHistoryRowDelegate::headerHeight),
                                        m_model.items().at(row).title);
}

void CallHistoryListView::keyPressEvent(QKeyEvent *event)
{
    // A row without a call, such as a day title, passes the key on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()
        && m_model.callAt(currentIndex().row())) {
        Q_EMIT returnPressed(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}
