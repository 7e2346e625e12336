#include "app/Screens.h"

#include "contacts/views/ContactsView.h"

#include <QWidget>

namespace screens {

// One case per tab, each built by its own feature folder: keep them apart.
QWidget *make(SidebarItem item, QWidget *parent)
{
    Q_UNUSED(parent);
    switch (item) {
    case SidebarItem::panel:
        return nullptr;

    case SidebarItem::parked:
        return nullptr;

    case SidebarItem::queues:
        return nullptr;

    case SidebarItem::calls:
    case SidebarItem::history:
        return nullptr;

    case SidebarItem::whatsapp:
        return nullptr;

    case SidebarItem::contacts:
        return new ContactsView(parent);

    case SidebarItem::activityLog:
        return nullptr;

    case SidebarItem::settings:
        return nullptr;
    }
    return nullptr;
}

} // namespace screens
