#pragma once

#include "model/Decoding.h"
#include "model/JsonReaders.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <optional>

// Strict reads shared by the provisioning replies: no conversion of any kind,
// and one member of the wrong JSON kind fails the whole body.
namespace wire {

// Reads members of one object and keeps the first failure; the record checks
// failure() once at the end instead of after every member.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object) : m_object(std::move(object)) {}

    bool flag(QLatin1StringView key) { return take(requireBool(m_object, key)).value_or(false); }
    std::optional<bool> optionalFlag(QLatin1StringView key)
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isBool()) {
            fail(DecodingError{QString(key), QStringLiteral("se esperaba un booleano")});
            return std::nullopt;
        }
        return v.toBool();
    }
    std::optional<QString> text(QLatin1StringView key) { return take(optionalString(m_object, key)).value_or(std::nullopt); }
    std::optional<qint64> integer(QLatin1StringView key) { return take(optionalInt(m_object, key)).value_or(std::nullopt); }

    // A nested record: absent or null gives nothing, anything else must decode.
    template <typename T>
    std::optional<T> record(QLatin1StringView key)
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        Decoded<T> decoded = T::fromJson(v);
        if (!decoded) {
            fail(prefixed(std::move(decoded.error()), QString(key)));
            return std::nullopt;
        }
        return std::move(*decoded);
    }

    const std::optional<DecodingError> &failure() const { return m_failure; }

private:
    template <typename V>
    std::optional<V> take(Decoded<V> result)
    {
        if (!result) {
            fail(std::move(result.error()));
            return std::nullopt;
        }
        return std::move(*result);
    }
    void fail(DecodingError error)
    {
        if (!m_failure)
            m_failure = std::move(error);
    }

    QJsonObject m_object;
    std::optional<DecodingError> m_failure;
};

// A whole reply body: one JSON object, read by a fresh parser each time.
template <typename T>
Decoded<T> decodeBody(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(DecodingError{QString(), QStringLiteral("JSON no válido: ") + parseError.errorString()});
    if (!document.isObject())
        return std::unexpected(DecodingError{QString(), QStringLiteral("se esperaba un objeto")});
    return T::fromJson(document.object());
}

} // namespace wire
