// Shared main of every test executable: each test process gets a private
// HOME and XDG tree, so nothing a test writes leaks into the user's files or
// into another test, and Qt renders offscreen (with a second screen at
// scale 2 for pictures).
#include "support/TestNetwork.h"
#include "support/TestStartup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include "support/static-tls/StaticTlsGuard.h"
#endif

namespace {

// The offscreen platform's usual screen (named, as real ones are, so that a
// choice of screen can be remembered), and far to its right a second one at
// twice the pixels where pictures are taken at scale 2 in the same process
// (support/Pictures).
QByteArray offscreenWithScaleTwo(const QString &root)
{
    const QString path = root + QStringLiteral("/offscreen-screens.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return "offscreen";
    file.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
               R"({"name": "main", "x": 0, "y": 0, "width": 800, "height": 800, "logicalDpi": 96,)"
               R"( "logicalBaseDpi": 96, "dpr": 1.0},)"
               R"({"name": "scale-two", "x": 20000, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96,)"
               R"( "logicalBaseDpi": 96, "dpr": 2.0}]})");
    return "offscreen:configfile=" + QFile::encodeName(path);
}

void setPrivateEnvironment(const QString &root)
{
    const auto make = [&root](const char *name) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        return QFile::encodeName(path);
    };
    ::setenv("HOME", make("home").constData(), 1);
    ::setenv("XDG_DATA_HOME", make("home/.local/share").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", make("home/.config").constData(), 1);
    ::setenv("XDG_CACHE_HOME", make("home/.cache").constData(), 1);
    ::setenv("XDG_STATE_HOME", make("home/.local/state").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", make("runtime").constData(), 1);
    ::setenv("TMPDIR", make("tmp").constData(), 1);
    if (!std::getenv("CORVALTO_TEST_KEEP_QPA")) {
        ::setenv("QT_QPA_PLATFORM", offscreenWithScaleTwo(root).constData(), 1);
        // The video engine opens an X display of its own even offscreen, and
        // without DISPLAY it takes :0, which may be another test's Xvfb: it
        // then dies with that server. A display nobody serves keeps it out.
        ::setenv("DISPLAY", ":65000", 1);
    }
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

// Qt's D-Bus thread is told to end by a static destructor, and the wait for
// it returns before the thread has let go of its thread data. The leak check
// runs after this, so waiting here for the thread to be gone keeps that
// moment from being reported, now and then, as a leak.
void awaitQtBusThread()
{
    const auto busThreadAlive = [] {
        std::error_code error;
        for (auto task = std::filesystem::directory_iterator("/proc/self/task", error);
             !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
            std::ifstream comm(task->path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "QDBusConnection")
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (busThreadAlive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The sanitizers name a report's file after the program and its process;
// this names the test that process ran, for the test script's summary.
void noteTestOfThisProcess(int argc, char **argv)
{
    const char *folder = std::getenv("CORVALTO_TEST_REPORTS");
    if (!folder || !*folder)
        return;
    std::ofstream note(std::string(folder) + "/test." + std::to_string(::getpid()));
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--gtest_filter="))
            note << argument.substr(sizeof "--gtest_filter=" - 1) << "\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread or socket: a new user namespace takes a process of
    // one thread, and a socket stays in the network it was made in.
    testnetwork::enter();
    // Before anything starts Qt's D-Bus thread: handlers run in reverse order,
    // so this one runs once that thread has been told to end.
    std::atexit(awaitQtBusThread);
    // Made before Qt starts so that QStandardPaths sees the private tree.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/corvalto-test-XXXXXX"));
    if (!root.isValid())
        return 3;
    setPrivateEnvironment(root.path());

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvalto"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalto"));
    QStandardPaths::setTestModeEnabled(false);
    teststartup::run();

    noteTestOfThisProcess(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testnetwork::installFailureListener();
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    if (statictls::report())
        return 1;
#endif
    return result;
}
