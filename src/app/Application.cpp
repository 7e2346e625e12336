#include "app/Application.h"
#include "platform/StartGate.h"

#include "BuildConfig.h"
#include "api/APIClient.h"
#include "api/DemoMode.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/AppStyle.h"
#include "app/MainWindow.h"
#include "app/MainWindowOpener.h"
#include "app/Services.h"
#include "app/TrayTint.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorService.h"
#include "operator/OperatorSidebarModel.h"
#include "platform/AppVisibility.h"
#include "platform/BackgroundJobs.h"
#include "platform/FontconfigWarmup.h"
#include "platform/SecretStore.h"
#include "platform/SettingsFileGuard.h"
#include "platform/SingleInstance.h"
#include "session/AuthManager.h"
#include "session/ProvisioningManager.h"
#include "settings/SoundDevices.h"
#include "sip/CallManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/QtTranslations.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPalette>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace {

// How long the window waits for the keychain before it shows its empty
// background: the answer usually comes in well under this.
constexpr std::chrono::milliseconds kKeychainWait{300};

// Waits (a few seconds at most) until `busy` says no: work on its way when the
// event loop ended is answered, so none of its callers is left suspended.
void finishWorkInFlight(const std::function<bool()> &busy)
{
    if (!busy())
        return;
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    // Wakes the wait below even when no reply comes.
    QTimer wake;
    wake.start(50);
    while (busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The application always looks light, whatever the desktop's theme.
void applyLightAppearance()
{
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(ui::appPalette());
}

} // namespace

int runApplication(int argc, char **argv, const std::function<void(QWidget &, AppServices &)> &beforeShow)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvalto"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalto"));
    // Before the first settings are read (demo mode's switch, below).
    SettingsFileGuard settingsFile;
    // Beside the connection to the display and the services, not after them.
    FontconfigWarmup fonts;
    QApplication app(argc, argv);
    // A linked computer's first screen waits for the keyring's answer (demo
    // mode never asks it). Its module loads once the display's plugin has:
    // two libraries loading at once wait for each other.
    if (!DemoMode().isActive())
        LibsecretStore::prepareInBackground();
    background::keepSharedPoolForDrawing();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(corvalto::build::version));
    qApp->setProperty(ui::appBuildProperty, QString::fromLatin1(corvalto::build::buildNumber));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ui::appId));
    // Qt's own dialogs and buttons speak the application's language.
    ui::installQtTranslations(app);
    // Demo mode answers from the simulated backends.
    demo::SimulatedBackends &simulated = demo::installSimulatedBackends();

    // The first network exchanges wait for the first painted window.
    StartGate::network().hold();

    // A second launch only brings the running copy forward.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Role::secondary)
        return 0;

    // Every service, once. The activity log writes the start banner of this
    // run, and the keychain's one read at start begins, off the UI thread, so
    // it overlaps the building of the window that waits for it.
    AppServices::Options options;
    options.sip.soundDevices = &soundDevicesPresent;
    options.demoAttachments = &simulated;
    AppServices services(options);
    if (settingsFile.note())
        services.log().log(*settingsFile.note(), LogEntry::LogLevel::warning, QStringLiteral("APP"));

    // The desktop's own colours, read before the application's light palette
    // replaces them: the tray icon sits on the desktop's panel.
    services.trayTint().captureDesktopPalette(QGuiApplication::palette());
    applyLightAppearance();
    QApplication::setWindowIcon(ui::appIcon());
    fonts.wait();
    ui::loadBundledFonts();
    // Every menu (card menus, the menu bar's, text fields') in the kit's face,
    // like the ones the panel builds itself.
    QApplication::setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13), "QMenu");
    QApplication::setQuitOnLastWindowClosed(false);

    SIPManager &sip = services.sip();
    AppDelegate delegate(QuitCallControl::forEngine(sip, &services.callerNames()), &services.silentRing(),
                         services.log(), services.trayTint(), {}, services.clock());

    MainWindowContext context = mainWindowContext(services);
    context.checkAuth = [&services] { services.auth().checkAuth(); };
    MainWindow window(context, QString::fromLatin1(corvalto::build::demoAccessCode), [&delegate] { delegate.requestQuit(); });
    MainWindowOpener::setOpenAction([&window] { MainWindowOpener::setMainWindow(&window); });
    services.console().navigation().setWindowPresenter([] { MainWindowOpener::show(); });
    // A queue newly in alert, with the tenant's alert sound on: one short tink.
    // The sound system is brought up the first time, not at every start.
    std::unique_ptr<QSoundEffect> queueAlert;
    QObject::connect(&services.operatorSidebar(), &OperatorSidebarModel::queueAlertSoundRequested, &window,
                     [&queueAlert] {
                         if (!queueAlert) {
                             queueAlert = std::make_unique<QSoundEffect>();
                             queueAlert->setSource(QUrl(QStringLiteral("qrc:/sounds/tink.wav")));
                         }
                         queueAlert->play();
                     });
    // Notifications: their buttons bring the window forward, and no banner
    // pops up over the window the user is looking at.
    CallManager &calls = services.callManager();
    window.followCallNotifications(calls);
    // The dial pad shows call errors itself; elsewhere they come as notices.
    sip.setCallsTabShown([&window] { return window.showsCallErrorsInline(); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [] { MainWindowOpener::show(); });

    // Credentials are put to use (and the SIP module loaded) once the window
    // shows the screen the keychain chose, so a linked start paints first.
    LaunchServices launch = LaunchServices::of(services);
    launch.afterKeychainRead = [&window, read = std::move(launch.afterKeychainRead)](std::function<void()> then) {
        read([&window, then = std::move(then)]() mutable { window.whenContentPainted(std::move(then)); });
    };
    delegate.launch(std::move(launch));
    delegate.installSignalHandlers();
    if (beforeShow)
        beforeShow(window, services);
    // The window comes on screen with the screen the keychain chose rather
    // than as an empty background first: it waits for the keychain's answer,
    // for a moment at most (a slow or locked keyring shows the empty window
    // as before).
    const auto shown = std::make_shared<bool>(false);
    const auto showWindow = [&window, &services, shown] {
        if (std::exchange(*shown, true))
            return;
        window.show();
        // The screen just built is laid out at the window's size before its
        // first paint, not a frame later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The inbox's pace follows whether the window is on screen.
        services.visibility().followWindow(window.windowHandle());
        window.whenContentPainted([] { StartGate::network().open(); });
    };
    ProvisioningManager &provisioning = services.provisioning();
    if (provisioning.linkChecked()) {
        showWindow();
    } else {
        // After the window's own switch to the chosen screen, before anything
        // that waits for the window's first paint.
        QObject::connect(&provisioning, &ProvisioningManager::linkCheckedChanged, &window, showWindow);
        QTimer::singleShot(kKeychainWait, &window, showWindow);
    }
    const int status = QApplication::exec();
    // Requests on their way (the panel's, a pairing code's) are answered
    // before the services go; nothing new is polled meanwhile, and the window
    // is already out of sight.
    window.hide();
    services.operatorService().stopPolling();
    const APIClient &api = services.api();
    finishWorkInFlight([&api, &provisioning] {
        return api.requestsInFlight() > 0
               || provisioning.codeStatus() == ProvisioningManager::CodeProvisionStatus::requesting;
    });
    // The window goes before the shared services: they stop asking it.
    calls.setMainWindowFrontmost({});
    sip.setCallsTabShown({});
    return status;
}
