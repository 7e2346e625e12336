#include "CallsTestSupport.h"
#include "sip/SipTestEngine.h"
#include "support/ChildUnderX.h"
#include "support/KamailioServer.h"

#include "calls/CallerNames.h"
#include "calls/views/ActiveCallView.h"
#include "calls/views/CallOverlayHost.h"
#include "calls/views/VideoSurface.h"
#include "model/ActiveCall.h"
#include "operator/OperatorService.h"
#include "ui/Fonts.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace callstest;

namespace {

const char *kUnderX = "CORVALTO_CALLS_UNDER_X";

// What the X server shows inside a surface's own window.
QImage shownIn(QWidget *surface)
{
    QScreen *screen = surface->screen();
    return screen ? screen->grabWindow(surface->winId()).toImage() : QImage();
}

// The engine draws into native windows: the proof needs a real X server, so
// this runs the test below again on a private Xvfb.
TEST(CallsVideo, RemotePictureOnARealXServer)
{
    if (qEnvironmentVariableIsSet(kUnderX))
        GTEST_SKIP() << "already under Xvfb";
    const underx::ChildRun run =
        underx::runTests(QStringLiteral("CallsVideoOnX.*"), kUnderX, QStringLiteral("1280x1024x24"));
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    if (run.allSkipped)
        GTEST_SKIP() << "the run under Xvfb skipped (its reason is in the output above)";
}

TEST(CallsVideoOnX, RemotePictureReachesTheSurfaceAndSurvivesHideAndShow)
{
    if (!qEnvironmentVariableIsSet(kUnderX))
        GTEST_SKIP() << "runs under Xvfb only (see CallsVideo)";
    // The GL driver is unloaded before the leak check, which could then not
    // tell its allocations from ours: keep it loaded so they are named (and
    // suppressed as a system library's).
    // The engine draws through GLX; under Xvfb that is Mesa's software driver.
    for (const char *lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        ASSERT_NE(dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL), nullptr)
            << "no OpenGL for Xvfb: " << lib << " is missing (libgl1-mesa-dri, libglx-mesa0; scripts/install-deps)";
    ui::loadBundledFonts();
    QApplication::setPalette(ui::appPalette());
    ui::setAnimationsEnabled(false);
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
    SipTestEngine engine(0.5);
    ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd far(QStringLiteral("2002"), kamailio.port());
    if (!far.enableVideo())
        GTEST_SKIP() << "liblinphone finds no video device on this machine, not even its static picture";
    ASSERT_TRUE(far.registerAndWait());

    ShellNavigation navigation;
    OperatorService operators{OperatorService::Collaborators{}};
    CallerNames names;
    QWidget window;
    window.resize(420, 900);
    CallOverlayHost host(*engine.sip, engine.silentRing, navigation, operators, names, engine.clock, &window);
    QObject::connect(&host, &CallOverlayHost::placementChanged, &window,
                     [&] { host.setGeometry(host.placement(window.rect())); });
    window.show();

    // An inbound call with video opens the panel by itself.
    ASSERT_TRUE(far.call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    engine.sip->answerCall();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.sip->activeCall() && engine.sip->activeCall()->hasRemoteVideo; },
                                   20'000));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return host.callPanel() != nullptr; }, 5'000));
    // Held weakly: should the call end early, the panel goes with it and the
    // checks below stop instead of reading a destroyed window.
    QPointer<ActiveCallView> panel = host.callPanel();
    ASSERT_FALSE(panel->videoArea()->isHidden());
    QPointer<VideoSurface> remote = panel->remoteSurface();
    EXPECT_EQ(remote->registeredId(), quintptr(remote->winId()));

    // The far end's picture: many colours in the surface's window.
    int colours = 0;
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] {
            colours = remote ? colourCount(shownIn(remote)) : 0;
            return !remote || colours > 50;
        },
        15'000));
    ASSERT_TRUE(remote) << "the call panel closed while waiting for the far end's picture";
    ASSERT_GT(colours, 50) << "colours in the remote surface: " << colours
                           << " (plain black or nothing: no picture from the far end, or GL draws nothing)";

    // The camera on: the preview appears in the corner.
    engine.sip->toggleCamera();
    if (SipFarEnd::waitFor([&] { return engine.sip->activeCall() && engine.sip->activeCall()->isSendingVideo; },
                           10'000)) {
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->previewSurface()->isHidden());
        EXPECT_EQ(panel->previewSurface()->registeredId(), quintptr(panel->previewSurface()->winId()));
    }
    SipFarEnd::waitFor([] { return false; }, 1'000); // a few frames for the picture below
    {
        const QString dir = testpaths::artifactsDir() + QStringLiteral("/calls");
        QDir().mkpath(dir);
        window.screen()->grabWindow(window.winId()).save(dir + QStringLiteral("/video-call.png"));
    }

    // Hidden: the engine is pointed away from the window before it can go.
    ASSERT_TRUE(panel && remote) << "the call panel closed before the hide-and-show check";
    panel->hide();
    EXPECT_EQ(remote->registeredId(), 0u);
    panel->show();
    EXPECT_EQ(remote->registeredId(), quintptr(remote->winId()));
    colours = 0;
    SipFarEnd::waitFor(
        [&] {
            colours = remote ? colourCount(shownIn(remote)) : 0;
            return !remote || colours > 50;
        },
        15'000);
    ASSERT_TRUE(remote) << "the call panel closed after being shown again";
    EXPECT_GT(colours, 50) << "colours after showing the panel again: " << colours;

    // The call bar collapses and the call ends: the panel and its windows go,
    // and the call goes on without them until the far end hangs up.
    ASSERT_TRUE(far.terminate());
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return host.callPanel() == nullptr; }, 10'000));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
}

} // namespace
