/*
 * Holds the state behind the main window's navigation: one selected tab, the last tab chosen per
 * section, the operator flag and two hide flags. Static tables map sections to tabs and back, and
 * the query methods filter those tables by the flags on each call, so no offer is cached. After
 * construction the selection changes only in selectTab, which refuses operator-only sections while
 * the mode is off and records the section's last tab. State is written before a signal goes out,
 * so a receiver reads the new values.
 */
#include "ui/MainNavigation.h"

MainNavigation::MainNavigation(bool operatorFlag, std::optional<SidebarItem> initial, MainOperatorHooks hooks,
                               QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_selected(initial)
    , m_operatorMode(operatorFlag)
{
    // No section lists history as a tab of its own, so it is folded into calls here and in
    // selectTab; otherwise the selection would match none of the offered tabs.
    if (m_selected == SidebarItem::history)
        m_selected = SidebarItem::calls;
    if (m_selected)
        m_lastTab.insert(int(sectionOf(*m_selected)), *m_selected);
}

QList<SidebarItem> MainNavigation::sectionTabs(AppSection section)
{
    switch (section) {
    case AppSection::switchboard:
        return {SidebarItem::panel, SidebarItem::queues, SidebarItem::parked};
    case AppSection::conversations:
        return {SidebarItem::whatsapp};
    case AppSection::calls:
        return {SidebarItem::calls};
    case AppSection::contacts:
        return {SidebarItem::contacts};
    case AppSection::settings:
        return {SidebarItem::settings, SidebarItem::activityLog};
    }
    return {};
}

AppSection MainNavigation::sectionOf(SidebarItem item)
{
    switch (item) {
    case SidebarItem::panel:
    case SidebarItem::parked:
    case SidebarItem::queues:
        return AppSection::switchboard;
    case SidebarItem::whatsapp:
        return AppSection::conversations;
    case SidebarItem::calls:
    case SidebarItem::history:
        return AppSection::calls;
    case SidebarItem::contacts:
        return AppSection::contacts;
    case SidebarItem::activityLog:
    case SidebarItem::settings:
        return AppSection::settings;
    }
    return AppSection::calls;
}

QString MainNavigation::icon(AppSection section)
{
    switch (section) {
    case AppSection::switchboard:
        return QStringLiteral("person.crop.rectangle.stack.fill");
    case AppSection::conversations:
        return QStringLiteral("bubble.left.and.bubble.right.fill");
    case AppSection::calls:
        return QStringLiteral("phone.fill");
    case AppSection::contacts:
        return QStringLiteral("person.2.fill");
    case AppSection::settings:
        return QStringLiteral("gearshape.fill");
    }
    return {};
}

int MainNavigation::number(AppSection section)
{
    // Counts from 1 in the order of allSections(); a section absent from that list gives 0,
    // because indexOf returns -1.
    return int(sidebar::allSections().indexOf(section)) + 1;
}

bool MainNavigation::operatorOnly(AppSection section)
{
    return section == AppSection::switchboard || section == AppSection::conversations;
}

QString MainNavigation::rawValue(AppSection section)
{
    switch (section) {
    case AppSection::switchboard:
        return QStringLiteral("switchboard");
    case AppSection::conversations:
        return QStringLiteral("conversations");
    case AppSection::calls:
        return QStringLiteral("calls");
    case AppSection::contacts:
        return QStringLiteral("contacts");
    case AppSection::settings:
        return QStringLiteral("settings");
    }
    return {};
}

std::optional<AppSection> MainNavigation::sectionFromRawValue(const QString &raw)
{
    // Inverse of rawValue by exact, case-sensitive match; unknown text gives nullopt.
    for (AppSection s : sidebar::allSections()) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

SidebarItem MainNavigation::initialSelection(bool operatorFlag, bool demoActive,
                                             const std::optional<QString> &screenshot)
{
    // The screenshot name counts only for an operator in demo mode. Its words are not those of
    // rawValue: "chats" opens whatsapp, while "conversations" matches nothing here and ends at
    // panel.
    if (!operatorFlag)
        return SidebarItem::calls;
    if (!demoActive || !screenshot)
        return SidebarItem::panel;
    const QString &v = *screenshot;
    if (v == QLatin1String("calls") || v == QLatin1String("history"))
        return SidebarItem::calls;
    if (v == QLatin1String("contacts"))
        return SidebarItem::contacts;
    if (v == QLatin1String("settings"))
        return SidebarItem::settings;
    if (v == QLatin1String("parked"))
        return SidebarItem::parked;
    if (v == QLatin1String("queues"))
        return SidebarItem::queues;
    if (v == QLatin1String("chats"))
        return SidebarItem::whatsapp;
    return SidebarItem::panel;
}

std::optional<AppSection> MainNavigation::currentSection() const
{
    if (!m_selected)
        return std::nullopt;
    return sectionOf(*m_selected);
}

std::optional<SidebarItem> MainNavigation::lastTab(AppSection section) const
{
    const auto it = m_lastTab.constFind(int(section));
    if (it == m_lastTab.constEnd())
        return std::nullopt;
    return *it;
}

QList<AppSection> MainNavigation::visibleSections() const
{
    QList<AppSection> out;
    for (AppSection s : sidebar::allSections()) {
        if (m_operatorMode || !operatorOnly(s))
            out.append(s);
    }
    return out;
}

QList<SidebarItem> MainNavigation::tabs(AppSection section) const
{
    QList<SidebarItem> out;
    for (SidebarItem tab : sectionTabs(section)) {
        const bool hidden = (tab == SidebarItem::parked && m_hideParked) || (tab == SidebarItem::queues && m_hideQueues);
        // A hidden tab stays while it is on screen, so the view does not jump away.
        if (!hidden || m_selected == tab)
            out.append(tab);
    }
    return out;
}

QList<SidebarItem> MainNavigation::currentTabs() const
{
    const auto section = currentSection();
    return section ? tabs(*section) : QList<SidebarItem>{};
}

void MainNavigation::selectTab(SidebarItem item)
{
    if (item == SidebarItem::history)
        item = SidebarItem::calls;
    const AppSection section = sectionOf(item);
    // Refusing before any write leaves both the selection and the recorded last tab as they were.
    if (!m_operatorMode && operatorOnly(section))
        return;
    m_lastTab.insert(int(section), item);
    if (m_selected == item)
        return;
    // Taken before the selection moves: tabs() offered a hidden tab only because it was selected,
    // so leaving it shrinks the offer. With queues hidden but on screen, choosing panel emits both
    // signals.
    const bool hiddenBefore = m_selected
        && ((*m_selected == SidebarItem::parked && m_hideParked) || (*m_selected == SidebarItem::queues && m_hideQueues));
    m_selected = item;
    Q_EMIT selectedItemChanged(m_selected);
    if (hiddenBefore)
        Q_EMIT offeredTabsChanged();
}

void MainNavigation::selectSection(AppSection section)
{
    // Returns to the section's last tab while that is still offered. If queues was last and has
    // since been hidden, it is missing from the offer and panel opens instead. selectTab still
    // decides whether the section is allowed.
    const QList<SidebarItem> offered = tabs(section);
    const auto last = lastTab(section);
    if (last && offered.contains(*last)) {
        selectTab(*last);
        return;
    }
    selectTab(offered.isEmpty() ? sectionTabs(section).constFirst() : offered.constFirst());
}

void MainNavigation::setOperatorMode(bool on)
{
    // The stop hooks and the signal need a real change, while the start hooks run on every call
    // with true. Unset hooks are skipped, since calling an empty std::function throws.
    const bool wasOn = m_operatorMode;
    m_operatorMode = on;
    if (on) {
        // Both are no-ops when already running, so a repeat is harmless.
        if (m_hooks.startPolling)
            m_hooks.startPolling(5);
        if (m_hooks.inboxStart)
            m_hooks.inboxStart();
    } else {
        if (wasOn) {
            if (m_hooks.stopPolling)
                m_hooks.stopPolling();
            if (m_hooks.inboxReset)
                m_hooks.inboxReset();
        }
        // The selection leaves the operator section before operatorModeChanged goes out. The last
        // tab recorded for that section stays, so selectSection can return to it once the mode is
        // on again.
        if (m_selected && operatorOnly(sectionOf(*m_selected)))
            selectTab(SidebarItem::calls);
    }
    if (wasOn != on)
        Q_EMIT operatorModeChanged(on);
}

void MainNavigation::setHiddenTabs(bool hideQueues, bool hideParked)
{
    if (m_hideQueues == hideQueues && m_hideParked == hideParked)
        return;
    // The selection is left alone even if its tab is now hidden; tabs() keeps offering it until
    // selectTab moves on.
    m_hideQueues = hideQueues;
    m_hideParked = hideParked;
    Q_EMIT offeredTabsChanged();
}
