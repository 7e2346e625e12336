#include "chat/views/messages/WAFileOpening.h"

#include "chat/data/AttachmentFiles.h"
#include "chat/views/WARemoteImage.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace wa {

namespace {

// Viewers open these; none of them runs code of its own accord. Formats
// with macros (docm, xlsm…), markup with scripts (html, svg) and archives
// are left out on purpose.
const QSet<QString> &viewableExtensions()
{
    static const QSet<QString> set{
        // documents
        QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("rtf"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
        QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("odt"), QStringLiteral("ods"),
        QStringLiteral("odp"),
        // pictures
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("tif"), QStringLiteral("tiff"),
        // video and audio
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("webm"),
        QStringLiteral("3gp"), QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
        QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("wav"),
        QStringLiteral("amr"),
    };
    return set;
}

// A script, an ELF or Windows program or a desktop entry, by its first bytes.
bool looksRunnable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(64);
    return head.startsWith("#!") || head.startsWith("\x7f" "ELF") || head.startsWith("MZ")
        || head.trimmed().startsWith("[Desktop Entry]");
}

} // namespace

FileHandOff fileHandOff(const QString &path)
{
    if (path.isEmpty() || !WARemoteImage::isPrivateFileURL(QUrl::fromLocalFile(path)))
        return FileHandOff::refuse;
    const QFileInfo info(path);
    if (!info.isFile())
        return FileHandOff::refuse;
    const QString extension = pathExtension(info.fileName()).toLower();
    if (!viewableExtensions().contains(extension) || looksRunnable(info.canonicalFilePath()))
        return FileHandOff::save;
    return FileHandOff::open;
}

bool mayOpenMediaAddress(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return fileHandOff(url.toLocalFile()) == FileHandOff::open;
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace wa
