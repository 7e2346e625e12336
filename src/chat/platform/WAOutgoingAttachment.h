#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QImageReader;

// A local file turned into what the messaging channel accepts: pictures
// re-encoded as reduced JPEG, videos as MP4 (small MP4 files as they are,
// anything else transcoded at medium quality), other files unchanged with
// their MIME type; nothing above 16 MiB leaves the machine.
struct PreparedAttachment {
    // notAFile: a named pipe, a socket or a device, which has no end to read to.
    enum class Kind { ready, tooLarge, unreadable, notAFile };
    Kind kind = Kind::unreadable;
    QByteArray data;
    QString fileName;
    QString mimeType;

    static PreparedAttachment ready(QByteArray data, QString fileName, QString mimeType)
    {
        return {Kind::ready, std::move(data), std::move(fileName), std::move(mimeType)};
    }
    static PreparedAttachment tooLarge() { return {Kind::tooLarge, {}, {}, {}}; }
    static PreparedAttachment unreadable() { return {Kind::unreadable, {}, {}, {}}; }
    static PreparedAttachment notAFile() { return {Kind::notAFile, {}, {}, {}}; }

    // The toast for a refused file, named by its last path component; nothing when ready.
    std::optional<QString> refusalText(const QString &name) const;
};

namespace wa {

struct OutgoingLimits {
    qint64 maxResult = 16 * 1024 * 1024;          // a result of exactly this size is accepted
    qint64 maxImageFile = 300LL * 1024 * 1024;    // larger pictures are not read at all
    qint64 maxVideoEstimate = 24 * 1024 * 1024;   // transcodes estimated above this are refused
    int maxImageSide = 2048;
    int jpegQuality = 82;
    // Medium quality: the longest side and the bit rates of a transcoded video.
    int maxVideoSide = 640;
    qint64 videoBitRate = 1'000'000;
    qint64 audioBitRate = 96'000;
    // Tests: where the "wa-out-" file goes instead of the chat's temporary folder.
    QString folder;
};

// The picture upright, its longest side at most `maxSide`, as JPEG at
// `quality`; nothing when it cannot be decoded or written.
std::optional<QByteArray> downscaledJPEG(QImageReader &reader, int maxSide = 2048, int quality = 82);
std::optional<QByteArray> downscaledJPEG(const QByteArray &imageBytes, int maxSide = 2048, int quality = 82);

// Progress of a transcode, 0 to 1; called on the working thread.
using PrepareProgress = std::function<void(double)>;

// Does the work on the calling thread; never call it on the main thread.
PreparedAttachment prepareOutgoingAttachmentNow(const QString &path, const OutgoingLimits &limits = {},
                                                const PrepareProgress &progress = {});

} // namespace wa

// Runs on the thread pool; the future's progress value goes 0…100 while a
// video is transcoded.
QFuture<PreparedAttachment> prepareOutgoingAttachment(const QString &path, const wa::OutgoingLimits &limits = {});

using wa::downscaledJPEG;
