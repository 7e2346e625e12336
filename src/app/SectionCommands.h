#pragma once

#include "ui/SidebarItem.h"

#include <QObject>

class ProvisioningManager;
class QMenu;
class ShellNavigation;

// The View menu's section items (Ctrl+1 to Ctrl+5). They bring the main
// window forward and ask it for a section; the window does the switching.
class SectionCommands final : public QObject {
    Q_OBJECT

public:
    explicit SectionCommands(ShellNavigation &navigation, QObject *parent = nullptr);

    // Adds the five items to `menu`; they follow the operator flag.
    void populate(QMenu *menu, ProvisioningManager &provisioning);
    // What an item does: the request goes out on the shell's navigation.
    void trigger(AppSection section);

private:
    ShellNavigation &m_navigation;
};
