/*
 * Converts the reply from JSON to the struct and back, using the same keys in both directions.
 */
#include "session/CodeRequestResponse.h"

#include "session/WireReaders.h"

Decoded<CodeRequestResponse> CodeRequestResponse::fromJson(const QJsonValue &value)
{
    Decoded<QJsonObject> object = requireObject(value);
    // A value that is not an object ends here with its error, before a field is read.
    if (!object)
        return std::unexpected(object.error());
    wire::ObjectReader r(*object);
    CodeRequestResponse out;
    out.success = r.flag(QLatin1StringView("success"));
    out.error = r.text(QLatin1StringView("error"));
    out.code = r.text(QLatin1StringView("code"));
    out.codeFormatted = r.text(QLatin1StringView("code_formatted"));
    out.codeSecret = r.text(QLatin1StringView("code_secret"));
    out.expiresAt = r.text(QLatin1StringView("expires_at"));
    out.expiresSeconds = r.integer(QLatin1StringView("expires_seconds"));
    out.pollInterval = r.integer(QLatin1StringView("poll_interval"));
    // The reads above do not stop at a bad field; the reader keeps the failure, and this one check
    // after the last read keeps a partly filled `out` from being returned.
    if (r.failure())
        return std::unexpected(*r.failure());
    return out;
}

Decoded<CodeRequestResponse> CodeRequestResponse::decode(const QByteArray &body)
{
    return wire::decodeBody<CodeRequestResponse>(body);
}

QJsonObject CodeRequestResponse::toJson() const
{
    QJsonObject o;
    // Written even when false: a plain bool has no unset state, unlike the optional members below.
    o.insert(QLatin1StringView("success"), success);
    insertIfPresent(o, QLatin1StringView("error"), error);
    insertIfPresent(o, QLatin1StringView("code"), code);
    insertIfPresent(o, QLatin1StringView("code_formatted"), codeFormatted);
    insertIfPresent(o, QLatin1StringView("code_secret"), codeSecret);
    insertIfPresent(o, QLatin1StringView("expires_at"), expiresAt);
    insertIfPresent(o, QLatin1StringView("expires_seconds"), expiresSeconds);
    insertIfPresent(o, QLatin1StringView("poll_interval"), pollInterval);
    return o;
}
