/*
 * Turns a sidebar item into the widget that shows it, and is where the app's shared services are
 * wired to the separate screens. make() picks the screen; for the larger ones a helper first fills
 * a Services struct with pointers to shared objects and with callbacks for actions such as placing
 * a call. Those pointers and callbacks refer back to what AppServices hands out, so it has to
 * outlive the screens built here. Each call builds a new widget, and nothing is cached.
 */
#include "app/Screens.h"

#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "app/AppServices.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallerNames.h"
#include "calls/views/CallHistoryView.h"
#include "calls/views/DialpadView.h"
#include "chat/views/inbox/WAInboxView.h"
#include "contacts/ContactMatcher.h"
#include "contacts/ContactsViewModel.h"
#include "contacts/views/ContactsView.h"
#include "model/ActiveCall.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/queues/ParkedCallsView.h"
#include "operator/views/queues/QueuesView.h"
#include "operator/views/settings/OperatorSettingsSection.h"
#include "platform/AddressBook.h"
#include "platform/Clock.h"
#include "session/AuthManager.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "settings/DNDManager.h"
#include "settings/ExtensionSettingsViewModel.h"
#include "settings/ForwardingViewModel.h"
#include "settings/SoundDevices.h"
#include "settings/views/ExtensionSettingsView.h"
#include "settings/views/ForwardingView.h"
#include "settings/views/SettingsView.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"
#include "ui/UnreadCountManager.h"

#include <QWidget>

namespace {

// Rows whose stored name is only a number show the extension's name.
CallHistoryView::Services historyServices(AppServices &services)
{
    CallHistoryView::Services s;
    // These locals are references, so the lambdas below that capture them by reference are bound
    // to the service objects themselves and not to this function's frame. That is what lets them
    // run after the function has returned.
    ProvisioningManager &provisioning = services.provisioning();
    CallerNames &names = services.callerNames();
    SIPManager &sip = services.sip();
    s.model.api = &services.api();
    s.model.store = &services.callHistory();
    // Asked through a callback and not copied as a bool, so the history sees the value at the
    // moment it asks.
    s.model.operatorEnabled = [&provisioning] { return provisioning.operatorEnabled(); };
    s.model.extensionName = [&names](const QString &number) { return names.extensionName(number); };
    s.matcher = &services.contacts();
    s.notices = &services.notices();
    s.unread = &services.unread();
    s.navigation = &services.navigation();
    s.placeCall = [&sip](const QString &number, const QString &name) { sip.makeCall(number, name); };
    return s;
}

ContactsView::Services contactsServices(AppServices &services)
{
    ContactsView::Services s;
    SIPManager &sip = services.sip();
    DemoMode &demo = services.demoMode();
    // A new view model for each call, unlike the neighbouring entries, which point at shared
    // services. Two contacts screens would therefore not share this model.
    s.model = new ContactsViewModel(services.api(), AddressBook::system());
    s.images = &services.remoteImages();
    s.actions = ContactActions::defaults(
        [&sip](const QString &number, const QString &name) { sip.makeCall(number, name); }, &services.notices());
    s.navigation = &services.navigation();
    // Evaluated when the view asks, so the answer follows the demo mode's state at that time.
    s.phonebookOnly = [&demo] { return ContactsView::demoScreenshotRequested(demo); };
    return s;
}

SettingsView::Services settingsServices(AppServices &services)
{
    SettingsView::Services s;
    SIPManager &sip = services.sip();
    AppNotifications &events = services.appNotifications();
    s.auth = &services.auth();
    s.sip = &sip;
    s.provisioning = &services.provisioning();
    s.dnd = &services.dnd();
    s.own = &services.ownExtension();
    s.keychain = &services.keychain();
    s.silentRing = &services.silentRing();
    s.images = &services.remoteImages();
    s.notices = &services.notices();
    s.soundDevices = &soundDevicesPresent;
    s.announceModule = [&events] { events.postAppModuleChanged(); };
    DemoMode &demo = services.demoMode();
    // Holds only a reference to the demo mode, so the copies taken by the two factories below
    // still read its current state.
    const auto demoActive = [&demo] { return demo.isActive(); };
    // Nothing is built yet: the settings view gets a factory, and each call to it makes a fresh
    // view model and view. The lambda keeps a reference to services and fetches what it needs when
    // it runs.
    s.makeForwarding = [&services, demoActive](QWidget *parent) -> QWidget * {
        auto *vm = new ForwardingViewModel(services.keychain(), services.api(), services.dnd(), services.clock(),
                                           demoActive);
        return new ForwardingView(vm, services.ownExtension(), parent);
    };
    s.makeExtensionSettings = [&services, demoActive](QWidget *parent) -> QDialog * {
        // Same pattern as the forwarding factory, but the result is a dialog, and its view takes
        // no own-extension object.
        auto *vm = new ExtensionSettingsViewModel(services.keychain(), services.api(), services.dnd(),
                                                  services.clock(), demoActive);
        return new ExtensionSettingsView(vm, parent);
    };
    return s;
}

} // namespace

namespace screens {

// One case per tab, each built by its own feature folder: keep them apart.
QWidget *make(AppServices &services, SidebarItem item, QWidget *parent)
{
    OperatorConsole &console = services.console();
    // There is no default case, so a compiler with switch warnings on can point out a new
    // SidebarItem that has no screen here.
    switch (item) {
    case SidebarItem::panel:
        return new OperatorPanelView(OperatorPanelView::Services::of(console, services.liveTicker(),
                                                                     services.pulseDriver(), services.remoteImages()),
                                     parent);

    case SidebarItem::parked:
        return new ParkedCallsView(
            ParkedCallsView::Services::of(services.operatorService(), services.notices(), services.clock()), parent);

    case SidebarItem::queues:
        return new QueuesView(QueuesView::Services::of(console), parent);

    case SidebarItem::calls:
    // Both items build the same screen, so a change to the pad or its history pane shows up under
    // either one.
    case SidebarItem::history: {
        // The dial pad; the call history goes in its pane beside it.
        DialpadView::Services s;
        s.sip = &services.sip();
        s.silent = &services.silentRing();
        s.log = &services.log();
        s.own = &services.ownExtension();
        s.names = &services.callerNames();
        s.navigation = &services.navigation();
        auto *pad = new DialpadView(s, parent);
        // The pad is the history's parent, so Qt deletes the history along with it. The pad has to
        // exist first for that reason.
        pad->setHistoryPane(new CallHistoryView(true, historyServices(services), pad));
        return pad;
    }

    case SidebarItem::whatsapp: {
        auto *inbox = new WAInboxView(services.chatScreens(), parent);
        // Connected after construction and before the view is returned, so the caller gets an
        // inbox that already follows the shared navigation.
        inbox->followNavigation(services.navigation());
        return inbox;
    }

    case SidebarItem::contacts:
        return new ContactsView(contactsServices(services), parent);

    case SidebarItem::activityLog:
        // This item has no widget here, so callers must be ready for a null result.
        return nullptr;

    case SidebarItem::settings: {
        auto *view = new SettingsView(settingsServices(services), parent);
        // The section takes the settings view as its parent, so it can only be made once the view
        // exists, and it goes away with it.
        view->setOperatorSection(new OperatorSettingsSection(services.layouts(), console, view));
        return view;
    }
    }
    // Reached only with a value outside the cases above, such as one cast from an integer; the
    // caller gets null, as for the activity log.
    return nullptr;
}

} // namespace screens
