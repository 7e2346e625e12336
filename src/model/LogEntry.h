#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One event of the activity log; never changed after creation.
struct LogEntry {
    enum class LogLevel { info, sent, received, warning, error };

    QUuid id;
    QDateTime timestamp;
    LogLevel level = LogLevel::info;
    QString source;
    QString message;

    // "[HH:mm:ss.SSS] [source] TOKEN message", without the line feed.
    QString formattedLine() const;

    static QString rawValue(LogLevel level);
    // Exact match of the token only ("WARN" but not "warn").
    static std::optional<LogLevel> levelFromRawValue(const QString &raw);
};
