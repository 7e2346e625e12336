#include "chat/views/inbox/WAInboxList.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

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
        && a.muted == b.muted && a.mine == b.mine && a.selected == b.selected;
}

// Past this many single moves a reorder is a new list: one reset costs the
// view less than thousands of moves.
constexpr int kMaxMoves = 64;

} // namespace

void WAInboxListModel::setRows(QList<WAChatRowData> rows)
{
    if (m_rows.isEmpty() || rows.isEmpty()) {
        if (m_rows.isEmpty() && rows.isEmpty())
            return;
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }

    QSet<qint64> incoming;
    incoming.reserve(rows.size());
    for (const WAChatRowData &r : rows)
        incoming.insert(r.conversation.id);

    // Rows that left, in runs from the end so that the earlier rows keep their numbers.
    for (qsizetype last = m_rows.size() - 1; last >= 0;) {
        if (incoming.contains(m_rows[last].conversation.id)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !incoming.contains(m_rows[first - 1].conversation.id))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    QSet<qint64> staying;
    staying.reserve(m_rows.size());
    for (const WAChatRowData &r : std::as_const(m_rows))
        staying.insert(r.conversation.id);

    // Every row left here is in the new list: each place takes its row by a
    // move, a run of new rows by one insertion, then the row's data. Rows are
    // copied, not moved out: a reset half way through needs the list whole.
    const auto resetTo = [this, &rows] {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    };
    if (incoming.size() != rows.size()) {
        // A conversation listed twice: no sequence of moves gets there.
        resetTo();
        return;
    }
    int moves = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i].conversation.id;
        if (!staying.contains(id)) {
            qsizetype end = i + 1;
            while (end < rows.size() && !staying.contains(rows[end].conversation.id))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype k = i; k < end; ++k)
                m_rows.insert(k, rows[k]);
            endInsertRows();
            i = end - 1;
            continue;
        }
        if (m_rows[i].conversation.id != id) {
            if (++moves > kMaxMoves) {
                resetTo();
                return;
            }
            qsizetype from = i + 1;
            while (from < m_rows.size() && m_rows[from].conversation.id != id)
                ++from;
            if (from == m_rows.size()) {
                resetTo();
                return;
            }
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_rows.move(from, i);
            endMoveRows();
        }
        if (sameRow(rows[i], m_rows[i]))
            continue;
        m_rows[i] = rows[i];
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
    if (row && m_delegate->showsMenu(*row) && WAChatRow::menuButtonRect(rect).contains(event->position().toPoint())) {
        if (m_handlers.menu)
            m_handlers.menu(*id, viewport()->mapToGlobal(WAChatRow::menuButtonRect(rect).bottomLeft()));
        return;
    }
    if (m_handlers.click)
        m_handlers.click(*id);
}

void WAInboxList::setHovered(std::optional<qint64> id)
{
    const std::optional<qint64> old = m_delegate->hoveredId();
    if (id == old)
        return;
    m_delegate->setHoveredId(id);
    for (const auto &changed : {old, id}) {
        if (changed)
            viewport()->update(rowRect(*changed));
    }
}

void WAInboxList::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(idAt(event->position().toPoint()));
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
    setHovered(std::nullopt);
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

std::optional<qint64> WAInboxList::hovered() const
{
    return m_delegate->hoveredId();
}
