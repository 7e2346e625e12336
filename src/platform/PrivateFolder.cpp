/*
 * Creates or adopts a folder, then checks its type and owner before touching its mode.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool ensurePrivateFolder(const QString &path, FolderLink link)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    const int found = link == FolderLink::follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (found != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The mask includes the setuid, setgid and sticky bits, so 02700 also differs and is set to
    // 0700.
    return (st.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}
