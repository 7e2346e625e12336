#pragma once

#include "model/LogEntry.h"

#include <QFile>
#include <QList>
#include <QObject>

#include <memory>

class Clock;

// The application-wide activity log: the newest events in memory, a console
// line each, and an append-only file that survives restarts. Main thread only.
class ActivityLogManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<LogEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr int maxEntries = 500;
    static constexpr qint64 maxFileSizeAtLaunch = 2'000'000;

    // The production path: <data dir>/CorvaltoOperadora/registros.log.
    static QString defaultLogFilePath();

    // Opens (or creates) the file at `logFilePath`, drops it first when it grew
    // past the launch limit, and writes the start banner. Entries are dated
    // by `clock`, which must outlive the log.
    ActivityLogManager(const QString &logFilePath, Clock &clock, QObject *parent = nullptr);
    ~ActivityLogManager() override;

    void log(const QString &message, LogEntry::LogLevel level, const QString &source);
    // Used at unlinking: empties the list, cuts the file and writes the marker.
    void clear();
    QString exportText() const;

    const QList<LogEntry> &entries() const { return m_entries; }
    // The viewer's "clear" empties the list on screen; the file stays.
    void clearEntries();

    QString logFilePath() const { return m_logFilePath; }
    bool hasLogFile() const { return m_file != nullptr; }

Q_SIGNALS:
    void entriesChanged();
    // Incremental changes for list models; entriesChanged follows each.
    void entryAppended(const LogEntry &entry);
    void oldestEntriesRemoved(int count);
    void entriesReset();

private:
    void writeLine(const QString &text);

    Clock &m_clock;
    QList<LogEntry> m_entries;
    QString m_logFilePath;
    std::unique_ptr<QFile> m_file;
};
