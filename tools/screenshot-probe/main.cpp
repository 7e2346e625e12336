// Screenshot probe for the screenshot test under Xvfb: runs the application
// as usual and, a while after the main window's first paint, optionally acts
// like a user would (a scenario), then saves what the X server shows of the
// front window (the main window, an open sheet or an open menu) and quits.
//   corvalto-screenshot-probe OUT.png [DELAY_MS] [SCENARIO]
// Scenarios: notice, banner, sip-sheet, forwarding-sheet, extension-settings,
// about, app-menu, demo-entry, sidebar-focus, default-size, narrow, transcripts, operator-settings,
// panel-grid, panel-columns, tv; and, given a backend stand-in (PORT and its CA
// certificate in PEM), pairing-waiting and pairing-expired: a pairing screen
// of its own whose requests go to the stand-in.
//   corvalto-screenshot-probe OUT.png DELAY_MS pairing-waiting PORT CA.pem
#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "app/AppServices.h"
#include "app/Application.h"
#include "app/MainSidebarView.h"
#include "app/MainTopBar.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "app/TVWallboardHost.h"
#include "calls/views/CallHistoryView.h"
#include "calls/views/CallTranscriptsView.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/inbox/WAInboxView.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "platform/Clock.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "settings/DNDManager.h"
#include "settings/ExtensionSettingsViewModel.h"
#include "settings/ForwardingViewModel.h"
#include "settings/views/CodeProvisionView.h"
#include "settings/views/ExtensionSettingsView.h"
#include "settings/views/ForwardingView.h"
#include "settings/views/SIPConfigSheet.h"
#include "settings/views/SettingsView.h"
#include "sip/SIPManager.h"
#include "ui/ShellNavigation.h"
#include "ui/views/SessionExpiredBanner.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Return as the keyboard sends it: press and release to the focused field.
void pressReturn(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// Every request goes to the backend stand-in on the loopback.
class StandInNetwork final : public QNetworkAccessManager {
public:
    StandInNetwork(quint16 port, QObject *parent) : QNetworkAccessManager(parent), m_port(port) {}

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkRequest routed(request);
        QUrl url = request.url();
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_port);
        routed.setUrl(url);
        return QNetworkAccessManager::createRequest(op, routed, data);
    }

private:
    quint16 m_port;
};

struct StandIn {
    quint16 port = 0;
    QString caFile;
};

class ScreenshotProbe final : public QObject {
public:
    // A scenario may end in "@WIDTHxHEIGHT": the window's size for it.
    ScreenshotProbe(QString path, int delayMs, QString scenario, StandIn standIn, MainWindow *window,
                    AppServices &services)
        : QObject(window), m_window(window), m_services(services), m_path(std::move(path)), m_delayMs(delayMs), m_scenario(std::move(scenario)),
          m_standIn(std::move(standIn))
    {
        const qsizetype at = m_scenario.indexOf(QLatin1Char('@'));
        if (at < 0)
            return;
        const QStringList size = m_scenario.mid(at + 1).split(QLatin1Char('x'));
        if (size.size() == 2)
            m_size = QSize(size[0].toInt(), size[1].toInt());
        m_scenario.truncate(at);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(m_delayMs, this, [this] {
                act();
                // What the scenario opened gets its own paint first; the
                // pairing states and the photo viewer capture when they are up.
                if (!m_scenario.startsWith(QLatin1String("pairing-")) && m_scenario != QLatin1String("chat-photo"))
                    QTimer::singleShot(m_scenario.isEmpty() ? 0 : 700, this, [this] { captureWhenSettled(); });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void act()
    {
        // No window manager under Xvfb: make the window the active one, so
        // keyboard focus (and its ring) is where the scenario puts it.
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window);
        if (m_scenario == QLatin1String("notice")) {
            // The real path: a number the engine refuses posts its error.
            m_services.sip().makeCall(QStringLiteral("Lucía"));
        } else if (m_scenario == QLatin1String("banner")) {
            m_window->sessionBanner()->setSessionExpired(true);
        } else if (m_scenario == QLatin1String("sip-sheet")) {
            auto *sheet = new SIPConfigSheet(m_services.keychain(), {}, m_window);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
            sheet->usernameField()->setText(QStringLiteral("201"));
            sheet->usernameField()->setFocus(Qt::TabFocusReason);
            // Return in a field keeps the sheet and what was typed.
            pressReturn(sheet->usernameField());
        } else if (m_scenario == QLatin1String("forwarding-sheet")) {
            auto *vm = new ForwardingViewModel(m_services.keychain(), m_services.api(), m_services.dnd(),
                                               m_services.clock(), [this] { return m_services.demoMode().isActive(); });
            ForwardingView::openSheet(new ForwardingView(vm, m_services.ownExtension()), m_window);
        } else if (m_scenario == QLatin1String("extension-settings")) {
            ExtensionSettingsView::open(
                new ExtensionSettingsViewModel(m_services.keychain(), m_services.api(), m_services.dnd(),
                                               m_services.clock(), [this] { return m_services.demoMode().isActive(); }),
                m_window);
        } else if (m_scenario == QLatin1String("about")) {
            m_window->showAbout();
        } else if (m_scenario == QLatin1String("app-menu")) {
            QMenu *menu = m_window->appMenu();
            menu->popup(m_window->mapToGlobal(m_window->menuBar()->geometry().bottomLeft()));
        } else if (m_scenario == QLatin1String("operator-menu")) {
            QMenu *menu = m_window->operatorMenu();
            menu->popup(m_window->mapToGlobal(m_window->menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
        } else if (m_scenario == QLatin1String("shortcuts")) {
            // The console's key monitor takes Ctrl+/ from the focused widget.
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_window;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Slash, Qt::ControlModifier, QStringLiteral("/"));
            QApplication::sendEvent(focus, &press);
        } else if (m_scenario == QLatin1String("demo-entry")) {
            if (CodeProvisionView *pairing = m_window->pairingView()) {
                for (int i = 0; i < 5; ++i)
                    pairing->registerSecretTap();
                pairing->demoField()->setFocus(Qt::TabFocusReason);
                pairing->demoField()->setText(QStringLiteral("000000"));
                pressReturn(pairing->demoField());
            }
        } else if (m_scenario == QLatin1String("sidebar-focus")) {
            if (MainSidebarView *view = m_window->sidebarView(); view && !view->sectionRows().isEmpty())
                view->sectionRows().constFirst()->setFocus(Qt::TabFocusReason);
        } else if (m_scenario.startsWith(QLatin1String("pairing-"))) {
            pairingOnStandIn();
            return;
        } else if (m_scenario == QLatin1String("transcripts")) {
            // The history's transcripts button, or the browser on its own
            // where the history is not on screen.
            if (CallHistoryView *history = m_window->findChild<CallHistoryView *>()) {
                history->openTranscripts();
            } else {
                CallTranscriptsView::Services ts;
                ts.api = &m_services.api();
                ts.contacts = &m_services.contacts();
                ts.clock = &m_services.clock();
                ts.placeCall = [this](const QString &number, const QString &name) {
                    m_services.sip().makeCall(number, name);
                };
                auto *sheet = new CallTranscriptsView(ts, m_window);
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            }
        } else if (m_scenario == QLatin1String("palette")) {
            // The top bar's search button, then a few letters typed into the palette.
            if (MainSidebarView *view = m_window->sidebarView())
                view->topBar()->searchButton()->click();
            QTimer::singleShot(200, this, [this] {
                CommandPaletteOverlay *overlay = m_window->paletteHost()->overlay();
                if (!overlay)
                    return;
                for (const QChar c : QStringLiteral("an")) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(overlay->searchField(), &press);
                }
            });
        } else if (m_scenario == QLatin1String("panel-grid") || m_scenario == QLatin1String("panel-columns")
                   || m_scenario == QLatin1String("panel-wall")) {
            // The switchboard in one of its views, the first-run tips put away.
            m_services.layouts().markTipsSeen();
            m_services.console().navigation().setShowTips(false);
            m_services.console().setExperience(ConsoleExperience::switchboard);
            OperatorLayout layout = m_services.layouts().layout();
            layout.viewMode = m_scenario == QLatin1String("panel-grid")      ? PanelViewMode::grid
                              : m_scenario == QLatin1String("panel-columns") ? PanelViewMode::columns
                                                                             : PanelViewMode::wall;
            m_services.layouts().setLayout(layout);
        } else if (m_scenario == QLatin1String("tray-expanded")) {
            // Every incoming call at once, the tips put away.
            m_services.layouts().markTipsSeen();
            m_services.console().navigation().setShowTips(false);
            m_services.console().setTrayExpanded(true);
        } else if (m_scenario == QLatin1String("operator-settings")) {
            // The settings page scrolled down to the operator card.
            if (auto *settings = m_window->findChild<SettingsView *>())
                settings->scrollArea()->ensureWidgetVisible(settings->operatorSlot(), 0, 0);
        } else if (m_scenario == QLatin1String("tv")) {
            // TV mode from the console: the wallboard in its own window.
            m_services.console().setTVMode(true, true);
            if (auto *host = m_window->findChild<TVWallboardHost *>())
                m_target = host->window();
        } else if (m_scenario.startsWith(QLatin1String("chat-"))) {
            openChat();
        } else if (m_scenario == QLatin1String("default-size")) {
            // The size a first start opens at, the panel without its tips.
            m_window->resize(1100, 720);
            m_services.layouts().markTipsSeen();
            m_services.console().navigation().setShowTips(false);
        } else if (m_scenario == QLatin1String("narrow")) {
            // The narrowest window with the widest sidebar: the top bar keeps
            // only the dial button's phone.
            m_window->resize(m_window->minimumSize());
            m_services.layouts().markTipsSeen();
            m_services.console().navigation().setShowTips(false);
            if (MainSidebarView *view = m_window->sidebarView())
                view->splitter()->setSizes({MainSidebarView::kSidebarMaxWidth, m_window->width()});
        }
        if (m_size.isValid())
            m_window->setGeometry(QRect(QPoint(0, 0), m_size));
    }

    // The first demo conversation opened in the inbox, then what the
    // scenario names over it: the contact panel, the template picker, the
    // transfer sheet, or the new-chat sheet of the inbox itself; for the
    // photo viewer, the first chat that holds a picture.
    void openChat()
    {
        auto *inbox = m_window->findChild<WAInboxView *>();
        if (!inbox)
            return;
        if (m_scenario == QLatin1String("chat-new")) {
            inbox->requestNewChat();
            return;
        }
        const QList<Conversation> &chats = m_services.inbox().conversations();
        if (chats.isEmpty())
            return;
        if (m_scenario == QLatin1String("chat-photo")) {
            openPhoto(0);
            return;
        }
        inbox->selectConversation(chats.constFirst().id);
        QTimer::singleShot(200, this, [this] {
            auto *chat = m_window->findChild<WhatsAppConversationView *>();
            if (!chat)
                return;
            if (m_scenario == QLatin1String("chat-contact"))
                chat->setShowInfo(true);
            else if (m_scenario == QLatin1String("chat-templates"))
                chat->setShowTemplates(true);
            else if (m_scenario == QLatin1String("chat-transfer"))
                chat->setShowTransfer(true);
        });
    }

    // A chat's last message says nothing of the pictures before it: each
    // chat in turn is opened until one holds a picture, and the viewer shows
    // it; without any, the window is captured as it is.
    void openPhoto(qsizetype index)
    {
        const QList<Conversation> &chats = m_services.inbox().conversations();
        auto *inbox = m_window->findChild<WAInboxView *>();
        if (!inbox || index >= chats.size()) {
            capture();
            return;
        }
        inbox->selectConversation(chats.at(index).id);
        QTimer::singleShot(500, this, [this, index] {
            if (auto *chat = m_window->findChild<WhatsAppConversationView *>()) {
                for (const ConversationMessage &m : chat->vm().messages()) {
                    if (m.messageType == ConversationMessageType::image) {
                        chat->setViewerMessage(m);
                        QTimer::singleShot(700, this, [this] { capture(); });
                        return;
                    }
                }
            }
            openPhoto(index + 1);
        });
    }

    // A pairing screen as the application shows it, on a provisioning
    // service of its own that talks to the stand-in, on a clock the probe
    // can move (the code's lifetime).
    void pairingOnStandIn()
    {
        ProvisioningManager::Collaborators c;
        c.keychain = &m_services.keychain();
        c.network = new StandInNetwork(m_standIn.port, this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(m_standIn.caFile));
        c.tls = tls;
        c.clock = &m_clock;
        static EngineLine line(m_services.sip());
        c.line = &line;
        c.log = &m_services.log();
        c.demoMode = &m_services.demoMode();
        c.notifications = &m_services.appNotifications();
        c.ownExtension = [this] { return &m_services.ownExtension(); };
        c.vendorDomain = QStringLiteral("corvalto.example");
        auto *manager = new ProvisioningManager(c, this);
        auto *view = new CodeProvisionView(*manager, QStringLiteral("240517"));
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(QStringLiteral("Corvalto"));
        view->resize(m_window->size());
        m_target = view;
        view->show();
        connect(manager, &ProvisioningManager::codeStatusChanged, this, [this, manager] {
            using S = ProvisioningManager::CodeProvisionStatus;
            const S status = manager->codeStatus();
            const bool wanted = m_scenario == QLatin1String("pairing-waiting") ? status == S::waiting : status == S::expired;
            if (status == S::waiting && m_scenario == QLatin1String("pairing-expired"))
                QTimer::singleShot(0, this, [this] { m_clock.advance(std::chrono::seconds(700)); });
            if (wanted && !m_captureQueued) {
                m_captureQueued = true;
                QTimer::singleShot(700, this, [this] { capture(); });
            }
            if (status == S::error) {
                std::fprintf(stderr, "el emparejamiento falló: %s\n", qPrintable(manager->error().value_or(QString())));
                QCoreApplication::exit(1);
            }
        });
    }

    // A fade still under way (a busy machine can stretch 700 ms) would be
    // caught half drawn; endless ones (the ringing glows) are not waited for.
    void captureWhenSettled(int waitedMs = 0)
    {
        bool fading = false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (const QAbstractAnimation *animation : top->findChildren<QAbstractAnimation *>()) {
                if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
                    fading = true;
            }
        }
        if (fading && waitedMs < 5000) {
            QTimer::singleShot(50, this, [this, waitedMs] { captureWhenSettled(waitedMs + 50); });
            return;
        }
        // What is left to paint is painted before the picture is taken: a
        // slow first frame can hold the loop past the fade's end, which then
        // drops its effect in the same turn this runs, the window on screen
        // still showing the fade half way.
        m_window->repaint();
        QTimer::singleShot(100, this, [this] { capture(); });
    }

    void capture()
    {
        QWidget *target = QApplication::activePopupWidget();
        if (!target && m_target)
            target = m_target;
        if (!target)
            target = QApplication::activeModalWidget();
        if (!target)
            target = m_window;
        QScreen *screen = target->screen();
        const QPixmap shot = screen ? screen->grabWindow(target->winId()) : QPixmap();
        const bool saved = !shot.isNull() && shot.save(m_path, "PNG");
        if (!saved)
            std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(m_path));
        QCoreApplication::exit(saved ? 0 : 1);
    }

    MainWindow *m_window;
    AppServices &m_services;
    QString m_path;
    int m_delayMs;
    QString m_scenario;
    StandIn m_standIn;
    ManualClock m_clock;
    QPointer<QWidget> m_target;
    QSize m_size;
    bool m_captureQueued = false;
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("uso: corvalto-screenshot-probe SALIDA.png [ESPERA_MS] [ESCENA]\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 1500;
    const QString scenario = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    StandIn standIn;
    if (argc > 5) {
        standIn.port = quint16(std::atoi(argv[4]));
        standIn.caFile = QString::fromLocal8Bit(argv[5]);
    }
    return runApplication(argc, argv, [&](QWidget &window, AppServices &services) {
        auto *main = static_cast<MainWindow *>(&window);
        window.installEventFilter(new ScreenshotProbe(path, delayMs, scenario, standIn, main, services));
    });
}
