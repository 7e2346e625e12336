/*
 * Flattens the view model's day groups into one list of rows, a title row and then that day's
 * calls, and serves it to a Qt view. Each visibleCallsChanged signal runs rebuild, which makes the
 * whole list anew and compares it with the one held to choose the smallest announcement: none, a
 * removal of one or two adjacent rows, or a reset. The other methods read m_items, where titles,
 * details and times are already worked out.
 */
#include "calls/CallHistoryListModel.h"

#include "calls/CallHistoryRow.h"
#include "calls/CallViewModel.h"

CallHistoryListModel::CallHistoryListModel(CallViewModel &model, QObject *parent)
    : QAbstractListModel(parent), m_model(model)
{
    connect(&m_model, &CallViewModel::visibleCallsChanged, this, &CallHistoryListModel::rebuild);
    // Fills the list at once, since the signal only tells of later changes.
    rebuild();
}

int CallHistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

Qt::ItemFlags CallHistoryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Day titles are not rows a user can land on.
    return m_items.at(index.row()).header ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant CallHistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::AccessibleTextRole:
        if (item.header)
            return item.title;
        return item.title + QStringLiteral(", ") + item.detail
               + (item.time.isEmpty() ? QString() : QStringLiteral(", ") + item.time);
    case Qt::ToolTipRole:
        return {};
    case IsHeaderRole:
        return item.header;
    case DetailRole:
        return item.detail;
    case TimeRole:
        return item.time;
    case MissedRole:
        return !item.header && item.record.status == CallStatus::missed;
    case SymbolRole:
        return item.header ? QString() : CallHistoryRow::directionSymbol(item.record.direction);
    case NumberRole:
        return item.header ? QString() : CallViewModel::otherNumber(item.record);
    case RecordIdRole:
        return item.header ? QVariant() : QVariant(item.record.id);
    default:
        return {};
    }
}

std::optional<CallHistoryListModel::Item> CallHistoryListModel::callAt(int row) const
{
    if (row < 0 || row >= m_items.size() || m_items.at(row).header)
        return std::nullopt;
    return m_items.at(row);
}

int CallHistoryListModel::headerRowFor(int row) const
{
    // Starts at the last row when `row` lies past the end; a negative row or an empty list gives
    // -1.
    for (int r = std::min<int>(row, int(m_items.size()) - 1); r >= 0; --r) {
        if (m_items.at(r).header)
            return r;
    }
    return -1;
}

void CallHistoryListModel::rebuild()
{
    QList<Item> items;
    for (const CallViewModel::DayGroup &group : m_model.dayGroups()) {
        items.append({true, group.title, {}, {}, {}});
        for (const CallRecord &record : group.calls) {
            const QString title = CallHistoryRow::title(record, m_model.displayName(record));
            items.append({false, title, CallHistoryRow::detailLine(record, title), CallHistoryRow::timeText(record), record});
        }
    }
    if (items == m_items)
        return;
    // One call gone (a deletion): only its row, and its day title when it
    // was the day's last call.
    if (items.size() < m_items.size() && m_items.size() - items.size() <= 2) {
        // Finds the first row that differs, then checks that the rest matches once shifted. With
        // rows [day 1, a, day 2, b] and a deleted, the new list is [day 2, b]: first is 0, removed
        // is 2, the tail matches, and rows 0 to 1 go.
        qsizetype first = 0;
        while (first < items.size() && items.at(first) == m_items.at(first))
            ++first;
        const qsizetype removed = m_items.size() - items.size();
        bool tailSame = true;
        for (qsizetype i = first; i < items.size() && tailSame; ++i)
            tailSame = items.at(i) == m_items.at(i + removed);
        if (tailSame) {
            // Qt needs the begin call before the rows change and the end call after, so that views
            // can keep their selection and scroll position.
            beginRemoveRows({}, int(first), int(first + removed - 1));
            m_items = std::move(items);
            endRemoveRows();
            return;
        }
    }
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}
