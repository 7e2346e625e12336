/*
 * Works out the MIME type of an outgoing file and decides whether WhatsApp takes it. One table
 * serves both steps: its keys turn an extension into a type, and its values are the accepted
 * types. validateForWhatsApp() derives the type first, and its later checks on size, Ogg content
 * and caption all depend on that type.
 */
#include "chat/data/AttachmentMime.h"

#include "chat/WAOggOpus.h"
#include "chat/data/AttachmentFiles.h"

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QHash<QString, QString> &whatsAppMimeTypes()
{
    static const QHash<QString, QString> kTable = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/ogg")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("amr"), QStringLiteral("audio/amr")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("3gp"), QStringLiteral("video/3gpp")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("vcf"), QStringLiteral("text/vcard")},
    };
    return kTable;
}

QString mimeType(const QString &fileName, const QByteArray &bytes)
{
    const QString extension = pathExtension(fileName).toLower();
    const auto &table = whatsAppMimeTypes();
    // The extension was lower-cased to match the keys, so "FOTO.JPG" is found as "jpg".
    if (const auto it = table.constFind(extension); !extension.isEmpty() && it != table.cend())
        return *it;
    if (bytes.startsWith(QByteArrayView("\xFF\xD8")))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1A\n")))
        return QStringLiteral("image/png");
    if (bytes.startsWith(QByteArrayView("%PDF-")))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

std::optional<QString> validateForWhatsApp(const QString &fileName, const QByteArray &bytes, bool withCaption)
{
    const QString mime = mimeType(fileName, bytes);
    const auto &table = whatsAppMimeTypes();
    // This searches the values, not the keys. A file named "scan" that begins with "%PDF-"
    // therefore passes, while "application/octet-stream" is no value of the table and is refused.
    if (std::find(table.cbegin(), table.cend(), mime) == table.cend())
        return QStringLiteral("WhatsApp no admite este tipo de archivo. Se pueden enviar fotos JPG o PNG, audio, "
                              "vídeo MP4, PDF y documentos de Office.");
    if (bytes.isEmpty())
        return QStringLiteral("El archivo está vacío.");

    constexpr qint64 kMiB = 1024 * 1024;
    const bool picture = mime.startsWith(QLatin1String("image/"));
    // The limit is 1 MiB for a contact card, 5 for a picture and 16 for the rest. A picture of
    // exactly 5,242,880 bytes still passes.
    const qint64 limitMiB = mime == QLatin1String("text/vcard") ? 1 : picture ? 5 : whatsAppMediaBytes / kMiB;
    if (bytes.size() > limitMiB * kMiB)
        return QStringLiteral("El archivo es demasiado grande para WhatsApp (máximo %1 MB%2).")
            .arg(limitMiB)
            .arg(picture ? QStringLiteral(" en fotos") : QString());
    // Both "ogg" and "opus" names lead here, so the content has to confirm the codec that the
    // extension cannot.
    if (mime == QLatin1String("audio/ogg") && !WAOggOpus::isOggOpus(bytes))
        return QStringLiteral("WhatsApp solo admite audio OGG grabado con opus (el de las notas de voz).");
    // Among the types still possible here, this prefix covers PDF and the Office formats.
    if (withCaption && mime.startsWith(QLatin1String("application/")))
        return QStringLiteral("WhatsApp no admite texto junto a un documento: envía el texto en un mensaje aparte.");
    return std::nullopt;
}
