/*
 * Reads and writes the status of one extension as JSON. Reading fails only when the value is not
 * an object; after that a bad member takes its own fallback and leaves the others intact.
 */
#include "model/BridgeStatusData.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Numbers are not converted to text: anything but a JSON string gives an empty result.
QString textOrEmpty(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString();
}

} // namespace

Decoded<BridgeStatusData> BridgeStatusData::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    BridgeStatusData b;
    b.extensionNumber = textOrEmpty(o.value("extension_number"_L1));
    b.extensionName = textOrEmpty(o.value("extension_name"_L1));
    const QJsonValue dnd = o.value("dnd"_L1);
    // Booleans are mapped by hand to 1 or 0; other kinds go through lenientInt, with 0 when it
    // yields nothing.
    b._dnd = dnd.isBool() ? (dnd.toBool() ? 1 : 0) : lenientInt(dnd).value_or(0);
    if (auto rules = decodeList<ForwardingRule>(o.value("rules"_L1)))
        b.rules = std::move(*rules);
    const QJsonValue warning = o.value("terminal_warning"_L1);
    if (warning.isString())
        b.terminalWarning = warning.toString();
    return b;
}

QJsonObject BridgeStatusData::toJson() const
{
    QJsonObject o;
    o.insert("extension_number"_L1, extensionNumber);
    o.insert("extension_name"_L1, extensionName);
    o.insert("dnd"_L1, _dnd);
    o.insert("rules"_L1, encodeList(rules));
    insertIfPresent(o, "terminal_warning"_L1, terminalWarning);
    return o;
}
