/*
 * Turns a local path into bytes, a file name and a MIME type for sending, or into the reason why
 * it is refused. The path is opened as a regular file and its type detected; pictures Qt can
 * decode go through downscaledJPEG, videos through videoStep, and other files are read as they
 * are. Each branch holds its result to maxResult, and a refusal travels back as a
 * PreparedAttachment kind, which refusalText words for the user. The future-returning function at
 * the end runs the same blocking work on the background pool.
 */
#include "chat/platform/WAOutgoingAttachment.h"

#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "chat/media/MediaModule.h"
#include "platform/BackgroundJobs.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPromise>
#include <QScopeGuard>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

std::optional<QString> PreparedAttachment::refusalText(const QString &name) const
{
    switch (kind) {
    case Kind::ready:
        return std::nullopt;
    case Kind::tooLarge:
        return QStringLiteral("«%1» supera los 16 MB que permite WhatsApp").arg(name);
    case Kind::unreadable:
        return QStringLiteral("No se pudo leer «%1»").arg(name);
    case Kind::notAFile:
        return QStringLiteral("No se puede enviar «%1»: no es un archivo normal, sino una tubería, un socket o un "
                              "dispositivo del sistema")
            .arg(name);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return std::nullopt;
}

namespace wa {

std::optional<QByteArray> downscaledJPEG(QImageReader &reader, int maxSide, int quality)
{
    reader.setAutoTransform(true);
    // This is the stored size, known before decoding. With maxSide 2048, a 4000×3000 picture is
    // read at 2048×1536, so the full-size pixels need not be kept; a smaller one is left alone.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxSide) {
        // Transformed sizes swap sides; the longest side is what is bounded.
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose size the reader could not tell beforehand and which were therefore
    // decoded unscaled.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: what was see-through shows white, not black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> downscaledJPEG(const QByteArray &imageBytes, int maxSide, int quality)
{
    // The reader only borrows the buffer, so both must stay alive until the decoding call returns.
    QBuffer buffer;
    buffer.setData(imageBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return downscaledJPEG(reader, maxSide, quality);
}

namespace {

using media::VideoOutcome;

struct VideoResult {
    VideoOutcome outcome = VideoOutcome::failed;
    QByteArray data;
};

VideoResult videoStep(const QString &path, qint64 size, const OutgoingLimits &limits, const PrepareProgress &progress)
{
    // A .mp4 suffix in any letter case, with 1 to maxResult bytes, skips the transcoder. By
    // default a file of exactly 16777216 bytes still passes as it is; one byte more is transcoded.
    if (QFileInfo(path).suffix().toLower() == u"mp4" && size >= 1 && size <= limits.maxResult) {
        // The file is read anew by its path, so it may have grown since `size` was taken; that
        // case is reported as too large, other read errors as failed.
        auto bytes = readRegularFile(path, limits.maxResult);
        if (!bytes && bytes.error() == RegularFileError::tooLarge)
            return {VideoOutcome::tooLarge, {}};
        return bytes ? VideoResult{VideoOutcome::data, *bytes} : VideoResult{};
    }
    const QString folder = limits.folder.isEmpty() ? wa::temporaryDirectory() : limits.folder;
    if (folder.isEmpty())
        return {};
    // A fresh UUID keeps preparations running at the same time from writing to the same file.
    const QString out = folder + QStringLiteral("/wa-out-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    // The temporary file never outlives this step.
    const auto cleanup = qScopeGuard([&out] { QFile::remove(out); });
    const media::Functions *module = media::functions();
    if (!module)
        return {};
    const VideoOutcome outcome = module->transcodeVideo(path, out, limits, progress);
    if (outcome != VideoOutcome::data)
        return {outcome, {}};
    const QFileInfo info(out);
    if (!info.exists())
        return {};
    // By default a transcode may be estimated at up to 24 MiB while the result may have only 16
    // MiB, so the size on disk decides.
    if (info.size() > limits.maxResult)
        return {VideoOutcome::tooLarge, {}};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure; only error() tells a short read from a
    // complete one.
    if (file.error() != QFileDevice::NoError)
        return {};
    return {VideoOutcome::data, bytes};
}

} // namespace

PreparedAttachment prepareOutgoingAttachmentNow(const QString &path, const OutgoingLimits &limits,
                                                const PrepareProgress &progress)
{
    const QFileInfo info(path);
    // Tested before opening, so a folder is reported as unreadable whatever the open below would
    // call it.
    if (info.isDir())
        return PreparedAttachment::unreadable();
    // Only a regular file has an end: a named pipe would block this thread
    // for ever, and a device such as /dev/zero fill memory until the end.
    auto opened = openRegularFile(path);
    if (!opened) {
        return opened.error() == RegularFileError::notRegular ? PreparedAttachment::notAFile()
                                                              : PreparedAttachment::unreadable();
    }
    QFile &file = *opened->file;
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(info.fileName(), &file);
    const qint64 size = opened->size;
    // Only the last suffix is dropped: "trip.old.png" gives "trip.old" and is sent as
    // "trip.old.jpg".
    const QString base = info.completeBaseName();

    // An image type Qt has no reader for fails this test and is sent unchanged further down, under
    // its detected type.
    if (type.name().startsWith(u"image/") && QImageReader::supportedMimeTypes().contains(type.name().toLatin1())) {
        // The source may be larger than maxResult, since only the re-encoded JPEG has to fit.
        // Above maxImageFile it is refused before decoding, as unreadable rather than too large.
        if (size > limits.maxImageFile)
            return PreparedAttachment::unreadable();
        QImageReader reader(&file, type.preferredSuffix().toLatin1());
        const auto jpeg = downscaledJPEG(reader, limits.maxImageSide, limits.jpegQuality);
        if (!jpeg)
            return PreparedAttachment::unreadable();
        if (jpeg->size() > limits.maxResult)
            return PreparedAttachment::tooLarge();
        return PreparedAttachment::ready(*jpeg, base + QStringLiteral(".jpg"), QStringLiteral("image/jpeg"));
    }
    if (type.name().startsWith(u"video/")) {
        VideoResult video = videoStep(path, size, limits, progress);
        // Each outcome listed here returns, so such a video does not reach the unchanged-file path
        // below.
        switch (video.outcome) {
        case VideoOutcome::data:
            return PreparedAttachment::ready(video.data, base + QStringLiteral(".mp4"), QStringLiteral("video/mp4"));
        case VideoOutcome::tooLarge:
            return PreparedAttachment::tooLarge();
        case VideoOutcome::failed:
            return PreparedAttachment::unreadable();
        }
    }
    if (size > limits.maxResult)
        return PreparedAttachment::tooLarge();
    // The reported size is the file system's word; the bytes themselves are counted.
    auto bytes = readAtMost(file, limits.maxResult);
    if (!bytes) {
        return bytes.error() == RegularFileError::tooLarge ? PreparedAttachment::tooLarge()
                                                           : PreparedAttachment::unreadable();
    }
    // Content wins over the detected type: bytes recognised as Ogg Opus go out as audio/ogg
    // whatever the file is called.
    QString mime = WAOggOpus::isOggOpus(*bytes) ? QStringLiteral("audio/ogg") : type.name();
    // An unknown type becomes application/octet-stream, but a recording already recognised as Ogg
    // Opus keeps audio/ogg even when its detected type is the default one.
    if (mime.isEmpty() || type.isDefault())
        mime = WAOggOpus::isOggOpus(*bytes) ? mime : QStringLiteral("application/octet-stream");
    return PreparedAttachment::ready(*bytes, info.fileName(), mime);
}

} // namespace wa

QFuture<PreparedAttachment> prepareOutgoingAttachment(const QString &path, const wa::OutgoingLimits &limits)
{
    // QtConcurrent stores copies of `path` and `limits` with the task, so the lambda's references
    // stay valid after the caller's arguments are gone.
    return QtConcurrent::run(
        &background::jobs(),
        [](QPromise<PreparedAttachment> &promise, const QString &file, const wa::OutgoingLimits &l) {
            promise.setProgressRange(0, 100);
            // The callback borrows the promise and may be called only while this preparation runs.
            // A fraction of 0.374 is reported as 37.
            promise.addResult(wa::prepareOutgoingAttachmentNow(
                file, l, [&promise](double done) { promise.setProgressValue(int(std::lround(done * 100))); }));
        },
        path, limits);
}
