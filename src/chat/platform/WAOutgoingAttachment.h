#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>
#include <variant>

class QImage;

// A file made ready to be sent: the bytes, name and media type that go out.
struct WAPreparedAttachment {
    QByteArray data;
    QString fileName;
    QString mimeType;
};
// Why a file cannot be sent.
enum class WAAttachmentRefusal { tooLarge, unreadable };
using WAAttachmentPreparation = std::variant<WAPreparedAttachment, WAAttachmentRefusal>;

namespace wa {

// The most WhatsApp takes of any file.
inline constexpr qint64 maxOutgoingBytes = 16 * 1024 * 1024;

// JPEG at quality 82 with the longest side at most 2048 pixels; nothing for
// a null picture or when encoding fails.
std::optional<QByteArray> downscaledJPEG(const QImage &image);

// Reads a dropped or picked file off the main thread: pictures become a
// downscaled JPEG named after the file with ".jpg", Ogg files "audio/ogg",
// anything else its type by name and content. Over 16 MiB is too large; a
// file that cannot be read is unreadable.
QCoro::Task<WAAttachmentPreparation> prepareOutgoingAttachment(QUrl url);

} // namespace wa
