#pragma once

#include "ui/SidebarItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the operator flag switches on and off besides the sidebar.
struct MainOperatorHooks {
    std::function<void(int seconds)> startPolling;
    std::function<void()> stopPolling;
    std::function<void()> inboxStart;
    std::function<void()> inboxReset;
};

// The main window's navigation: which sections and tabs are offered, the
// selected tab, the tab last shown in each section and the operator mode.
// Lives as long as the window; nothing is written to disk.
class MainNavigation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool operatorMode READ operatorMode NOTIFY operatorModeChanged)

public:
    MainNavigation(bool operatorFlag, std::optional<SidebarItem> initial, MainOperatorHooks hooks,
                   QObject *parent = nullptr);

    // Fixed tables of the two levels.
    static QList<SidebarItem> sectionTabs(AppSection section);
    static AppSection sectionOf(SidebarItem item);
    static QString icon(AppSection section);
    static int number(AppSection section);
    static bool operatorOnly(AppSection section);
    static std::optional<AppSection> sectionFromRawValue(const QString &raw);
    static QString rawValue(AppSection section);

    // The first tab of a new window.
    static SidebarItem initialSelection(bool operatorFlag, bool demoActive, const std::optional<QString> &screenshot);

    std::optional<SidebarItem> selectedItem() const { return m_selected; }
    std::optional<AppSection> currentSection() const;
    std::optional<SidebarItem> lastTab(AppSection section) const;
    bool operatorMode() const { return m_operatorMode; }

    QList<AppSection> visibleSections() const;
    QList<SidebarItem> tabs(AppSection section) const;
    QList<SidebarItem> currentTabs() const;

    void selectTab(SidebarItem item);
    void selectSection(AppSection section);
    void setOperatorMode(bool on);
    // The switchboard model's verdict on tabs without content.
    void setHiddenTabs(bool hideQueues, bool hideParked);

Q_SIGNALS:
    void selectedItemChanged(std::optional<SidebarItem> item);
    void operatorModeChanged(bool on);
    void offeredTabsChanged();

private:
    MainOperatorHooks m_hooks;
    std::optional<SidebarItem> m_selected;
    QHash<int, SidebarItem> m_lastTab;
    bool m_operatorMode = false;
    bool m_hideQueues = false;
    bool m_hideParked = false;
};
