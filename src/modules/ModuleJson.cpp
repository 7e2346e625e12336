/*
 * Reads and writes single JSON fields for the module records. A record's field list calls the
 * reader once per key; the member's type selects the overload, which fetches the value through
 * `required` or `optional`, checks its kind and stores it. The first error is kept and turns the
 * remaining calls into no-ops, so the error has to be looked at before the record is used, as its
 * members may be half filled. Messages are in Spanish.
 */
#include "modules/ModuleJson.h"

#include "model/BackendDate.h"

namespace modulejson {

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("un booleano");
    case QJsonValue::Double: return QStringLiteral("un número");
    case QJsonValue::String: return QStringLiteral("un texto");
    case QJsonValue::Array: return QStringLiteral("una lista");
    case QJsonValue::Object: return QStringLiteral("un objeto");
    case QJsonValue::Undefined: break;
    }
    // Reached for Undefined; the switch has no default label, so each kind is spelled out.
    return QStringLiteral("nada");
}

std::optional<QJsonValue> Reader::required(QLatin1StringView key)
{
    if (m_error)
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        fail(DecodingError{QString(key), QStringLiteral("falta la clave")});
        return std::nullopt;
    }
    // A null differs from a missing key only in the message; both fail.
    if (it->isNull()) {
        fail(DecodingError{QString(key), QStringLiteral("falta el valor (null)")});
        return std::nullopt;
    }
    return *it;
}

std::optional<QJsonValue> Reader::optional(QLatin1StringView key)
{
    if (m_error)
        return std::nullopt;
    // `value()` gives Undefined for a missing key, so absent and null both come back as nothing,
    // with no error.
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

void Reader::fail(DecodingError error)
{
    if (!m_error)
        m_error = std::move(error);
}

// For a number where a text belongs this gives "se esperaba un texto y llegó un número".
void Reader::wrongKind(QLatin1StringView key, const char *expected, const QJsonValue &value)
{
    fail(DecodingError{QString(key), QStringLiteral("se esperaba ") + QString::fromUtf8(expected)
                                         + QStringLiteral(" y llegó ") + kindName(value)});
}

bool Reader::readText(QLatin1StringView key, const QJsonValue &value, QString &out)
{
    if (!value.isString()) {
        wrongKind(key, "un texto", value);
        return false;
    }
    out = value.toString();
    return true;
}

void Reader::operator()(QLatin1StringView key, qint64 &out)
{
    if (const auto v = required(key)) {
        // Goes through `exactInteger` because a JSON number may carry a fraction; when it yields
        // nothing for a number, the message reads "se esperaba un número entero y llegó un
        // número".
        if (const auto n = exactInteger(*v))
            out = *n;
        else
            wrongKind(key, "un número entero", *v);
    }
}

void Reader::operator()(QLatin1StringView key, std::optional<qint64> &out)
{
    if (const auto v = optional(key)) {
        if (const auto n = exactInteger(*v))
            out = *n;
        else
            wrongKind(key, "un número entero", *v);
    }
}

void Reader::operator()(QLatin1StringView key, double &out)
{
    if (const auto v = required(key)) {
        if (v->isDouble())
            out = v->toDouble();
        else
            wrongKind(key, "un número", *v);
    }
}

void Reader::operator()(QLatin1StringView key, std::optional<double> &out)
{
    if (const auto v = optional(key)) {
        if (v->isDouble())
            out = v->toDouble();
        else
            wrongKind(key, "un número", *v);
    }
}

void Reader::operator()(QLatin1StringView key, QString &out)
{
    if (const auto v = required(key))
        readText(key, *v, out);
}

void Reader::operator()(QLatin1StringView key, std::optional<QString> &out)
{
    if (const auto v = optional(key)) {
        QString text;
        // On a wrong kind `out` is left as it was; an empty text, by contrast, sets it.
        if (readText(key, *v, text))
            out = std::move(text);
    }
}

void Reader::operator()(QLatin1StringView key, std::optional<QDateTime> &out)
{
    if (const auto v = optional(key)) {
        // The decoder's error knows nothing of the key it was read from, so the key is put in
        // front before it is recorded.
        auto date = decodeBackendDate(*v);
        if (date)
            out = *date;
        else
            fail(prefixed(std::move(date.error()), QString(key)));
    }
}

void Reader::operator()(QLatin1StringView key, std::optional<QList<QString>> &out)
{
    const auto v = optional(key);
    if (!v)
        return;
    if (!v->isArray()) {
        wrongKind(key, "una lista", *v);
        return;
    }
    const QJsonArray array = v->toArray();
    // Collected apart and moved into `out` only after every item has passed, so a bad item at
    // index 2 leaves no list of the first two behind.
    QList<QString> texts;
    texts.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isString()) {
            fail(DecodingError{QString(key) + indexPath(i),
                               QStringLiteral("se esperaba un texto y llegó ") + kindName(item)});
            return;
        }
        texts.append(item.toString());
    }
    out = std::move(texts);
}

QJsonValue Writer::json(const QDateTime &value)
{
    return encodeDate(value, DateRule::backend);
}

} // namespace modulejson
