#include "app/Screens.h"

#include "app/AppServices.h"

#include "calls/views/CallHistoryView.h"
#include "calls/views/DialpadView.h"
#include "contacts/views/ContactsView.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/OperatorPanelView.h"
#include "operator/views/OperatorSettingsSection.h"
#include "operator/views/ParkedCallsView.h"
#include "operator/views/QueuesView.h"
#include "session/OwnExtension.h"
#include "settings/views/SettingsView.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"

#include <QWidget>

namespace screens {

// One case per tab, each built by its own feature folder: keep them apart.
QWidget *make(AppServices &services, SidebarItem item, QWidget *parent)
{
    OperatorConsole &console = services.console();
    switch (item) {
    case SidebarItem::panel:
        return new OperatorPanelView(
            OperatorPanelView::Services::of(console, services.liveTicker(), services.pulseDriver()), parent);

    case SidebarItem::parked:
        return new ParkedCallsView(ParkedCallsView::Services::of(services.operatorService(), services.notices()), parent);

    case SidebarItem::queues:
        return new QueuesView(QueuesView::Services::of(console), parent);

    case SidebarItem::calls:
    case SidebarItem::history: {
        // The dial pad; the call history goes in its pane beside it.
        DialpadView::Services s;
        s.sip = &services.sip();
        s.silent = &services.silentRing();
        s.log = &services.log();
        s.own = &services.ownExtension();
        s.console = &console;
        auto *pad = new DialpadView(s, parent);
        pad->setHistoryPane(new CallHistoryView(true, pad));
        return pad;
    }

    case SidebarItem::whatsapp:
        return nullptr;

    case SidebarItem::contacts:
        return new ContactsView(parent);

    case SidebarItem::activityLog:
        return nullptr;

    case SidebarItem::settings: {
        auto *view = new SettingsView(SettingsView::Services::production(), parent);
        view->setOperatorSection(
            new OperatorSettingsSection(services.layouts(), console, view));
        return view;
    }
    }
    return nullptr;
}

} // namespace screens
