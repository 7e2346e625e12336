#include "support/BackendServer.h"
#include "support/KeyringSession.h"
#include "support/Pictures.h"
#include "support/TestChildren.h"
#include "support/TestPaths.h"
#include "support/XvfbServer.h"

#include "api/DemoMode.h"
#include "platform/SecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Theme.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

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

// One run of the application under Xvfb: a fresh profile, optionally in
// demo mode on a section, a scenario the probe plays, at a scale.
struct XvfbShot {
    const char *name;
    std::optional<const char *> section; // none: not linked (pairing screen)
    const char *scenario = "";
    int scale = 1;
};

void runShot(const XvfbShot &shot, const QString &dir, const QStringList &extra = {})
{
    SCOPED_TRACE(shot.name);
    LibsecretStore secrets;
    EXPECT_TRUE(KeychainManager(secrets).clearAll().has_value());
    {
        QSettings settings;
        settings.clear();
        if (shot.section) {
            settings.setValue(QString(DemoMode::key), true);
            settings.setValue(QStringLiteral("demoScreenshotSection"), QString::fromLatin1(*shot.section));
        }
    }
    const QString out = dir + QLatin1Char('/') + QString::fromLatin1(shot.name) + QStringLiteral(".png");
    QFile::remove(out);

    // A scenario that names its window size ("tv@1920x1200") gets a screen of
    // that size, so a full-screen window fills it.
    QSize screen(1600, 1000);
    const QString scenario = QString::fromLatin1(shot.scenario);
    if (const qsizetype at = scenario.indexOf(QLatin1Char('@')); at >= 0) {
        const QStringList size = scenario.mid(at + 1).split(QLatin1Char('x'));
        ASSERT_EQ(size.size(), 2);
        screen = QSize(size[0].toInt(), size[1].toInt());
    }
    screen *= shot.scale;
    XvfbServer xvfb;
    const auto started = xvfb.start(QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()));
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    QProcess probe;
    testchildren::dieWithTest(probe);
    QProcessEnvironment env = xvfb.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(shot.scale));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(testpaths::screenshotProbe(),
                QStringList{out, QStringLiteral("1500"), QString::fromLatin1(shot.scenario)} + extra);
    // The event loop keeps running: a backend stand-in of this process may
    // be answering the probe.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 90'000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);

    QImage image(out);
    ASSERT_FALSE(image.isNull());
    image.setDevicePixelRatio(shot.scale);
    EXPECT_GT(colourCount(image), 20) << "an empty window";
    if (scenario.isEmpty() || scenario == QLatin1String("notice") || scenario == QLatin1String("banner")) {
        // The main window itself, in device pixels; a section in screenshot
        // mode opens at 1440×900, and its sidebar's lower part is the bare
        // surface of the theme.
        EXPECT_GE(image.width(), 900 * shot.scale);
        EXPECT_GE(image.height(), 600 * shot.scale);
        if (shot.section) {
            EXPECT_EQ(image.size(), QSize(1440, 900) * shot.scale);
            // A first start on the switchboard (and the demo call over it)
            // shows the console's tips over the whole window, on a scrim of
            // a quarter black.
            const QString section = QString::fromLatin1(*shot.section);
            const bool tips = scenario.isEmpty()
                && (section == QLatin1String("panel") || section == QLatin1String("call")
                    || section == QLatin1String("callbar"));
            const QColor surface = ui::Color::surface();
            const QColor sidebar = tips ? QColor::fromRgbF(surface.redF() * 0.75f, surface.greenF() * 0.75f,
                                                           surface.blueF() * 0.75f)
                                        : surface;
            EXPECT_TRUE(pictures::dominantIs(image, QRect(20, 420, 160, 260), sidebar));
        }
    }
    // At scale 2 the application draws at twice the pixels, not a scale-1
    // window blown up.
    if (shot.scale == 2) {
        EXPECT_TRUE(pictures::drawnAtFullResolution(image));
    }
}

} // namespace

// The application itself, on a real X server, in each state its screenshot
// mode offers; the pictures are kept as test artefacts. Scale 2 stays a run
// of its own here: the whole application starts at QT_SCALE_FACTOR=2, as a
// user's would on a high-density screen.
TEST(XvfbScreenshots, PairingScreenAndEverySectionInDemoMode)
{
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
    const QString dir = testpaths::artifactsDir() + QStringLiteral("/app-xvfb");
    QDir().mkpath(dir);

    const XvfbShot shots[] = {
        {"pairing", std::nullopt}, {"panel", "panel"},       {"calls", "calls"},     {"history", "history"},
        {"contacts", "contacts"},  {"settings", "settings"}, {"call", "call"},
        {"parked", "parked"},      {"queues", "queues"},      {"call-bar", "callbar"},
        {"chats", "chats"},
    };
    for (const XvfbShot &shot : shots)
        runShot(shot, dir);
}

// What a user meets beyond the first screen: a notice, the session banner,
// the sheets, a menu with a disabled item, the demo entry, keyboard focus and
// the narrow top bar; at scale 1 and 2, in tests of about ten pictures so each
// stays well inside the time-out on a slow machine.
namespace {

void runBeyondTheFirstScreen(const QList<XvfbShot> &shots)
{
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
    const QString dir = testpaths::artifactsDir() + QStringLiteral("/app-xvfb");
    QDir().mkpath(dir);
    for (const XvfbShot &shot : shots)
        runShot(shot, dir);
}

} // namespace

TEST(XvfbScreenshots, NoticesSheetsAndMenus)
{
    runBeyondTheFirstScreen({
        {"notice", "calls", "notice"},
        {"banner", "calls", "banner"},
        {"sip-sheet", "settings", "sip-sheet"},
        {"forwarding-sheet", "settings", "forwarding-sheet"},
        {"extension-settings", "settings", "extension-settings"},
        {"about", "calls", "about"},
        {"app-menu", "calls", "app-menu"},
        {"operator-menu", "panel", "operator-menu"},
        {"shortcuts", "panel", "shortcuts"},
    });
}

TEST(XvfbScreenshots, FocusNarrowWidthPaletteAndPanelViews)
{
    runBeyondTheFirstScreen({
        {"pairing-demo-entry", std::nullopt, "demo-entry"},
        {"sidebar-focus", "contacts", "sidebar-focus"},
        {"narrow", "panel", "narrow"},
        {"panel-default-size", "panel", "default-size"},
        {"transcripts", "history", "transcripts"},
        {"palette", "panel", "palette"},
        {"operator-settings", "settings", "operator-settings"},
        {"panel-grid", "panel", "panel-grid"},
        {"panel-columns", "panel", "panel-columns"},
        {"tv-wallboard", "panel", "tv"},
    });
}

TEST(XvfbScreenshots, ChatAndItsSheets)
{
    runBeyondTheFirstScreen({
        {"chat", "chats", "chat-open"},
        {"chat-contact", "chats", "chat-contact"},
        {"chat-templates", "chats", "chat-templates"},
        {"chat-transfer", "chats", "chat-transfer"},
        {"chat-new", "chats", "chat-new"},
        {"chat-photo", "chats", "chat-photo"},
    });
}

TEST(XvfbScreenshots, ChatAndItsSheetsAtScaleTwo)
{
    runBeyondTheFirstScreen({
        {"chats-x2", "chats", "", 2},
        {"chat-x2", "chats", "chat-open", 2},
        {"chat-contact-x2", "chats", "chat-contact", 2},
        {"chat-templates-x2", "chats", "chat-templates", 2},
        {"chat-transfer-x2", "chats", "chat-transfer", 2},
        {"chat-new-x2", "chats", "chat-new", 2},
        {"chat-photo-x2", "chats", "chat-photo", 2},
    });
}

TEST(XvfbScreenshots, ScreensNoticesAndSheetsAtScaleTwo)
{
    runBeyondTheFirstScreen({
        {"calls-x2", "calls", "", 2},
        {"app-menu-x2", "calls", "app-menu", 2},
        {"shortcuts-x2", "panel", "shortcuts", 2},
        {"pairing-x2", std::nullopt, "", 2},
        {"notice-x2", "calls", "notice", 2},
        {"banner-x2", "calls", "banner", 2},
        {"sip-sheet-x2", "settings", "sip-sheet", 2},
        {"settings-x2", "settings", "", 2},
        {"forwarding-sheet-x2", "settings", "forwarding-sheet", 2},
        {"extension-settings-x2", "settings", "extension-settings", 2},
    });
}

TEST(XvfbScreenshots, FocusNarrowWidthPaletteAndPanelViewsAtScaleTwo)
{
    runBeyondTheFirstScreen({
        {"about-x2", "calls", "about", 2},
        {"pairing-demo-entry-x2", std::nullopt, "demo-entry", 2},
        {"sidebar-focus-x2", "contacts", "sidebar-focus", 2},
        {"narrow-x2", "panel", "narrow", 2},
        {"panel-default-size-x2", "panel", "default-size", 2},
        {"transcripts-x2", "history", "transcripts", 2},
        {"palette-x2", "panel", "palette", 2},
        {"operator-settings-x2", "settings", "operator-settings", 2},
        {"panel-columns-x2", "panel", "panel-columns", 2},
        {"tv-wallboard-x2", "panel", "tv", 2},
    });
}

// The console on a large desk screen: the panel in its three views, the
// incoming calls expanded and the TV wallboard, at 1920×1200; the wall and
// the expanded calls also at the size a first start opens at.
TEST(XvfbScreenshots, ConsoleOnALargeScreen)
{
    runBeyondTheFirstScreen({
        {"panel-wall", "panel", "panel-wall"},
        {"tray-expanded", "panel", "tray-expanded"},
        {"large-panel-grid", "panel", "panel-grid@1920x1200"},
        {"large-panel-columns", "panel", "panel-columns@1920x1200"},
        {"large-panel-wall", "panel", "panel-wall@1920x1200"},
        {"large-tray-expanded", "panel", "tray-expanded@1920x1200"},
        {"large-tv-wallboard", "panel", "tv@1920x1200"},
    });
}

TEST(XvfbScreenshots, ConsoleOnALargeScreenAtScaleTwo)
{
    runBeyondTheFirstScreen({
        {"panel-grid-x2", "panel", "panel-grid", 2},
        {"panel-wall-x2", "panel", "panel-wall", 2},
        {"tray-expanded-x2", "panel", "tray-expanded", 2},
        {"large-panel-grid-x2", "panel", "panel-grid@1920x1200", 2},
        {"large-panel-columns-x2", "panel", "panel-columns@1920x1200", 2},
        {"large-panel-wall-x2", "panel", "panel-wall@1920x1200", 2},
        {"large-tray-expanded-x2", "panel", "tray-expanded@1920x1200", 2},
        {"large-tv-wallboard-x2", "panel", "tv@1920x1200", 2},
    });
}

// The pairing screen's own states on a real X server, its requests answered
// by the backend stand-in: the code waiting for verification, and the code
// lapsed; at scale 1 and 2.
TEST(XvfbScreenshots, PairingWaitingAndExpiredFromTheBackendStandIn)
{
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
    BackendServer backend;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString ca = tmp.filePath(QStringLiteral("ca.pem"));
    {
        QFile file(ca);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QSslCertificate &cert : backend.sslConfiguration().caCertificates())
            file.write(cert.toPem());
    }
    const QString dir = testpaths::artifactsDir() + QStringLiteral("/app-xvfb");
    QDir().mkpath(dir);
    const QStringList extra{QString::number(backend.port()), ca};
    const XvfbShot shots[] = {
        {"pairing-waiting", std::nullopt, "pairing-waiting"},
        {"pairing-expired", std::nullopt, "pairing-expired"},
        {"pairing-waiting-x2", std::nullopt, "pairing-waiting", 2},
        {"pairing-expired-x2", std::nullopt, "pairing-expired", 2},
    };
    for (const XvfbShot &shot : shots)
        runShot(shot, dir, extra);
}
