/*
 * Holds the rows of the message list and replaces them with as few model changes as it can. A new
 * list is compared with the old by row id from both ends, so only the middle is removed and
 * inserted, and kept rows report just their changed content. Lookup by id uses a table that is
 * rebuilt when next needed after a change.
 */
#include "chat/views/messages/WAMessageListModel.h"

#include <algorithm>

WAMessageListModel::WAMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int WAMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WAMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const WAMessageRow &r = m_rows.at(index.row());
    switch (role) {
    case RowIdRole:
        return r.id;
    case KindRole:
        return int(r.kind);
    case Qt::DisplayRole:
        return r.kind == WAMessageRow::Kind::bubble ? r.item.message.content.value_or(QString()) : r.text;
    default:
        return {};
    }
}

int WAMessageListModel::indexOf(const QString &id) const
{
    // Built on demand, so several changes in a row cost one rebuild. If an id occurs twice the
    // later row wins; an unknown id gives -1.
    if (!m_indexed) {
        m_index.clear();
        m_index.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_index.insert(m_rows.at(i).id, int(i));
        m_indexed = true;
    }
    return m_index.value(id, -1);
}

void WAMessageListModel::setRows(QList<WAMessageRow> rows)
{
    m_indexed = false;
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && m_rows.at(head).id == rows.at(head).id)
        ++head;
    qsizetype tail = 0;
    // Rows already counted in the head are left out, so no row is counted twice. From a b c to a x
    // y c, head and tail are both 1: row 1 is removed and two rows are inserted there.
    while (tail < oldCount - head && tail < newCount - head
           && m_rows.at(oldCount - 1 - tail).id == rows.at(newCount - 1 - tail).id)
        ++tail;

    const auto changedIn = [&](qsizetype from, qsizetype to, qsizetype shift) {
        // Rows kept at both ends whose content changed.
        qsizetype first = -1;
        for (qsizetype i = from; i < to; ++i) {
            const bool same = m_rows.at(i) == rows.at(i + shift);
            if (!same) {
                m_rows[i] = rows.at(i + shift);
                // Reset before the signal, since a listener may call indexOf and the row's id may
                // be new.
                m_indexed = false;
                Q_EMIT rowChanged(m_rows.at(i).id);
                if (first < 0)
                    first = i;
            }
            // Neighbouring changes go out as one range: if rows 2 and 3 changed and 4 did not, it
            // is sent at 4 as 2 to 3.
            if ((same || i == to - 1) && first >= 0) {
                const qsizetype last = same ? i - 1 : i;
                Q_EMIT dataChanged(index(int(first)), index(int(last)));
                first = -1;
            }
        }
    };

    const qsizetype oldMiddle = oldCount - head - tail;
    const qsizetype newMiddle = newCount - head - tail;
    if (oldMiddle == newMiddle) {
        // Same shape: every row is a change in place (a local echo becoming
        // the server's row keeps its place).
        changedIn(0, oldCount, 0);
        return;
    }
    changedIn(0, head, 0);
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        m_rows.remove(head, oldMiddle);
        m_indexed = false;
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        m_rows.insert(head, newMiddle, WAMessageRow{});
        for (qsizetype i = 0; i < newMiddle; ++i)
            m_rows[head + i] = rows.at(head + i);
        m_indexed = false;
        endInsertRows();
    }
    // The old tail now sits at its new positions, so it is compared index by index.
    changedIn(head + newMiddle, newCount, 0);
}
