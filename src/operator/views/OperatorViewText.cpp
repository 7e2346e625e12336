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

namespace {

bool isExpiredSession(const APIError &failure)
{
    return failure.kind() == APIError::Kind::unauthorized
           || (failure.kind() == APIError::Kind::serverError && failure.status() == 401);
}

// The failures of this computer's own link, as opposed to a server that
// refused, cut or did not finish the exchange.
bool isOffline(QNetworkReply::NetworkError code)
{
    using E = QNetworkReply::NetworkError;
    switch (code) {
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

QString connectionErrorMessage(const std::optional<APIError> &failure)
{
    if (!failure)
        return QStringLiteral("Comprueba la conexión a Internet.");
    if (isExpiredSession(*failure))
        return QStringLiteral("La sesión ha caducado: vuelve a vincular este equipo desde Ajustes.");
    switch (failure->kind()) {
    case APIError::Kind::serverError: {
        // Only the server's own message tells which feature or account is off.
        const QString words = failure->message().value_or(QString()).toLower();
        if (words.contains(QStringLiteral("mcp")))
            return QStringLiteral("El control de llamadas (MCP) no está activo para esta centralita: pide al "
                                  "administrador que lo habilite.");
        if (words.contains(QStringLiteral("desactivad")) || words.contains(QStringLiteral("user_inactive")))
            return QStringLiteral("Tu usuario está desactivado en la centralita: pide al administrador que lo "
                                  "reactive.");
        if (failure->status() == 403)
            return QStringLiteral("Este equipo no tiene permiso para la consola de operadora: pide al "
                                  "administrador que active el modo operadora en su vinculación.");
        break;
    }
    case APIError::Kind::networkError:
    case APIError::Kind::transport:
        if (failure->transportError() && isOffline(failure->transportError()->code))
            return QStringLiteral("Este equipo no tiene conexión a Internet.");
        // The server was reached and did not answer: nothing it "responded".
        return failure->errorDescription() + QLatin1Char('.');
    default:
        break;
    }
    return QStringLiteral("El servidor respondió: ") + failure->errorDescription();
}

QString connectionBannerDetail(const std::optional<APIError> &failure)
{
    // A server's own words rarely end a sentence; run on into the notice
    // they would read as one.
    QString reason = connectionErrorMessage(failure);
    while (!reason.isEmpty() && reason.back().isSpace())
        reason.chop(1);
    // (An empty server message leaves the colon to end it.)
    static const QString closing = QStringLiteral(".…!?:");
    if (reason.isEmpty() || !closing.contains(reason.back()))
        reason += QLatin1Char('.');
    // Polling goes on whatever failed, an expired session included.
    return reason + QStringLiteral(" Reintentando automáticamente…");
}

} // namespace opview
