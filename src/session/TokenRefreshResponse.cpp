/*
 * Turns the body of a token renewal reply into a typed record and writes the record back as JSON.
 * decode() parses the bytes and passes the object to fromJson(), which reads its members through
 * one ObjectReader.
 */
#include "session/TokenRefreshResponse.h"

#include "session/WireReaders.h"

Decoded<TokenRefreshResponse> TokenRefreshResponse::fromJson(const QJsonValue &value)
{
    Decoded<QJsonObject> object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    wire::ObjectReader r(*object);
    TokenRefreshResponse out;
    out.success = r.flag(QLatin1StringView("success"));
    out.error = r.text(QLatin1StringView("error"));
    out.provisioned = r.optionalFlag(QLatin1StringView("provisioned"));
    out.reason = r.text(QLatin1StringView("reason"));
    out.authToken = r.text(QLatin1StringView("auth_token"));
    out.refreshToken = r.text(QLatin1StringView("refresh_token"));
    // The reader keeps only the first failure and gives a default for the member that failed.
    // Without this check a wrongly typed auth_token would look like a reply that has none.
    if (r.failure())
        return std::unexpected(*r.failure());
    return out;
}

Decoded<TokenRefreshResponse> TokenRefreshResponse::decode(const QByteArray &body)
{
    return wire::decodeBody<TokenRefreshResponse>(body);
}

QJsonObject TokenRefreshResponse::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("success"), success);
    insertIfPresent(o, QLatin1StringView("error"), error);
    insertIfPresent(o, QLatin1StringView("provisioned"), provisioned);
    insertIfPresent(o, QLatin1StringView("reason"), reason);
    insertIfPresent(o, QLatin1StringView("auth_token"), authToken);
    insertIfPresent(o, QLatin1StringView("refresh_token"), refreshToken);
    return o;
}
