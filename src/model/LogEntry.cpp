/*
 * Writes a log entry as one line of text and maps its level to and from a token, both directions
 * reading the same table.
 */
#include "model/LogEntry.h"

#include <array>

namespace {
// A new level needs a row here; without one rawValue gives an empty string and the line loses its
// token.
constexpr std::array<std::pair<LogEntry::LogLevel, const char *>, 5> kTokens{{
    {LogEntry::LogLevel::info, "INFO"},
    {LogEntry::LogLevel::sent, ">>>"},
    {LogEntry::LogLevel::received, "<<<"},
    {LogEntry::LogLevel::warning, "WARN"},
    {LogEntry::LogLevel::error, "ERROR"},
}};
} // namespace

QString LogEntry::rawValue(LogLevel level)
{
    for (const auto &[l, token] : kTokens) {
        if (l == level)
            return QLatin1String(token);
    }
    return {};
}

std::optional<LogEntry::LogLevel> LogEntry::levelFromRawValue(const QString &raw)
{
    for (const auto &[l, token] : kTokens) {
        if (raw == QLatin1String(token))
            return l;
    }
    return std::nullopt;
}

QString LogEntry::formattedLine() const
{
    // zzz pads milliseconds to three digits, so 7 ms prints as "007".
    return QLatin1Char('[') + timestamp.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("] [")
        + source + QStringLiteral("] ") + rawValue(level) + QLatin1Char(' ') + message;
}
