#include "support/KeyringSession.h"

#include "api/DemoMode.h"
#include "session/KeychainManager.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace {

// How many different colours a picture holds (sampled), to tell a drawn
// window from an empty one.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

// The application itself, on a real X server, in each state its screenshot
// mode offers; the pictures are kept as test artefacts.
TEST(XvfbScreenshots, PairingScreenAndEverySectionInDemoMode)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run is installed by scripts/install-deps";
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
    const QString dir = testpaths::artifactsDir() + QStringLiteral("/app-xvfb");
    QDir().mkpath(dir);

    // No section: not linked, so the pairing screen.
    const std::pair<const char *, std::optional<const char *>> shots[] = {
        {"pairing", std::nullopt}, {"panel", "panel"},       {"calls", "calls"},     {"history", "history"},
        {"contacts", "contacts"},  {"settings", "settings"}, {"call", "call"},
    };
    for (const auto &[name, section] : shots) {
        SCOPED_TRACE(name);
        KeychainManager::shared().clearAll();
        {
            QSettings settings;
            settings.clear();
            if (section) {
                settings.setValue(QString(DemoMode::key), true);
                settings.setValue(QStringLiteral("demoScreenshotSection"), QString::fromLatin1(*section));
            }
        }
        const QString out = dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
        QFile::remove(out);

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // xkbcommon hands strndup a buffer without a terminator, which strndup
        // allows; the sanitizer's strict string check would stop the X
        // connection of a sanitized build.
        if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS"))
                           .replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
        }
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                              testpaths::screenshotProbe(), out, QStringLiteral("1500")});
        ASSERT_TRUE(probe.waitForFinished(90'000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);

        const QImage image(out);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 900);
        EXPECT_GE(image.height(), 600);
        EXPECT_GT(colourCount(image), 20) << "an empty window";
    }
}
