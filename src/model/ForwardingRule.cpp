/*
 * Reads and writes call-forwarding rules. ForwardingRule::fromJson passes each member through a
 * reader that returns either a value or a DecodingError, and take stores the value or keeps the
 * error. The type travels as text through kTypes in both directions, so a word that can be read is
 * also the one written.
 */
#include "model/ForwardingRule.h"

#include "model/EnumTable.h"
#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr EnumTable<ForwardingType, 4> kTypes{{
    {ForwardingType::always, "always"},
    {ForwardingType::busy, "busy"},
    {ForwardingType::noAnswer, "no_answer"},
    {ForwardingType::unavailable, "unavailable"},
}};

// Two different failures can come out of here: the reader's own error when "type" is missing or
// not text, and the one below when the text is no known word.
[[nodiscard]] Decoded<ForwardingType> requireType(const QJsonObject &o)
{
    auto text = requireString(o, "type"_L1);
    if (!text)
        return std::unexpected(text.error());
    if (auto type = forwardingTypeFromRawValue(*text))
        return *type;
    return std::unexpected(DecodingError{u"type"_s, u"tipo de desvío desconocido '"_s + *text + u'\''});
}

// A boolean, or failing that an integer (0 is false).
[[nodiscard]] Decoded<bool> requireEnabled(const QJsonObject &o)
{
    const QJsonValue v = o.value("enabled"_L1);
    if (v.isBool())
        return v.toBool();
    // exactInteger refuses fractions and text, so 1 and -3 mean enabled and 0 disabled, while 0.5
    // and "1" are errors.
    if (auto i = exactInteger(v))
        return *i != 0;
    return std::unexpected(DecodingError{u"enabled"_s, u"se esperaba un booleano o un número entero"_s});
}

} // namespace

QString rawValue(ForwardingType type)
{
    return enumToText(kTypes, type);
}

std::optional<ForwardingType> forwardingTypeFromRawValue(const QString &raw)
{
    return enumFromText(kTypes, raw);
}

const QList<ForwardingType> &allForwardingTypes()
{
    static const QList<ForwardingType> all{ForwardingType::always, ForwardingType::busy, ForwardingType::noAnswer,
                                           ForwardingType::unavailable};
    return all;
}

Decoded<ForwardingRule> ForwardingRule::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    ForwardingRule r;
    DecodingError error;
    // The || chain stops at the first take that returns false, so later members are not read and
    // the error is that of the first bad member in this order. The half-filled rule is dropped.
    if (!take(r.id, optionalInt(o, "id"_L1), error)
        || !take(r.type, requireType(o), error)
        || !take(r.destination, requireString(o, "destination"_L1), error)
        || !take(r.destinationName, optionalString(o, "destination_name"_L1), error)
        || !take(r.timeout, optionalInt(o, "timeout"_L1), error)
        || !take(r.enabled, requireEnabled(o), error))
        return std::unexpected(std::move(error));
    return r;
}

QJsonObject ForwardingRule::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, "id"_L1, id);
    o.insert("type"_L1, rawValue(type));
    o.insert("destination"_L1, destination);
    insertIfPresent(o, "destination_name"_L1, destinationName);
    o.insert("enabled"_L1, enabled);
    insertIfPresent(o, "timeout"_L1, timeout);
    return o;
}
