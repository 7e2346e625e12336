/*
 * Builds the error values for attachment operations, from fixed texts or from a server's reply.
 * For a reply, fromResponse lets V2ErrorBody::parse pick out what the body offers and fills each
 * gap from the status. Factories that name no origin keep the struct's default, attachmentAPI.
 */
#include "chat/ChatAttachmentError.h"

#include "api/APIError.h"

#include <QJsonDocument>
#include <QJsonObject>

ChatAttachmentError ChatAttachmentError::invalidURL()
{
    return {0, QStringLiteral("url"), QStringLiteral("Dirección de adjunto no válida")};
}

// Carries status 404 although no reply is read here, so code that tests the status sees it like a
// server's not-found answer.
ChatAttachmentError ChatAttachmentError::notFound()
{
    return {404, QStringLiteral("no_existe"), QStringLiteral("Adjunto no encontrado.")};
}

ChatAttachmentError ChatAttachmentError::notAnImage()
{
    return {0, QStringLiteral("imagen"), QStringLiteral("No se pudo mostrar la imagen")};
}

ChatAttachmentError ChatAttachmentError::tooLarge()
{
    return {0, QStringLiteral("demasiado_grande"), QStringLiteral("Archivo demasiado grande")};
}

// Shares its code with tooLarge; only the message tells the two apart.
ChatAttachmentError ChatAttachmentError::downloadTooLarge()
{
    return {0, QStringLiteral("demasiado_grande"),
            QStringLiteral("El archivo es más grande de lo anunciado: se detuvo la descarga")};
}

// Statuses without a text of their own show their number: 503 gives "Error del servidor (503)".
QString fallbackMessage(int status)
{
    switch (status) {
    case 401: return QStringLiteral("La sesión ha caducado. Vuelve a vincular este equipo.");
    case 413: return QStringLiteral("El archivo es demasiado grande.");
    case 429: return QStringLiteral("Demasiadas peticiones seguidas. Espera un momento.");
    default: return QStringLiteral("Error del servidor (%1)").arg(status);
    }
}

// Never fails: a body that is not JSON, or has no "error" object, returns with both members empty,
// and the caller supplies the rest.
V2ErrorBody V2ErrorBody::parse(const QByteArray &body)
{
    V2ErrorBody out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return out;
    const QJsonValue error = doc.object().value(QLatin1StringView("error"));
    if (error.isUndefined() || error.isNull())
        return out;
    if (!error.isObject())
        return out;
    const QJsonObject inner = error.toObject();
    const QJsonValue code = inner.value(QLatin1StringView("code"));
    const QJsonValue message = inner.value(QLatin1StringView("message"));
    // A wrongly typed member makes the body unreadable as a whole.
    if ((!code.isUndefined() && !code.isNull() && !code.isString())
        || (!message.isUndefined() && !message.isNull() && !message.isString()))
        return out;
    // Both types were checked before either value is stored, so a valid code beside a numeric
    // message is dropped too. A null or absent member stays empty without affecting the other.
    if (code.isString())
        out.code = code.toString();
    if (message.isString())
        out.message = message.toString();
    return out;
}

// A 413 whose body has only the code "limite" keeps that code and takes the 413 fallback text. A
// 502 with an HTML body becomes "http_502" and "Error del servidor (502)". An empty message string
// counts as present and is kept.
ChatAttachmentError ChatAttachmentError::fromResponse(int status, const QByteArray &body)
{
    const V2ErrorBody parsed = V2ErrorBody::parse(body);
    return {status, parsed.code.value_or(QStringLiteral("http_%1").arg(status)),
            parsed.message.value_or(fallbackMessage(status))};
}

// The wording is delegated to APIError. The Qt error code is not kept as a field: callers see
// status 0 and the origin network.
ChatAttachmentError ChatAttachmentError::network(QNetworkReply::NetworkError code, const QString &transportText)
{
    const QString text = APIError::transport(TransportError{code, transportText}).errorDescription();
    return {0, QStringLiteral("red"), text, Origin::network};
}

ChatAttachmentError ChatAttachmentError::badServerResponse()
{
    return {0, QStringLiteral("respuesta"), QStringLiteral("Respuesta del servidor no válida"), Origin::network};
}

ChatAttachmentError ChatAttachmentError::decoding(const DecodingError &error)
{
    return {0, QStringLiteral("datos"), QStringLiteral("Error de datos: ") + error.description(), Origin::decoding};
}

ChatAttachmentError ChatAttachmentError::file(const QString &what)
{
    return {0, QStringLiteral("archivo"), what, Origin::file};
}

// The origin, not the code text, is what makes isCancellation() true.
ChatAttachmentError ChatAttachmentError::cancelled()
{
    return {0, QStringLiteral("cancelado"), QStringLiteral("Descarga cancelada"), Origin::cancelled};
}
