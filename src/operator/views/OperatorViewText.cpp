#include "operator/views/OperatorViewText.h"

namespace opview {

QString formatCallDuration(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    const QLatin1Char zero('0');
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

QString countedWord(qint64 count, const QString &singular)
{
    return QString::number(count) + QLatin1Char(' ') + singular + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace opview

namespace opview {

QString connectionErrorMessage(const std::optional<QString> &error)
{
    if (!error)
        return QStringLiteral("Comprueba la conexión a Internet.");
    const QString lower = error->toLower();
    const auto has = [&](std::initializer_list<const char *> parts) {
        for (const char *part : parts) {
            if (lower.contains(QString::fromUtf8(part)))
                return true;
        }
        return false;
    };
    if (has({"mcp"}))
        return QStringLiteral("El control de llamadas (MCP) no está activo para esta centralita: pide al administrador que "
                              "lo habilite.");
    if (has({"desactivad", "user_inactive"}))
        return QStringLiteral("Tu usuario está desactivado en la centralita: pide al administrador que lo reactive.");
    if (has({"(403)"}))
        return QStringLiteral("Este equipo no tiene permiso para la consola de operadora: pide al administrador que active "
                              "el modo operadora en su vinculación.");
    if (has({"401", "unauthor", "autoriz"}))
        return QStringLiteral("La sesión ha caducado: vuelve a vincular este equipo desde Ajustes.");
    if (has({"offline", "internet", "conexión", "network"}))
        return QStringLiteral("Este equipo no tiene conexión a Internet.");
    // A time-out is no answer: "El servidor respondió" would say the opposite.
    if (has({"no respondió a tiempo"}))
        return QStringLiteral("La centralita tarda demasiado en responder.");
    return QStringLiteral("El servidor respondió: ") + *error;
}

} // namespace opview
