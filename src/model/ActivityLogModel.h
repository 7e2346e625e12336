#pragma once

#include "model/LogEntry.h"

#include <QAbstractListModel>
#include <QPointer>

#include <optional>

class ActivityLogManager;

// The activity log as a list, narrowed by level, source and a text search,
// oldest first. Follows the log incrementally: new events are inserted at the
// end, dropped ones removed from the front; only a filter change resets.
class ActivityLogModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TimestampRole,
        LevelRole,
        SourceRole,
        MessageRole,
    };

    explicit ActivityLogModel(ActivityLogManager &log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The entry shown at `row`; row must be valid.
    const LogEntry &entryAt(int row) const;
    // Row of the entry with this id among the filtered ones, or -1.
    int rowOf(const QUuid &id) const;

    std::optional<LogEntry::LogLevel> filterLevel() const { return m_level; }
    std::optional<QString> filterSource() const { return m_source; }
    QString search() const { return m_search; }
    void setFilterLevel(std::optional<LogEntry::LogLevel> level);
    void setFilterSource(const std::optional<QString> &source);
    void setSearch(const QString &search);

    // Every entry of the log, whatever the filters.
    int totalCount() const;
    // The distinct sources of the whole log, sorted by character code.
    QStringList sources() const;

    bool accepts(const LogEntry &entry) const;

Q_SIGNALS:
    void filtersChanged();
    // The number of entries in the log changed (not the filtered rows).
    void totalCountChanged(int count);

private:
    void onAppended(const LogEntry &entry);
    void onOldestRemoved(int count);
    void onReset();
    void refilter();
    void reportTotal();

    ActivityLogManager &m_log;
    std::optional<LogEntry::LogLevel> m_level;
    std::optional<QString> m_source;
    QString m_search;
    QString m_query; // m_search without blanks at either end
    // Filtered rows as positions counted since the log started, so dropping
    // old entries does not renumber the rest.
    QList<qint64> m_rows;
    qint64 m_firstSeq = 0;
    int m_knownSize = 0;     // entries in the log as last seen
    int m_reportedTotal = 0; // as last reported through totalCountChanged
};
