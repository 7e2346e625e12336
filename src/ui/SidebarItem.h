/*
 * Defines the sections and tabs of the main window with their Spanish texts. Each tab has a raw
 * value, which sidebarItemFromRawValue turns back into the tab by searching allItems, and a top
 * bar label that mostly equals it. A new tab therefore needs an entry in the enum, in allItems and
 * in rawValue.
 */
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The five sections of the main window's sidebar, in sidebar order.
enum class AppSection { switchboard, conversations, calls, contacts, settings };

// The nine tabs of the main window, in declaration order.
enum class SidebarItem { panel, parked, queues, calls, whatsapp, contacts, history, activityLog, settings };

// Lets both enums travel in a QVariant. The macro specialises a Qt template, so it must stand
// outside the namespace.
Q_DECLARE_METATYPE(AppSection)
Q_DECLARE_METATYPE(SidebarItem)

namespace sidebar {

inline const QList<AppSection> &allSections()
{
    static const QList<AppSection> all{AppSection::switchboard, AppSection::conversations, AppSection::calls,
                                       AppSection::contacts, AppSection::settings};
    return all;
}

inline const QList<SidebarItem> &allItems()
{
    // Kept by hand beside the enum: an item left out here could never be found by its raw value.
    static const QList<SidebarItem> all{SidebarItem::panel,       SidebarItem::parked,   SidebarItem::queues,
                                        SidebarItem::calls,       SidebarItem::whatsapp, SidebarItem::contacts,
                                        SidebarItem::history,     SidebarItem::activityLog,
                                        SidebarItem::settings};
    return all;
}

inline QString title(AppSection section)
{
    // There is no default case, so a compiler can warn about a section without a title. The empty
    // text after the switch serves only a number cast from outside the enum.
    switch (section) {
    case AppSection::switchboard:
        return QStringLiteral("Centralita");
    case AppSection::conversations:
        return QStringLiteral("Conversaciones");
    case AppSection::calls:
        return QStringLiteral("Llamadas");
    case AppSection::contacts:
        return QStringLiteral("Contactos");
    case AppSection::settings:
        return QStringLiteral("Ajustes");
    }
    return {};
}

// The raw values are the Spanish labels, not the case names.
inline QString rawValue(SidebarItem item)
{
    switch (item) {
    case SidebarItem::panel:
        return QStringLiteral("Panel");
    case SidebarItem::parked:
        return QStringLiteral("Aparcadas");
    case SidebarItem::queues:
        return QStringLiteral("Colas");
    case SidebarItem::calls:
        return QStringLiteral("Teclado");
    case SidebarItem::whatsapp:
        return QStringLiteral("WhatsApp");
    case SidebarItem::contacts:
        return QStringLiteral("Contactos");
    case SidebarItem::history:
        return QStringLiteral("Historial");
    case SidebarItem::activityLog:
        return QStringLiteral("Registros");
    case SidebarItem::settings:
        return QStringLiteral("Ajustes");
    }
    return {};
}

// The tab's label in the top bar.
inline QString tabTitle(SidebarItem item)
{
    // Only two tabs differ from their raw value: panel shows "Extensiones" but keeps "Panel" as
    // raw value, while calls shows "Teclado" in both.
    switch (item) {
    case SidebarItem::panel:
        return QStringLiteral("Extensiones");
    case SidebarItem::whatsapp:
        return QStringLiteral("Conversaciones");
    default:
        return rawValue(item);
    }
}

// Case-sensitive: only the exact raw values.
inline std::optional<SidebarItem> sidebarItemFromRawValue(const QString &raw)
{
    // Needs raw values that differ from each other, as the first match wins. "Panel" gives the
    // panel tab; "panel" and the label "Extensiones" give nothing.
    for (SidebarItem item : allItems()) {
        if (rawValue(item) == raw)
            return item;
    }
    return std::nullopt;
}

} // namespace sidebar
