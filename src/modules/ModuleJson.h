#pragma once

#include "model/Decoding.h"
#include "model/EnumTable.h"
#include "model/JsonReaders.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>

// The business modules' records are strict, unlike the shared records: a
// required member must be there with the right JSON kind, an optional one
// may be missing or null, any other kind fails the whole record, nothing is
// coerced and enumerations take their exact words only. Each record lists
// its (key, member) pairs once, in its key order, for both directions:
//
//   constexpr auto zoneFields = [](auto &visit, auto &zone) {
//       visit("id"_L1, zone.id);
//       visit("name"_L1, zone.name);
//   };
//   Decoded<RestaurantZone> RestaurantZone::fromJson(const QJsonValue &v)
//   {
//       return modulejson::decode<RestaurantZone>(v, zoneFields);
//   }
//   QJsonObject RestaurantZone::toJson() const { return modulejson::encode(*this, zoneFields); }

namespace modulejson {

// The JSON words of an enumeration, specialised beside it.
template <typename E>
struct Words;

template <typename E>
concept WordEnum = std::is_enum_v<E> && requires { Words<E>::table; };

template <typename T>
concept Record = requires(const QJsonValue &v, const T &t) {
    { T::fromJson(v) } -> std::same_as<Decoded<T>>;
    { t.toJson() } -> std::same_as<QJsonObject>;
};

// The case whose word is exactly `word` (case and blanks count), or nothing.
template <WordEnum E>
std::optional<E> fromWord(const QString &word)
{
    return enumFromText(Words<E>::table, word);
}

template <WordEnum E>
QString word(E value)
{
    return enumToText(Words<E>::table, value);
}

// Reads members into a record, in the order asked, until the first failure.
class Reader final {
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}

    bool failed() const { return m_error.has_value(); }
    DecodingError error() const { return m_error.value_or(DecodingError{}); }

    void operator()(QLatin1StringView key, qint64 &out);
    void operator()(QLatin1StringView key, std::optional<qint64> &out);
    void operator()(QLatin1StringView key, double &out);
    void operator()(QLatin1StringView key, std::optional<double> &out);
    void operator()(QLatin1StringView key, QString &out);
    void operator()(QLatin1StringView key, std::optional<QString> &out);
    // Through the backend's date rule: text it cannot read is the epoch, a
    // value that is not text fails.
    void operator()(QLatin1StringView key, std::optional<QDateTime> &out);
    void operator()(QLatin1StringView key, std::optional<QList<QString>> &out);

    template <WordEnum E>
    void operator()(QLatin1StringView key, E &out)
    {
        if (const auto v = required(key))
            readWord(key, *v, out);
    }

    template <WordEnum E>
    void operator()(QLatin1StringView key, std::optional<E> &out)
    {
        if (const auto v = optional(key)) {
            E value{};
            if (readWord(key, *v, value))
                out = value;
        }
    }

    template <Record T>
    void operator()(QLatin1StringView key, std::optional<T> &out)
    {
        if (const auto v = optional(key)) {
            auto record = T::fromJson(*v);
            if (record)
                out = std::move(*record);
            else
                fail(prefixed(std::move(record.error()), QString(key)));
        }
    }

    template <Record T>
    void operator()(QLatin1StringView key, QList<T> &out)
    {
        if (const auto v = required(key))
            readList(key, *v, out);
    }

    template <Record T>
    void operator()(QLatin1StringView key, std::optional<QList<T>> &out)
    {
        if (const auto v = optional(key)) {
            QList<T> list;
            if (readList(key, *v, list))
                out = std::move(list);
        }
    }

private:
    // The member's value when the record still reads and the key holds
    // something; a missing key or a null fails.
    std::optional<QJsonValue> required(QLatin1StringView key);
    // The member's value when the record still reads and the key holds
    // something other than null.
    std::optional<QJsonValue> optional(QLatin1StringView key);
    void fail(DecodingError error);
    void wrongKind(QLatin1StringView key, const char *expected, const QJsonValue &value);
    bool readText(QLatin1StringView key, const QJsonValue &value, QString &out);

    template <WordEnum E>
    bool readWord(QLatin1StringView key, const QJsonValue &value, E &out)
    {
        QString text;
        if (!readText(key, value, text))
            return false;
        if (const auto found = fromWord<E>(text)) {
            out = *found;
            return true;
        }
        fail(DecodingError{QString(key), QStringLiteral("valor desconocido \"") + text + u'"'});
        return false;
    }

    template <Record T>
    bool readList(QLatin1StringView key, const QJsonValue &value, QList<T> &out)
    {
        if (!value.isArray()) {
            wrongKind(key, "una lista", value);
            return false;
        }
        const QJsonArray array = value.toArray();
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto item = T::fromJson(array.at(i));
            if (!item) {
                fail(prefixed(std::move(item.error()), QString(key) + indexPath(i)));
                return false;
            }
            out.append(std::move(*item));
        }
        return true;
    }

    QJsonObject m_object;
    std::optional<DecodingError> m_error;
};

// Writes every required member and the optional ones that hold a value.
class Writer final {
public:
    QJsonObject object;

    template <typename T>
    void operator()(QLatin1StringView key, const T &value)
    {
        object.insert(key, json(value));
    }

    template <typename T>
    void operator()(QLatin1StringView key, const std::optional<T> &value)
    {
        if (value)
            object.insert(key, json(*value));
    }

private:
    static QJsonValue json(qint64 value) { return QJsonValue(value); }
    static QJsonValue json(double value) { return QJsonValue(value); }
    static QJsonValue json(const QString &value) { return QJsonValue(value); }
    static QJsonValue json(const QDateTime &value);

    template <WordEnum E>
    static QJsonValue json(E value)
    {
        return QJsonValue(word(value));
    }

    template <Record T>
    static QJsonValue json(const T &value)
    {
        return value.toJson();
    }

    template <typename T>
    static QJsonValue json(const QList<T> &values)
    {
        QJsonArray array;
        for (const T &value : values)
            array.append(json(value));
        return array;
    }
};

QString kindName(const QJsonValue &value);

template <typename T, typename Fields>
[[nodiscard]] Decoded<T> decode(const QJsonValue &value, Fields fields)
{
    if (!value.isObject())
        return std::unexpected(
            DecodingError{QString(), QStringLiteral("se esperaba un objeto y llegó ") + kindName(value)});
    T record;
    Reader reader(value.toObject());
    fields(reader, record);
    if (reader.failed())
        return std::unexpected(reader.error());
    return record;
}

template <typename T, typename Fields>
QJsonObject encode(const T &record, Fields fields)
{
    Writer writer;
    fields(writer, record);
    return writer.object;
}

} // namespace modulejson
