/*
 * Keeps the inbox's list view in step with a changing set of chats and turns mouse and key input
 * into calls of the handlers. setRows() matches old and new rows by conversation id and reports
 * the differences step by step, or resets the model when that can't work or costs too much. The
 * head and foot are model rows without data, over which the view lays real widgets: extraSize()
 * gives those rows their height and placeExtras() moves the widgets after layout and scrolling.
 * With a head, model rows are one higher than indices into m_rows, so code crossing between the
 * two must go through headRows(), rowAt() or rowOf().
 */
#include "chat/views/inbox/WAInboxList.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>

int WAInboxListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size()) + headRows() + (m_foot ? 1 : 0);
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

Qt::ItemFlags WAInboxListModel::flags(const QModelIndex &index) const
{
    // The head and the foot are never the current row.
    return rowAt(index.row()) ? QAbstractListModel::flags(index) : Qt::NoItemFlags;
}

const WAChatRowData *WAInboxListModel::rowAt(int row) const
{
    // With a head, row 0 gives -1 and so null, and row 1 gives m_rows[0]. The foot lands just past
    // the end and is null too, as is the row -1 of an invalid index. The pointer leads into
    // m_rows, so don't keep it across a change of the rows.
    const int at = row - headRows();
    return at >= 0 && at < m_rows.size() ? &m_rows[at] : nullptr;
}

int WAInboxListModel::rowOf(qint64 conversationId) const
{
    // A linear search that returns a model row, head included, ready for index().
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].conversation.id == conversationId)
            return i + headRows();
    }
    return -1;
}

void WAInboxListModel::setHead(bool on)
{
    if (on == m_head)
        return;
    if (on) {
        // The flag changes between begin and end because rowCount() and the row offsets depend on
        // it; the view must see the old count before and the new one after.
        beginInsertRows({}, 0, 0);
        m_head = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 0, 0);
        m_head = false;
        endRemoveRows();
    }
}

void WAInboxListModel::setFoot(bool on)
{
    if (on == m_foot)
        return;
    // The foot's own row isn't part of this sum, so the same number serves to insert it and to
    // remove it.
    const int at = int(m_rows.size()) + headRows();
    if (on) {
        beginInsertRows({}, at, at);
        m_foot = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, at, at);
        m_foot = false;
        endRemoveRows();
    }
}

QModelIndex WAInboxListModel::headIndex() const
{
    return m_head ? index(0) : QModelIndex();
}

QModelIndex WAInboxListModel::footIndex() const
{
    return m_foot ? index(int(m_rows.size()) + headRows()) : QModelIndex();
}

namespace {

bool sameRow(const WAChatRowData &a, const WAChatRowData &b)
{
    // A field missing from this comparison is lost on update: setRows() skips rows that compare
    // equal and neither stores nor announces the new data. Extend it along with WAChatRowData.
    return a.conversation == b.conversation && a.name == b.name && a.unread == b.unread && a.pinned == b.pinned
        && a.muted == b.muted && a.mine == b.mine && a.selected == b.selected;
}

// Past this many single moves a reorder is a new list: one reset costs the
// view less than thousands of moves.
constexpr int kMaxMoves = 64;

} // namespace

void WAInboxListModel::setRows(QList<WAChatRowData> rows)
{
    // Filling an empty list or clearing a full one is a plain reset, as no row stays whose place
    // could be kept. Empty to empty sends no signal.
    if (m_rows.isEmpty() || rows.isEmpty()) {
        if (m_rows.isEmpty() && rows.isEmpty())
            return;
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }

    // Indices below count in m_rows; `head` is added only where a row number goes to the view.
    const int head = headRows();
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
        // Widens the run towards the front. Going from A B C D to A D, `last` stops at C (2) and
        // `first` reaches B (1), so one removal covers both.
        qsizetype first = last;
        while (first > 0 && !incoming.contains(m_rows[first - 1].conversation.id))
            --first;
        beginRemoveRows({}, int(first) + head, int(last) + head);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Gathered after the removals, so it holds exactly the ids that are in both the old and the
    // new list.
    QSet<qint64> staying;
    staying.reserve(m_rows.size());
    for (const WAChatRowData &r : std::as_const(m_rows))
        staying.insert(r.conversation.id);

    // Every row left here is in the new list: each place takes its row by a
    // move, a run of new rows by one insertion, then the row's data. Rows are
    // copied, not moved out: a reset half way through needs the list whole.
    const auto resetTo = [this, &rows] {
        // `rows` is moved from here and must not be read afterwards, so each call is followed by a
        // return.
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
    // Before step i, places 0 to i - 1 already match the new list. From A B C to C X A B: C moves
    // from 2 to 0, X is inserted at 1, and A and B then stand where they belong, for one move and
    // one insertion.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i].conversation.id;
        if (!staying.contains(id)) {
            qsizetype end = i + 1;
            while (end < rows.size() && !staying.contains(rows[end].conversation.id))
                ++end;
            beginInsertRows({}, int(i) + head, int(end - 1) + head);
            for (qsizetype k = i; k < end; ++k)
                m_rows.insert(k, rows[k]);
            endInsertRows();
            // The inserted rows already carry their new data, so the loop goes on behind the run;
            // its own ++i adds the last step.
            i = end - 1;
            continue;
        }
        if (m_rows[i].conversation.id != id) {
            // Counted before moving: the 64th move is still made, the 65th resets the list
            // instead.
            if (++moves > kMaxMoves) {
                resetTo();
                return;
            }
            // The search can start behind i because the earlier places are settled and place i was
            // just found to hold another id.
            qsizetype from = i + 1;
            while (from < m_rows.size() && m_rows[from].conversation.id != id)
                ++from;
            if (from == m_rows.size()) {
                resetTo();
                return;
            }
            // Rows only move up (from > i), so the target is i both before and after the move.
            // beginMoveRows() would refuse a target inside the moved row or directly behind it.
            beginMoveRows({}, int(from) + head, int(from) + head, {}, int(i) + head);
            m_rows.move(from, i);
            endMoveRows();
        }
        if (sameRow(rows[i], m_rows[i]))
            continue;
        m_rows[i] = rows[i];
        const QModelIndex at = index(int(i) + head);
        Q_EMIT dataChanged(at, at);
    }
}

WAInboxList::WAInboxList(WAInboxListModel *model, std::function<QDateTime()> now,
                                       Handlers handlers, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_handlers(std::move(handlers))
{
    // The list becomes the model's parent and deletes it along with itself, so a model serves one
    // list.
    m_model->setParent(this);
    setModel(m_model);
    // The delegate fetches its row through m_model each time, so it holds no pointer that a change
    // of rows could leave dangling.
    m_delegate = new WAChatRow([this](const QModelIndex &i) { return m_model->rowAt(i.row()); }, std::move(now), this);
    m_delegate->setExtraSize([this](const QModelIndex &i) { return extraSize(i); });
    setItemDelegate(m_delegate);
    // Rows follow their lines, and the head is as tall as its own content.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the hovered row would
    // not follow the pointer.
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
    // The head and the foot have valid indices but no row data, so a point on them gives none,
    // like a point beside the rows.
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

void WAInboxList::setHead(QWidget *head)
{
    setExtra(m_head, head, &WAInboxListModel::setHead);
}

void WAInboxList::setFoot(QWidget *foot)
{
    setExtra(m_foot, foot, &WAInboxListModel::setFoot);
}

void WAInboxList::setExtra(QPointer<QWidget> &slot, QWidget *widget, void (WAInboxListModel::*place)(bool))
{
    if (slot == widget)
        return;
    if (slot)
        slot->hide();
    // The slot is filled before the model changes, since the new row's height is read from the
    // slot in extraSize(). The replaced widget is only hidden: it is not deleted and keeps its
    // parent.
    slot = widget;
    (m_model->*place)(widget != nullptr);
    if (widget) {
        // setParent() hides a widget, so show() has to come after it.
        if (widget->parentWidget() != viewport())
            widget->setParent(viewport());
        widget->show();
    }
    // Laid out now, so the widget shows in its place at once.
    doItemsLayout();
}

QSize WAInboxList::extraSize(const QModelIndex &index) const
{
    QWidget *widget = index == m_model->headIndex() ? m_head.data()
        : index == m_model->footIndex()             ? m_foot.data()
                                                    : nullptr;
    // Conversation rows get an invalid size here; only the head and the foot are measured by their
    // widgets.
    if (!widget)
        return {};
    const int width = viewport()->width();
    return {width, widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height()};
}

// The widgets are children of the viewport and not painted items, so they have to be laid over
// their rows' rectangles by hand whenever those change.
void WAInboxList::placeExtras()
{
    const std::pair<QWidget *, QModelIndex> extras[] = {{m_head, m_model->headIndex()},
                                                        {m_foot, m_model->footIndex()}};
    for (const auto &[widget, index] : extras) {
        if (!widget || !index.isValid())
            continue;
        const QRect at = visualRect(index);
        widget->setGeometry(0, at.top(), viewport()->width(), at.height());
    }
}

void WAInboxList::updateGeometries()
{
    // The base class goes first so that placeExtras() reads the rectangles of the finished layout.
    QListView::updateGeometries();
    placeExtras();
}

void WAInboxList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeExtras();
}

void WAInboxList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The head and the foot wrap their texts to the width: new heights.
    if (event->size().width() != event->oldSize().width() && (m_head || m_foot))
        scheduleDelayedItemsLayout();
}

void WAInboxList::mousePressEvent(QMouseEvent *event)
{
    const auto id = idAt(event->position().toPoint());
    // Presses beside the conversations, on the head or foot row, or with another button keep the
    // view's standard handling. A left press on a conversation goes to the handlers at once,
    // without waiting for the release.
    if (!id || event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const WAChatRowData *row = m_model->rowAt(m_model->rowOf(*id));
    const QRect rect = rowRect(*id);
    if (row && m_delegate->showsMenu(*row)
        && WAChatRow::menuButtonRect(rect, *row).contains(event->position().toPoint())) {
        if (m_handlers.menu)
            m_handlers.menu(*id, viewport()->mapToGlobal(WAChatRow::menuButtonRect(rect, *row).bottomLeft()));
        // Returns even without a menu handler, so a press on the menu button never counts as a
        // click on the row.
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
    // Both rows change their look: the one left and the one entered. An id no longer listed has an
    // empty rectangle, which repaints nothing.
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
    // The base class didn't get the left press on a row, so it isn't given the release either.
    event->accept();
}

void WAInboxList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this event in place of the second press, so a double click runs the click handler
    // once.
    event->accept();
}

void WAInboxList::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    QListView::leaveEvent(event);
}

void WAInboxList::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out so that keypad Enter and arrows work like the main keys. With
    // Shift, Ctrl or another modifier the key goes to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrows only report a direction, -1 up and 1 down; the view's own current row stays
        // where it is.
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
        // Ignoring the event lets it travel on to the parent widget when the handler is absent or
        // returns false.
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
    // Only the keyboard falls back to the selected row; a right click beside the conversations
    // opens no menu. The menu then opens at the row's centre, as the event's position has nothing
    // to do with that row.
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
    // Accepted even when no menu opened, so the request doesn't pass to the parent widget.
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
    // The inset keeps the 2-wide stroke inside the viewport: centred 2 from the edge, it covers 1
    // to 3 and isn't cut off.
    p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(2, 2, -2, -2), ui::Radius::r6, ui::Radius::r6);
}

void WAInboxList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // The focus outline runs around the whole viewport, so gaining or losing focus repaints all of
    // it, not just one row.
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
