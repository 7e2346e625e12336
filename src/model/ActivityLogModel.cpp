/*
 * Shows the log as a filtered list whose rows are stored as sequence numbers; subtracting
 * m_firstSeq turns one into an index of the log's current list. The log signals after changing its
 * list, so each handler first has to bring this bookkeeping back in line. Filter changes rebuild
 * the rows through refilter(), while reportTotal() announces the size of the log separately and
 * only when it differs from the last report.
 */
#include "model/ActivityLogModel.h"

#include "model/ActivityLogManager.h"

#include <QSet>

#include <algorithm>

namespace {

// Spaces and tabs only; line breaks stay part of the query.
QString trimBlanks(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // For a text of blanks only, begin reaches end here and the result is empty, which means no
    // text filter.
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

} // namespace

ActivityLogModel::ActivityLogModel(ActivityLogManager &log, QObject *parent)
    : QAbstractListModel(parent)
    , m_log(log)
{
    connect(&m_log, &ActivityLogManager::entryAppended, this, &ActivityLogModel::onAppended);
    connect(&m_log, &ActivityLogManager::oldestEntriesRemoved, this, &ActivityLogModel::onOldestRemoved);
    connect(&m_log, &ActivityLogManager::entriesReset, this, &ActivityLogModel::onReset);
    m_knownSize = totalCount();
    m_reportedTotal = m_knownSize;
    refilter();
}

int ActivityLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const LogEntry &ActivityLogModel::entryAt(int row) const
{
    // With m_firstSeq at 3, a row holding 5 reads index 2 of the log.
    return m_log.entries().at(m_rows.at(row) - m_firstSeq);
}

int ActivityLogModel::rowOf(const QUuid &id) const
{
    // Searches from the newest row back.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (entryAt(row).id == id)
            return row;
    }
    return -1;
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Rows on their way out (the log already dropped them) have no data.
    const qint64 at = m_rows.at(index.row()) - m_firstSeq;
    // Happens between the log's removal and endRemoveRows(): a row holding 0 with m_firstSeq
    // already at 1 gives -1.
    if (at < 0 || at >= m_log.entries().size())
        return {};
    const LogEntry &entry = m_log.entries().at(at);
    switch (role) {
    case Qt::DisplayRole:
    case MessageRole:
        return entry.message;
    case IdRole:
        return entry.id;
    case TimestampRole:
        return entry.timestamp;
    case LevelRole:
        return static_cast<int>(entry.level);
    case SourceRole:
        return entry.source;
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityLogModel::roleNames() const
{
    return {{IdRole, "id"},
            {TimestampRole, "timestamp"},
            {LevelRole, "level"},
            {SourceRole, "source"},
            {MessageRole, "message"}};
}

bool ActivityLogModel::accepts(const LogEntry &entry) const
{
    // All set filters must match, and an unset one lets everything through. The level is compared
    // for equality, not as a minimum.
    if (m_level && *m_level != entry.level)
        return false;
    if (m_source && *m_source != entry.source)
        return false;
    return m_query.isEmpty() || entry.message.contains(m_query, Qt::CaseInsensitive);
}

void ActivityLogModel::setFilterLevel(std::optional<LogEntry::LogLevel> level)
{
    if (level == m_level)
        return;
    m_level = level;
    refilter();
    Q_EMIT filtersChanged();
}

void ActivityLogModel::setFilterSource(const std::optional<QString> &source)
{
    if (source == m_source)
        return;
    m_source = source;
    refilter();
    Q_EMIT filtersChanged();
}

void ActivityLogModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    const QString query = trimBlanks(search);
    // A blank typed at the end changes m_search but not m_query, so the rows stay and only
    // filtersChanged is sent.
    if (query != m_query) {
        m_query = query;
        refilter();
    }
    Q_EMIT filtersChanged();
}

int ActivityLogModel::totalCount() const
{
    return static_cast<int>(m_log.entries().size());
}

QStringList ActivityLogModel::sources() const
{
    QSet<QString> seen;
    QStringList out;
    for (const LogEntry &entry : m_log.entries()) {
        if (!seen.contains(entry.source)) {
            seen.insert(entry.source);
            out.append(entry.source);
        }
    }
    // Plain code-unit order: upper case before lower case, no locale rules.
    std::sort(out.begin(), out.end());
    return out;
}

void ActivityLogModel::onAppended(const LogEntry &entry)
{
    // The entry is already in the log, so it holds the last position: with m_firstSeq at 0 and 501
    // entries, its number is 500.
    const qint64 seq = m_firstSeq + m_log.entries().size() - 1;
    if (accepts(entry)) {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        m_rows.append(seq);
        endInsertRows();
    }
    m_knownSize = totalCount();
    // A full log drops its oldest entry right after this one: report the
    // count once that is done, so it reads as unchanged.
    if (m_knownSize <= ActivityLogManager::maxEntries)
        reportTotal();
}

void ActivityLogModel::onOldestRemoved(int count)
{
    // The log has already dropped them: kept rows must map right at once.
    m_firstSeq += count;
    // Rows are in ascending order, which the binary search needs. If m_firstSeq moves from 0 to 1
    // and the rows are 0 and 4, one row goes, and 4 now maps to index 3.
    const auto firstKept = std::lower_bound(m_rows.cbegin(), m_rows.cend(), m_firstSeq);
    const int dropped = static_cast<int>(firstKept - m_rows.cbegin());
    if (dropped > 0) {
        beginRemoveRows({}, 0, dropped - 1);
        m_rows.remove(0, dropped);
        endRemoveRows();
    }
    m_knownSize = totalCount();
    reportTotal();
}

void ActivityLogModel::onReset()
{
    beginResetModel();
    // The log is already empty, so the number of lost entries has to come from m_knownSize.
    // Skipping past them keeps numbers from being reused: after 500 entries the next one gets 500.
    m_firstSeq += m_knownSize;
    m_rows.clear();
    endResetModel();
    m_knownSize = totalCount();
    reportTotal();
}

void ActivityLogModel::reportTotal()
{
    // In a full log an append and its removal leave 500 entries, so nothing is sent.
    if (m_knownSize == m_reportedTotal)
        return;
    m_reportedTotal = m_knownSize;
    Q_EMIT totalCountChanged(m_reportedTotal);
}

void ActivityLogModel::refilter()
{
    // Views lose their selection and position on a reset, so this runs only at construction and
    // when a filter really changes. m_firstSeq must match the log's first entry by now, as the
    // numbers are counted from it.
    beginResetModel();
    m_rows.clear();
    const QList<LogEntry> &entries = m_log.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (accepts(entries[i]))
            m_rows.append(m_firstSeq + i);
    }
    endResetModel();
}
