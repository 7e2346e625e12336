#include "app/Application.h"

#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowOpener.h"
#include "calls/CallViewModel.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "platform/LauncherEntry.h"
#include "platform/SingleInstance.h"
#include "session/AuthManager.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Fonts.h"
#include "ui/Notices.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

namespace {

// The application always looks light, whatever the desktop's theme.
void applyLightAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xF8, 0xF9, 0xFE));
    p.setColor(QPalette::WindowText, QColor(0x2D, 0x34, 0x36));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF1, 0xF3, 0xF8));
    p.setColor(QPalette::Text, QColor(0x2D, 0x34, 0x36));
    p.setColor(QPalette::Button, QColor(0xF1, 0xF3, 0xF8));
    p.setColor(QPalette::ButtonText, QColor(0x2D, 0x34, 0x36));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, QColor(0x2D, 0x34, 0x36));
    p.setColor(QPalette::PlaceholderText, QColor(0xB2, 0xBE, 0xC3));
    p.setColor(QPalette::Highlight, QColor(0x18, 0x30, 0xB8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x18, 0x30, 0xB8));
    QApplication::setPalette(p);
}

} // namespace

// The engine tells of ended calls and call errors; the local history and
// the notices live above it.
void wireSIPEngine(SIPManager &sip, Notices &notices)
{
    QObject::connect(&sip, &SIPManager::callRecorded, &sip,
                     [](const QString &number, const std::optional<QString> &name, CallDirection direction,
                        CallStatus status, const QDateTime &start, std::optional<int> duration) {
                         CallViewModel::addLocalCall(number, name, direction, status, start, duration);
                     });
    QObject::connect(&sip, &SIPManager::callErrorNoticeRequested, &notices, [&notices](const QString &text) {
        Notice notice;
        notice.text = text;
        notice.kind = Notice::Kind::error;
        notice.icon = QStringLiteral("exclamationmark.triangle.fill");
        notices.post(notice);
    });
}

int runApplication(int argc, char **argv, const std::function<void(QWidget &)> &beforeShow)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvalto"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalto"));

    // A second launch only brings the running copy forward.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Role::secondary)
        return 0;

    applyLightAppearance();
    ui::loadBundledFonts();
    QApplication::setQuitOnLastWindowClosed(false);

    // First access writes the start banner of this run.
    ActivityLogManager::shared();

    SIPManager &sip = SIPManager::shared();
    wireSIPEngine(sip, Notices::shared());
    AppDelegate delegate(QuitCallControl::forEngine(sip), &SilentRingManager::shared());

    MainWindowContext context = MainWindowContext::production();
    context.checkAuth = [] { AuthManager::shared().checkAuth(); };
    MainWindow window(context, QString::fromLatin1(corvalto::build::demoAccessCode), [&delegate] { delegate.requestQuit(); });
    MainWindowOpener::setOpenAction([&window] { MainWindowOpener::setMainWindow(&window); });
    OperatorConsole::shared().setWindowPresenter([] { MainWindowOpener::show(); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [] { MainWindowOpener::show(); });

    LauncherEntry launcher;
    delegate.followUnreadCounts(&launcher);
    delegate.launch(sip);
    delegate.installSignalHandlers();
    if (beforeShow)
        beforeShow(window);
    window.show();
    return QApplication::exec();
}
