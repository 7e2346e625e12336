/*
 * Picks a decoder for a C++ type at compile time and runs it on a JSON value. Lists and optionals
 * call the decoder of their inner type, so nested types such as an optional list of records
 * resolve step by step. Failures travel back as DecodingError values, and each list adds its
 * element index to the path on the way out.
 */
#pragma once

#include "model/Decoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>

// How a reply body (or a part of it) is read as a C++ type: records through
// their own fromJson, lists element by element (one bad element fails the
// whole list), optionals from null, and a few plain JSON kinds strictly.
template <typename T>
struct JsonPayload;

// The return type must be exactly Decoded<T>; a fromJson returning anything else does not select
// the record decoder.
template <typename T>
concept JsonRecord = requires(const QJsonValue &v) {
    { T::fromJson(v) } -> std::same_as<Decoded<T>>;
};

template <typename T>
Decoded<T> decodePayload(const QJsonValue &value)
{
    return JsonPayload<T>::decode(value);
}

// Prefixes a nested failure with where it happened.
inline DecodingError nestedError(const QString &where, DecodingError inner)
{
    // Paths grow from the inside out. A failure at "name" in element 2 becomes "[2].name", and
    // wrapping that with "data" gives "data[2].name", with no dot before a bracket.
    if (inner.path.isEmpty())
        inner.path = where;
    else if (inner.path.startsWith(u'['))
        inner.path = where + inner.path;
    else
        inner.path = where + u'.' + inner.path;
    return inner;
}

template <JsonRecord T>
struct JsonPayload<T> {
    static Decoded<T> decode(const QJsonValue &value) { return T::fromJson(value); }
};

template <>
struct JsonPayload<bool> {
    static Decoded<bool> decode(const QJsonValue &value)
    {
        if (!value.isBool())
            return std::unexpected(DecodingError{{}, QStringLiteral("se esperaba un booleano")});
        return value.toBool();
    }
};

template <>
struct JsonPayload<QString> {
    static Decoded<QString> decode(const QJsonValue &value)
    {
        if (!value.isString())
            return std::unexpected(DecodingError{{}, QStringLiteral("se esperaba un texto")});
        return value.toString();
    }
};

template <>
struct JsonPayload<double> {
    static Decoded<double> decode(const QJsonValue &value)
    {
        // True for whole numbers as well, but a quoted "12.5" is refused, so decimal texts must be
        // normalised beforehand.
        if (!value.isDouble())
            return std::unexpected(DecodingError{{}, QStringLiteral("se esperaba un número")});
        return value.toDouble();
    }
};

template <>
struct JsonPayload<QJsonValue> {
    // Accepts any value, including null and undefined, and cannot fail.
    static Decoded<QJsonValue> decode(const QJsonValue &value) { return value; }
};

template <>
struct JsonPayload<QJsonObject> {
    static Decoded<QJsonObject> decode(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::unexpected(DecodingError{{}, QStringLiteral("se esperaba un objeto")});
        return value.toObject();
    }
};

template <typename T>
struct JsonPayload<QList<T>> {
    static Decoded<QList<T>> decode(const QJsonValue &value)
    {
        if (!value.isArray())
            return std::unexpected(DecodingError{{}, QStringLiteral("se esperaba una lista")});
        const QJsonArray array = value.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Stops at the first bad element, so the error names the lowest failing index.
            auto item = JsonPayload<T>::decode(array.at(i));
            if (!item)
                return std::unexpected(nestedError(u'[' + QString::number(i) + u']', std::move(item.error())));
            out.push_back(std::move(*item));
        }
        return out;
    }
};

// JSON null (or an absent value) reads as nothing; anything else as T.
template <typename T>
struct JsonPayload<std::optional<T>> {
    static Decoded<std::optional<T>> decode(const QJsonValue &value)
    {
        if (value.isNull() || value.isUndefined())
            return std::optional<T>();
        auto inner = JsonPayload<T>::decode(value);
        // The error passes unchanged, as an optional adds no step to the path.
        if (!inner)
            return std::unexpected(std::move(inner.error()));
        return std::optional<T>(std::move(*inner));
    }
};
