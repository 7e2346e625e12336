#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "sip/SIPManager.h"

#include <QSslConfiguration>

#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

class APIClient;
class ActivityLogManager;
class AppNotifications;
class AppVisibility;
class AuthManager;
class CallBarLayout;
class CallHistoryStore;
class CallManager;
class CallerNames;
class Clock;
class ChatAttachmentsService;
class ContactMatcher;
class ConversationsCacheQueue;
class DNDManager;
class DemoAttachmentStore;
class DemoMode;
class DesktopNotifications;
class EngineLine;
class KeychainAPICredentials;
class KeychainManager;
class LauncherEntry;
class LiveTicker;
class Notices;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class OperatorSidebarModel;
class OwnExtension;
class PaletteContacts;
class ProvisioningManager;
class PulseDriver;
class QNetworkAccessManager;
class QSoundEffect;
class SecretStore;
class SleepMonitor;
class RemoteImages;
class SIPSoftphone;
class SectionCommands;
class ShellNavigation;
class SilentRingManager;
class TrayTint;
class UnreadCountManager;
class WAAudioPlayback;
class WAChatViewModel;
struct Conversation;
class WAChatPrefs;
class WAInboxStore;
class WANotifications;
class WebSocketManager;

// One service the application owns.
template <typename T>
class Owned {
public:
    template <typename... Args>
    T &make(Args &&...args)
    {
        m_object = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_object;
    }
    T &operator*() const { return *m_object; }
    T *operator->() const { return m_object.get(); }
    T *get() const { return m_object.get(); }

private:
    std::unique_ptr<T> m_object;
};

// The composition root: every service of the application, made once, in
// the order they depend on each other, each handed its collaborators; the
// wiring between layers that only announce or ask through interfaces. The
// application makes one at start and keeps it until it quits; services go
// in the reverse order of their making.
class AppServices final {
public:
    // What differs between the application and a test that stands for it.
    struct Options {
        // The keychain's store; null: the desktop's Secret Service.
        SecretStore *secretStore = nullptr;
        // The session's network access and trusted roots; null: the process's own.
        QNetworkAccessManager *sessionNetwork = nullptr;
        std::optional<QSslConfiguration> sessionTls;
        // The one clock of every service and timer; null: the system clock.
        Clock *clock = nullptr;
        // The SIP engine's options; an empty data folder: the user's own; no
        // clock: the one above.
        SIPManager::Options sip;
        // Whether the engine follows the network and system sleep.
        bool watchSystem = true;
        // Empty: the build's platform domain.
        QString vendorDomain;
        // The simulated backend's attachment store, which answers the
        // attachment service in demo mode; null: demo attachments are absent.
        DemoAttachmentStore *demoAttachments = nullptr;
    };

    AppServices();
    explicit AppServices(Options options);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    Clock &clock() const { return *m_clock; }
    DemoMode &demoMode() const { return *m_demoMode; }
    ActivityLogManager &log() const { return *m_log; }
    AppNotifications &appNotifications() const { return *m_appNotifications; }
    Notices &notices() const { return *m_notices; }
    UnreadCountManager &unread() const { return *m_unread; }
    AppVisibility &visibility() const { return *m_visibility; }
    LauncherEntry &launcher() const { return *m_launcher; }
    DesktopNotifications &desktopNotifications() const { return *m_desktopNotifications; }
    WANotifications &chatNotifications() const { return *m_chatNotifications; }
    RemoteImages &remoteImages() const { return *m_remoteImages; }
    KeychainManager &keychain() const { return *m_keychain; }
    APIClient &api() const { return *m_api; }
    WebSocketManager &socket() const { return *m_socket; }
    SilentRingManager &silentRing() const { return *m_silentRing; }
    CallManager &callManager() const { return *m_callManager; }
    SIPManager &sip() const { return *m_sip; }
    OperatorService &operatorService() const { return *m_operatorService; }
    OperatorLayoutStore &layouts() const { return *m_layouts; }
    ContactMatcher &contacts() const { return *m_contacts; }
    CallerNames &callerNames() const { return *m_callerNames; }
    CallHistoryStore &callHistory() const { return *m_callHistory; }
    DNDManager &dnd() const { return *m_dnd; }
    WAChatPrefs &chatPrefs() const { return *m_chatPrefs; }
    ConversationsCacheQueue &conversationsCache() const { return *m_conversationsCache; }
    WAInboxStore &inbox() const { return *m_inbox; }
    WAAudioPlayback &voicePlayer() const { return *m_voicePlayer; }
    ChatAttachmentsService &attachments() const { return *m_attachments; }
    // The view model of one open chat, wired to the inbox, the session, the
    // names and the chat's notifications; the conversation view owns it.
    std::unique_ptr<WAChatViewModel> makeChat(const Conversation &conversation) const;
    // What every chat screen is given, filled once.
    const WAChatScreenServices &chatScreens() const { return m_chatScreens; }
    ProvisioningManager &provisioning() const { return *m_provisioning; }
    OwnExtension &ownExtension() const { return *m_ownExtension; }
    AuthManager &auth() const { return *m_auth; }
    ShellNavigation &navigation() const { return *m_navigation; }
    OperatorConsole &console() const { return *m_console; }
    OperatorSidebarModel &operatorSidebar() const { return *m_operatorSidebar; }
    PaletteContacts &paletteContacts() const { return *m_paletteContacts; }
    CallBarLayout &callBarLayout() const { return *m_callBarLayout; }
    LiveTicker &liveTicker() const { return *m_liveTicker; }
    PulseDriver &pulseDriver() const { return *m_pulseDriver; }
    SectionCommands &sectionCommands() const { return *m_sectionCommands; }
    TrayTint &trayTint() const { return *m_trayTint; }

    // The services in the order they were made.
    const std::vector<std::type_index> &makingOrder() const { return m_order; }

private:
    template <typename T, typename... Args>
    T &make(Owned<T> &slot, Args &&...args)
    {
        T &service = slot.make(std::forward<Args>(args)...);
        m_order.emplace_back(typeid(T));
        return service;
    }
    void wire();
    void fillChatScreens(std::function<QString()> backendBase);

    std::vector<std::type_index> m_order;
    Clock *m_clock = nullptr;

    Owned<DemoMode> m_demoMode;
    Owned<ActivityLogManager> m_log;
    Owned<AppNotifications> m_appNotifications;
    Owned<Notices> m_notices;
    Owned<UnreadCountManager> m_unread;
    // What the user sees of the application, and the launcher's count badge.
    std::unique_ptr<AppVisibility> m_visibility;
    std::unique_ptr<SleepMonitor> m_sleep;
    std::unique_ptr<LauncherEntry> m_launcher;
    // The process-wide network access: pictures and the session's exchanges.
    std::unique_ptr<QNetworkAccessManager> m_network;
    Owned<RemoteImages> m_remoteImages;
    // Over the desktop's Secret Service never destroyed: at exit its queue
    // might still be waiting on an unlock prompt nobody will answer, and the
    // process must not wait for it. Over a given store, owned.
    KeychainManager *m_keychain = nullptr;
    std::unique_ptr<KeychainManager> m_ownedKeychain;
    std::unique_ptr<KeychainAPICredentials> m_credentials;
    Owned<APIClient> m_api;
    Owned<WebSocketManager> m_socket;
    Owned<SilentRingManager> m_silentRing;
    std::unique_ptr<DesktopNotifications> m_desktopNotifications;
    Owned<CallManager> m_callManager;
    Owned<SIPManager> m_sip;
    Owned<OperatorService> m_operatorService;
    Owned<OperatorLayoutStore> m_layouts;
    Owned<ContactMatcher> m_contacts;
    Owned<CallerNames> m_callerNames;
    Owned<CallHistoryStore> m_callHistory;
    Owned<DNDManager> m_dnd;
    Owned<WAChatPrefs> m_chatPrefs;
    Owned<ConversationsCacheQueue> m_conversationsCache;
    std::unique_ptr<WANotifications> m_chatNotifications;
    std::unique_ptr<QSoundEffect> m_bannerSound;
    Owned<WAInboxStore> m_inbox;
    Owned<WAAudioPlayback> m_voicePlayer;
    Owned<ChatAttachmentsService> m_attachments;
    std::unique_ptr<EngineLine> m_line;
    std::unique_ptr<SIPSoftphone> m_softphone;
    Owned<ProvisioningManager> m_provisioning;
    Owned<OwnExtension> m_ownExtension;
    Owned<AuthManager> m_auth;
    Owned<ShellNavigation> m_navigation;
    Owned<OperatorConsole> m_console;
    Owned<OperatorSidebarModel> m_operatorSidebar;
    Owned<PaletteContacts> m_paletteContacts;
    Owned<CallBarLayout> m_callBarLayout;
    Owned<LiveTicker> m_liveTicker;
    Owned<PulseDriver> m_pulseDriver;
    Owned<SectionCommands> m_sectionCommands;
    Owned<TrayTint> m_trayTint;
    WAChatScreenServices m_chatScreens;
};
