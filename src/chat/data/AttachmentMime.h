#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// What WhatsApp takes: the MIME type of a file and the checks before a file
// is queued for a WhatsApp conversation.

// The largest file WhatsApp carries: media (and anything sent from here) and
// the documents a customer may send.
inline constexpr qint64 whatsAppMediaBytes = 16 * 1024 * 1024;
inline constexpr qint64 whatsAppDocumentBytes = 100 * 1024 * 1024;

// Lower-case extension -> MIME type sent; its values are the types WhatsApp accepts.
const QHash<QString, QString> &whatsAppMimeTypes();

// The extension wins over the content; without a known extension the leading
// bytes decide (JPEG, PNG, PDF), else "application/octet-stream".
QString mimeType(const QString &fileName, const QByteArray &bytes);

// Nothing when WhatsApp takes the file, else the Spanish text that says why
// not: type, emptiness, size for the type, Ogg without Opus, a caption with
// a document, in that order.
std::optional<QString> validateForWhatsApp(const QString &fileName, const QByteArray &bytes, bool withCaption);
