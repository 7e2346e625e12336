/*
 * Decodes the reply of the template list and the rows in it. The reply's fromJson passes the rows
 * through decodeList to WATemplate::fromJson, which insists only on an object and leaves body,
 * variable order and approval to three helpers that answer with defaults instead of errors. An
 * error from the list goes back with "contents" put before its path.
 */
#include "chat/data/WATemplate.h"

#include "model/JsonReaders.h"

#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Other content types are tried only when the row has no plain-text one.
constexpr QLatin1StringView plainTextType = "twilio/text"_L1;

QString bodyOf(const QJsonValue &types)
{
    if (!types.isObject())
        return {};
    const QJsonObject byType = types.toObject();
    QJsonValue source;
    // Presence alone decides: if the plain-text type has no usable body the result is empty, and
    // no other type is tried.
    if (byType.contains(plainTextType)) {
        source = byType.value(plainTextType);
    } else {
        // Keys come in their sorted order, so the pick does not vary between reads.
        for (auto it = byType.constBegin(); it != byType.constEnd(); ++it) {
            // Having the key is enough to end the search, even when its value turns out not to be
            // text.
            if (it.value().isObject() && it.value().toObject().contains("body"_L1)) {
                source = it.value();
                break;
            }
        }
    }
    // If no type was picked, `source` is null and converts to an empty object, so the result is an
    // empty string.
    const QJsonValue body = source.toObject().value("body"_L1);
    return body.isString() ? body.toString() : QString();
}

QStringList variablesOf(const QJsonValue &variables)
{
    if (!variables.isObject())
        return {};
    QStringList keys = variables.toObject().keys();
    const auto number = [](const QString &key) { return parseDecimalInteger(key).value_or(0); };
    // Sorted as text, "10" would come before "2". The stable sort leaves keys of equal value, such
    // as the non-numeric ones, in the order keys() gave them.
    std::stable_sort(keys.begin(), keys.end(),
                     [&number](const QString &a, const QString &b) { return number(a) < number(b); });
    return keys;
}

bool approvedBy(const QJsonValue &approval)
{
    // A backend that sends no approval object (or one without a status) would
    // otherwise offer no template at all, and a closed window could not be written to.
    const Decoded<WATemplate::Approval> read = WATemplate::Approval::fromJson(approval);
    // A status that cannot be read makes the whole read fail, and so counts as approved just like
    // a missing one.
    if (!read || !read->status)
        return true;
    return read->status->toLower() == "approved"_L1;
}

} // namespace

Decoded<WATemplate::Approval> WATemplate::Approval::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    Approval approval;
    DecodingError error;
    if (!take(approval.status, optionalString(*object, "status"_L1), error))
        return std::unexpected(error);
    return approval;
}

Decoded<WATemplate> WATemplate::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    WATemplate t;
    const QJsonValue sid = o.value("sid"_L1);
    // Trimming serves the test only; the id is stored exactly as received.
    if (sid.isString() && !sid.toString().trimmed().isEmpty())
        t.id = sid.toString();
    const QJsonValue friendlyName = o.value("friendly_name"_L1);
    t.name = friendlyName.isString() ? friendlyName.toString() : u"Plantilla"_s;
    // "order_ready" is shown as "order ready".
    t.name.replace(u'_', u' ');
    const QJsonValue language = o.value("language"_L1);
    if (language.isString())
        t.language = language.toString();
    t.body = bodyOf(o.value("types"_L1));
    t.variables = variablesOf(o.value("variables"_L1));
    t.approved = approvedBy(o.value("_whatsapp_approval"_L1));
    return t;
}

Decoded<WATemplatesResponse> WATemplatesResponse::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    WATemplatesResponse r;
    DecodingError error;
    // A false `success` is no decoding error; the caller has to look at it.
    if (!take(r.success, requireBool(o, "success"_L1), error))
        return std::unexpected(error);
    const QJsonValue contents = o.value("contents"_L1);
    // Leaves `contents` unset, which a caller can tell from a list without rows.
    if (contents.isUndefined() || contents.isNull())
        return r;
    auto rows = decodeList<WATemplate>(contents);
    if (!rows)
        return std::unexpected(prefixed(std::move(rows.error()), u"contents"_s));
    r.contents = std::move(*rows);
    return r;
}
