#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Enumerations of calls. CallDirection and CallStatus read the backend's
// words leniently (lowercased, synonyms, a fallback) and write raw values.

enum class CallDirection { inbound, outbound, internal };
enum class CallStatus { answered, missed, busy, failed, voicemail };
enum class ActiveCallState { connecting, ringing, active, onHold, ended };

QString rawValue(CallDirection direction);
QString rawValue(CallStatus status);

// Exact raw value only.
std::optional<CallDirection> callDirectionFromRawValue(const QString &raw);
std::optional<CallStatus> callStatusFromRawValue(const QString &raw);

// Never fail: "outgoing" reads outbound, "local" internal, anything unknown
// (numbers and null included) inbound.
CallDirection decodeCallDirection(const QJsonValue &value);
// "no_answer" reads missed; anything unknown answered.
CallStatus decodeCallStatus(const QJsonValue &value);
