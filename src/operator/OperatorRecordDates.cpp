#include "operator/OperatorRecordDates.h"

#include "model/BackendDate.h"

QJsonValue backendDateWriter(const QDateTime &instant)
{
    return encodeDate(instant, DateRule::backend);
}

Decoded<std::optional<QDateTime>> strictOptionalDate(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QDateTime>();
    if (!v.isString())
        return std::unexpected(DecodingError{QString(key), QStringLiteral("se esperaba una fecha en texto")});
    auto date = decodeBackendDate(v);
    if (!date)
        return std::unexpected(date.error());
    return std::optional<QDateTime>(*date);
}
