#include "chat/platform/WAOutgoingAttachment.h"

#include "chat/data/AttachmentMime.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wa {

namespace {

// A picture larger than this is not even opened: it could not be made small
// enough without holding far too much in memory.
constexpr qint64 maxPictureInputBytes = 64 * 1024 * 1024;

WAAttachmentPreparation prepareFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return WAAttachmentRefusal::unreadable;
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    const bool picture = mime.startsWith(QLatin1String("image/")) && mime != QLatin1String("image/gif")
        && mime != QLatin1String("image/svg+xml");
    if (info.size() > (picture ? maxPictureInputBytes : maxOutgoingBytes))
        return WAAttachmentRefusal::tooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return WAAttachmentRefusal::unreadable;
    QByteArray bytes = file.readAll();
    if (bytes.size() != info.size())
        return WAAttachmentRefusal::unreadable;
    if (picture) {
        QImage image;
        if (!image.loadFromData(bytes))
            return WAAttachmentRefusal::unreadable;
        const std::optional<QByteArray> jpeg = downscaledJPEG(image);
        if (!jpeg)
            return WAAttachmentRefusal::unreadable;
        if (jpeg->size() > maxOutgoingBytes)
            return WAAttachmentRefusal::tooLarge;
        return WAPreparedAttachment{*jpeg, info.completeBaseName() + QStringLiteral(".jpg"),
                                    QStringLiteral("image/jpeg")};
    }
    const QString suffix = info.suffix().toLower();
    const bool ogg = suffix == QLatin1String("ogg") || suffix == QLatin1String("opus");
    QString type = ogg ? QStringLiteral("audio/ogg") : mimeType(info.fileName(), bytes);
    if (type == QLatin1String("application/octet-stream") && mime != QLatin1String("application/octet-stream"))
        type = mime;
    return WAPreparedAttachment{std::move(bytes), info.fileName(), type};
}

} // namespace

std::optional<QByteArray> downscaledJPEG(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QImage scaled = image;
    if (std::max(image.width(), image.height()) > 2048)
        scaled = image.scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "JPEG", 82) || out.isEmpty())
        return std::nullopt;
    return out;
}

QCoro::Task<WAAttachmentPreparation> prepareOutgoingAttachment(QUrl url)
{
    if (!url.isLocalFile())
        co_return WAAttachmentRefusal::unreadable;
    const QString path = url.toLocalFile();
    auto future = QtConcurrent::run([path] { return prepareFile(path); });
    co_await future;
    co_return future.result();
}

} // namespace wa
