/*
 * Turns the JSON replies of the attachment API into typed results. Both decoders unwrap the body
 * through dataOf and then check the type they need. A listing is all or nothing, while an upload
 * keeps whichever of its two parts can be read.
 */
#include "chat/AttachmentEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Only the key's presence is checked: a null "data" passes here and is refused by the caller's
// type check.
[[nodiscard]] Decoded<QJsonValue> dataOf(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || !doc.object().contains(QLatin1StringView("data")))
        return std::unexpected(DecodingError{QStringLiteral("data"), QStringLiteral("falta el sobre \"data\"")});
    return doc.object().value(QLatin1StringView("data"));
}

} // namespace

Decoded<QList<ChatAttachment>> decodeAttachmentList(const QByteArray &body)
{
    const auto data = dataOf(body);
    if (!data)
        return std::unexpected(data.error());
    if (!data->isArray())
        return std::unexpected(DecodingError{QStringLiteral("data"), QStringLiteral("se esperaba una lista")});
    QList<ChatAttachment> out;
    const QJsonArray array = data->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // One bad element drops the whole list, and its position goes into the error: the third
        // one is reported as "data[2]". An empty array is a valid, empty list.
        auto item = ChatAttachment::fromJson(array.at(i));
        if (!item)
            return std::unexpected(DecodingError{QStringLiteral("data[%1]").arg(i), item.error().detail});
        out.append(*item);
    }
    return out;
}

Decoded<UploadPayload> decodeUploadPayload(const QByteArray &body)
{
    const auto data = dataOf(body);
    if (!data)
        return std::unexpected(data.error());
    if (!data->isObject())
        return std::unexpected(DecodingError{QStringLiteral("data"), QStringLiteral("se esperaba un objeto")});
    const QJsonObject o = data->toObject();
    UploadPayload payload;
    const QJsonValue message = o.value(QLatin1StringView("message"));
    if (message.isObject()) {
        if (auto m = ConversationMessage::fromJson(message))
            payload.message = *m;
    }
    // A missing key yields an undefined value, which fromJson refuses like any non-object, so the
    // attachment just stays empty.
    if (auto a = ChatAttachment::fromJson(o.value(QLatin1StringView("attachment"))))
        payload.attachment = *a;
    return payload;
}
