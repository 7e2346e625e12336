/*
 * Checks how attachment records, error answers and response envelopes are read from JSON, without
 * any network. A record needs its id and message id; other fields fall back to defaults or are
 * converted leniently, and a written record must read back equal. Error answers yield a code and a
 * text even when the body is empty or is not JSON. The envelope readers refuse a listing as a
 * whole if one element is bad, whereas an upload answer tolerates unusable parts as long as its
 * "data" envelope is there.
 */
#include "chat/ChatAttachment.h"
#include "chat/ChatAttachmentError.h"
#include "chat/AttachmentEnvelope.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Text that does not parse gives an empty object, which then fails for its missing id like any
// other record without one.
Decoded<ChatAttachment> decode(const char *json)
{
    return ChatAttachment::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

} // namespace

TEST(ChatAttachment, DefaultsAndLenientReads)
{
    // Two ids are enough for a record. The address is not a fixed default but is built from the
    // id: 5 gives /api/v2/attachments/5.
    const auto minimal = decode(R"({"id":5,"message_id":9})");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->index, 0);
    EXPECT_EQ(minimal->direction, QStringLiteral("inbound"));
    EXPECT_EQ(minimal->kind, QStringLiteral("other"));
    EXPECT_EQ(minimal->mime, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(minimal->name, QStringLiteral("Adjunto"));
    EXPECT_EQ(minimal->size, 0);
    EXPECT_EQ(minimal->width, std::nullopt);
    EXPECT_EQ(minimal->status, QStringLiteral("stored"));
    EXPECT_EQ(minimal->url, QStringLiteral("/api/v2/attachments/5"));
    EXPECT_EQ(minimal->thumbUrl, std::nullopt);

    // Convertible values are converted: "42" becomes 42, 7.9 is cut to 7 and the number 123
    // becomes a name. What cannot be read as a number counts as absent: "1,5" leaves the size at 0
    // and true leaves the width unset.
    const auto loose = decode(R"({"id":"42","message_id":7.9,"size":"1,5","name":123,"width":true})");
    ASSERT_TRUE(loose.has_value());
    EXPECT_EQ(loose->id, 42);
    EXPECT_EQ(loose->messageId, 7);
    EXPECT_EQ(loose->size, 0);
    EXPECT_EQ(loose->name, QStringLiteral("123"));
    EXPECT_EQ(loose->width, std::nullopt);

    // The ids are the exception to the leniency: an unreadable or missing one fails the whole
    // record, with the same detail for either id.
    for (const char *json : {R"({"id":"abc","message_id":1})", R"({"id":5})", R"({"message_id":5})"}) {
        const auto failed = decode(json);
        ASSERT_FALSE(failed.has_value()) << json;
        EXPECT_EQ(failed.error().detail, QStringLiteral("adjunto sin id"));
    }
}

TEST(ChatAttachment, StatusLinesAndExtensions)
{
    // The comparison is case-sensitive, so "Pending" is an unknown status and gets the general
    // failure text. A stored file has no line at all.
    const std::pair<const char *, std::optional<QString>> statuses[] = {
        {"stored", std::nullopt},
        {"pending", QStringLiteral("Descargando de WhatsApp…")},
        {"Pending", QStringLiteral("No se pudo descargar de WhatsApp")},
        {"too_large", QStringLiteral("Archivo demasiado grande")},
        {"expired", QStringLiteral("Ya no está disponible (se guardan 3 meses)")},
    };
    ChatAttachment a;
    for (const auto &[status, line] : statuses) {
        a.status = QLatin1String(status);
        EXPECT_EQ(a.statusText(), line) << status;
    }
    // The last dot counts and the result is in lower case. A name whose single dot comes first,
    // like .bashrc, has no extension and gives "bin".
    const std::pair<const char *, const char *> names[] = {
        {"Foto.JPG", "jpg"}, {"sin-punto", "bin"}, {"copia.tar.gz", "gz"}, {".bashrc", "bin"}};
    for (const auto &[name, ext] : names) {
        a.name = QString::fromUtf8(name);
        EXPECT_EQ(a.fileExtension(), QLatin1String(ext)) << name;
    }
}

TEST(ChatAttachment, WrittenRecordReadsBackUnchanged)
{
    ChatAttachment a;
    a.id = 13002;
    a.messageId = 5001;
    a.kind = QStringLiteral("image");
    a.width = 960;
    a.height = 720;
    a.url = QStringLiteral("/api/v2/attachments/13002");
    a.thumbUrl = a.url + QStringLiteral("?variant=thumb");
    EXPECT_EQ(ChatAttachment::fromJson(a.toJson()).value(), a);
    // An unset width is left out of the JSON rather than written as null or zero.
    a.width.reset();
    EXPECT_FALSE(a.toJson().contains(QStringLiteral("width")));
}

TEST(ChatAttachment, ErrorsFromResponses)
{
    struct Case {
        int status;
        QByteArray body;
        QString code, message;
    };
    // The code and the text fall back separately: {"code":"boom"} keeps its code and gets the text
    // for its status, while a body with a message alone keeps that and gets "http_413". A code
    // that is a number is ignored. For 429 the fixed text replaces even the server's own message
    // "x".
    const Case cases[] = {
        {500, R"({"error":{"code":"boom"}})", QStringLiteral("boom"), QStringLiteral("Error del servidor (500)")},
        {401, "<html>", QStringLiteral("http_401"), QStringLiteral("La sesión ha caducado. Vuelve a vincular este equipo.")},
        {413, R"({"error":{"message":"Muy grande"}})", QStringLiteral("http_413"), QStringLiteral("Muy grande")},
        {429, R"({"error":{"code":7,"message":"x"}})", QStringLiteral("http_429"),
         QStringLiteral("Demasiadas peticiones seguidas. Espera un momento.")},
        {502, "", QStringLiteral("http_502"), QStringLiteral("Error del servidor (502)")},
    };
    for (const Case &c : cases) {
        const ChatAttachmentError e = ChatAttachmentError::fromResponse(c.status, c.body);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.code, c.code) << c.status;
        EXPECT_EQ(e.description(), c.message) << c.status;
    }
    EXPECT_EQ(ChatAttachmentError::notFound().message, QStringLiteral("Adjunto no encontrado."));
    EXPECT_EQ(ChatAttachmentError::notFound().status, 404);
}

TEST(ChatAttachment, EnvelopesOfListingsAndUploads)
{
    // Unknown keys beside "data" are ignored and ids may be strings, as in single records.
    const auto list = decodeAttachmentList(R"({"data":[{"id":1,"message_id":2},{"id":"3","message_id":4}],"extra":1})");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 2);
    // One element without message_id fails the whole listing, so a caller never takes a partial
    // list for a complete one.
    EXPECT_FALSE(decodeAttachmentList(R"({"data":[{"id":1,"message_id":2},{"id":5}]})").has_value());
    EXPECT_FALSE(decodeAttachmentList(R"({"items":[]})").has_value());
    EXPECT_FALSE(decodeAttachmentList("<html>").has_value());

    // The envelope is valid, so decoding succeeds; a null message and an attachment without
    // message_id simply come back unset.
    const auto neither = decodeUploadPayload(R"({"data":{"message":null,"attachment":{"id":5}}})");
    ASSERT_TRUE(neither.has_value());
    EXPECT_FALSE(neither->message.has_value());
    EXPECT_FALSE(neither->attachment.has_value());
    EXPECT_FALSE(decodeUploadPayload(R"({"message":{}})").has_value());
}
