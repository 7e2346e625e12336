/*
 * Places the chat side's scratch files in one private folder under the user's cache location and
 * clears them out again. Paths are built on temporaryDirectory(), whose empty result means failure
 * and is checked before anything is joined to it. The same name test decides what privateFolder()
 * may create and what the purge may delete, so the two stay in step.
 */
#include "chat/WATempFiles.h"

#include "platform/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace wa {

QString temporaryDirectory()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without this check the path would become "/Corvalto/tmp", at the root of the file system.
    if (cache.isEmpty())
        return {};
    const QString path = cache + QStringLiteral("/Corvalto/tmp");
    return ensurePrivateFolder(path) ? path : QString();
}

QString privateFolder(const QString &name)
{
    const QString base = temporaryDirectory();
    if (base.isEmpty() || !isReservedEntry(name))
        return {};
    const QString path = base + QLatin1Char('/') + name;
    return ensurePrivateFolder(path) ? path : QString();
}

bool isReservedEntry(const QString &name)
{
    // A new kind of scratch name must be added here, or privateFolder() refuses it and the purge
    // leaves it behind.
    static const QStringList kFolders = {QStringLiteral("wa-voice"), QStringLiteral("wa-files"),
                                         QStringLiteral("wa-demo"), QStringLiteral("wa-att")};
    static const QStringList kPrefixes = {QStringLiteral("wa-audio-"), QStringLiteral("wa-rec-"),
                                          QStringLiteral("wa-out-")};
    return kFolders.contains(name)
        || std::any_of(kPrefixes.cbegin(), kPrefixes.cend(),
                       [&name](const QString &prefix) { return name.startsWith(prefix); });
}

QString keyFileStem(const QString &key)
{
    // Over the UTF-16 units themselves, so even lone surrogates stay apart.
    const QByteArrayView units(reinterpret_cast<const char *>(key.utf16()), key.size() * qsizetype(sizeof(char16_t)));
    return QString::fromLatin1(QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex());
}

void purgeWhatsAppTempFiles()
{
    // Without our own folder there is nothing of ours to remove; an empty path
    // must never become the working directory.
    const QString base = temporaryDirectory();
    if (base.isEmpty())
        return;
    const QDir dir(base);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isReservedEntry(name))
            continue;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // isDir() follows links, so a link to a folder is sent to QFile::remove, which deletes the
        // link and not its target.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

} // namespace wa
