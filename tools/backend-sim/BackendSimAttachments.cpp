// The attachment API of the stand-in ("/api/v2/"): listings with paging,
// the files at the records' "url" and "thumb_url", and multipart uploads, all
// answered from the same simulated inbox as demo mode.
#include "BackendSim.h"

#include "api/DemoMode.h"
#include "demo/SimulatedBackends.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// The message is left out of the body altogether when none is given, so a client can tell a bare
// code, such as the one with the 401, from a code with a text to show.
BackendSim::Reply v2Error(int status, const QString &code, const std::optional<QString> &message = std::nullopt)
{
    QJsonObject inner{{u"code"_s, code}};
    if (message)
        inner.insert(u"message"_s, *message);
    return {status, QJsonDocument(QJsonObject{{u"error"_s, inner}}).toJson(QJsonDocument::Compact),
            QByteArrayLiteral("application/json")};
}

BackendSim::Reply v2Data(const QJsonValue &data)
{
    return {200, QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact),
            QByteArrayLiteral("application/json")};
}

// Takes one to eighteen ASCII digits, which fit a qint64, so toLongLong cannot overflow. A sign, a
// space or an empty text gives nothing; "0" passes, and leading zeros are dropped by the
// conversion.
std::optional<qint64> positiveNumber(const QString &text)
{
    static const QRegularExpression digits(u"^[0-9]{1,18}$"_s);
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// One part of a multipart/form-data body.
struct Part {
    QString name;
    // Set only when the disposition carries a filename, even an empty one; the upload handlers use
    // that to tell a file from a plain field.
    std::optional<QString> fileName;
    QByteArray type;
    QByteArray content;
};

// The value of `key` in a part's disposition: a quoted-string whose
// backslash escapes are undone; empty when it is missing or unterminated.
QString dispositionValue(const QByteArray &disposition, const QByteArray &key)
{
    // The leading "; " keeps a search for name from landing inside filename="...", which also ends
    // in name=" but has no separator right before it.
    const QByteArray marker = "; " + key + "=\"";
    const qsizetype start = disposition.indexOf(marker);
    if (start < 0)
        return {};
    QByteArray value;
    for (qsizetype at = start + marker.size(); at < disposition.size(); ++at) {
        const char ch = disposition.at(at);
        if (ch == '"')
            return QString::fromUtf8(value);
        // A backslash is dropped and the byte after it is taken as it is, so an escaped quote does
        // not end the value: a\"b between the quotes reads as a"b.
        if (ch == '\\' && at + 1 < disposition.size())
            ++at;
        value.append(disposition.at(at));
    }
    return {};
}

// Nothing when the body is not a well-formed multipart body of `boundary`.
std::optional<QList<Part>> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = "--" + boundary;
    // The body has to open with the delimiter line and end with the closing delimiter and its line
    // break; text before or after these is refused.
    if (boundary.isEmpty() || !body.startsWith(delimiter + "\r\n") || !body.endsWith("\r\n" + delimiter + "--\r\n"))
        return std::nullopt;
    QList<Part> parts;
    qsizetype at = delimiter.size() + 2;
    // Offset of the line break before the closing delimiter, which takes six bytes beyond the
    // delimiter itself: two line breaks and "--". After the last part, at lands two bytes before
    // the body's end, past this offset, and the loop stops. A body with no parts starts out past
    // it and gives an empty list, not a failure.
    const qsizetype end = body.size() - delimiter.size() - 6;
    while (at <= end) {
        qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            return std::nullopt;
        const QByteArray raw = body.mid(at, next - at);
        // The first blank line ends the headers, so later blank lines stay in the content. One
        // part without it fails the whole body.
        const qsizetype split = raw.indexOf("\r\n\r\n");
        if (split < 0)
            return std::nullopt;
        Part part;
        for (const QByteArray &line : raw.left(split).split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.startsWith("Content-Disposition: form-data")) {
                part.name = dispositionValue(header, "name");
                if (header.contains("; filename=\""))
                    part.fileName = dispositionValue(header, "filename");
            } else if (header.startsWith("Content-Type: ")) {
                part.type = header.mid(14);
            }
        }
        part.content = raw.mid(split + 4);
        parts.append(part);
        // Skips the line break, the delimiter and the two bytes after it, which are a line break
        // before another part or the "--" of the closing delimiter.
        at = next + 2 + delimiter.size() + 2;
    }
    return parts;
}

} // namespace

// Answers in a fixed order: the whole API missing, a reply set for the route, the bearer check,
// then the path. The first two return early, so no X-ZQ-API header is added to them and a set
// reply needs no valid token.
BackendSim::Reply BackendSim::attachments(const RecordedRequest &request)
{
    if (!m_attachmentsOffered)
        return {404, QByteArrayLiteral("<html><body>Not Found</body></html>"), QByteArrayLiteral("text/html")};
    if (auto it = m_replies.constFind(request.route); it != m_replies.constEnd())
        return *it;

    Reply reply = [&]() -> Reply {
        if (!bearerMatches(request))
            return v2Error(401, u"no_autorizado"_s);
        // Drops the eight characters of "/api/v2/": "/api/v2/conversations/12/attachments" becomes
        // conversations, 12 and attachments.
        const QStringList segments = request.url.path().mid(8).split(u'/');
        // conversations/<id>/attachments
        if (segments.size() == 3 && segments[0] == u"conversations"_s && segments[2] == u"attachments"_s) {
            const auto conversation = positiveNumber(segments[1]);
            if (!conversation)
                return v2Error(400, u"conversacion"_s, u"Conversación no válida"_s);
            if (request.method == "GET")
                return attachmentList(*conversation, request);
            if (request.method == "POST")
                return attachmentUpload(*conversation, request);
            return v2Error(405, u"metodo"_s);
        }
        // attachments/<id>
        if (segments.size() == 2 && segments[0] == u"attachments"_s && request.method == "GET") {
            const auto id = positiveNumber(segments[1]);
            if (!id)
                return v2Error(404, u"no_existe"_s, u"Adjunto no encontrado"_s);
            const bool thumbnail = QUrlQuery(request.url).queryItemValue(u"variant"_s) == u"thumb"_s;
            return attachmentFile(*id, thumbnail);
        }
        return v2Error(404, u"ruta"_s, u"Ruta no encontrada"_s);
    }();
    // The server tells that it offers the API on every answer, errors too.
    reply.headers.append({QByteArrayLiteral("X-ZQ-API"), QByteArrayLiteral("2")});
    return reply;
}

BackendSim::Reply BackendSim::attachmentList(qint64 conversationId, const RecordedRequest &request)
{
    const QUrlQuery query(request.url);
    std::optional<qint64> before;
    // A parameter that is absent lists without a bound, while one that is present but empty or not
    // a number is refused.
    if (query.hasQueryItem(u"before_message_id"_s)) {
        before = positiveNumber(query.queryItemValue(u"before_message_id"_s));
        if (!before)
            return v2Error(400, u"parametro"_s, u"before_message_id no válido"_s);
    }
    QList<ChatAttachment> list = demo::installSimulatedBackends().listAttachments(conversationId, before);
    // Keeps the end of the list: 25 attachments with a page size of 10 leave the last 10, from
    // index 15. A size of zero or less turns paging off.
    if (m_attachmentPageSize > 0 && list.size() > m_attachmentPageSize)
        list = list.mid(list.size() - m_attachmentPageSize);
    QJsonArray rows;
    for (const ChatAttachment &a : std::as_const(list))
        rows.append(a.toJson());
    return v2Data(rows);
}

BackendSim::Reply BackendSim::attachmentUpload(qint64 conversationId, const RecordedRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!type.startsWith(prefix))
        return v2Error(400, u"formato"_s, u"Se esperaba multipart/form-data"_s);
    const auto parts = parseMultipart(request.body, type.mid(prefix.size()));
    if (!parts)
        return v2Error(400, u"formato"_s, u"Cuerpo multipart no válido"_s);
    ReceivedUpload upload;
    bool hasFile = false;
    for (const Part &part : *parts) {
        if (part.fileName && part.name == u"file"_s) {
            hasFile = true;
            upload.fileName = *part.fileName;
            upload.fileType = QString::fromUtf8(part.type);
            upload.fileBytes = part.content;
        } else {
            upload.fields.insert(part.name, QString::fromUtf8(part.content));
        }
    }
    // Recorded before the checks that follow, so refused uploads with a readable body are kept
    // too.
    m_uploads.append(upload);
    if (!hasFile || upload.fileType.isEmpty())
        return v2Error(400, u"archivo"_s, u"Falta el archivo"_s);
    const QString clientRef = upload.fields.value(u"client_ref"_s);
    if (clientRef.isEmpty())
        return v2Error(400, u"client_ref"_s, u"Falta client_ref"_s);
    if (upload.fileBytes.size() > m_uploadLimit)
        return v2Error(413, u"demasiado_grande"_s);
    std::optional<QString> caption;
    if (upload.fields.contains(u"caption"_s))
        caption = upload.fields.value(u"caption"_s);
    const QByteArray answer = demo::installSimulatedBackends().uploadAttachment(
        conversationId, upload.fileBytes, upload.fileName, upload.fileType, caption, clientRef);
    return {200, answer, QByteArrayLiteral("application/json")};
}

BackendSim::Reply BackendSim::mediaUpload(const APIEndpoint &endpoint, const RecordedRequest &request)
{
    const auto refused = [](const QString &text) {
        return Reply{400, QJsonDocument(QJsonObject{{u"success"_s, false}, {u"error"_s, text}}).toJson(
                              QJsonDocument::Compact)};
    };
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!type.startsWith(prefix))
        return refused(u"Se esperaba multipart/form-data"_s);
    const auto parts = parseMultipart(request.body, type.mid(prefix.size()));
    if (!parts)
        return refused(u"Cuerpo multipart no válido"_s);
    ReceivedUpload upload;
    for (const Part &part : *parts) {
        if (part.fileName && part.name == u"file"_s) {
            upload.fileName = *part.fileName;
            upload.fileType = QString::fromUtf8(part.type);
            upload.fileBytes = part.content;
        } else {
            upload.fields.insert(part.name, QString::fromUtf8(part.content));
        }
    }
    m_mediaUploads.append(upload);
    // The type stays empty both without a file part and with one that names no type, so this one
    // test covers the two cases.
    if (upload.fileType.isEmpty())
        return refused(u"Falta el archivo"_s);
    // The demo answer is built from the caption, type and name alone; the file's bytes stay in the
    // recorded upload.
    const QJsonObject demoBody{{u"content"_s, upload.fields.value(u"caption"_s)},
                               {u"mime"_s, upload.fileType},
                               {u"file_name"_s, upload.fileName}};
    return {200, DemoMode::cannedResponse(endpoint, demoBody, clock().now()),
            QByteArrayLiteral("application/json")};
}

BackendSim::Reply BackendSim::attachmentFile(qint64 id, bool thumbnail)
{
    demo::SimulatedBackends &backends = demo::installSimulatedBackends();
    QString mime;
    {
        // The guard's block ends before storedAttachmentData is called, so the inbox lock is held
        // just for the search of the MIME type.
        std::lock_guard guard(backends.inbox().lock());
        for (const WADemoData::Att &a : std::as_const(backends.inbox().attachmentList)) {
            if (a.id == id)
                mime = a.mime;
        }
    }
    const auto bytes = backends.storedAttachmentData(id);
    if (!bytes)
        return v2Error(404, u"no_existe"_s, u"Adjunto no encontrado"_s);
    if (thumbnail) {
        QByteArray copy = *bytes;
        QBuffer source(&copy);
        QImageReader reader(&source);
        const QImage picture = reader.read();
        // Data that cannot be read as an image falls through to the original bytes and type below.
        if (!picture.isNull()) {
            QByteArray jpeg;
            QBuffer out(&jpeg);
            out.open(QIODevice::WriteOnly);
            // The picture is fitted into 320 by 320 with its proportions kept: 1600 by 1200
            // becomes 320 by 240, and a smaller one is enlarged, 100 by 50 to 320 by 160.
            picture.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&out, "JPEG", 80);
            return {200, jpeg, QByteArrayLiteral("image/jpeg")};
        }
    }
    return {200, *bytes, mime.isEmpty() ? QByteArrayLiteral("application/octet-stream") : mime.toUtf8()};
}
