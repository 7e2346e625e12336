#include "app/MainWindow.h"

#include "app/MainWindowOpener.h"
#include "app/SectionCommands.h"
#include "model/Console.h"
#include "session/ProvisioningManager.h"
#include "settings/views/CodeProvisionView.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QStackedWidget>

MainWindow::MainWindow(MainWindowContext context, QString demoAccessCode, std::function<void()> quit, QWidget *parent)
    : QMainWindow(parent)
    , m_c(std::move(context))
    , m_demoCode(std::move(demoAccessCode))
{
    setWindowTitle(QStringLiteral("Corvalto"));
    setObjectName(QStringLiteral("main"));
    resize(1100, 720);
    setMinimumSize(900, 600);
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);

    QMenu *app = menuBar()->addMenu(QStringLiteral("Corvalto"));
    app->addAction(QStringLiteral("Acerca de Corvalto"));
    // Unlinking lives in the settings screen; the item only says where.
    QAction *unlink = app->addAction(QStringLiteral("Desprovisionar este Mac..."));
    unlink->setEnabled(false);
    app->addSeparator();
    QAction *quitAction = app->addAction(QStringLiteral("Salir"));
    quitAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quitAction, &QAction::triggered, this, [quit] {
        if (quit)
            quit();
    });
    m_viewMenu = menuBar()->addMenu(QStringLiteral("Ver"));
    SectionCommands::populate(m_viewMenu, *m_c.provisioning);

    MainWindowOpener::setMainWindow(this);
    connect(m_c.provisioning, &ProvisioningManager::isProvisionedChanged, this, &MainWindow::showContent);
    connect(m_c.provisioning, &ProvisioningManager::linkCheckedChanged, this, &MainWindow::showContent);
    // Until the keychain has been read (off the UI thread) the window shows
    // its empty background rather than guess the wrong screen.
    if (!m_c.provisioning->linkChecked())
        m_stack->addWidget(new QWidget(m_stack));
    showContent();
}

void MainWindow::showContent()
{
    if (!m_c.provisioning->linkChecked())
        return;
    const bool provisioned = m_c.provisioning->isProvisioned();
    if (!m_first && provisioned == m_provisionedShown)
        return;
    m_first = false;
    m_provisionedShown = provisioned;
    QWidget *next = nullptr;
    if (provisioned) {
        // A new view each time: pairing again starts with a fresh navigation.
        m_sidebar = new MainSidebarView(m_c, m_stack);
        next = m_sidebar;
        consolePrint(QStringLiteral("[APP] === Provisioned - showing MainSidebarView ==="));
        if (m_c.checkAuth)
            m_c.checkAuth();
    } else {
        m_pairing = new CodeProvisionView(*m_c.provisioning, m_demoCode, m_stack);
        next = m_pairing;
        consolePrint(QStringLiteral("[APP] === Not provisioned - showing CodeProvisionView ==="));
    }
    QWidget *previous = m_stack->currentWidget();
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (previous) {
        m_stack->removeWidget(previous);
        previous->deleteLater();
    }
    // Cross-fade in over 0.3 s.
    auto *fade = new QGraphicsOpacityEffect(next);
    next->setGraphicsEffect(fade);
    auto *anim = new QPropertyAnimation(fade, "opacity", next);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    connect(anim, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
