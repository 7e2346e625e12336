#include "chat/WATempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace wa {

QString temporaryDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Corvalto/tmp");
    constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Narrow an existing folder too: voice notes and attachments are private.
    if (!QDir().mkdir(path, kPrivateDir))
        QFile::setPermissions(path, kPrivateDir);
    return path;
}

void purgeWhatsAppTempFiles()
{
    static const QStringList kFolders = {QStringLiteral("wa-voice"), QStringLiteral("wa-files"),
                                         QStringLiteral("wa-demo"), QStringLiteral("wa-att")};
    static const QStringList kPrefixes = {QStringLiteral("wa-audio-"), QStringLiteral("wa-rec-"),
                                          QStringLiteral("wa-out-")};
    const QDir dir(temporaryDirectory());
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const bool reserved = kFolders.contains(name)
            || std::any_of(kPrefixes.cbegin(), kPrefixes.cend(),
                           [&name](const QString &prefix) { return name.startsWith(prefix); });
        if (!reserved)
            continue;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

} // namespace wa
