#include "platform/RegularFile.h"

#include <QIODevice>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileKind fileKindAt(const QString &path)
{
    if (path.isEmpty())
        return FileKind::missing;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::unreachable;
    return S_ISREG(info.st_mode) ? FileKind::regular : FileKind::other;
}

QString notRegularFileNote(const QString &path, const QString &instead)
{
    return QStringLiteral("%1 no es un archivo normal: no se abre; %2").arg(path, instead);
}

bool setPermissionsNoFollow(const QString &path, QFileDevice::Permissions permissions)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Looked at without following; the folders these files live in are the
    // user's own, so nothing swaps a link in between the look and the change.
    const auto bit = [permissions](QFileDevice::Permission p, mode_t m) { return permissions.testFlag(p) ? m : 0; };
    const mode_t mode = bit(QFileDevice::ReadOwner, S_IRUSR) | bit(QFileDevice::WriteOwner, S_IWUSR)
                        | bit(QFileDevice::ExeOwner, S_IXUSR) | bit(QFileDevice::ReadGroup, S_IRGRP)
                        | bit(QFileDevice::WriteGroup, S_IWGRP) | bit(QFileDevice::ExeGroup, S_IXGRP)
                        | bit(QFileDevice::ReadOther, S_IROTH) | bit(QFileDevice::WriteOther, S_IWOTH)
                        | bit(QFileDevice::ExeOther, S_IXOTH);
    return ::chmod(name.constData(), mode) == 0;
}

std::expected<OpenedRegularFile, RegularFileError> openRegularFile(const QString &path)
{
    // Not even opened: a reader's open of a pipe would let a writer waiting
    // on it go ahead.
    switch (fileKindAt(path)) {
    case FileKind::missing:
        return std::unexpected(RegularFileError::missing);
    case FileKind::other:
        return std::unexpected(RegularFileError::notRegular);
    case FileKind::regular:
    case FileKind::unreachable:
        break;
    }
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: opening a named pipe for reading would wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(errno == ENOENT || errno == ENOTDIR ? RegularFileError::missing
                                                                   : RegularFileError::unreadable);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::unexpected(RegularFileError::unreadable);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(RegularFileError::notRegular);
    }
    // Reads of a regular file never block; the flag only matters for what was refused.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(RegularFileError::unreadable);
    }
    return OpenedRegularFile{std::move(file), qint64(info.st_size)};
}

std::expected<QByteArray, RegularFileError> readRegularFile(const QString &path, qint64 maxBytes)
{
    auto opened = openRegularFile(path);
    if (!opened)
        return std::unexpected(opened.error());
    if (opened->size > maxBytes)
        return std::unexpected(RegularFileError::tooLarge);
    return readAtMost(*opened->file, maxBytes);
}

std::expected<QByteArray, RegularFileError> readAtMost(QIODevice &file, qint64 maxBytes)
{
    // Counted as it comes: a file that grew, or reported no size at all (as
    // the kernel's own files do), stops at the limit.
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof(chunk));
        if (n < 0)
            return std::unexpected(RegularFileError::unreadable);
        if (n == 0)
            return bytes;
        if (bytes.size() + n > maxBytes)
            return std::unexpected(RegularFileError::tooLarge);
        bytes.append(chunk, qsizetype(n));
    }
}
