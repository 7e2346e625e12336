/*
 * Reads and writes one PBX extension as JSON. Reading runs through a chain of strict field reads
 * that stops at the first error, then handles the forwarding rules apart, where a bad item costs
 * only itself. Writing uses the same keys and leaves out absent optionals, so absence survives a
 * round trip.
 */
#include "model/PBXExtension.h"

#include "model/EnumTable.h"
#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr EnumTable<ExtensionStatus, 5> kStatuses{{
    {ExtensionStatus::registered, "registered"},
    {ExtensionStatus::unregistered, "unregistered"},
    {ExtensionStatus::busy, "busy"},
    {ExtensionStatus::ringing, "ringing"},
    {ExtensionStatus::onCall, "on_call"},
}};

// Fails in two ways: requireString's own error when the member is not text, or an error that
// quotes the unknown word under the same key.
template <typename E>
[[nodiscard]] Decoded<E> requireEnum(const QJsonObject &o, QLatin1StringView key, std::optional<E> (*fromRaw)(const QString &))
{
    auto text = requireString(o, key);
    if (!text)
        return std::unexpected(text.error());
    if (auto e = fromRaw(*text))
        return *e;
    return std::unexpected(DecodingError{QString(key), u"valor desconocido '"_s + *text + u'\''});
}

} // namespace

QString rawValue(ExtensionStatus status)
{
    return enumToText(kStatuses, status);
}

std::optional<ExtensionStatus> extensionStatusFromRawValue(const QString &raw)
{
    return enumFromText(kStatuses, raw);
}

Decoded<PBXExtension> PBXExtension::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    PBXExtension e;
    DecodingError error;
    // The || chain stops at the first failed read, so error describes that field and the
    // half-filled record is dropped.
    if (!take(e.id, requireInt(o, "id"_L1), error)
        || !take(e.tenantId, requireInt(o, "tenant_id"_L1), error)
        || !take(e.extensionNumber, requireString(o, "extension_number"_L1), error)
        || !take(e.name, requireString(o, "name"_L1), error)
        || !take(e.type, requireEnum(o, "type"_L1, extensionTypeFromRawValue), error)
        || !take(e.status, requireEnum(o, "status"_L1, extensionStatusFromRawValue), error)
        || !take(e.sipUsername, optionalString(o, "sip_username"_L1), error)
        || !take(e.sipDomain, optionalString(o, "sip_domain"_L1), error)
        || !take(e.voipnowId, optionalString(o, "voipnow_id"_L1), error))
        return std::unexpected(std::move(error));

    // Anything but an array leaves forwardingRules absent without failing the record, while []
    // gives a present, empty list.
    const QJsonValue rules = o.value("forwarding_rules"_L1);
    if (rules.isArray()) {
        const QJsonArray array = rules.toArray();
        QList<ForwardingRule> kept;
        kept.reserve(array.size());
        for (const QJsonValue &item : array) {
            // The error of a bad rule is discarded: of three items with the second unreadable, the
            // first and third are kept.
            if (auto rule = ForwardingRule::fromJson(item))
                kept.append(std::move(*rule));
        }
        e.forwardingRules = std::move(kept);
    }
    return e;
}

QJsonObject PBXExtension::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("tenant_id"_L1, tenantId);
    o.insert("extension_number"_L1, extensionNumber);
    o.insert("name"_L1, name);
    o.insert("type"_L1, rawValue(type));
    o.insert("status"_L1, rawValue(status));
    insertIfPresent(o, "sip_username"_L1, sipUsername);
    insertIfPresent(o, "sip_domain"_L1, sipDomain);
    insertIfPresent(o, "voipnow_id"_L1, voipnowId);
    // An empty list is still written, as [], to stay distinct from an absent one.
    if (forwardingRules)
        o.insert("forwarding_rules"_L1, encodeList(*forwardingRules));
    return o;
}
