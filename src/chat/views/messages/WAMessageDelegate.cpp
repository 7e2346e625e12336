/*
 * Sizes and draws message rows, choosing the pill, divider or bubble code by row kind. sizeHint
 * and paint fetch the row from the model and pass it to rowHeight and paintRow, which must agree
 * on padding and pill room, or a row would be drawn at a size it was not given. Both take bubble
 * layouts from one cache keyed by row id, so setContext has to run before rows are measured.
 */
#include "chat/views/messages/WAMessageDelegate.h"

#include "chat/views/messages/WAChatPills.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "ui/Metrics.h"

#include <QPainter>

namespace {

// Width limit of a pill and the space over and under it, shared by measuring and painting.
struct PillRoom {
    qreal maxWidth;
    qreal above;
    qreal below;
};

// A notice with an icon gets the 460 limit, one without gets 520 and more space above; a system
// pill has equal space on both sides.
PillRoom roomFor(const WAMessageRow &row)
{
    if (row.kind == WAMessageRow::Kind::notice) {
        if (!row.icon.isEmpty())
            return {WAMessageDelegate::businessPillMaxWidth, ui::Space::s12, ui::Space::s4};
        return {WAMessageDelegate::systemPillMaxWidth, ui::Space::s30, ui::Space::s4};
    }
    return {WAMessageDelegate::systemPillMaxWidth, ui::Space::s5, ui::Space::s5};
}

} // namespace

WAMessageDelegate::WAMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void WAMessageDelegate::setContext(const WABubbleRow::Context &context)
{
    // These four values decide whether cached layouts still hold. New callbacks alone keep the
    // cache, so a row whose callback results change has to be forgotten separately.
    if (context.rowWidth != m_context.rowWidth || context.translationEnabled != m_context.translationEnabled
        || context.baseURL != m_context.baseURL || context.voiceSize != m_context.voiceSize)
        m_layouts.clear();
    m_context = context;
}

const WABubbleRow::Layout &WAMessageDelegate::bubbleLayout(const WAMessageRow &row) const
{
    // The returned reference points into the hash: a later insert, removal or clear can invalidate
    // it, so use it at once.
    auto it = m_layouts.find(row.id);
    if (it == m_layouts.end())
        it = m_layouts.insert(row.id, WABubbleRow::layout(row.item, m_context));
    return *it;
}

qreal WAMessageDelegate::rowHeight(const WAMessageRow &row) const
{
    const qreal width = m_context.rowWidth;
    const qreal padding = wa::listPadding(width);
    switch (row.kind) {
    case WAMessageRow::Kind::notice:
    case WAMessageRow::Kind::systemPill: {
        const PillRoom room = roomFor(row);
        // Padding comes off both sides, as in paintRow: a 600 wide row with 20 of padding measures
        // its pill within 560.
        return WASystemPill::rowHeight(row.text, row.icon, width - 2 * padding, room.maxWidth, room.above,
                                       room.below);
    }
    case WAMessageRow::Kind::dayPill:
        return WADatePill::rowHeight();
    case WAMessageRow::Kind::unread:
        return WAUnreadDivider::rowHeight();
    case WAMessageRow::Kind::bubble:
        return bubbleLayout(row).height;
    case WAMessageRow::Kind::endMarker:
        return endMarkerHeight;
    }
    return 0;
}

QSize WAMessageDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The cast is unchecked: the index must come straight from a WAMessageListModel, not from a
    // proxy.
    const auto *model = static_cast<const WAMessageListModel *>(index.model());
    // Rounds up so that a height of 40.2 gets 41 pixels and its last line is not cut.
    return {int(m_context.rowWidth), int(std::ceil(rowHeight(model->row(index.row()))))};
}

void WAMessageDelegate::paintRow(QPainter &painter, const QRectF &rect, const WAMessageRow &row,
                                 const std::optional<WABubbleRow::Selection> &selection) const
{
    const qreal padding = wa::listPadding(rect.width());
    const QRectF inner = rect.adjusted(padding, 0, -padding, 0);
    switch (row.kind) {
    case WAMessageRow::Kind::notice:
    case WAMessageRow::Kind::systemPill: {
        const PillRoom room = roomFor(row);
        // The space below is left out: it only counts towards the row's height.
        WASystemPill::paint(painter, inner, row.text, row.icon, room.maxWidth, room.above);
        break;
    }
    case WAMessageRow::Kind::dayPill:
        // Once its row crosses the list's top, the list pins this day's pill
        // over the rows: drawn here as well, it would show twice, offset.
        if (rect.top() < 0)
            break;
        WADatePill::paint(painter, inner, row.text);
        break;
    case WAMessageRow::Kind::unread:
        WAUnreadDivider::paint(painter, rect, row.unreadCount);
        break;
    case WAMessageRow::Kind::bubble:
        WABubbleRow::paint(painter, rect, row.item, bubbleLayout(row), m_painters, selection);
        break;
    case WAMessageRow::Kind::endMarker:
        break;
    }
}

void WAMessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const WAMessageListModel *>(index.model());
    // Another widget, or none, gives a null view and the row is painted without a selection.
    const auto *view = qobject_cast<const WAMessageListView *>(option.widget);
    painter->save();
    paintRow(*painter, QRectF(option.rect), model->row(index.row()), view ? view->selectionIn(index) : std::nullopt);
    painter->restore();
}
