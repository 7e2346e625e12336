/*
 * Converts one call between JSON and CallRecord. Only "id" and "start_time" can fail an object;
 * the other members fall back to a default or stay unset. The date rule passed in governs both
 * times, and it also decides how strict "start_time" is. The id is checked first, so it is the one
 * reported when both are missing.
 */
#include "model/CallRecord.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

Decoded<CallRecord> CallRecord::fromJson(const QJsonValue &value, DateRule dates)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    CallRecord r;
    const auto id = decodeCallRecordInt(o, "id"_L1);
    // This tests for presence, not value, so an id of 0 is accepted.
    if (!id)
        return std::unexpected(DecodingError{u"id"_s, u"CallRecord sin id"_s});
    r.id = *id;
    r.tenantId = decodeCallRecordInt(o, "tenant_id"_L1).value_or(0);
    r.extensionId = decodeCallRecordString(o, "extension_id"_L1);
    // Absent and empty become the same here, so toJson writes "caller_number" even when the input
    // lacked it. The names stay optional and keep the difference.
    r.callerNumber = decodeCallRecordString(o, "caller_number"_L1).value_or(QString());
    r.callerName = decodeCallRecordString(o, "caller_name"_L1);
    r.calleeNumber = decodeCallRecordString(o, "callee_number"_L1).value_or(QString());
    r.calleeName = decodeCallRecordString(o, "callee_name"_L1);
    r.direction = decodeCallDirection(o.value("direction"_L1));
    r.status = decodeCallStatus(o.value("status"_L1));

    const QJsonValue start = o.value("start_time"_L1);
    if (start.isUndefined())
        return std::unexpected(DecodingError{u"start_time"_s, u"falta el valor"_s});
    // Under the backend rule null, "" and unreadable text succeed as the epoch, so only other JSON
    // kinds fail. Under iso8601 any unreadable value fails the record.
    auto startTime = decodeDate(start, dates);
    if (!startTime)
        return std::unexpected(prefixed(std::move(startTime.error()), u"start_time"_s));
    r.startTime = *startTime;

    // No cut-off here: whatever the date rule yields stays.
    const QJsonValue end = o.value("end_time"_L1);
    // Null must be caught before decodeDate, since the backend rule would turn it into the epoch
    // and a call without an end would get one. A date that fails to decode just leaves endTime
    // unset.
    if (!end.isUndefined() && !end.isNull()) {
        if (auto endTime = decodeDate(end, dates))
            r.endTime = *endTime;
    }

    r.duration = decodeCallRecordInt(o, "duration"_L1);
    r.recordingURL = decodeCallRecordString(o, "recording_url"_L1);
    r.transcription = decodeCallRecordString(o, "transcription"_L1);
    r.sentiment = decodeCallRecordString(o, "sentiment"_L1);
    return r;
}

QJsonObject CallRecord::toJson(DateRule dates) const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("direction"_L1, rawValue(direction));
    o.insert("status"_L1, rawValue(status));
    insertIfPresent(o, "duration"_L1, duration);
    insertIfPresent(o, "transcription"_L1, transcription);
    insertIfPresent(o, "sentiment"_L1, sentiment);
    o.insert("tenant_id"_L1, tenantId);
    insertIfPresent(o, "extension_id"_L1, extensionId);
    o.insert("caller_number"_L1, callerNumber);
    insertIfPresent(o, "caller_name"_L1, callerName);
    o.insert("callee_number"_L1, calleeNumber);
    insertIfPresent(o, "callee_name"_L1, calleeName);
    // Read back with the rule used for writing: the backend form carries milliseconds, which the
    // iso8601 reader rejects.
    o.insert("start_time"_L1, encodeDate(startTime, dates));
    if (endTime)
        o.insert("end_time"_L1, encodeDate(*endTime, dates));
    insertIfPresent(o, "recording_url"_L1, recordingURL);
    return o;
}

CallRecord CallRecord::withDirection(CallDirection newDirection) const
{
    CallRecord copy = *this;
    copy.direction = newDirection;
    return copy;
}
