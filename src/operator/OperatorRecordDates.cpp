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
    // An empty or unreadable date is unknown: the backend rule would make it
    // the epoch, and a clock would then show decades of ringing.
    if (v.toString().trimmed().isEmpty())
        return std::optional<QDateTime>();
    auto date = decodeBackendDate(v);
    if (!date)
        return std::unexpected(date.error());
    if (date->toMSecsSinceEpoch() == 0)
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(*date);
}
