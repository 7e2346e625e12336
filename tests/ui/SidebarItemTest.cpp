/*
 * Pins the sidebar's items to their order, raw values and tab titles, checks that each raw value
 * leads back to its item, and checks the titles of two app sections.
 */
#include "ui/SidebarItem.h"

#include <gtest/gtest.h>

namespace {

TEST(SidebarItem, RawValuesTitlesAndLookup)
{
    // Raw value and tab title differ only for the panel and WhatsApp, so these two rows catch a
    // mix-up of the two functions.
    const std::tuple<SidebarItem, const char *, const char *> cases[] = {
        {SidebarItem::panel, "Panel", "Extensiones"},
        {SidebarItem::parked, "Aparcadas", "Aparcadas"},
        {SidebarItem::queues, "Colas", "Colas"},
        {SidebarItem::calls, "Teclado", "Teclado"},
        {SidebarItem::whatsapp, "WhatsApp", "Conversaciones"},
        {SidebarItem::contacts, "Contactos", "Contactos"},
        {SidebarItem::history, "Historial", "Historial"},
        {SidebarItem::activityLog, "Registros", "Registros"},
        {SidebarItem::settings, "Ajustes", "Ajustes"},
    };
    // Asserted, because the loop indexes both lists by the same position.
    ASSERT_EQ(sidebar::allItems().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &[item, raw, tab] = cases[i];
        EXPECT_EQ(sidebar::allItems()[qsizetype(i)], item);
        EXPECT_EQ(sidebar::rawValue(item), QString::fromUtf8(raw));
        EXPECT_EQ(sidebar::tabTitle(item), QString::fromUtf8(tab));
        EXPECT_EQ(sidebar::sidebarItemFromRawValue(QString::fromUtf8(raw)), item);
    }
    // The lookup is exact: enumerator names, a different case and the empty string all find
    // nothing.
    for (const char *bad : {"Calls", "panel", "activityLog", "registros", ""})
        EXPECT_FALSE(sidebar::sidebarItemFromRawValue(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(sidebar::title(AppSection::settings), QStringLiteral("Ajustes"));
    EXPECT_EQ(sidebar::title(AppSection::switchboard), QStringLiteral("Centralita"));
}

} // namespace
