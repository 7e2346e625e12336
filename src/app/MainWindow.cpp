#include "app/MainWindow.h"

#include "app/MainTopBar.h"

#include "app/AppShortcuts.h"
#include "app/ConsoleKeyMonitor.h"
#include "app/MainWindowOpener.h"
#include "app/OperatorGlobalOverlays.h"
#include "app/SectionCommands.h"
#include "app/TVWallboardHost.h"
#include "calls/CallerNames.h"
#include "calls/views/CallOverlayHost.h"
#include "model/Console.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OwnCallController.h"
#include "operator/PaletteConsoleBridge.h"
#include "operator/PaletteContacts.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/callbar/DtmfPad.h"
#include "operator/views/cards/PulseLayer.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "platform/Required.h"
#include "session/ProvisioningManager.h"
#include "settings/views/AboutSheet.h"
#include "settings/views/CodeProvisionView.h"
#include "sip/CallManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Notices.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/AccessKeys.h"
#include "ui/views/ButtonKeys.h"
#include "ui/views/KitSupport.h"
#include "ui/views/NoticeStack.h"
#include "ui/views/SessionExpiredBanner.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QEvent>
#include <QHash>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

MainWindow::MainWindow(MainWindowContext context, QString demoAccessCode, std::function<void()> quit, QWidget *parent)
    : QMainWindow(parent)
    , m_c(std::move(context))
    , m_demoCode(std::move(demoAccessCode))
{
    setWindowTitle(QStringLiteral("Corvalto"));
    setWindowIcon(ui::appIcon());
    setObjectName(QStringLiteral("main"));
    resize(1100, 720);
    setMinimumSize(900, 600);
    ui::installButtonKeys();

    // The screens, with the notices and the session banner floating over
    // them (bottom centre and top centre).
    m_content = new QWidget(this);
    m_stack = new QStackedWidget(m_content);
    setCentralWidget(m_content);
    // The console's layers (wallboard, palette, shortcuts, tips) sit over the
    // screens and under the notices.
    m_consoleOverlays = new OperatorGlobalOverlays(*m_c.console, m_content);
    connect(m_consoleOverlays, &OperatorGlobalOverlays::layersChanged, this, &MainWindow::placeOverlays);
    // Under a dimming layer the user's eyes are on the layer: the ringing
    // cards' glow holds still there instead of repainting the console.
    if (PulseDriver *pulse = m_c.pulse) {
        connect(m_consoleOverlays, &OperatorGlobalOverlays::layersChanged, this,
                [this, pulse] { pulse->setHeld(m_consoleOverlays->dimsConsole()); });
        pulse->setHeld(m_consoleOverlays->dimsConsole());
    }
    connect(m_consoleOverlays, &OperatorGlobalOverlays::keysLeft, this, [this] {
        if (m_sidebar)
            m_sidebar->focusScreen();
    });
    m_consoleOverlays->setCallBarLayout(m_c.callBarLayout);
    // Queued: the bar also tells of its going while the window is torn down.
    connect(m_consoleOverlays, &OperatorGlobalOverlays::bottomInsetChanged, this, &MainWindow::placeOverlays,
            Qt::QueuedConnection);
    m_noticeStack = new NoticeStack(*m_c.notices, m_content);
    m_noticeStack->setObjectName(QStringLiteral("notices"));
    Clock &clock = required(m_c.clock, "MainWindow: clock");
    m_sessionBanner = new SessionExpiredBanner(m_c.provisioning, m_c.navigation, clock, std::nullopt, m_content);
    m_sessionBanner->setObjectName(QStringLiteral("sessionBanner"));
    m_content->installEventFilter(this);
    m_noticeStack->installEventFilter(this);
    m_sessionBanner->installEventFilter(this);
    if (m_c.sip && m_c.silent) {
        m_callOverlay = new CallOverlayHost(*m_c.sip, *m_c.silent, *m_c.navigation, m_c.console->service(),
                                            *m_c.names, clock, m_content);
        connect(m_callOverlay, &CallOverlayHost::placementChanged, this, &MainWindow::placeOverlays);
    }
    // The command palette, over every screen and card while it is open.
    m_paletteBridge = new PaletteConsoleBridge(*m_c.console, this);
    m_palette = new CommandPaletteHost(*m_c.console, *m_paletteBridge, *m_c.paletteContacts, clock, m_content);
    connect(m_palette, &CommandPaletteHost::keysLeft, this, [this] {
        if (m_sidebar)
            m_sidebar->focusScreen();
    });
    // Off until the signed-in screens show (showContent).
    m_consoleOverlays->setActive(false);
    m_palette->setActive(false);
    placeOverlays();

    buildMenus(std::move(quit));
    wireConsole();
    // TV mode shows the wallboard in a window of its own, which is also the
    // one that goes full screen.
    auto *tv = new TVWallboardHost(*m_c.console, WallboardView::Services::of(*m_c.console),
                                   [] { return MainWindowOpener::mainWindow(); }, this);
    tv->setObjectName(QStringLiteral("tvWallboardHost"));
    tv->installFullScreenHooks();
    tv->shareActions({m_quitAction});
    // The call itself, not its cards: outside a ringing moment the window
    // carries it on the call bar, with no card to tell of its coming or going.
    if (SIPManager *sip = m_c.sip) {
        const auto follow = [sip, tv] {
            tv->setCallShowing(CallOverlayHost::overlayPhase(sip->activeCall()) != CallOverlayHost::Phase::none);
        };
        connect(sip, &SIPManager::activeCallChanged, tv, follow);
        follow();
    }

    MainWindowOpener::setMainWindow(this);
    connect(m_c.provisioning, &ProvisioningManager::isProvisionedChanged, this, &MainWindow::showContent);
    connect(m_c.provisioning, &ProvisioningManager::linkCheckedChanged, this, &MainWindow::showContent);
    // Until the keychain has been read (off the UI thread) the window shows
    // its empty background rather than guess the wrong screen.
    if (!m_c.provisioning->linkChecked())
        m_stack->addWidget(new QWidget(m_stack));
    showContent();
}

void MainWindow::buildMenus(std::function<void()> quit)
{
    m_appMenu = menuBar()->addMenu(QStringLiteral("Corvalto"));
    QAction *about = m_appMenu->addAction(QStringLiteral("Acerca de Corvalto"));
    about->setObjectName(QStringLiteral("about"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    // Unlinking lives in the settings screen; the item only says where.
    QAction *unlink = m_appMenu->addAction(QStringLiteral("Desprovisionar este equipo…"));
    unlink->setObjectName(QStringLiteral("unlink"));
    unlink->setEnabled(false);
    m_appMenu->addSeparator();
    QAction *quitAction = m_appMenu->addAction(QStringLiteral("Salir"));
    quitAction->setShortcut(shortcuts::quit());
    m_quitAction = quitAction;
    connect(quitAction, &QAction::triggered, this, [quit] {
        if (quit)
            quit();
    });

    m_viewMenu = menuBar()->addMenu(QStringLiteral("Ver"));
    m_c.sectionCommands->populate(m_viewMenu, *m_c.provisioning);
    // The search of the top bar, from anywhere in the window.
    QAction *palette = m_viewMenu->addAction(QStringLiteral("Buscar persona o número…"));
    palette->setObjectName(QStringLiteral("palette"));
    OperatorConsole *console = m_c.console;
    connect(palette, &QAction::triggered, console, [console] {
        console->navigation().setShowShortcuts(false);
        console->setPalette(PaletteMode::general);
    });

    m_callsMenu = menuBar()->addMenu(QStringLiteral("Llamadas"));
    QAction *dial = m_callsMenu->addAction(QStringLiteral("Marcar un número"));
    dial->setObjectName(QStringLiteral("dial"));
    dial->setShortcut(shortcuts::dial());
    connect(dial, &QAction::triggered, m_c.navigation, &ShellNavigation::showDialer);
    if (m_c.silent) {
        m_callsMenu->addSeparator();
        QAction *silent = m_callsMenu->addAction(QStringLiteral("Silencio (este equipo no suena)"));
        silent->setObjectName(QStringLiteral("silentRing"));
        silent->setCheckable(true);
        silent->setShortcut(shortcuts::silentRing());
        silent->setChecked(m_c.silent->isEnabled());
        SilentRingManager *manager = m_c.silent;
        connect(silent, &QAction::triggered, manager, [manager](bool on) { manager->setEnabled(on); });
        connect(manager, &SilentRingManager::isEnabledChanged, silent,
                [silent, manager] { silent->setChecked(manager->isEnabled()); });
    }
    buildOperatorMenu();
    // Every menu and entry has its letter (Alt+V opens "Ver"), F10 opens the
    // bar from the keyboard, and the bar is drawn in the menus' own face.
    ui::giveAccessKeys(menuBar());
    for (QMenu *menu : {m_appMenu, m_viewMenu, m_callsMenu, m_operatorMenu})
        ui::giveAccessKeys(menu);
    menuBar()->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    auto *openBar = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openBar, &QShortcut::activated, this, [this] {
        const QList<QAction *> menus = menuBar()->actions();
        if (!menus.isEmpty() && !menuBar()->isHidden())
            menuBar()->setActiveAction(menus.first());
    });
    // Every shortcut works while the menus stay closed, whatever has focus.
    for (QMenu *menu : {m_appMenu, m_viewMenu, m_callsMenu, m_operatorMenu}) {
        for (QAction *action : menu->actions()) {
            if (!action->shortcut().isEmpty() && action->shortcutContext() == Qt::WindowShortcut)
                addAction(action);
        }
    }
}

void MainWindow::buildOperatorMenu()
{
    m_operatorMenu = menuBar()->addMenu(QStringLiteral("Operadora"));
    m_operatorMenu->setObjectName(QStringLiteral("operatorMenu"));
    const auto item = [this](QMenu *menu, const QString &name, const QString &title, const QKeySequence &keys,
                             std::function<void()> act) {
        QAction *action = menu->addAction(title);
        action->setObjectName(name);
        if (!keys.isEmpty())
            action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [act = std::move(act)] { act(); });
        return action;
    };
    OperatorConsole *c = m_c.console;
    const auto console = [c]() -> OperatorConsole & { return *c; };
    item(m_operatorMenu, QStringLiteral("op-palette"), QStringLiteral("Paleta de comandos…"), shortcuts::palette(),
         [console] {
             console().navigation().setShowShortcuts(false);
             console().setPalette(PaletteMode::general);
         });
    item(m_operatorMenu, QStringLiteral("op-search"), QStringLiteral("Buscar en esta sección"), shortcuts::sectionSearch(),
         [console] { console().navigation().requestSearchFocus(); });
    m_operatorMenu->addSeparator();
    item(m_operatorMenu, QStringLiteral("op-answer"), QStringLiteral("Atender la llamada que más espera\tEspacio"), {},
         [console] { console().answerOldestRinging(); });
    QMenu *favorites = m_operatorMenu->addMenu(QStringLiteral("Favoritos (teclas 1–9)"));
    favorites->setObjectName(QStringLiteral("op-favorites"));
    for (int n = 1; n <= 9; ++n)
        item(favorites, QStringLiteral("op-favorite-") + QString::number(n),
             // The digit is the entry's letter, as it is the favourite's key.
             QStringLiteral("Favorito &") + QString::number(n) + QStringLiteral(": llamar o pasar mi llamada"), {},
             [console, n] { console().favoriteKey(n, false); });
    item(m_operatorMenu, QStringLiteral("op-transfer"), QStringLiteral("Transferir mi llamada…"), {},
         [console] { console().ownCalls().openTransfer(); });
    m_operatorMenu->addSeparator();
    item(m_operatorMenu, QStringLiteral("op-reception"), QStringLiteral("Modo Recepción"), {},
         [console] { console().setExperience(ConsoleExperience::reception); });
    item(m_operatorMenu, QStringLiteral("op-switchboard"), QStringLiteral("Modo Centralita"), {},
         [console] { console().setExperience(ConsoleExperience::switchboard); });
    item(m_operatorMenu, QStringLiteral("op-tv"), QStringLiteral("Modo TV del Muro"), shortcuts::tvMode(), [console] {
        console().navigation().requestSection(SidebarItem::panel);
        console().setTVMode(true, true);
    });
    m_operatorMenu->addSeparator();
    item(m_operatorMenu, QStringLiteral("op-shortcuts"), QStringLiteral("Atajos de teclado"), shortcuts::shortcutsSheet(),
         [console] { console().navigation().setShowShortcuts(!console().navigation().showShortcuts()); });
    item(m_operatorMenu, QStringLiteral("op-tips"), QStringLiteral("Consejos de uso"), {}, [console] {
        console().navigation().requestSection(SidebarItem::panel);
        console().navigation().setShowTips(true);
    });
}

void MainWindow::wireConsole()
{
    OperatorConsole &console = *m_c.console;
    console.setKeyMonitorInstaller([&console] { ConsoleKeyMonitor::install(console); });
    QPointer<MainWindow> self(this);
    m_c.navigation->setWindowVisibleQuery([self] { return self && self->isVisible() && !self->isMinimized(); });
    m_c.navigation->setFullScreenHooks([self] { return self && self->isFullScreen(); },
                               [self](bool on) {
                                   if (!self)
                                       return;
                                   if (on)
                                       self->showFullScreen();
                                   else
                                       self->showNormal();
                               });
    // Typed digits go to the tone rules, not to the field being edited.
    m_c.navigation->setFocusReleaser([self] {
        if (!self)
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() == self && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus)
                                                 || qobject_cast<QPlainTextEdit *>(focus))) {
            self->m_releasedField = focus;
            self->setFocus(Qt::OtherFocusReason);
        }
    });
    // When the keypad closes (by hand or with its call) the field has its
    // keys back, unless they went somewhere meanwhile.
    connect(m_c.navigation, &ShellNavigation::dtmfPadOpenChanged, this, [this] {
        if (m_c.navigation->dtmfPadOpen())
            return;
        const QPointer<QWidget> field = std::exchange(m_releasedField, nullptr);
        QWidget *focus = QApplication::focusWidget();
        if (field && field->isVisible() && field->isEnabled() && (!focus || focus == this))
            field->setFocus(Qt::OtherFocusReason);
    });
}

void MainWindow::showAbout()
{
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    m_about = new AboutSheet(this);
    m_about->setAttribute(Qt::WA_DeleteOnClose);
    m_about->open();
}

bool MainWindow::isFrontmost() const
{
    return isVisible() && !isMinimized() && isActiveWindow();
}

bool MainWindow::showsCallErrorsInline() const
{
    return isVisible() && !isMinimized() && m_sidebar && m_stack->currentWidget() == m_sidebar
        && m_sidebar->showsCallErrorsInline();
}

void MainWindow::followCallNotifications(CallManager &calls)
{
    connect(&calls, &CallManager::showMainWindowRequested, this, [] { MainWindowOpener::show(); });
    QPointer<MainWindow> self(this);
    calls.setMainWindowFrontmost([self] { return self && self->isFrontmost(); });
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedScreen && event->type() == QEvent::Paint && !m_contentPainted) {
        m_contentPainted = true;
        m_watchedScreen->removeEventFilter(this);
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, &MainWindow::runAfterPaint);
    }
    if (watched == m_content || watched == m_noticeStack || watched == m_sessionBanner) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::Show:
            if (watched == m_content || event->type() != QEvent::Resize)
                placeOverlays();
            break;
        default:
            break;
        }
    }
    // The call cards sit below the top bar, wherever its layout puts it.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched == m_watchedTopBar)
        placeOverlays();
    return QMainWindow::eventFilter(watched, event);
}

QWidget *MainWindow::keyLayer() const
{
    if (m_palette && m_palette->overlay() && m_palette->overlay()->isVisible())
        return m_palette->overlay();
    if (m_consoleOverlays->isVisible()) {
        if (QWidget *sheet = m_consoleOverlays->shortcutsSheet())
            return sheet;
        if (QWidget *tips = m_consoleOverlays->tipsOverlay())
            return tips;
    }
    return nullptr;
}

std::pair<int, bool> MainWindow::tabPart(const QWidget *w) const
{
    const auto within = [w](const QWidget *part) { return part && (part == w || part->isAncestorOf(w)); };
    if (within(m_sessionBanner))
        return {0, true};
    if (m_sidebar) {
        if (within(m_sidebar->sidebarColumn()))
            return {1, false};
        if (within(m_sidebar->topBar()))
            return {2, true};
    }
    // The incoming call's card sits at the top right, over the screen.
    if (within(m_callOverlay))
        return {3, false};
    if (m_sidebar) {
        if (within(m_sidebar->dtmfPadHost()))
            return {5, false};
        if (within(m_sidebar->callBar()))
            return {6, true};
    }
    if (within(m_noticeStack))
        return {7, true};
    return {4, false};
}

bool MainWindow::focusNextPrevChild(bool next)
{
    QWidget *layer = keyLayer();
    // Every widget in tree order: a part's controls in the order its screen
    // laid them out, the ones made later (a new call's buttons, rebuilt
    // tiles) where their container stands rather than at the chain's end.
    QHash<const QWidget *, int> treeIndex;
    QList<QWidget *> stops;
    const std::function<void(QWidget *)> walk = [&](QWidget *parent) {
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (!w || w->isWindow() || w->isHidden())
                continue;
            treeIndex.insert(w, int(treeIndex.size()));
            const bool tabbable = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
                                  && w->isEnabled();
            // The layer itself only holds the keys; Tab goes between its controls.
            if (tabbable && (!layer || (w != layer && layer->isAncestorOf(w))))
                stops.append(w);
            walk(w);
        }
    };
    walk(this);
    if (stops.isEmpty())
        return false;
    const auto key = [&](const QWidget *w) {
        const auto [part, row] = tabPart(w);
        const int order = treeIndex.value(w, -1);
        return std::tuple{part, row ? w->mapTo(this, QPoint()).x() : order, order};
    };
    std::stable_sort(stops.begin(), stops.end(), [&](QWidget *a, QWidget *b) { return key(a) < key(b); });
    // A control on its way out of sight counts from where its container stands.
    QWidget *current = focusWidget();
    while (current && current != this && !treeIndex.contains(current))
        current = current->parentWidget();
    QWidget *target = nullptr;
    if (!current || current == this || (layer && !layer->isAncestorOf(current))) {
        target = next ? stops.first() : stops.last();
    } else {
        const auto here = key(current);
        if (next) {
            const auto it = std::find_if(stops.cbegin(), stops.cend(), [&](QWidget *w) { return key(w) > here; });
            target = it != stops.cend() ? *it : stops.first();
        } else {
            const auto it = std::find_if(stops.crbegin(), stops.crend(), [&](QWidget *w) { return key(w) < here; });
            target = it != stops.crend() ? *it : stops.last();
        }
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainWindow::placeOverlays()
{
    const QRect area = m_content->rect();
    m_stack->setGeometry(area);
    m_consoleOverlays->setGeometry(area);
    // Notices: bottom centre, as tall as their pills, above the call bar.
    const QSize notices = m_noticeStack->sizeHint().boundedTo(area.size());
    const int noticesBottom = area.bottom() + 1 - std::min(m_consoleOverlays->bottomInset(), area.height() / 2);
    m_noticeStack->setGeometry(QRect(area.center().x() - notices.width() / 2, noticesBottom - notices.height(),
                                     notices.width(), notices.height()));
    // Banner: top centre, at most its own maximum width, wrapping below it.
    const int width = std::min(area.width(), m_sessionBanner->maximumWidth());
    const int height = m_sessionBanner->hasHeightForWidth() ? m_sessionBanner->heightForWidth(width)
                                                             : m_sessionBanner->sizeHint().height();
    m_sessionBanner->setGeometry(QRect(area.center().x() - width / 2, area.top(), width, height));
    // The call cards: top-right corner, over everything but the top bar
    // (its line status and dial button stay in reach).
    if (m_callOverlay) {
        QRect callArea = area;
        if (m_sidebar && m_stack->currentWidget() == m_sidebar && m_sidebar->topBar()) {
            const MainTopBar *bar = m_sidebar->topBar();
            callArea.setTop(bar->mapTo(m_content, QPoint(0, bar->height())).y());
        }
        if (const QRect place = m_callOverlay->placement(callArea); place.isValid())
            m_callOverlay->setGeometry(place);
    }
    // Bottom to top: the console's layers, the notices, the banner, the call
    // cards, the command palette.
    stackOnTop(m_content, {m_consoleOverlays, m_noticeStack, m_sessionBanner, m_callOverlay,
                           m_palette ? m_palette->overlay() : nullptr});
}

void MainWindow::stackOnTop(QWidget *parent, const QList<QWidget *> &layers)
{
    QList<QWidget *> wanted;
    for (QWidget *layer : layers) {
        if (layer && layer->parentWidget() == parent)
            wanted.append(layer);
    }
    QList<QWidget *> order;
    for (QObject *child : parent->children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            order.append(static_cast<QWidget *>(child));
    }
    // A raise repaints the whole area of the widget raised, even one already
    // on top of those it is raised over, and the console's layers cover the
    // window: the order is touched only where it is not already so (this
    // runs at every layout request of the window's content).
    if (order.size() >= wanted.size() && order.mid(order.size() - wanted.size()) == wanted)
        return;
    for (QWidget *layer : std::as_const(wanted))
        layer->raise();
}

void MainWindow::showContent()
{
    if (!m_c.provisioning->linkChecked())
        return;
    const bool provisioned = m_c.provisioning->isProvisioned();
    if (!m_first && provisioned == m_provisionedShown)
        return;
    // Pairing and unlinking cross-fade between the screens; the first screen
    // is there at once, not faded in over an empty window.
    const bool first = std::exchange(m_first, false);
    m_provisionedShown = provisioned;
    // The console's layers belong to the signed-in screens only.
    m_consoleOverlays->setActive(provisioned);
    m_palette->setActive(provisioned);
    QWidget *next = nullptr;
    if (provisioned) {
        // A new view each time: pairing again starts with a fresh navigation.
        m_sidebar = new MainSidebarView(m_c, m_stack);
        m_watchedTopBar = m_sidebar->topBar();
        m_watchedTopBar->installEventFilter(this);
        next = m_sidebar;
        consolePrint(QStringLiteral("[APP] === Provisioned - showing MainSidebarView ==="));
        if (m_c.checkAuth)
            m_c.checkAuth();
    } else {
        m_pairing = new CodeProvisionView(*m_c.provisioning, m_demoCode, m_stack);
        next = m_pairing;
        consolePrint(QStringLiteral("[APP] === Not provisioned - showing CodeProvisionView ==="));
    }
    if (!m_contentPainted && !m_watchedScreen) {
        m_watchedScreen = next;
        next->installEventFilter(this);
    }
    QWidget *previous = m_stack->currentWidget();
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (previous) {
        m_stack->removeWidget(previous);
        previous->deleteLater();
    }
    placeOverlays();
    // Cross-fade in over 0.3 s.
    if (first || !ui::animationsEnabled())
        return;
    auto *fade = new QGraphicsOpacityEffect(next);
    next->setGraphicsEffect(fade);
    auto *anim = new QPropertyAnimation(fade, "opacity", next);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    connect(anim, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    placeOverlays();
}

void MainWindow::whenContentPainted(std::function<void()> fn)
{
    if (m_contentPainted || !isVisible() || isMinimized()) {
        fn();
        return;
    }
    m_afterPaint.push_back(std::move(fn));
    // A window that is never drawn (a hidden workspace) must not hold the
    // line back for long.
    QTimer::singleShot(2000, this, [this] {
        m_contentPainted = true;
        runAfterPaint();
    });
}

void MainWindow::runAfterPaint()
{
    auto pending = std::exchange(m_afterPaint, {});
    for (auto &fn : pending)
        fn();
}
