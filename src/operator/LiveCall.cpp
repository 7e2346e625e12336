/*
 * Converts a call between its JSON form and the record. Decoding reads one field at a time and
 * returns at the first failure, so the caller gets either a complete call or a single error, never
 * a half-filled record. Encoding uses the same keys, so the two functions must change together.
 */
#include "operator/LiveCall.h"

#include "model/JsonReaders.h"

Decoded<LiveCall> LiveCall::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la llamada no es un objeto")});
    const QJsonObject o = value.toObject();
    LiveCall call;
    auto id = requireString(o, QLatin1StringView("id"));
    if (!id)
        return std::unexpected(id.error());
    call.id = *id;
    auto peer = requireString(o, QLatin1StringView("peer_number"));
    if (!peer)
        return std::unexpected(peer.error());
    call.peerNumber = *peer;
    auto peerName = optionalString(o, QLatin1StringView("peer_name"));
    if (!peerName)
        return std::unexpected(peerName.error());
    call.peerName = *peerName;
    // The two enum decoders return a plain value and have no way to report an error, so a missing
    // key must be caught before they run. For example, an object with "id" and "peer_number" but
    // no "direction" fails here with the path "direction" and the text "falta".
    if (!o.contains(QLatin1StringView("direction")))
        return std::unexpected(DecodingError{QStringLiteral("direction"), QStringLiteral("falta")});
    call.direction = decodeCallDirection(o.value(QLatin1StringView("direction")));
    if (!o.contains(QLatin1StringView("state")))
        return std::unexpected(DecodingError{QStringLiteral("state"), QStringLiteral("falta")});
    call.state = liveCallStateFromString(o.value(QLatin1StringView("state")));
    auto started = strictOptionalDate(o, QLatin1StringView("started_at"));
    if (!started)
        return std::unexpected(started.error());
    call.startedAt = *started;
    auto via = optionalString(o, QLatin1StringView("via_queue"));
    if (!via)
        return std::unexpected(via.error());
    call.viaQueue = *via;
    return call;
}

QJsonObject LiveCall::toJson(DateWriter writeDate) const
{
    QJsonObject o;
    o.insert(QLatin1StringView("id"), id);
    o.insert(QLatin1StringView("direction"), rawValue(direction));
    o.insert(QLatin1StringView("state"), rawValue(state));
    o.insert(QLatin1StringView("peer_number"), peerNumber);
    insertIfPresent(o, QLatin1StringView("peer_name"), peerName);
    // An unset start leaves the key out instead of writing null. The caller picks the date format
    // through writeDate.
    if (startedAt)
        o.insert(QLatin1StringView("started_at"), writeDate(*startedAt));
    insertIfPresent(o, QLatin1StringView("via_queue"), viaQueue);
    return o;
}
