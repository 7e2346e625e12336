#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdlib>

// The sanitizer build links every library with thread-local storage its
// programs load into them (cmake/CorvaltoSanitizers.cmake); a program that
// opens another one after start is caught before the leak checker can
// misread it: the program fails, says which library, and leaves a report.
TEST(StaticTlsGuard, AProgramThatOpensThreadLocalStorageLateIsCaught)
{
    const QString module = testpaths::lateTlsModule();
    if (module.isEmpty())
        GTEST_SKIP() << "only the GCC sanitizer build guards this";

    if (std::getenv("CORVALTO_LATE_TLS_CHILD")) {
        void *handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        const auto touch = reinterpret_cast<int (*)()>(dlsym(handle, "corvaltoLateTlsTouch"));
        ASSERT_NE(touch, nullptr);
        EXPECT_EQ(touch(), 1);
        // Closed again: what the checker recorded of it stays all the same.
        dlclose(handle);
        return;
    }

    QTemporaryDir reports;
    ASSERT_TRUE(reports.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVALTO_LATE_TLS_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("CORVALTO_TEST_REPORTS"), reports.path());
    // The child is meant to hold what crashes the leak checker; its own
    // sanitizer logs stay out of the run's.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("LSAN_OPTIONS"));
    environment.remove(QStringLiteral("UBSAN_OPTIONS"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StaticTlsGuard.AProgramThatOpensThreadLocalStorageLateIsCaught")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Static TLS guard:"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(module)) << errors.toStdString();

    const QStringList left = QDir(reports.path()).entryList({QStringLiteral("static-tls.*")}, QDir::Files);
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    QFile report(reports.filePath(left.first()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLocal8Bit(report.readAll()).contains(module));
}
