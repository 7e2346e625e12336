#include "chat/views/inbox/WAInboxList.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

int WAInboxListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WAInboxListModel::data(const QModelIndex &index, int role) const
{
    const WAChatRowData *row = rowAt(index.row());
    if (!row)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row->name;
    if (role == Qt::UserRole)
        return row->conversation.id;
    return {};
}

const WAChatRowData *WAInboxListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int WAInboxListModel::rowOf(qint64 conversationId) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].conversation.id == conversationId)
            return i;
    }
    return -1;
}

namespace {

bool sameRow(const WAChatRowData &a, const WAChatRowData &b)
{
    return a.conversation == b.conversation && a.name == b.name && a.unread == b.unread && a.pinned == b.pinned
        && a.muted == b.muted && a.mine == b.mine && a.showMenu == b.showMenu && a.selected == b.selected
        && a.hovered == b.hovered;
}

} // namespace

void WAInboxListModel::setRows(QList<WAChatRowData> rows)
{
    bool sameIds = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].conversation.id == m_rows[i].conversation.id;
    if (!sameIds) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (sameRow(rows[i], m_rows[i]))
            continue;
        m_rows[i] = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

WAInboxList::WAInboxList(WAInboxListModel *model, std::function<QDateTime()> now,
                                       Handlers handlers, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_handlers(std::move(handlers))
{
    m_model->setParent(this);
    setModel(m_model);
    m_delegate = new WAChatRow([this](const QModelIndex &i) { return m_model->rowAt(i.row()); }, std::move(now), this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAccessibleName(QStringLiteral("Chats"));
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
}

std::optional<qint64> WAInboxList::idAt(const QPoint &viewportPos) const
{
    const QModelIndex i = indexAt(viewportPos);
    const WAChatRowData *row = m_model->rowAt(i.row());
    return row && i.isValid() ? std::optional(row->conversation.id) : std::nullopt;
}

QRect WAInboxList::rowRect(qint64 conversationId) const
{
    const int row = m_model->rowOf(conversationId);
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

void WAInboxList::scrollToConversation(qint64 conversationId)
{
    const int row = m_model->rowOf(conversationId);
    if (row >= 0)
        scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
}

void WAInboxList::mousePressEvent(QMouseEvent *event)
{
    const auto id = idAt(event->position().toPoint());
    if (!id || event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const WAChatRowData *row = m_model->rowAt(m_model->rowOf(*id));
    const QRect rect = rowRect(*id);
    if (row && row->showMenu && WAChatRow::menuButtonRect(rect).contains(event->position().toPoint())) {
        if (m_handlers.menu)
            m_handlers.menu(*id, viewport()->mapToGlobal(WAChatRow::menuButtonRect(rect).bottomLeft()));
        return;
    }
    if (m_handlers.click)
        m_handlers.click(*id);
}

void WAInboxList::mouseMoveEvent(QMouseEvent *event)
{
    if (m_handlers.hover)
        m_handlers.hover(idAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void WAInboxList::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void WAInboxList::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void WAInboxList::leaveEvent(QEvent *event)
{
    if (m_handlers.hover)
        m_handlers.hover(std::nullopt);
    QListView::leaveEvent(event);
}

void WAInboxList::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_handlers.step)
            m_handlers.step(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_handlers.returnKey && m_handlers.returnKey()) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void WAInboxList::contextMenuEvent(QContextMenuEvent *event)
{
    std::optional<qint64> id = idAt(event->pos());
    QPoint at = event->globalPos();
    if (!id && event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key works on the selected row.
        for (const WAChatRowData &r : m_model->rows()) {
            if (r.selected) {
                id = r.conversation.id;
                at = viewport()->mapToGlobal(rowRect(*id).center());
            }
        }
    }
    if (id && m_handlers.menu)
        m_handlers.menu(*id, at);
    event->accept();
}

void WAInboxList::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!hasFocus())
        return;
    // With no row selected the list itself shows that it has the keys.
    for (const WAChatRowData &r : m_model->rows()) {
        if (r.selected)
            return;
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::withOpacity(ui::Color::brand(), 0.55), 2));
    p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(2, 2, -2, -2), ui::Radius::r6, ui::Radius::r6);
}

void WAInboxList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void WAInboxList::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}
