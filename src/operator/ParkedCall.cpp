/*
 * Reads a parked call from JSON and writes it back. Reading stops at the first field that fails
 * and passes its error on, so the caller gets either a complete record or an error, never a
 * half-filled call.
 */
#include "operator/ParkedCall.h"

#include "model/JsonReaders.h"

Decoded<ParkedCall> ParkedCall::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la llamada aparcada no es un objeto")});
    const QJsonObject o = value.toObject();
    ParkedCall call;
    // Pairs each key with the member it fills, through pointers into the local `call`. The
    // optional texts need a second loop because their members have another type.
    for (auto [key, field] : {std::pair{"id", &call.id}, std::pair{"lot", &call.lot},
                              std::pair{"peer_number", &call.peerNumber}}) {
        auto text = requireString(o, QLatin1StringView(key));
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    for (auto [key, field] : {std::pair{"peer_name", &call.peerName}, std::pair{"parked_by", &call.parkedBy},
                              std::pair{"parked_by_name", &call.parkedByName}}) {
        auto text = optionalString(o, QLatin1StringView(key));
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    // Two layers: the outer result says whether reading failed, the inner optional whether there
    // is a date.
    auto since = strictOptionalDate(o, QLatin1StringView("since"));
    if (!since)
        return std::unexpected(since.error());
    call.since = *since;
    auto timeout = optionalInt(o, QLatin1StringView("timeout_seconds"));
    if (!timeout)
        return std::unexpected(timeout.error());
    call.timeoutSeconds = *timeout;
    return call;
}

QJsonObject ParkedCall::toJson(DateWriter writeDate) const
{
    QJsonObject o;
    o.insert(QLatin1StringView("id"), id);
    o.insert(QLatin1StringView("lot"), lot);
    // The writer is called only when there is a date, so it never has to handle an absent one.
    if (since)
        o.insert(QLatin1StringView("since"), writeDate(*since));
    o.insert(QLatin1StringView("peer_number"), peerNumber);
    insertIfPresent(o, QLatin1StringView("peer_name"), peerName);
    insertIfPresent(o, QLatin1StringView("parked_by"), parkedBy);
    insertIfPresent(o, QLatin1StringView("parked_by_name"), parkedByName);
    if (timeoutSeconds)
        o.insert(QLatin1StringView("timeout_seconds"), *timeoutSeconds);
    return o;
}
