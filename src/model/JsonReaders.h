#pragma once

#include "model/BackendDate.h"
#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

// Readers shared by the backend records. The lenient ones never fail: a
// missing key, null, or a kind they cannot convert answers "absent". The
// strict ones accept one JSON kind only and report why they refused.

// ---- lenient reads of one value --------------------------------------------

// Integral JSON number within 64 bits, else text trimmed of spaces and tabs
// (base 10, optional sign), else a decimal truncated toward zero.
std::optional<qint64> lenientInt(const QJsonValue &value);
// Text as is, an integral number as its digits, a decimal in shortest form.
std::optional<QString> lenientString(const QJsonValue &value);
// lenientString trimmed of spaces and tabs; empty counts as absent.
std::optional<QString> trimmedString(const QJsonValue &value);
// Integral number, or untrimmed text that is a whole base-10 integer.
std::optional<qint64> callRecordInt(const QJsonValue &value);
// Text, or an integral number as its digits; decimals are absent.
std::optional<QString> callRecordString(const QJsonValue &value);
// The date rule, then anything at or before 1970-01-02T00:00:00Z is absent.
std::optional<QDateTime> lenientDate(const QJsonValue &value, DateRule rule = DateRule::backend);

// Keyed forms, named as the records' rules name them.
inline std::optional<qint64> decodeLenientInt(const QJsonObject &o, QLatin1StringView key)
{
    return lenientInt(o.value(key));
}
inline std::optional<QString> decodeLenientString(const QJsonObject &o, QLatin1StringView key)
{
    return lenientString(o.value(key));
}
inline std::optional<QString> decodeTrimmedString(const QJsonObject &o, QLatin1StringView key)
{
    return trimmedString(o.value(key));
}
inline std::optional<qint64> decodeCallRecordInt(const QJsonObject &o, QLatin1StringView key)
{
    return callRecordInt(o.value(key));
}
inline std::optional<QString> decodeCallRecordString(const QJsonObject &o, QLatin1StringView key)
{
    return callRecordString(o.value(key));
}
inline std::optional<QDateTime> decodeLenientDate(const QJsonObject &o, QLatin1StringView key,
                                                  DateRule rule = DateRule::backend)
{
    return lenientDate(o.value(key), rule);
}

// Alternative keys: the first key whose reader answers anything wins.
template <typename Reader>
auto firstOf(const QJsonObject &o, std::initializer_list<QLatin1StringView> keys, Reader read)
    -> decltype(read(QJsonValue()))
{
    for (QLatin1StringView key : keys) {
        if (auto v = read(o.value(key)))
            return v;
    }
    return std::nullopt;
}

// Trims the Unicode space separators and the horizontal tab, not line breaks.
QString trimSpacesAndTabs(const QString &text);
// Whole text = optional sign, one or more ASCII digits, within 64 bits.
std::optional<qint64> parseDecimalInteger(QStringView text);
// An integral JSON number that fits in 64 bits.
std::optional<qint64> exactInteger(const QJsonValue &value);

// Text for the lenient enumeration rule: the value lowercased, or "" when it
// is not text.
QString enumText(const QJsonValue &value);

// ---- strict reads of one member ---------------------------------------------
// Required: missing, null or another kind fails. Optional: missing or null is
// absent, another kind fails. Errors name the key.

[[nodiscard]] Decoded<qint64> requireInt(const QJsonObject &o, QLatin1StringView key);
[[nodiscard]] Decoded<std::optional<qint64>> optionalInt(const QJsonObject &o, QLatin1StringView key);
[[nodiscard]] Decoded<QString> requireString(const QJsonObject &o, QLatin1StringView key);
[[nodiscard]] Decoded<std::optional<QString>> optionalString(const QJsonObject &o, QLatin1StringView key);
[[nodiscard]] Decoded<bool> requireBool(const QJsonObject &o, QLatin1StringView key);
[[nodiscard]] Decoded<std::optional<bool>> optionalBool(const QJsonObject &o, QLatin1StringView key);
[[nodiscard]] Decoded<std::optional<QDateTime>> optionalDate(const QJsonObject &o, QLatin1StringView key,
                                               DateRule rule = DateRule::backend);

// Moves a successful read into `target`, or the error into `error`; chained
// with || so that the first failure stops the record.
template <typename T>
bool take(T &target, Decoded<T> &&result, DecodingError &error)
{
    if (!result) {
        error = std::move(result.error());
        return false;
    }
    target = std::move(*result);
    return true;
}

// The value as an object, or an error naming what it was.
[[nodiscard]] Decoded<QJsonObject> requireObject(const QJsonValue &value);

// Puts `prefix` ("data", "[3]", "forwarding_rules") in front of the error's path.
DecodingError prefixed(DecodingError error, const QString &prefix);
QString indexPath(qsizetype index);

// A whole list: one item that fails fails the list, with the item's index in
// the error's path. Anything but an array fails.
template <typename T, typename DecodeOne>
[[nodiscard]] Decoded<QList<T>> decodeListWith(const QJsonValue &value, DecodeOne decodeOne)
{
    if (!value.isArray())
        return std::unexpected(DecodingError{QString(), QStringLiteral("se esperaba una lista")});
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        Decoded<T> item = decodeOne(array.at(i));
        if (!item)
            return std::unexpected(prefixed(std::move(item.error()), indexPath(i)));
        out.append(std::move(*item));
    }
    return out;
}

template <typename T>
[[nodiscard]] Decoded<QList<T>> decodeList(const QJsonValue &value)
{
    return decodeListWith<T>(value, [](const QJsonValue &v) { return T::fromJson(v); });
}

template <typename T>
QJsonArray encodeList(const QList<T> &items)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(item.toJson());
    return array;
}

// Writes `value` under `key` only when present.
template <typename T>
void insertIfPresent(QJsonObject &o, QLatin1StringView key, const std::optional<T> &value)
{
    if (value)
        o.insert(key, QJsonValue(*value));
}

// qHash of an optional: absent hashes apart from any value.
template <typename T>
size_t qHashOptional(const std::optional<T> &value, size_t seed = 0)
{
    return value ? qHash(*value, seed) ^ size_t(0x9e3779b9u) : seed;
}
