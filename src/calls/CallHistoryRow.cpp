/*
 * Builds the display strings of a single call and holds no state. The choice of the other party's
 * name and number is left to callhistory. title() has to come before detailLine(), which needs the
 * shown title to decide whether the number would only repeat it.
 */
#include "calls/CallHistoryRow.h"

#include "calls/CallHistoryLogic.h"

#include <QStringList>

namespace CallHistoryRow {

QString statusLabel(CallStatus status)
{
    switch (status) {
    case CallStatus::answered:
        return QStringLiteral("Contestada");
    case CallStatus::missed:
        return QStringLiteral("Perdida");
    case CallStatus::busy:
        return QStringLiteral("Ocupado");
    case CallStatus::failed:
        return QStringLiteral("Fallida");
    case CallStatus::voicemail:
        return QStringLiteral("Buzón de voz");
    }
    // Reached by a status without a case above. With no default label, a compiler can warn when an
    // enumerator is left out.
    return {};
}

QString directionSymbol(CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound:
        return QStringLiteral("phone.arrow.down.left");
    case CallDirection::outbound:
        return QStringLiteral("phone.arrow.up.right");
    case CallDirection::internal:
        return QStringLiteral("arrow.left.arrow.right");
    }
    return {};
}

QString title(const CallRecord &record, const std::optional<QString> &resolvedName)
{
    return resolvedName ? *resolvedName : callhistory::storedName(record);
}

QString detailLine(const CallRecord &record, const QString &title)
{
    QStringList parts{statusLabel(record.status)};
    // 125 s gives 125 / 60 = 2 and 125 % 60 = 5, padded to two digits: "2:05". A missing, zero or
    // negative duration adds no part.
    if (record.duration && *record.duration >= 1)
        parts << QStringLiteral("%1:%2").arg(*record.duration / 60).arg(*record.duration % 60, 2, 10, QLatin1Char('0'));
    const QString other = callhistory::otherNumber(record);
    // The comparison is of exact text: a title with the same digits spaced differently still gets
    // the number beside it.
    if (title != other)
        parts << other;
    return parts.join(QStringLiteral(" · "));
}

QString timeText(const CallRecord &record)
{
    if (!record.startTime.isValid())
        return {};
    return record.startTime.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace CallHistoryRow
