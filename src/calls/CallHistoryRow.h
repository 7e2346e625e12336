#pragma once

#include "model/CallRecord.h"

#include <QString>

#include <optional>

// The texts of one call in the history list.
namespace CallHistoryRow {

// "Contestada", "Perdida", "Ocupado", "Fallida", "Buzón de voz".
QString statusLabel(CallStatus status);
// "phone.arrow.down.left", "phone.arrow.up.right", "arrow.left.arrow.right".
QString directionSymbol(CallDirection direction);
// The resolved name, else the stored one.
QString title(const CallRecord &record, const std::optional<QString> &resolvedName);
// "Contestada · 2:05 · 600 111 222": the status, the duration from 1 s on
// (minutes past an hour: 75:03), the number when the title is not it.
QString detailLine(const CallRecord &record, const QString &title);
// "HH:mm" in local time; "" for a call without a date.
QString timeText(const CallRecord &record);

} // namespace CallHistoryRow
