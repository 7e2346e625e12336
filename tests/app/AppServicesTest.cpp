// The composition root: one instance of every service, made in one order
// (each after what it is handed), the one `shared()` answers with, and none
// left once the application is gone.
#include "AppFixture.h"

#include "api/APIClient.h"
#include "api/DemoMode.h"
#include "app/AppDelegate.h"
#include "api/WebSocketManager.h"
#include "app/SectionCommands.h"
#include "app/TrayTint.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallerNames.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "chat/platform/WANotifications.h"
#include "contacts/ContactMatcher.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "session/AuthManager.h"
#include "settings/DNDManager.h"
#include "sip/CallManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <typeindex>

namespace {

// Whether `shared()` of each service is the one the composition root holds.
QStringList mismatches(AppServices &s)
{
    QStringList out;
    const auto check = [&out](const char *name, const void *shared, const void *owned) {
        if (shared != owned)
            out << QString::fromLatin1(name);
    };
    check("DemoMode", &DemoMode::shared(), &s.demoMode());
    check("ActivityLogManager", &ActivityLogManager::shared(), &s.log());
    check("AppNotifications", &AppNotifications::shared(), &s.appNotifications());
    check("Notices", &Notices::shared(), &s.notices());
    check("UnreadCountManager", &UnreadCountManager::shared(), &s.unread());
    check("RemoteImages", &RemoteImages::shared(), &s.remoteImages());
    check("KeychainManager", &KeychainManager::shared(), &s.keychain());
    check("APIClient", &APIClient::shared(), &s.api());
    check("WebSocketManager", &WebSocketManager::shared(), &s.socket());
    check("SilentRingManager", &SilentRingManager::shared(), &s.silentRing());
    check("SIPManager", &SIPManager::shared(), &s.sip());
    check("OperatorService", &OperatorService::shared(), &s.operatorService());
    check("OperatorLayoutStore", &OperatorLayoutStore::shared(), &s.layouts());
    check("ContactMatcher", &ContactMatcher::shared(), &s.contacts());
    check("CallerNames", &CallerNames::shared(), &s.callerNames());
    check("CallHistoryStore", &CallHistoryStore::shared(), &s.callHistory());
    check("DNDManager", &DNDManager::shared(), &s.dnd());
    check("WAChatPrefs", &WAChatPrefs::shared(), &s.chatPrefs());
    check("WAInboxStore", &WAInboxStore::shared(), &s.inbox());
    check("WAAudioPlayback", &WAAudioPlayback::shared(), &s.voicePlayer());
    check("ChatAttachmentsService", &ChatAttachmentsService::shared(), &s.attachments());
    check("ProvisioningManager", &ProvisioningManager::shared(), &s.provisioning());
    check("OwnExtension", &OwnExtension::shared(), &s.ownExtension());
    check("AuthManager", &AuthManager::shared(), &s.auth());
    check("OperatorConsole", &OperatorConsole::shared(), &s.console());
    check("OperatorSidebarModel", &OperatorSidebarModel::shared(), &s.operatorSidebar());
    check("PaletteContacts", &PaletteContacts::shared(), &s.paletteContacts());
    check("CallBarLayout", &CallBarLayout::shared(), &s.callBarLayout());
    check("LiveTicker", &LiveTicker::shared(), &s.liveTicker());
    check("PulseDriver", &PulseDriver::shared(), &s.pulseDriver());
    check("SectionCommands", &SectionCommands::shared(), &s.sectionCommands());
    check("TrayTint", &TrayTint::shared(), &s.trayTint());
    return out;
}

bool anyShared()
{
    return SharedInstance<DemoMode>::exists() || SharedInstance<ActivityLogManager>::exists()
        || SharedInstance<KeychainManager>::exists() || SharedInstance<APIClient>::exists()
        || SharedInstance<SIPManager>::exists() || SharedInstance<OperatorService>::exists()
        || SharedInstance<ProvisioningManager>::exists() || SharedInstance<OperatorConsole>::exists()
        || SharedInstance<TrayTint>::exists();
}

} // namespace

TEST_F(AppTest, EveryServiceIsMadeOnceAndIsTheSharedOne)
{
    EXPECT_EQ(mismatches(*m_services), QStringList());
    // The pieces meet each other, not copies: the console drives the
    // application's operator service and hands out its navigation.
    EXPECT_EQ(&m_services->console().service(), &m_services->operatorService());
    EXPECT_EQ(&m_services->console().layoutStore(), &m_services->layouts());
    EXPECT_EQ(&m_services->console().navigation(), &m_services->navigation());
    EXPECT_EQ(&m_services->inbox().conversationsCache(), &m_services->conversationsCache());
    // The inbox hears which tab the window shows.
    ShellNavigation &navigation = m_services->navigation();
    navigation.setCurrentSection(SidebarItem::whatsapp);
    EXPECT_TRUE(m_services->inbox().isTabVisible());
    navigation.setCurrentSection(SidebarItem::calls);
    EXPECT_FALSE(m_services->inbox().isTabVisible());
    // A click on a chat notification brings the window forward on the inbox
    // and asks it to open that conversation.
    int presented = 0;
    navigation.setWindowPresenter([&presented] { ++presented; });
    QSignalSpy sections(&navigation, &ShellNavigation::sectionRequest);
    Q_EMIT m_services->chatNotifications().openRequested(42);
    EXPECT_EQ(presented, 1);
    ASSERT_EQ(sections.count(), 1);
    EXPECT_EQ(sections.first().first().value<SidebarItem>(), SidebarItem::whatsapp);
    EXPECT_EQ(m_services->inbox().openRequest(), 42);
    navigation.setWindowPresenter({});
    // A chat made by the root reads the application's inbox: the settings it
    // keeps for the conversation come back with it.
    Conversation conversation;
    conversation.id = 77;
    m_services->inbox().screen().setTranslationMode(77, WATranslationMode::read);
    m_services->inbox().screen().setOperatorLanguage(77, QStringLiteral("fr"));
    const std::unique_ptr<WAChatViewModel> chat = m_services->makeChat(conversation);
    EXPECT_EQ(chat->translationMode(), WATranslationMode::read);
    EXPECT_EQ(chat->operatorLanguage(), QStringLiteral("fr"));
    EXPECT_FALSE(chat->currentUserName().has_value());
    // A start that found nothing stored: not linked, no own extension.
    EXPECT_FALSE(m_pm->isProvisioned());
    EXPECT_EQ(m_services->ownExtension().shortExtension(), QStringLiteral("—"));
}

TEST_F(AppTest, NothingIsSharedOnceTheApplicationIsGone)
{
    ASSERT_TRUE(anyShared());
    TearDown();
    EXPECT_FALSE(anyShared());
    // A second application in the same process starts from nothing again.
    SetUp();
    EXPECT_EQ(mismatches(*m_services), QStringList());
}

// Each service is made after those it is handed or reads while it is made;
// the own extension only once provisioning has begun the keychain's one read
// at start; and every start makes them in the same order.
TEST_F(AppTest, EachServiceIsMadeOnceAfterWhatItNeeds)
{
    const std::vector<std::type_index> order = m_services->makingOrder();
    for (const std::type_index &made : order)
        EXPECT_EQ(std::count(order.cbegin(), order.cend(), made), 1) << made.name();
    const auto at = [&order](const std::type_info &type) {
        return std::find(order.cbegin(), order.cend(), std::type_index(type)) - order.cbegin();
    };
    struct Before {
        const std::type_info &first;
        const std::type_info &then;
    };
    const Before table[] = {
        {typeid(ActivityLogManager), typeid(WebSocketManager)},
        {typeid(ActivityLogManager), typeid(SilentRingManager)},
        {typeid(SilentRingManager), typeid(CallManager)},
        {typeid(KeychainManager), typeid(APIClient)},
        {typeid(DemoMode), typeid(APIClient)},
        {typeid(KeychainManager), typeid(SIPManager)},
        {typeid(CallManager), typeid(SIPManager)},
        {typeid(APIClient), typeid(OperatorService)},
        {typeid(Notices), typeid(OperatorService)},
        {typeid(AppNotifications), typeid(OperatorService)},
        {typeid(APIClient), typeid(DNDManager)},
        {typeid(KeychainManager), typeid(WAChatPrefs)},
        {typeid(KeychainManager), typeid(ConversationsCacheQueue)},
        {typeid(ConversationsCacheQueue), typeid(WAInboxStore)},
        {typeid(SIPManager), typeid(ProvisioningManager)},
        {typeid(ProvisioningManager), typeid(OwnExtension)},
        {typeid(OperatorService), typeid(OwnExtension)},
        {typeid(ProvisioningManager), typeid(AuthManager)},
        {typeid(ShellNavigation), typeid(OperatorConsole)},
        {typeid(OperatorLayoutStore), typeid(OperatorConsole)},
        {typeid(CallerNames), typeid(OperatorConsole)},
        {typeid(OperatorConsole), typeid(OperatorSidebarModel)},
        {typeid(ShellNavigation), typeid(SectionCommands)},
    };
    for (const Before &pair : table) {
        EXPECT_LT(at(pair.first), std::ptrdiff_t(order.size())) << pair.first.name() << " never made";
        EXPECT_LT(at(pair.first), at(pair.then)) << pair.first.name() << " after " << pair.then.name();
    }
    TearDown();
    SetUp();
    EXPECT_TRUE(m_services->makingOrder() == order) << "another start, another order";
}

// Demo mode's line lives in memory: its start looks for no SIP account in
// the keychain and warns of none missing there; a start that is not a demo does.
TEST_F(AppTest, ADemoStartLooksForNoSIPAccountInTheKeychain)
{
    const LaunchServices launch = LaunchServices::of(*m_services);
    const auto warnings = [this] {
        const QList<LogEntry> &entries = m_services->log().entries();
        return std::count_if(entries.cbegin(), entries.cend(), [](const LogEntry &e) {
            return e.message == QStringLiteral("Sin credenciales en Keychain");
        });
    };
    m_services->demoMode().setActive(true);
    EXPECT_FALSE(launch.restoreSip());
    m_services->demoMode().setActive(false);
    EXPECT_FALSE(launch.restoreSip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return warnings() >= 1; }, 5000));
    EXPECT_EQ(warnings(), 1) << "the demo start warned too";
}
