/*
 * Builds the application's services in one constructor, each after those it takes by reference,
 * and then joins them. Where a service needs one made later, it gets a lambda that looks the
 * member up at each use and copes with its absence. Once they are made, wire() connects the
 * signals between them and fillChatScreens() prepares what the chat views need; makeChat() later
 * builds one model per conversation. The services share a clock, a keychain, a log and the demo
 * switch, and the options can replace the clock, the secret store and the session's network.
 */
#include "app/AppServices.h"

#include "BuildConfig.h"
#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "api/WebSocketManager.h"
#include "app/SectionCommands.h"
#include "app/Services.h"
#include "app/TrayTint.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallerNames.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "chat/platform/WANotifications.h"
#include "chat/voice/WAVoiceRecorder.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/PaletteContacts.h"
#include "operator/SIPSoftphone.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "platform/AppVisibility.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifications.h"
#include "platform/LauncherEntry.h"
#include "platform/NetworkMonitor.h"
#include "platform/SecretStore.h"
#include "platform/SleepMonitor.h"
#include "platform/StartGate.h"
#include "session/AuthManager.h"
#include "session/KeychainAPICredentials.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "settings/DNDManager.h"
#include "sip/CallManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Notices.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"
#include "ui/UnreadCountManager.h"

#include <QDBusConnection>
#include <QNetworkAccessManager>
#include <QSoundEffect>

AppServices::AppServices() : AppServices(Options{}) {}

AppServices::AppServices(Options options)
{
    // The clock is borrowed, the system's when none is given; m_clock hands the same one to the
    // chats built after construction.
    Clock &clock = options.clock ? *options.clock : Clock::system();
    m_clock = &clock;
    // The platform and the records.
    DemoMode &demo = make(m_demoMode);
    ActivityLogManager &log = make(m_log, ActivityLogManager::defaultLogFilePath(), clock);
    make(m_appNotifications);
    Notices &notices = make(m_notices, clock);
    make(m_unread);
    m_visibility = std::make_unique<AppVisibility>();
    // Without watchSystem the visibility follows nothing, and the SIP engine further down gets
    // null in place of its network and sleep monitors.
    if (options.watchSystem) {
        m_visibility->followApplication();
        m_visibility->followScreenSaver(QDBusConnection::sessionBus());
        m_sleep = std::make_unique<LogindSleepMonitor>();
        m_visibility->followSleep(*m_sleep);
    }
    // The badge goes to the installed desktop entry, by its name.
    const QString desktopEntry =
        QStringLiteral("application://") + QLatin1String(ui::appId) + QStringLiteral(".desktop");
    m_launcher = std::make_unique<LauncherEntry>(QDBusConnection::sessionBus(), desktopEntry);
    m_network = std::make_unique<QNetworkAccessManager>();
    RemoteImages::Options images;
    images.clock = &clock;
    make(m_remoteImages, *m_network, images);

    // The session's store, and the backend's client that reads its token
    // and server through it knowing nothing of the keychain.
    if (options.secretStore) {
        // The manager is owned here but the given store is only borrowed, so the store must
        // outlive these services.
        m_ownedKeychain = std::make_unique<KeychainManager>(*options.secretStore);
        m_keychain = m_ownedKeychain.get();
    } else {
        // Kept reachable for the life of the process, never destroyed.
        static KeychainManager *const desktop = new KeychainManager(*new LibsecretStore);
        m_keychain = desktop;
    }
    // The keychain does not go through make(), so its place in m_order is entered by hand.
    m_order.emplace_back(typeid(KeychainManager));
    KeychainManager &keychain = *m_keychain;
    // Made before the client's configuration, which is given a reference to it.
    m_credentials = std::make_unique<KeychainAPICredentials>(keychain);
    APIClient::Config apiConfig = APIClient::productionConfig(*m_credentials, demo, StartGate::network(), clock);
    // A session network given goes for the backend's API too; the client's
    // own otherwise.
    apiConfig.network = options.sessionNetwork;
    apiConfig.tls = options.sessionTls;
    APIClient &api = make(m_api, std::move(apiConfig));
    make(m_socket, log);

    // The SIP engine; its module is loaded only when the line is first needed.
    SilentRingManager &silent = make(m_silentRing, log);
    m_desktopNotifications = std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus());
    CallManager &calls = make(m_callManager, log, silent, *m_desktopNotifications);
    // A copy, so a missing clock and data folder can be filled in while the values set by the
    // caller stand.
    SIPManager::Options sipOptions = options.sip;
    if (!sipOptions.clock)
        sipOptions.clock = &clock;
    if (sipOptions.dataDir.isEmpty())
        sipOptions.dataDir = SIPManager::defaultDataDir();
    // This sleep monitor is separate from m_sleep, which serves the visibility.
    SIPManager &sip = make(m_sip, log, keychain, silent, options.watchSystem ? new NetlinkNetworkMonitor : nullptr,
                           options.watchSystem ? new LogindSleepMonitor : nullptr, sipOptions);
    sip.setCallManager(&calls);

    // The features' services.
    OperatorService::Collaborators oc;
    oc.api = &api;
    oc.clock = &clock;
    oc.log = &log;
    oc.notices = &notices;
    oc.events = m_appNotifications.get();
    oc.keychain = &keychain;
    OperatorService &operators = make(m_operatorService, oc);
    OperatorLayoutStore &layouts = make(m_layouts, keychain);
    make(m_contacts);
    CallerNames &names = make(m_callerNames);
    // Its callbacks are asked at each use; provisioned answers false until the session exists, as
    // m_provisioning is made further down.
    CallHistoryStore::Environment history;
    // The local history keeps calls only while this computer is linked.
    history.provisioned = [this] { return m_provisioning.get() && m_provisioning->isProvisioned(); };
    history.demoActive = [&demo] { return demo.isActive(); };
    history.sipUsername = [&keychain] { return keychain.get(KeychainManager::Key::sipUsername); };
    history.clock = &clock;
    history.log = &log;
    make(m_callHistory, std::move(history));
    make(m_dnd, keychain, api, log, [&demo] { return demo.isActive(); });
    make(m_chatPrefs, keychain);
    ConversationsCacheQueue::Options cacheOptions;
    cacheOptions.applicationIdentifier = QString::fromLatin1(ui::appId);
    ConversationsCacheQueue &conversationsCache = make(m_conversationsCache, keychain, cacheOptions);
    WAInboxStore::Collaborators inbox;
    // The session is made after the inbox, so the check for it keeps an early question at no. A
    // linked computer without operator mode also gets no, since both conditions must hold.
    inbox.mayStart = [this] {
        return m_provisioning.get() && m_provisioning->isProvisioned() && m_provisioning->operatorEnabled();
    };
    inbox.simulated = [] { return DemoMode::backends(); };
    inbox.conversationsCache = &conversationsCache;
    inbox.api = &api;
    inbox.clock = &clock;
    inbox.log = &log;
    inbox.notices = &notices;
    inbox.prefs = m_chatPrefs.get();
    inbox.unread = m_unread.get();
    inbox.keychain = &keychain;
    inbox.visibility = m_visibility.get();
    m_chatNotifications = std::make_unique<WANotifications>(*m_desktopNotifications);
    inbox.notifications = m_chatNotifications.get();
    inbox.launcher = m_launcher.get();
    // The session, the names and the shell are made later: read at each use.
    inbox.currentUser = [this]() -> std::optional<User> {
        return m_provisioning.get() ? m_provisioning->currentUser() : std::nullopt;
    };
    // Without a session this finishes at once, having renewed nothing; the outcome of a renewal is
    // not passed on to the inbox.
    inbox.refreshToken = [this]() -> QCoro::Task<> {
        if (m_provisioning.get())
            co_await m_provisioning->refreshToken();
    };
    inbox.demoActive = [&demo] { return demo.isActive(); };
    // No check here, unlike for the session: the contacts were made above.
    inbox.contactName = [this](const QString &phone) { return m_contacts->name(phone); };
    inbox.refreshContacts = [this](QList<Contact> contacts) -> QCoro::Task<> {
        co_await m_contacts->refresh(std::move(contacts));
    };
    // The window is brought up first and the section asked for second; before the shell exists the
    // request is dropped.
    inbox.presentInbox = [this] {
        if (!m_navigation.get())
            return;
        m_navigation->presentWindow();
        m_navigation->requestSection(SidebarItem::whatsapp);
    };
    inbox.playBannerSound = [this] {
        // The sound system is brought up the first time, not at every start.
        if (!m_bannerSound) {
            m_bannerSound = std::make_unique<QSoundEffect>();
            m_bannerSound->setSource(QUrl(QStringLiteral("qrc:/sounds/pop.wav")));
        }
        m_bannerSound->play();
    };
    make(m_inbox, std::move(inbox));
    // The attachment API on the same road as the client: token, backend and
    // demo switch from the keychain's credentials, the process's network.
    const APIClient::Config road = APIClient::productionConfig(*m_credentials, demo, StartGate::network(), clock);
    ChatAttachmentsService::Collaborators ac;
    // Copied out of the configuration, not moved: road.baseURL is needed again for the chat
    // screens at the end.
    ac.token = road.token;
    ac.baseURL = road.baseURL;
    ac.demoActive = road.demoActive;
    // With no session network given, this falls back to the shared m_network, whereas the client
    // above gets null and uses its own.
    ac.network = options.sessionNetwork ? options.sessionNetwork : m_network.get();
    ac.tls = options.sessionTls;
    ac.clock = &clock;
    ac.log = &log;
    ac.demoStore = options.demoAttachments;
    make(m_attachments, std::move(ac));
    // Nothing plays during a telephone call.
    WAAudioPlayback::Collaborators voice;
    // Asked at each use, not fixed now, so a call that begins later counts as well.
    voice.callActive = [&sip] { return sip.activeCall().has_value(); };
    voice.attachments = m_attachments.get();
    voice.remote = m_remoteImages.get();
    voice.log = &log;
    make(m_voicePlayer, std::move(voice));

    // The session: its line is the engine, its panel the operator service.
    m_line = std::make_unique<EngineLine>(sip);
    m_softphone = std::make_unique<SIPSoftphone>([&sip]() -> SIPManager & { return sip; });
    ProvisioningManager::Collaborators pc;
    pc.keychain = &keychain;
    pc.network = options.sessionNetwork ? options.sessionNetwork : m_network.get();
    pc.tls = options.sessionTls;
    pc.clock = &clock;
    pc.api = &api;
    pc.startGate = &StartGate::network();
    pc.log = &log;
    pc.demoMode = &demo;
    pc.notifications = m_appNotifications.get();
    pc.line = m_line.get();
    // The own extension is made just after the session, so the pointer is looked up when asked and
    // is null until then.
    pc.ownExtension = [this] { return m_ownExtension.get(); };
    // An empty option means the domain set at build time.
    pc.vendorDomain =
        options.vendorDomain.isEmpty() ? QString::fromUtf8(corvalto::build::vendorDomain) : options.vendorDomain;
    // Its construction begins the keychain's one read at start, off the UI
    // thread; the own extension made next reads nothing until it is done.
    ProvisioningManager &provisioning = make(m_provisioning, pc);
    make(m_ownExtension, keychain, operators, [&demo] { return demo.isActive(); });
    make(m_auth, provisioning, api, keychain);

    // The shell and the operator console.
    ShellNavigation &navigation = make(m_navigation);
    // The console sees the session through small questions asked at each use, so a link or
    // operator mode gained later is noticed without rebuilding the console.
    OperatorConsole::Collaborators cc;
    cc.service = &operators;
    cc.layoutStore = &layouts;
    cc.notices = &notices;
    cc.log = &log;
    cc.clock = &clock;
    cc.navigation = &navigation;
    cc.sip = [&sip] { return &sip; };
    cc.isProvisioned = [&provisioning] { return provisioning.isProvisioned(); };
    cc.operatorEnabled = [&provisioning] { return provisioning.operatorEnabled(); };
    cc.demoActive = [&demo] { return demo.isActive(); };
    cc.contactName = [&names](const QString &number) { return names.contactName(number); };
    OperatorConsole &console = make(m_console, cc);
    // Comes after the console because it shares the console's panel store.
    make(m_operatorSidebar, operators, &layouts, &console.panelStore());
    make(m_paletteContacts, api, clock);
    make(m_callBarLayout);
    make(m_liveTicker, clock);
    make(m_pulseDriver, clock);
    make(m_sectionCommands, navigation);
    make(m_trayTint).follow(QDBusConnection::sessionBus());

    // Last, because both steps dereference services made above without checking them.
    wire();
    fillChatScreens(road.baseURL);
}

// Fills the record the chat views work from. Its pointers and callbacks borrow the services, and
// makeChat captures this object, so the record must not be used once the services are gone.
void AppServices::fillChatScreens(std::function<QString()> backendBase)
{
    WAChatScreenServices &s = m_chatScreens;
    s.store = m_inbox.get();
    s.prefs = m_chatPrefs.get();
    s.playback = m_voicePlayer.get();
    s.images = m_remoteImages.get();
    s.attachments = m_attachments.get();
    s.clock = m_clock;
    s.makeChat = [this](const Conversation &conversation) { return makeChat(conversation); };
    SIPManager &sip = *m_sip;
    ActivityLogManager &log = *m_log;
    // No voice note while a telephone call is in progress.
    s.makeRecorder = [&sip, &log] {
        // A new recorder for each request, owned by whoever asked; it still borrows the engine and
        // the log.
        WAVoiceRecorder::Options options;
        options.callActive = [&sip] { return sip.activeCall().has_value(); };
        options.log = &log;
        return std::make_unique<WAVoiceRecorder>(options);
    };
    ContactMatcher &contacts = *m_contacts;
    s.contactName = [&contacts](const Conversation &conversation) { return contacts.name(conversation); };
    s.placeCall = [&sip](const QString &number, const std::optional<QString> &name) { sip.makeCall(number, name); };
    // Media paths resolve against the backend the client talks to now.
    s.backendURL = [backendBase = std::move(backendBase)] { return QUrl(backendBase()); };
}

void AppServices::wire()
{
    ProvisioningManager &provisioning = *m_provisioning;
    OperatorService &operators = *m_operatorService;
    OperatorLayoutStore &layouts = *m_layouts;

    // The operator panel watches the engine's lamps and call, polls only
    // while linked with operator mode, and renews the token through the session.
    operators.setSoftphone(m_softphone.get());
    // Both must hold: a linked computer without operator mode does not poll. The lambda reads the
    // session each time, so unlinking turns the answer to no without further wiring.
    operators.setPollingAllowed(
        [&provisioning] { return provisioning.isProvisioned() && provisioning.operatorEnabled(); });
    // The outcome is dropped; the panel learns only that the attempt has finished.
    operators.setTokenRefresher([&provisioning]() -> QCoro::Task<> { co_await provisioning.refreshToken(); });

    // The list is positional, so its order must match the one installUnlinkSteps() expects.
    installUnlinkSteps(provisioning, {m_sip.get(), m_socket.get(), &operators, &layouts, m_callHistory.get(),
                                      m_voicePlayer.get(), m_attachments.get(), m_contacts.get(), m_dnd.get(),
                                      m_inbox.get(), m_chatPrefs.get()});
    // The panel's layout and the chat marks belong to the tenant the keychain names.
    const auto followTenant = [&layouts] { layouts.reloadForCurrentTenant(); };
    // Two signals, because the link check ends the keychain's first read at start, while
    // isProvisionedChanged covers linking and unlinking later.
    QObject::connect(&provisioning, &ProvisioningManager::linkCheckedChanged, &layouts, followTenant);
    QObject::connect(&provisioning, &ProvisioningManager::isProvisionedChanged, &layouts, followTenant);
    // The inbox follows the signed-in user and whether its tab is in front.
    WAInboxStore &inbox = *m_inbox;
    QObject::connect(&provisioning, &ProvisioningManager::currentUserChanged, &inbox,
                     [&inbox] { inbox.noteCurrentUser(); });
    ShellNavigation &navigation = *m_navigation;
    const auto followTab = [&inbox, &navigation] {
        inbox.setTabVisible(navigation.currentSection() == SidebarItem::whatsapp);
    };
    QObject::connect(&navigation, &ShellNavigation::currentSectionChanged, &inbox, followTab);
    // The signal reports only changes, so the section shown at the start is passed on by hand.
    followTab();
    WAChatPrefs &prefs = *m_chatPrefs;
    QObject::connect(&provisioning, &ProvisioningManager::linkCheckedChanged, &prefs, [&prefs] { prefs.load(); });
    QObject::connect(&provisioning, &ProvisioningManager::isProvisionedChanged, &prefs, [&prefs] { prefs.load(); });

    // Off screen (minimised, hidden, asleep) the clocks and pulses rest and
    // the panel polls at the background pace.
    AppVisibility &visibility = *m_visibility;
    LiveTicker &ticker = *m_liveTicker;
    PulseDriver &pulse = *m_pulseDriver;
    const auto followVisibility = [&visibility, &ticker, &pulse, &operators] {
        // Read once and passed to all three, so the clocks, the pulses and the panel act on the
        // same state whichever signal came.
        const bool shown = visibility.isShown();
        ticker.setOnScreen(shown);
        pulse.setOnScreen(shown);
        operators.followWindow(shown);
    };
    QObject::connect(&visibility, &AppVisibility::windowShownChanged, &ticker, followVisibility);
    QObject::connect(&visibility, &AppVisibility::asleepChanged, &ticker, followVisibility);

    CallerNames &names = *m_callerNames;
    // The names were made without sources; the phonebook and the operator service are joined to
    // them only here.
    wireCallerNames(names, *m_contacts, operators);
    wireSIPEngine(*m_sip, *m_callHistory, *m_notices);
}

// Each call builds a new model, owned by the caller, that borrows the services through plain
// pointers, so the model must go before them. It may be called once the constructor is done, as
// the session is dereferenced without a check.
std::unique_ptr<WAChatViewModel> AppServices::makeChat(const Conversation &conversation) const
{
    WAChatViewModel::Collaborators w;
    w.store = m_inbox.get();
    w.api = m_api.get();
    w.attachments = m_attachments.get();
    w.clock = m_clock;
    ProvisioningManager *provisioning = m_provisioning.get();
    w.currentUser = [provisioning] { return provisioning->currentUser(); };
    // Here the outcome is returned to the chat, unlike the inbox's callback, which drops it.
    w.refreshToken = [provisioning]() -> QCoro::Task<TokenRefreshOutcome> {
        co_return co_await provisioning->refreshToken();
    };
    ContactMatcher *contacts = m_contacts.get();
    w.contactName = [contacts](const Conversation &c) { return contacts->name(c); };
    w.notifications = m_chatNotifications.get();
    WAAudioPlayback *player = m_voicePlayer.get();
    // The player is shared by the chats made here, so stopping it from one also silences a note
    // started in another.
    w.stopPlayback = [player] { player->stop(); };
    w.log = m_log.get();
    return std::make_unique<WAChatViewModel>(conversation, std::move(w));
}

// Defaulted here and not in the header, because the owning pointers need the complete service
// types to delete them.
AppServices::~AppServices() = default;
