/*
 * Starts the program and wires its long-lived objects together. A copy that finds itself secondary
 * returns before it builds any window; otherwise the look, the call engine, the delegate and the
 * main window are set up in turn and the event loop starts. The window hands its quit requests to
 * the delegate, and activation requests from later launches bring the window forward. With an
 * environment variable set, a probe reports the first paint and the memory used, then ends the
 * run.
 */
#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowOpener.h"
#include "model/ActivityLogManager.h"
#include "platform/LauncherEntry.h"
#include "platform/SingleInstance.h"
#include "session/AuthManager.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// The application always looks light, whatever the desktop's theme.
void applyLightAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // setColor without a colour group sets the role for active, inactive and disabled widgets
    // alike.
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

// For the cold-start script: on the main window's first paint, print the
// wall clock and, once settled, the resident memory, then quit.
class StartupProbe final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // A filter sees the event before the window does, so the zero timer puts the clock
            // reading after this paint, back in the event loop.
            QTimer::singleShot(0, this, [] {
                timespec ts{};
                ::clock_gettime(CLOCK_REALTIME, &ts);
                std::printf("first-paint-ns=%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                std::fflush(stdout);
            });
            QTimer::singleShot(1000, this, [] {
                QFile status(QStringLiteral("/proc/self/status"));
                if (status.open(QIODevice::ReadOnly)) {
                    for (const QByteArray &line : status.readAll().split('\n')) {
                        // A line such as "VmRSS:   51200 kB" loses its six-character label and the
                        // blanks, then splits at the space, which prints rss-kb=51200.
                        if (line.startsWith("VmRSS:"))
                            std::printf("rss-kb=%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
                    }
                }
                std::fflush(stdout);
                // Leaves the event loop directly, without going through the delegate's
                // requestQuit.
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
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
    // The event loop goes on after the last window closes, so ending the program takes an explicit
    // quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // First access writes the start banner of this run.
    ActivityLogManager::shared();

    SIPManager &sip = SIPManager::shared();
    AppDelegate delegate(QuitCallControl::forEngine(sip), &SilentRingManager::shared());

    MainWindowContext context = MainWindowContext::production();
    context.checkAuth = [] { AuthManager::shared().checkAuth(); };
    // The callback holds a reference to the delegate, which is declared first and so destroyed
    // after the window.
    MainWindow window(context, QString::fromLatin1(corvalto::build::demoAccessCode), [&delegate] { delegate.requestQuit(); });
    MainWindowOpener::setOpenAction([&window] { MainWindowOpener::setMainWindow(&window); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [] { MainWindowOpener::show(); });

    LauncherEntry launcher;
    delegate.followUnreadCounts(&launcher);
    delegate.launch(sip);
    delegate.installSignalHandlers();
    StartupProbe probe;
    // Being set is enough, even to an empty value. The filter goes in before show(), so the first
    // paint cannot slip past it.
    if (qEnvironmentVariableIsSet("CORVALTO_STARTUP_PROBE"))
        window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
