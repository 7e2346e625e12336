// The chat's file upload: one multipart/form-data POST with the file and an
// optional caption, answered in the usual envelope.
#include "api/APIClient.h"

#include "api/DemoMode.h"
#include "platform/Clock.h"
#include "platform/OwnedReply.h"
#include "platform/Required.h"
#include "platform/StartGate.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Multipart syntax ends every header line and delimiter with CR LF; a bare line feed would not do.
const QByteArray crlf = QByteArrayLiteral("\r\n");

// Tests UTF-16 units for 0x00 to 0x1F and 0x7F, so a tab (0x09) counts as well as a line break. An
// empty text has none.
bool hasControlCharacter(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return true;
    }
    return false;
}

// A quoted-string: the quote and the backslash go behind a backslash, so a
// name cannot end the parameter early or add one of its own.
QByteArray quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    // Backslashes go first: done second, it would double the one just put before a quote, and a"b
    // would become a\\"b, whose quote ends the string early.
    out.replace('\\', QByteArrayLiteral("\\\\"));
    out.replace('"', QByteArrayLiteral("\\\""));
    return '"' + out + '"';
}

// Nine characters of prefix and the 36 of a random UUID make 45, within the 70 that multipart
// allows a boundary.
QByteArray newBoundary()
{
    return "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

} // namespace

// The file name is judged before the type, so when both are bad the caller hears of the name.
std::optional<QString> APIClient::multipartFieldProblem(const QString &fileName, const QString &mimeType)
{
    if (hasControlCharacter(fileName))
        return u"El nombre del archivo no puede contener saltos de línea ni caracteres de control"_s;
    // type/subtype with optional token parameters: nothing a header could be
    // continued or split with.
    static const QRegularExpression mediaType(
        uR"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+(\s*;\s*[A-Za-z0-9!#$&^_.+-]+=[A-Za-z0-9!#$&^_.+-]+)*$)"_s);
    // "image/png" and "text/plain; charset=utf-8" match; "image" and an empty type do not, nor
    // does a quoted parameter value.
    if (!mediaType.match(mimeType).hasMatch())
        return u"El tipo del archivo no es válido"_s;
    return std::nullopt;
}

QByteArray APIClient::multipartBody(const QByteArray &boundary, const QByteArray &data, const QString &fileName,
                                    const QString &mimeType, const std::optional<QString> &caption)
{
    const QByteArray delimiter = "--" + boundary;
    QByteArray body;
    // The 512 bytes are room for part headers; a long caption merely makes the array grow.
    body.reserve(data.size() + 512);
    // An empty caption gets no part. uploadMultipart() repeats this condition when it counts
    // delimiters, so the two must change together.
    if (caption && !caption->isEmpty()) {
        body += delimiter + crlf;
        body += "Content-Disposition: form-data; name=\"caption\"" + crlf + crlf;
        body += caption->toUtf8() + crlf;
    }
    body += delimiter + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=" + quoted(fileName) + crlf;
    body += "Content-Type: " + mimeType.toUtf8() + crlf + crlf;
    body += data;
    // The line break before the closing delimiter belongs to the delimiter, so the file's bytes
    // arrive without an extra one.
    body += crlf + delimiter + "--" + crlf;
    return body;
}

QCoro::Task<APIResult<APIResponse<ConversationMessage>>>
APIClient::uploadMultipart(APIEndpoint endpoint, QByteArray data, QString fileName, QString mimeType,
                           std::optional<QString> caption)
{
    using Result = APIResult<APIResponse<ConversationMessage>>;
    const InFlight counted(*this);
    // Serves the demo and the live answer alike, on the calling thread whatever the size. It uses
    // the client, so it may run only after a wait that has shown the client is still there.
    const auto decoded = [this](const QByteArray &bytes) -> Result {
        auto envelope = decodeBodyAt<APIResponse<ConversationMessage>>(bytes, decodingTime());
        if (!envelope)
            return std::unexpected(APIError::decodingError(envelope.error()));
        return std::move(*envelope);
    };

    // The demo branches off before the name check, the start gate and the token; none of them
    // applies to it.
    if (m_config.demoActive()) {
        const QJsonObject demoBody{{u"content"_s, caption.value_or(QString())},
                                   {u"mime"_s, mimeType},
                                   {u"file_name"_s, fileName}};
        // The answer is made at the pause's end: the message is dated then.
        auto pausing = pause(m_config.demoUploadDelay);
        const bool paused = co_await pausing;
        std::optional<QByteArray> bytes;
        // A false pause means the client has gone: its clock must not be read, and `bytes` stays
        // empty for the test below.
        if (paused) {
            auto collecting = collect(DemoMode::cannedResponseAsync(
                endpoint, demoBody, required(m_config.clock, "APIClient: clock").now()));
            bytes = co_await collecting;
        }
        if (!bytes) {
            Result closed(std::unexpect, closedBeforeAnswer());
            co_return closed;
        }
        Result result = decoded(*bytes);
        co_return result;
    }

    if (const auto problem = multipartFieldProblem(fileName, mimeType)) {
        Result refused(std::unexpect, APIError::decodingError(DecodingError{u"file"_s, *problem}));
        co_return refused;
    }
    auto opening = startGateOpened();
    const bool open = co_await opening;
    if (!open) {
        Result closed(std::unexpect, closedBeforeAnswer());
        co_return closed;
    }
    // Read after the gate has opened, and once: the URL and the token check must judge the same
    // address.
    const QString base = m_config.baseURL();
    const auto url = requestURL(base, endpoint, std::nullopt);
    if (!url) {
        Result invalid(std::unexpect, APIError::invalidURL());
        co_return invalid;
    }

    QByteArray boundary = newBoundary();
    QByteArray body = multipartBody(boundary, data, fileName, mimeType, caption);
    // A boundary the content happens to hold would cut the body short.
    while (body.count("--" + boundary) != 2 + ((caption && !caption->isEmpty()) ? 1 : 0)) {
        // "--" and the boundary stand twice without a caption (before the file, at the end) and
        // three times with one. Another count means the content holds it too, so a new one is
        // drawn.
        boundary = newBoundary();
        body = multipartBody(boundary, data, fileName, mimeType, caption);
    }

    QNetworkRequest request(*url);
    request.setTransferTimeout(int(m_config.uploadTimeout.count()));
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_config.tls)
        request.setSslConfiguration(*m_config.tls);
    // The token goes along only when mayCarryToken() accepts the URL against the base; otherwise
    // the request is sent without an Authorization header.
    if (const auto token = m_config.token()) {
        if (mayCarryToken(*url, QUrl(base)))
            request.setRawHeader("Authorization", (u"Bearer "_s + *token).toUtf8());
    }
    consolePrint(u"[API] >>> POST "_s + url->toString(QUrl::FullyEncoded) + u" (multipart, "_s
                 + QString::number(data.size()) + u" bytes)"_s);

    // Larger files get longer: the deadline grows with what the body carries.
    const auto deadline = m_config.uploadDeadline
        + std::chrono::milliseconds(body.size() * 1000 / std::max<qint64>(1, m_config.uploadBytesPerSecond));
    const OwnedReply reply(m_network->post(request, body));
    // With the default settings a body of 6,553,600 bytes gets 160 s: 60 s plus 100 s at 65,536
    // bytes a second. The lower bound of 1 keeps a rate of zero from dividing by zero.
    auto finishing = finishWithin(reply.get(), deadline);
    const ReplyEnd end = co_await finishing;
    if (end == ReplyEnd::gone || !reply) {
        Result closed(std::unexpect, closedBeforeAnswer());
        co_return closed;
    }
    // Judged before the status, because an aborted reply may already have received its status
    // line.
    if (end == ReplyEnd::deadlinePassed) {
        Result late(std::unexpect, deadlinePassed(deadline));
        co_return late;
    }

    // The status is looked at before error(): Qt sets an error for a 404 too, and that must end as
    // a server error, not a transport one.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        if (reply->error() != QNetworkReply::NoError) {
            Result failed(std::unexpect, APIError::transport(TransportError{reply->error(), reply->errorString()}));
            co_return failed;
        }
        Result none(std::unexpect, APIError::noData());
        co_return none;
    }
    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    consolePrint(u"[API] <<< "_s + QString::number(status) + u" ("_s + QString::number(bytes.size()) + u" bytes)"_s);
    if (status >= 200 && status <= 299) {
        Result result = decoded(bytes);
        co_return result;
    }
    if (status == 401) {
        Result unauthorized(std::unexpect, APIError::unauthorized());
        co_return unauthorized;
    }
    // Stays empty when the body is not a JSON object or its "error" is not a string; the status is
    // reported either way.
    std::optional<QString> message;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject() && doc.object().value(u"error"_s).isString())
        message = doc.object().value(u"error"_s).toString();
    Result refused(std::unexpect, APIError::serverError(status, std::move(message)));
    co_return refused;
}
