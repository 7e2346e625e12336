// What stands in place of a file the application reads: a regular file and
// a link to one are read; a named pipe, a folder or a socket is refused
// without being opened (a pipe's open would wait for a writer). A mode is
// set on the file itself only, never through a link.
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Puts one entry of each kind into a temporary directory and runs the same table of paths twice:
// first to classify and read each path, then to try a mode change on everything but the plain
// file. That file is left for the end, where the change must succeed.
TEST(RegularFile, OnlyAFileOrALinkToOneIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("call_history.json"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[]");
    }
    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString pipe = dir.filePath(QStringLiteral("pipe.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString socketPath = dir.filePath(QStringLiteral("s.json"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    // A path too long for the field fails here instead of overrunning it. The comparison is strict
    // because the copy below brings no terminating zero: the zeroed address supplies it, so a
    // field of 108 bytes, as on Linux, takes a name of at most 107.
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    // Binding is what creates the socket's entry in the directory. Nothing listens on it, since
    // only the kind of the entry matters.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const QString dangling = dir.filePath(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));

    struct Case {
        const char *name;
        QString path;
        FileKind kind;
        // Empty when the read must succeed, and then the content has to be the two bytes written
        // above.
        std::optional<RegularFileError> error;
    };
    const Case cases[] = {
        {"a file", file, FileKind::regular, std::nullopt},
        {"a link to a file", link, FileKind::regular, std::nullopt},
        {"a named pipe", pipe, FileKind::other, RegularFileError::notRegular},
        {"a folder", folder, FileKind::other, RegularFileError::notRegular},
        {"a socket", socketPath, FileKind::other, RegularFileError::notRegular},
        {"nothing", dir.filePath(QStringLiteral("none.json")), FileKind::missing, RegularFileError::missing},
        {"a link to nothing", dangling, FileKind::missing, RegularFileError::missing},
        {"no path", QString(), FileKind::missing, RegularFileError::missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileKindAt(c.path), c.kind);
        const auto bytes = readRegularFile(c.path, 1024);
        if (c.error) {
            ASSERT_FALSE(bytes.has_value());
            EXPECT_EQ(bytes.error(), *c.error);
        } else {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, QByteArray("[]"));
        }
    }

    // Narrowing a file's mode touches the file itself only: through a link,
    // or on anything else, nothing changes.
    constexpr auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther;
    constexpr auto mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Uses lstat so that a link reports its own mode and not its target's. The mask drops the file
    // type bits: 0100644 becomes 0644. A path with nothing at it gives -1 both before and after,
    // so those cases still compare equal.
    const auto mode = [](const QString &path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    // The mode a new file gets depends on the umask, so it is set outright for the 0644 checks
    // below.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    // The pipe was made with 0600, the very mode the loop asks for. Widened to 0644, it would show
    // a change that should have been refused.
    ASSERT_EQ(::chmod(QFile::encodeName(pipe).constData(), 0644), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == file)
            continue;
        const int before = mode(c.path);
        EXPECT_FALSE(setPermissionsNoFollow(c.path, mine));
        EXPECT_EQ(mode(c.path), before);
        // Checked on each round because a followed link would leave its own mode alone and change
        // this file's.
        EXPECT_EQ(mode(file), 0644);
    }
    // Goes down to 0600 and back up to 0644, so the call has to set the mode it is given and not
    // merely remove bits.
    EXPECT_TRUE(setPermissionsNoFollow(file, mine));
    EXPECT_EQ(mode(file), 0600);
    EXPECT_TRUE(setPermissionsNoFollow(file, shared));
    EXPECT_EQ(mode(file), 0644);

    ::close(sock);
    EXPECT_EQ(notRegularFileNote(pipe, QStringLiteral("se sigue sin él")),
              pipe + QStringLiteral(" no es un archivo normal: no se abre; se sigue sin él"));
}
