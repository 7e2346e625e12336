/*
 * Converts provisioning replies between JSON and typed records, in both directions. decode() takes
 * the raw body, and ProvisionResponse::fromJson() reads the top-level object and hands the nested
 * objects to their own record types. Each fromJson() first insists on an object, then reads its
 * fields through one ObjectReader and asks that reader for a failure once at the end. The toJson()
 * side leaves out optional fields that are not set. The key names are spelled separately in the
 * two directions, so a renamed or added field has to be changed in both.
 */
#include "session/ProvisionResponse.h"

#include "session/WireReaders.h"

namespace {

// Nested counterpart of insertIfPresent(): an unset record leaves its key out instead of writing
// null. A record that is set but has no fields filled, such as an empty ProvisionSIPConfig, is
// still written, as an empty object, so the two cases stay distinct.
template <typename T>
void insertRecord(QJsonObject &o, QLatin1StringView key, const std::optional<T> &record)
{
    if (record)
        o.insert(key, record->toJson());
}

} // namespace

// Every field is optional in the record, so a caller has to check for the ones it needs; a
// successful decode does not promise a usable account.
Decoded<ProvisionSIPConfig> ProvisionSIPConfig::fromJson(const QJsonValue &value)
{
    Decoded<QJsonObject> object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    wire::ObjectReader r(*object);
    ProvisionSIPConfig out;
    out.extensionNumber = r.text(QLatin1StringView("extension_number"));
    out.username = r.text(QLatin1StringView("username"));
    out.password = r.text(QLatin1StringView("password"));
    out.domain = r.text(QLatin1StringView("domain"));
    out.port = r.integer(QLatin1StringView("port"));
    out.transport = r.text(QLatin1StringView("transport"));
    out.displayName = r.text(QLatin1StringView("display_name"));
    // The reads above do not stop at a failure; it is looked at once, after the last field. A read
    // added below this check would have its failure missed. On failure the partly filled record is
    // dropped and only the error is returned.
    if (r.failure())
        return std::unexpected(*r.failure());
    return out;
}

// The password goes into the object as plain text, so the result is as confidential as the record
// itself.
QJsonObject ProvisionSIPConfig::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, QLatin1StringView("extension_number"), extensionNumber);
    insertIfPresent(o, QLatin1StringView("username"), username);
    insertIfPresent(o, QLatin1StringView("password"), password);
    insertIfPresent(o, QLatin1StringView("domain"), domain);
    insertIfPresent(o, QLatin1StringView("port"), port);
    insertIfPresent(o, QLatin1StringView("transport"), transport);
    insertIfPresent(o, QLatin1StringView("display_name"), displayName);
    return o;
}

// The three addresses are kept as the text received; nothing here parses them as URLs or checks
// that they agree with each other.
Decoded<ProvisionServerConfig> ProvisionServerConfig::fromJson(const QJsonValue &value)
{
    Decoded<QJsonObject> object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    wire::ObjectReader r(*object);
    ProvisionServerConfig out;
    out.baseUrl = r.text(QLatin1StringView("base_url"));
    out.apiUrl = r.text(QLatin1StringView("api_url"));
    out.wsUrl = r.text(QLatin1StringView("ws_url"));
    out.slug = r.text(QLatin1StringView("slug"));
    if (r.failure())
        return std::unexpected(*r.failure());
    return out;
}

QJsonObject ProvisionServerConfig::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, QLatin1StringView("base_url"), baseUrl);
    insertIfPresent(o, QLatin1StringView("api_url"), apiUrl);
    insertIfPresent(o, QLatin1StringView("ws_url"), wsUrl);
    insertIfPresent(o, QLatin1StringView("slug"), slug);
    return o;
}

// The slug here is the tenant object's own and is read independently of the one in the server
// object; the two are not compared.
Decoded<ProvisionTenantConfig> ProvisionTenantConfig::fromJson(const QJsonValue &value)
{
    Decoded<QJsonObject> object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    wire::ObjectReader r(*object);
    ProvisionTenantConfig out;
    out.id = r.integer(QLatin1StringView("id"));
    out.name = r.text(QLatin1StringView("name"));
    out.slug = r.text(QLatin1StringView("slug"));
    if (r.failure())
        return std::unexpected(*r.failure());
    return out;
}

QJsonObject ProvisionTenantConfig::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, QLatin1StringView("id"), id);
    insertIfPresent(o, QLatin1StringView("name"), name);
    insertIfPresent(o, QLatin1StringView("slug"), slug);
    return o;
}

// Decoding does not judge the reply: one with success false still decodes, and its error, status
// and reason are left for the caller to weigh.
Decoded<ProvisionResponse> ProvisionResponse::fromJson(const QJsonValue &value)
{
    Decoded<QJsonObject> object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    wire::ObjectReader r(*object);
    ProvisionResponse out;
    out.success = r.flag(QLatin1StringView("success"));
    out.error = r.text(QLatin1StringView("error"));
    out.status = r.text(QLatin1StringView("status"));
    // Kept optional because saysRevoked() must tell an explicit false from a missing value.
    out.provisioned = r.optionalFlag(QLatin1StringView("provisioned"));
    out.reason = r.text(QLatin1StringView("reason"));
    out.message = r.text(QLatin1StringView("message"));
    out.authToken = r.text(QLatin1StringView("auth_token"));
    out.refreshToken = r.text(QLatin1StringView("refresh_token"));
    // Each nested object is read by its own type through the same reader, so the one check at the
    // end covers these as well.
    out.user = r.record<User>(QLatin1StringView("user"));
    out.sip = r.record<ProvisionSIPConfig>(QLatin1StringView("sip"));
    out.server = r.record<ProvisionServerConfig>(QLatin1StringView("server"));
    out.tenant = r.record<ProvisionTenantConfig>(QLatin1StringView("tenant"));
    out.contactsSync = r.optionalFlag(QLatin1StringView("contacts_sync"));
    out.remainingSeconds = r.integer(QLatin1StringView("remaining_seconds"));
    out.appModule = r.text(QLatin1StringView("app_module"));
    out.operatorEnabled = r.optionalFlag(QLatin1StringView("operator_enabled"));
    if (r.failure())
        return std::unexpected(*r.failure());
    return out;
}

// Parsing the bytes is left to wire::decodeBody(), and its failures come back in the same Decoded
// form as those of fromJson().
Decoded<ProvisionResponse> ProvisionResponse::decode(const QByteArray &body)
{
    return wire::decodeBody<ProvisionResponse>(body);
}

QJsonObject ProvisionResponse::toJson() const
{
    QJsonObject o;
    // success is a plain bool and is written even when false; the other keys appear only when
    // their value is set.
    o.insert(QLatin1StringView("success"), success);
    insertIfPresent(o, QLatin1StringView("error"), error);
    insertIfPresent(o, QLatin1StringView("status"), status);
    insertIfPresent(o, QLatin1StringView("provisioned"), provisioned);
    insertIfPresent(o, QLatin1StringView("reason"), reason);
    insertIfPresent(o, QLatin1StringView("message"), message);
    insertIfPresent(o, QLatin1StringView("auth_token"), authToken);
    insertIfPresent(o, QLatin1StringView("refresh_token"), refreshToken);
    insertRecord(o, QLatin1StringView("user"), user);
    insertRecord(o, QLatin1StringView("sip"), sip);
    insertRecord(o, QLatin1StringView("server"), server);
    insertRecord(o, QLatin1StringView("tenant"), tenant);
    insertIfPresent(o, QLatin1StringView("contacts_sync"), contactsSync);
    insertIfPresent(o, QLatin1StringView("remaining_seconds"), remainingSeconds);
    insertIfPresent(o, QLatin1StringView("app_module"), appModule);
    insertIfPresent(o, QLatin1StringView("operator_enabled"), operatorEnabled);
    return o;
}

bool ProvisionResponse::saysRevoked() const
{
    // An unset optional does not equal false, so a reply without "provisioned" is not a revocation
    // by itself; testing !provisioned would make it one. The reason counts alone: "provisioned"
    // true with "device_revoked" still gives true.
    return provisioned == false || reason == QStringLiteral("device_revoked");
}
