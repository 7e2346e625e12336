#include "app/Screens.h"

#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallerNames.h"
#include "calls/views/CallHistoryView.h"
#include "calls/views/DialpadView.h"
#include "contacts/ContactMatcher.h"
#include "contacts/ContactsViewModel.h"
#include "contacts/views/ContactsView.h"
#include "model/ActiveCall.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/OperatorPanelView.h"
#include "operator/views/OperatorSettingsSection.h"
#include "operator/views/ParkedCallsView.h"
#include "operator/views/QueuesView.h"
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
CallHistoryView::Services historyServices()
{
    CallHistoryView::Services s;
    s.model.api = &APIClient::shared();
    s.model.store = &CallHistoryStore::shared();
    s.model.operatorEnabled = [] { return ProvisioningManager::shared().operatorEnabled(); };
    s.model.extensionName = [](const QString &number) { return CallerNames::shared().extensionName(number); };
    s.matcher = &ContactMatcher::shared();
    s.notices = &Notices::shared();
    s.unread = &UnreadCountManager::shared();
    s.navigation = &OperatorConsole::shared().navigation();
    s.placeCall = [](const QString &number, const QString &name) { SIPManager::shared().makeCall(number, name); };
    return s;
}

ContactsView::Services contactsServices()
{
    ContactsView::Services s;
    s.model = new ContactsViewModel(APIClient::shared(), AddressBook::system());
    s.images = &RemoteImages::shared();
    s.actions = ContactActions::defaults(
        [](const QString &number, const QString &name) { SIPManager::shared().makeCall(number, name); });
    s.navigation = &OperatorConsole::shared().navigation();
    s.phonebookOnly = [] { return ContactsView::demoScreenshotRequested(DemoMode::shared()); };
    return s;
}

SettingsView::Services settingsServices()
{
    SettingsView::Services s;
    s.auth = &AuthManager::shared();
    s.sip = &SIPManager::shared();
    s.provisioning = &ProvisioningManager::shared();
    s.dnd = &DNDManager::shared();
    s.own = &OwnExtension::shared();
    s.keychain = &KeychainManager::shared();
    s.silentRing = &SilentRingManager::shared();
    s.images = &RemoteImages::shared();
    s.soundDevices = &soundDevicesPresent;
    s.announceModule = [] { AppNotifications::shared().postAppModuleChanged(); };
    s.callInProgress = [] {
        const auto &call = SIPManager::shared().activeCall();
        return call.has_value() && call->state != ActiveCallState::ended;
    };
    const auto demoActive = [] { return DemoMode::shared().isActive(); };
    s.makeForwarding = [demoActive](QWidget *parent) -> QWidget * {
        auto *vm = new ForwardingViewModel(KeychainManager::shared(), APIClient::shared(), DNDManager::shared(),
                                           Clock::system(), demoActive);
        return new ForwardingView(vm, OwnExtension::shared(), parent);
    };
    s.makeExtensionSettings = [demoActive](QWidget *parent) -> QDialog * {
        auto *vm = new ExtensionSettingsViewModel(KeychainManager::shared(), APIClient::shared(), DNDManager::shared(),
                                                  Clock::system(), demoActive);
        return new ExtensionSettingsView(vm, parent);
    };
    return s;
}

} // namespace

namespace screens {

// One case per tab, each built by its own feature folder: keep them apart.
QWidget *make(SidebarItem item, QWidget *parent)
{
    switch (item) {
    case SidebarItem::panel:
        return new OperatorPanelView(OperatorPanelView::Services::production(), parent);

    case SidebarItem::parked:
        return new ParkedCallsView(ParkedCallsView::Services::production(), parent);

    case SidebarItem::queues:
        return new QueuesView(QueuesView::Services::production(), parent);

    case SidebarItem::calls:
    case SidebarItem::history: {
        // The dial pad; the call history goes in its pane beside it.
        DialpadView::Services s;
        s.sip = &SIPManager::shared();
        s.silent = &SilentRingManager::shared();
        s.log = &ActivityLogManager::shared();
        s.own = &OwnExtension::shared();
        s.names = &CallerNames::shared();
        s.navigation = &OperatorConsole::shared().navigation();
        auto *pad = new DialpadView(s, parent);
        pad->setHistoryPane(new CallHistoryView(true, historyServices(), pad));
        return pad;
    }

    case SidebarItem::whatsapp:
        return nullptr;

    case SidebarItem::contacts:
        return new ContactsView(contactsServices(), parent);

    case SidebarItem::activityLog:
        return nullptr;

    case SidebarItem::settings: {
        auto *view = new SettingsView(settingsServices(), parent);
        view->setOperatorSection(
            new OperatorSettingsSection(OperatorLayoutStore::shared(), OperatorConsole::shared(), view));
        return view;
    }
    }
    return nullptr;
}

} // namespace screens
