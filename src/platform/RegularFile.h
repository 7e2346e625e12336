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

// What stands at a path, looked at without opening it (links followed).
// The application's own files (settings, call history, panel layouts, the
// inbox's snapshot, the activity log) are read and written only when they
// are regular files or missing: whatever else sits in their place is left
// alone, the way a named pipe's open would hold the start waiting for a
// writer.
// `unreachable`: the look itself failed (a folder on the way not open to
// us); opening it fails the same way, without waiting.
enum class FileKind { missing, regular, other, unreachable };
[[nodiscard]] FileKind fileKindAt(const QString &path);
// The log line for `path` holding something other than a file, with what
// the application does instead (`instead`, e.g. "se sigue sin él").
[[nodiscard]] QString notRegularFileNote(const QString &path, const QString &instead);
// Sets the permissions of the regular file at `path` itself, never of what a
// link there points to: a link, or anything else in its place, is left as it
// is (false), and so is the file it leads to, which may be anywhere.
bool setPermissionsNoFollow(const QString &path, QFileDevice::Permissions permissions);

struct OpenedRegularFile {
    std::unique_ptr<QFile> file; // open for reading
    qint64 size = 0;             // as the file system reports it
};

[[nodiscard]] std::expected<OpenedRegularFile, RegularFileError> openRegularFile(const QString &path);

// The whole file when it holds at most `maxBytes`; tooLarge when more could be read.
[[nodiscard]] std::expected<QByteArray, RegularFileError> readRegularFile(const QString &path, qint64 maxBytes);
// The rest of an opened file, under the same limit.
[[nodiscard]] std::expected<QByteArray, RegularFileError> readAtMost(QIODevice &file, qint64 maxBytes);
