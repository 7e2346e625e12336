/*
 * Builds the errors that carry details and turns them into Spanish text. Each factory here sets
 * the kind and fills only the members belonging to it, and the text functions then switch on that
 * kind. Transport failures go through networkErrorText, which yields a lower-case clause that can
 * follow a lead-in or be capitalised to stand alone. operatorActionErrorText takes a separate,
 * coarser route that drops server messages and host names.
 */
#include "api/APIError.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Works on its own copy, so the caller's string stays as it was. The emptiness check is needed
// because indexing the first character of an empty QString is not allowed.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Qt names the host only inside its English text ("Host x not found").
QString hostIn(const QString &transportText)
{
    // Static, so the expression is built once. The anchors demand the whole text: "Host
    // pbx.example.net not found" gives "pbx.example.net", while any other wording gives an empty
    // string and the message simply omits the host.
    static const QRegularExpression pattern(u"^Host (\\S+) not found$"_s);
    const auto match = pattern.match(transportText);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

APIError APIError::decodingError(DecodingError underlying)
{
    APIError e(Kind::decodingError);
    e.m_decoding = std::move(underlying);
    return e;
}

APIError APIError::serverError(int status, std::optional<QString> message)
{
    APIError e(Kind::serverError);
    e.m_status = status;
    e.m_message = std::move(message);
    return e;
}

APIError APIError::networkError(TransportError underlying)
{
    APIError e(Kind::networkError);
    e.m_transport = std::move(underlying);
    return e;
}

APIError APIError::transport(TransportError underlying)
{
    APIError e(Kind::transport);
    e.m_transport = std::move(underlying);
    return e;
}

QString APIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::invalidURL:
        return u"URL no válida"_s;
    case Kind::noData:
        return u"Sin datos del servidor"_s;
    case Kind::decodingError:
        // The factory always fills the matching member, but the optional is still tested, since
        // dereferencing an empty one is undefined behaviour.
        return u"Error de datos: "_s + (m_decoding ? m_decoding->description() : QString());
    case Kind::serverError:
        // Status 502 without a message reads "Error del servidor (502): Desconocido". The fallback
        // applies only to an absent message; one that is present but empty leaves nothing after
        // the colon.
        return u"Error del servidor ("_s + QString::number(m_status) + u"): "_s
            + m_message.value_or(u"Desconocido"_s);
    case Kind::networkError:
        return u"Error de red: "_s
            + (m_transport ? networkErrorText(m_transport->code, hostIn(m_transport->description)) : QString());
    case Kind::unauthorized:
        return u"Sesión expirada. Vincula el dispositivo de nuevo."_s;
    case Kind::rateLimited:
        return u"Demasiadas solicitudes. Espera un momento."_s;
    case Kind::transport:
        // The same clause as for networkError, but with no lead-in, so it starts the sentence and
        // needs its first letter raised.
        return m_transport ? capitalised(networkErrorText(m_transport->code, hostIn(m_transport->description)))
                           : QString();
    }
    return QString();
}

// The host is used for HostNotFoundError alone; for the other codes it is ignored.
QString networkErrorText(QNetworkReply::NetworkError code, const QString &host)
{
    using E = QNetworkReply::NetworkError;
    switch (code) {
    case E::ConnectionRefusedError:
        return u"el servidor rechazó la conexión"_s;
    case E::RemoteHostClosedError:
        return u"el servidor cerró la conexión"_s;
    case E::HostNotFoundError:
        return host.isEmpty() ? u"no se encuentra el servidor"_s : u"no se encuentra el servidor "_s + host;
    case E::TimeoutError:
        return u"el servidor no respondió a tiempo"_s;
    case E::OperationCanceledError:
        return u"la solicitud se canceló"_s;
    case E::SslHandshakeFailedError:
        return u"no se pudo establecer una conexión segura con el servidor"_s;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return u"no hay conexión de red"_s;
    case E::BackgroundRequestNotAllowedError:
        return u"la solicitud no está permitida ahora"_s;
    case E::TooManyRedirectsError:
        return u"el servidor redirigió demasiadas veces"_s;
    case E::InsecureRedirectError:
        return u"el servidor redirigió a una dirección no segura"_s;
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
        return u"no se pudo pasar por el proxy de la red"_s;
    // Qt's enum has more values than are listed, UnknownNetworkError among them; they end in the
    // generic clause below.
    default:
        break;
    }
    return u"error de red"_s;
}

QString operatorActionErrorText(const APIError &error)
{
    switch (error.kind()) {
    case APIError::Kind::networkError:
    case APIError::Kind::transport:
        return u"no hay conexión con el servidor"_s;
    case APIError::Kind::decodingError:
    case APIError::Kind::noData:
        return u"el servidor respondió algo inesperado"_s;
    case APIError::Kind::serverError:
        // 403 must be tested before the range check, which would otherwise swallow it. So 403
        // gives the extension clause, 404 or 422 the refusal by the switchboard, and 503 falls
        // through to the retry clause.
        if (error.status() == 403)
            return u"no está permitido desde esta extensión"_s;
        if (error.status() < 500)
            return u"la centralita no lo ha aceptado"_s;
        return u"el servidor no responde bien; inténtalo de nuevo"_s;
    case APIError::Kind::unauthorized:
        return u"la sesión ha caducado; vuelve a vincular este equipo"_s;
    case APIError::Kind::rateLimited:
        return u"demasiadas acciones seguidas; espera un momento"_s;
    case APIError::Kind::invalidURL:
        return u"error inesperado"_s;
    }
    return u"error inesperado"_s;
}
