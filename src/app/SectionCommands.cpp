/*
 * Fills a menu with one action per section and turns a triggered action into a section request on
 * the shell's navigation. Operator-only actions are enabled and disabled with the provisioning
 * flag, and a missing or hidden main window is shown before the request goes out.
 */
#include "app/SectionCommands.h"

#include "app/AppShortcuts.h"
#include "app/MainWindowOpener.h"
#include "session/ProvisioningManager.h"
#include "ui/MainNavigation.h"
#include "ui/ShellNavigation.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

SectionCommands::SectionCommands(ShellNavigation &navigation, QObject *parent)
    : QObject(parent), m_navigation(navigation)
{
}

void SectionCommands::populate(QMenu *menu, ProvisioningManager &provisioning)
{
    int i = 0;
    QList<QAction *> operatorItems;
    for (AppSection section : sidebar::allSections()) {
        QAction *action = menu->addAction(sidebar::title(section));
        action->setObjectName(QStringLiteral("section-") + MainNavigation::rawValue(section));
        action->setShortcut(shortcuts::section(i + 1));
        action->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(action, &QAction::triggered, this, [this, section] { trigger(section); });
        if (MainNavigation::operatorOnly(section))
            operatorItems.append(action);
        ++i;
    }
    // Run once by hand for the current flag, then on each change. The menu is the connection's
    // context, so the connection does not outlive the menu that owns the captured actions.
    const auto follow = [operatorItems, &provisioning] {
        for (QAction *a : operatorItems)
            a->setEnabled(provisioning.operatorEnabled());
    };
    follow();
    QObject::connect(&provisioning, &ProvisioningManager::operatorEnabledChanged, menu, follow);
    menu->addSeparator();
}

void SectionCommands::trigger(AppSection section)
{
    QWidget *w = MainWindowOpener::mainWindow();
    if (!w || !w->isVisible())
        MainWindowOpener::show();
    m_navigation.requestAppSection(section);
}
