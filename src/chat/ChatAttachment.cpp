/*
 * Converts an attachment record from and to JSON and derives a status line and a file extension
 * from its fields. Reading starts from a default-built struct, whose initial values serve as the
 * fallbacks for text fields the reader cannot supply.
 */
#include "chat/ChatAttachment.h"

#include "chat/data/AttachmentFiles.h"
#include "model/JsonReaders.h"

Decoded<ChatAttachment> ChatAttachment::fromJson(const QJsonValue &value)
{
    // Shared by the three ways to fail: not an object, no id, no message id. It names no position;
    // decodeAttachmentList adds that for list elements.
    const DecodingError noId{{}, QStringLiteral("adjunto sin id")};
    if (!value.isObject())
        return std::unexpected(noId);
    const QJsonObject o = value.toObject();
    ChatAttachment a;
    const auto id = decodeLenientInt(o, QLatin1StringView("id"));
    if (!id)
        return std::unexpected(noId);
    const auto messageId = decodeLenientInt(o, QLatin1StringView("message_id"));
    if (!messageId)
        return std::unexpected(noId);
    a.id = *id;
    a.messageId = *messageId;
    a.index = decodeLenientInt(o, QLatin1StringView("index")).value_or(0);
    // Passing the field's own value as the fallback keeps the default declared in the struct, so a
    // record without a direction stays "inbound".
    a.direction = decodeLenientString(o, QLatin1StringView("direction")).value_or(a.direction);
    a.kind = decodeLenientString(o, QLatin1StringView("kind")).value_or(a.kind);
    a.mime = decodeLenientString(o, QLatin1StringView("mime")).value_or(a.mime);
    a.name = decodeLenientString(o, QLatin1StringView("name")).value_or(a.name);
    a.size = decodeLenientInt(o, QLatin1StringView("size")).value_or(0);
    // Width and height stay optional so that an unknown dimension differs from 0, unlike size and
    // index, where a missing value becomes 0.
    a.width = decodeLenientInt(o, QLatin1StringView("width"));
    a.height = decodeLenientInt(o, QLatin1StringView("height"));
    a.status = decodeLenientString(o, QLatin1StringView("status")).value_or(a.status);
    // Needs a.id, so it must come after the id is stored. Without a "url", id 57 gives
    // "/api/v2/attachments/57".
    a.url = decodeLenientString(o, QLatin1StringView("url"))
                .value_or(QStringLiteral("/api/v2/attachments/") + QString::number(a.id));
    a.thumbUrl = decodeLenientString(o, QLatin1StringView("thumb_url"));
    return a;
}

// The url is written even if fromJson derived it from the id, so reading the result back does not
// depend on that fallback.
QJsonObject ChatAttachment::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("id"), id);
    o.insert(QLatin1StringView("index"), index);
    o.insert(QLatin1StringView("direction"), direction);
    o.insert(QLatin1StringView("kind"), kind);
    o.insert(QLatin1StringView("mime"), mime);
    o.insert(QLatin1StringView("name"), name);
    o.insert(QLatin1StringView("size"), size);
    insertIfPresent(o, QLatin1StringView("width"), width);
    insertIfPresent(o, QLatin1StringView("height"), height);
    o.insert(QLatin1StringView("status"), status);
    o.insert(QLatin1StringView("url"), url);
    o.insert(QLatin1StringView("message_id"), messageId);
    insertIfPresent(o, QLatin1StringView("thumb_url"), thumbUrl);
    return o;
}

// The comparison is exact and case-sensitive, and a status not listed here, an empty one included,
// gets the general failure text. A record that came without a status was read as "stored" and so
// shows no line.
std::optional<QString> ChatAttachment::statusText() const
{
    if (status == QLatin1String("stored"))
        return std::nullopt;
    if (status == QLatin1String("pending"))
        return QStringLiteral("Descargando de WhatsApp…");
    if (status == QLatin1String("too_large"))
        return QStringLiteral("Archivo demasiado grande");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Ya no está disponible (se guardan 3 meses)");
    return QStringLiteral("No se pudo descargar de WhatsApp");
}

QString ChatAttachment::fileExtension() const
{
    const QString extension = pathExtension(name);
    return extension.isEmpty() ? QStringLiteral("bin") : extension.toLower();
}
