#pragma once

#include "ui/SidebarItem.h"

#include <QObject>

// The operator console's state hub. Main thread only.
class OperatorConsole final : public QObject {
    Q_OBJECT

public:
    static OperatorConsole &shared();
    explicit OperatorConsole(QObject *parent = nullptr);

Q_SIGNALS:
    // Asks the main window to show that tab.
    void sectionRequest(SidebarItem item);
    // Asks the screen of that tab to put the keyboard focus into its search field.
    void sectionSearchRequest(SidebarItem item);
};
