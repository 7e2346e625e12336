#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <expected>
#include <memory>

// Reading a file the user chose (dropped, picked) without trusting what it
// claims to be: only a regular file (or a link to one) is opened; a named
// pipe, a socket or a device is refused without waiting on it; and the bytes
// are counted as they are read, whatever size the file system reported.
enum class RegularFileError { missing, notRegular, unreadable, tooLarge };

struct OpenedRegularFile {
    std::unique_ptr<QFile> file; // open for reading
    qint64 size = 0;             // as the file system reports it
};

[[nodiscard]] std::expected<OpenedRegularFile, RegularFileError> openRegularFile(const QString &path);

// The whole file when it holds at most `maxBytes`; tooLarge when more could be read.
[[nodiscard]] std::expected<QByteArray, RegularFileError> readRegularFile(const QString &path, qint64 maxBytes);
// The rest of an opened file, under the same limit.
[[nodiscard]] std::expected<QByteArray, RegularFileError> readAtMost(QIODevice &file, qint64 maxBytes);
