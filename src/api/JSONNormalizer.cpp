#include "api/JSONNormalizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

// Exactly -?[0-9]+\.[0-9]+ (ASCII digits only).
bool isDecimalText(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && s[i] == u'-')
        ++i;
    const qsizetype intStart = i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    if (i == intStart || i >= n || s[i] != u'.')
        return false;
    ++i;
    const qsizetype fracStart = i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    return i > fracStart && i == n;
}

QJsonValue walk(const QJsonValue &value, QStringView key)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject in = value.toObject();
        QJsonObject out;
        for (auto it = in.constBegin(); it != in.constEnd(); ++it)
            out.insert(it.key(), walk(it.value(), it.key()));
        return out;
    }
    case QJsonValue::Array: {
        const QJsonArray in = value.toArray();
        QJsonArray out;
        for (const QJsonValue &item : in)
            out.append(walk(item, key));
        return out;
    }
    case QJsonValue::String: {
        if (isTextKey(key))
            return value;
        const QString text = value.toString();
        if (!isDecimalText(text))
            return value;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return value;
        return number;
    }
    default:
        return value;
    }
}

bool startsWithContainer(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{' || c == '[';
    }
    return false;
}

} // namespace

bool isTextKey(QStringView key)
{
    static constexpr QStringView keys[] = {
        u"content", u"body", u"body_translated", u"last_message", u"last_message_preview",
        u"message", u"caption", u"contact_name", u"sender_name", u"customer_name",
        u"visitor_name", u"name", u"title", u"description", u"notes", u"text",
        u"preview", u"subject", u"comment",
    };
    if (key.isEmpty())
        return false;
    for (QStringView k : keys) {
        if (k == key)
            return true;
    }
    return false;
}

QJsonValue normalizedJSONValue(const QJsonValue &value, QStringView key)
{
    return walk(value, key);
}

std::optional<QJsonValue> parseJSONBody(const QByteArray &bytes)
{
    QJsonParseError error{};
    if (startsWithContainer(bytes)) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // A bare value: read it as the only element of a list.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + bytes + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<QJsonValue> normalizedJSONBody(const QByteArray &bytes)
{
    auto parsed = parseJSONBody(bytes);
    if (!parsed)
        return std::nullopt;
    if (!parsed->isObject() && !parsed->isArray())
        return parsed;
    return walk(*parsed, {});
}

QByteArray normalizedJSON(const QByteArray &bytes)
{
    if (!startsWithContainer(bytes))
        return bytes;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return bytes;
    const QJsonValue out = walk(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), {});
    const QJsonDocument written = out.isArray() ? QJsonDocument(out.toArray()) : QJsonDocument(out.toObject());
    return written.toJson(QJsonDocument::Compact);
}
