/*
 * Decodes the window-status reply and the window nested in it. Only "success" and, inside a
 * window, "open" are required there; the window's other fields fall back to absent or false, so a
 * bad date does not hide whether the window is open.
 */
#include "chat/data/WAWindowStatus.h"

#include "model/JsonReaders.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// The backend sends its flags as booleans or as 0 and 1.
std::optional<bool> flag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Any integer but 0 is true. Other values give none, so each caller chooses between failing
    // and a default.
    if (const std::optional<qint64> number = exactInteger(value))
        return *number != 0;
    return std::nullopt;
}

} // namespace

Decoded<WAWindowStatus> WAWindowStatus::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    WAWindowStatus s;
    const std::optional<bool> open = flag(o.value("open"_L1));
    // No default here: guessing either state would misreport the window.
    if (!open)
        return std::unexpected(DecodingError{u"open"_s, u"window sin open"_s});
    s.open = *open;
    s.expiresAt = decodeLenientDate(o, "expires_at"_L1);
    s.secondsRemaining = decodeLenientInt(o, "seconds_remaining"_L1);
    s.templateConfigured = flag(o.value("template_configured"_L1)).value_or(false);
    return s;
}

Decoded<WAWindowResponse> WAWindowResponse::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    WAWindowResponse r;
    DecodingError error;
    if (!take(r.success, requireBool(o, "success"_L1), error))
        return std::unexpected(error);
    const QJsonValue window = o.value("window"_L1);
    if (window.isUndefined() || window.isNull())
        return r;
    auto status = WAWindowStatus::fromJson(window);
    // The prefix tells the caller that the failing field lies inside "window".
    if (!status)
        return std::unexpected(prefixed(std::move(status.error()), u"window"_s));
    r.window = std::move(*status);
    return r;
}
