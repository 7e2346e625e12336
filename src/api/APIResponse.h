#pragma once

#include "model/JsonPayload.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

// The envelope of every REST reply. Only a non-object body or a "data" that
// does not decode as T fail; every other oddity reads as false or nothing.
template <typename T>
struct APIResponse {
    bool success = false;
    std::optional<T> data;
    std::optional<QString> message;
    std::optional<QString> error;
    std::optional<QString> errorCode;

    [[nodiscard]] static Decoded<APIResponse> fromJson(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::unexpected(DecodingError{{}, QStringLiteral("expected an object")});
        const QJsonObject o = value.toObject();
        APIResponse r;
        const QJsonValue success = o.value(QLatin1StringView("success"));
        if (success.isBool()) {
            r.success = success.toBool();
        } else if (success.isDouble()) {
            // Only an integral number within 64 bits counts; 0.5 is no integer.
            const double d = success.toDouble();
            r.success = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18 && d != 0.0;
        }
        const QJsonValue data = o.value(QLatin1StringView("data"));
        if (!data.isNull() && !data.isUndefined()) {
            auto decoded = decodePayload<T>(data);
            if (!decoded)
                return std::unexpected(nestedError(QStringLiteral("data"), std::move(decoded.error())));
            r.data = std::move(*decoded);
        }
        r.message = text(o, "message");
        r.error = text(o, "error");
        r.errorCode = text(o, "error_code");
        return r;
    }

    // Writes "success" always and the other members only when present;
    // "data" needs a T with toJson() or a plain JSON kind.
    QJsonObject toJson() const
    {
        QJsonObject o;
        o.insert(QLatin1StringView("success"), success);
        if (data)
            o.insert(QLatin1StringView("data"), payloadJson(*data));
        if (message)
            o.insert(QLatin1StringView("message"), *message);
        if (error)
            o.insert(QLatin1StringView("error"), *error);
        if (errorCode)
            o.insert(QLatin1StringView("error_code"), *errorCode);
        return o;
    }

private:
    static std::optional<QString> text(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    }

    template <typename U>
    static QJsonValue payloadJson(const U &value)
    {
        if constexpr (requires { value.toJson(); }) {
            return value.toJson();
        } else if constexpr (requires { QJsonValue(value); }) {
            return QJsonValue(value);
        } else {
            QJsonArray array;
            for (const auto &item : value)
                array.append(payloadJson(item));
            return array;
        }
    }
};
