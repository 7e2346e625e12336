/*
 * Checks the rules that tie tabs, sections and operator mode together in MainNavigation. The
 * static tables are tested without an instance; the other tests drive one object and read the
 * outcome mainly from selectedItem. Calls within a test build on each other: what a section
 * reopens with depends on the tab chosen there before.
 */
#include "AppFixture.h"
#include "ui/MainNavigation.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using Item = SidebarItem;
using Section = AppSection;

TEST(SectionTables, TabsAndSectionsMatch)
{
    EXPECT_EQ(MainNavigation::sectionTabs(Section::switchboard), (QList<Item>{Item::panel, Item::queues, Item::parked}));
    EXPECT_EQ(MainNavigation::sectionTabs(Section::calls), QList<Item>{Item::calls});
    EXPECT_EQ(MainNavigation::sectionTabs(Section::settings), (QList<Item>{Item::settings, Item::activityLog}));
    // The two tables must agree both ways: a tab listed under a section leads back to that
    // section. Item::history is the exception, listed under none and still mapped to calls.
    for (Section s : sidebar::allSections()) {
        EXPECT_FALSE(MainNavigation::sectionTabs(s).contains(Item::history));
        for (Item tab : MainNavigation::sectionTabs(s))
            EXPECT_EQ(MainNavigation::sectionOf(tab), s);
    }
    EXPECT_EQ(MainNavigation::sectionOf(Item::history), Section::calls);
    EXPECT_EQ(MainNavigation::number(Section::switchboard), 1);
    EXPECT_EQ(MainNavigation::number(Section::settings), 5);
    EXPECT_EQ(MainNavigation::sectionFromRawValue(QStringLiteral("contacts")), Section::contacts);
    // Raw values match by exact case, and an unmatched one gives nullopt instead of a default
    // section.
    EXPECT_EQ(MainNavigation::sectionFromRawValue(QStringLiteral("Contacts")), std::nullopt);
}

TEST(SectionTables, InitialSelection)
{
    // The flag decides first: when it is false the result is calls, even for a shot naming
    // contacts. With flag and demo both on, a shot that names a tab wins, history turning into
    // calls; one that matches no tab, such as "call" or "Settings", falls back to panel.
    struct Case {
        bool flag;
        bool demo;
        std::optional<QString> shot;
        Item expected;
    };
    const Case cases[] = {
        {false, true, QStringLiteral("contacts"), Item::calls},
        {true, false, QStringLiteral("contacts"), Item::panel}, // ignored outside demo mode
        {true, true, std::nullopt, Item::panel},
        {true, true, QStringLiteral("calls"), Item::calls},
        {true, true, QStringLiteral("history"), Item::calls},
        {true, true, QStringLiteral("contacts"), Item::contacts},
        {true, true, QStringLiteral("settings"), Item::settings},
        {true, true, QStringLiteral("Settings"), Item::panel},
        {true, true, QStringLiteral("call"), Item::panel},
        {true, true, QStringLiteral("parked"), Item::parked},
        {true, true, QStringLiteral("queues"), Item::queues},
        {false, true, QStringLiteral("queues"), Item::calls},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MainNavigation::initialSelection(c.flag, c.demo, c.shot), c.expected) << c.shot.value_or(QString()).toStdString();
}

TEST(Navigation, SectionsRememberTheirLastTab)
{
    MainNavigation nav(true, Item::panel, {});
    nav.selectTab(Item::queues);
    nav.selectSection(Section::settings);
    EXPECT_EQ(nav.selectedItem(), Item::settings);
    nav.selectTab(Item::activityLog);
    nav.selectSection(Section::calls);
    EXPECT_EQ(nav.selectedItem(), Item::calls);
    nav.selectSection(Section::switchboard);
    // Queues, not the section's first tab: the choice made before leaving for settings is kept.
    EXPECT_EQ(nav.selectedItem(), Item::queues);
    nav.selectSection(Section::settings);
    EXPECT_EQ(nav.selectedItem(), Item::activityLog);

    // A remembered tab that is no longer offered gives way to the first one.
    nav.setHiddenTabs(true, false);
    nav.selectSection(Section::switchboard);
    EXPECT_EQ(nav.selectedItem(), Item::panel);
}

TEST(Navigation, HistoryBecomesCalls)
{
    MainNavigation nav(true, Item::panel, {});
    QSignalSpy changed(&nav, &MainNavigation::selectedItemChanged);
    nav.selectTab(Item::history);
    EXPECT_EQ(nav.selectedItem(), Item::calls);
    // One request gives one signal: listeners are not told of history first and calls afterwards.
    EXPECT_EQ(changed.count(), 1);
    nav.selectTab(Item::calls);
    EXPECT_EQ(changed.count(), 1);
}

TEST(Navigation, HiddenTabStaysWhileShown)
{
    MainNavigation nav(true, Item::queues, {});
    // Both queues and parked are hidden, yet queues stays listed because it is selected. Moving to
    // panel then drops it too.
    nav.setHiddenTabs(true, true);
    EXPECT_EQ(nav.tabs(Section::switchboard), (QList<Item>{Item::panel, Item::queues}));
    nav.selectTab(Item::panel);
    EXPECT_EQ(nav.tabs(Section::switchboard), QList<Item>{Item::panel});
}

TEST(Navigation, OperatorModeGatesSectionsAndServices)
{
    // The lambdas hold counts by reference, so it is declared before nav and outlives it.
    HookCounts counts;
    MainOperatorHooks hooks;
    hooks.startPolling = [&](int s) {
        ++counts.startPolling;
        counts.lastInterval = s;
    };
    hooks.stopPolling = [&] { ++counts.stopPolling; };
    hooks.inboxStart = [&] { ++counts.inboxStart; };
    hooks.inboxReset = [&] { ++counts.inboxReset; };

    MainNavigation nav(false, Item::calls, hooks);
    EXPECT_EQ(nav.visibleSections(), (QList<Section>{Section::calls, Section::contacts, Section::settings}));
    // Operator tabs and sections are refused while the flag is off.
    nav.selectTab(Item::panel);
    nav.selectSection(Section::conversations);
    EXPECT_EQ(nav.selectedItem(), Item::calls);
    nav.setOperatorMode(false);
    EXPECT_EQ(counts.stopPolling, 0) << "never started, nothing to stop";

    nav.setOperatorMode(true);
    EXPECT_EQ(counts.startPolling, 1);
    EXPECT_EQ(counts.lastInterval, 5);
    EXPECT_EQ(counts.inboxStart, 1);
    EXPECT_EQ(nav.selectedItem(), Item::calls);
    EXPECT_EQ(nav.visibleSections().size(), 5);

    // With an operator tab selected, switching the mode off has to move the selection as well as
    // stop the services.
    nav.selectTab(Item::queues);
    nav.setOperatorMode(false);
    EXPECT_EQ(counts.stopPolling, 1);
    EXPECT_EQ(counts.inboxReset, 1);
    EXPECT_EQ(nav.selectedItem(), Item::calls);
}

