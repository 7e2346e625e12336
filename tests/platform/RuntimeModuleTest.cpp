#include "platform/RuntimeModule.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString linkedLibraries(const QString &binary)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {binary});
    EXPECT_TRUE(ldd.waitForFinished(30'000));
    return QString::fromUtf8(ldd.readAllStandardOutput());
}

} // namespace

// A missing file and a file that is no library are errors that name it; a
// library is loaded once, whoever asks, and stays.
TEST(RuntimeModule, LoadsTheFirstThatExistsOnceAndNamesWhatFails)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nada/libcorvalto-x.so"));
    const QString bogus = dir.filePath(QStringLiteral("libcorvalto-x.so"));
    {
        QFile file(bogus);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    const auto none = runtime_module::load({missing});
    EXPECT_EQ(none.library, nullptr);
    EXPECT_TRUE(none.error.startsWith(QStringLiteral("no se encuentra "))) << none.error.toStdString();
    EXPECT_TRUE(none.error.contains(missing));

    const auto broken = runtime_module::load({missing, bogus});
    EXPECT_EQ(broken.library, nullptr);
    EXPECT_TRUE(broken.error.startsWith(bogus + QStringLiteral(": "))) << broken.error.toStdString();

    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    const auto first = runtime_module::load({missing, qtCore});
    ASSERT_NE(first.library, nullptr) << first.error.toStdString();
    EXPECT_TRUE(first.library->isLoaded());
    EXPECT_EQ(runtime_module::load({qtCore}).library, first.library);
}

// What the modules hold is not loaded with the program: the keyring's
// libraries and OpenSSL come when first used.
TEST(RuntimeModule, TheProgramDoesNotLinkTheKeyringNorOpenSSL)
{
    const QString program = QDir(testpaths::artifactsDir()).absoluteFilePath(QStringLiteral("../src/corvalto"));
    const QString module =
        QDir(testpaths::artifactsDir()).absoluteFilePath(QStringLiteral("../src/libcorvalto-secret.so"));
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built: " << program.toStdString();
    const QString programLibraries = linkedLibraries(program);
    ASSERT_TRUE(programLibraries.contains(QStringLiteral("libQt6Core"))) << programLibraries.toStdString();
    for (const char *library : {"libsecret-1", "libgio-2.0", "libcrypto"})
        EXPECT_FALSE(programLibraries.contains(QLatin1String(library))) << library;
    // The module does, or the check above proves nothing.
    EXPECT_TRUE(linkedLibraries(module).contains(QStringLiteral("libsecret-1")));
}
