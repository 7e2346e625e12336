/*
 * Translates call directions and statuses between enum values and JSON words. The raw tables serve
 * writing, exact reading and the first step of lenient reading. The synonym tables are consulted
 * only by the lenient decoders, so "outgoing" is read as outbound but written back as "outbound".
 */
#include "model/CallTypes.h"

#include "model/EnumTable.h"
#include "model/JsonReaders.h"

namespace {

// A new direction needs a row here, because both writing and exact reading look it up in this
// table.
constexpr EnumTable<CallDirection, 3> kDirections{{
    {CallDirection::inbound, "inbound"},
    {CallDirection::outbound, "outbound"},
    {CallDirection::internal, "internal"},
}};
constexpr EnumTable<CallDirection, 6> kDirectionSynonyms{{
    {CallDirection::outbound, "out"},
    {CallDirection::outbound, "outgoing"},
    {CallDirection::outbound, "originating"},
    {CallDirection::outbound, "originate"},
    {CallDirection::internal, "internal_"},
    {CallDirection::internal, "local"},
}};

constexpr EnumTable<CallStatus, 5> kStatuses{{
    {CallStatus::answered, "answered"},
    {CallStatus::missed, "missed"},
    {CallStatus::busy, "busy"},
    {CallStatus::failed, "failed"},
    {CallStatus::voicemail, "voicemail"},
}};
constexpr EnumTable<CallStatus, 2> kStatusSynonyms{{
    {CallStatus::missed, "no_answer"},
    {CallStatus::missed, "noanswer"},
}};

} // namespace

QString rawValue(CallDirection direction)
{
    return enumToText(kDirections, direction);
}

QString rawValue(CallStatus status)
{
    return enumToText(kStatuses, status);
}

// Synonyms are not consulted, so "out" gives nullopt here while decodeCallDirection reads it as
// outbound.
std::optional<CallDirection> callDirectionFromRawValue(const QString &raw)
{
    return enumFromText(kDirections, raw);
}

std::optional<CallStatus> callStatusFromRawValue(const QString &raw)
{
    return enumFromText(kStatuses, raw);
}

CallDirection decodeCallDirection(const QJsonValue &value)
{
    const QString text = enumText(value);
    if (auto d = enumFromText(kDirections, text))
        return *d;
    return enumFromText(kDirectionSynonyms, text).value_or(CallDirection::inbound);
}

// Tries the raw words, then the synonyms, then falls back: "busy" matches at once, "noanswer"
// gives missed in the second table, and an unknown word ends as answered.
CallStatus decodeCallStatus(const QJsonValue &value)
{
    const QString text = enumText(value);
    if (auto s = enumFromText(kStatuses, text))
        return *s;
    return enumFromText(kStatusSynonyms, text).value_or(CallStatus::answered);
}
