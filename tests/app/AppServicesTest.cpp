// The composition root: one instance of every service, made in one order
// (each after what it is handed), all on the one clock.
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
#include "model/CallRecord.h"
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
#include <set>
#include <typeindex>

namespace {

// Every service the composition root hands out, by name.
std::vector<std::pair<const char *, const void *>> services(AppServices &s)
{
    return {
        {"DemoMode", &s.demoMode()},
        {"ActivityLogManager", &s.log()},
        {"AppNotifications", &s.appNotifications()},
        {"Notices", &s.notices()},
        {"UnreadCountManager", &s.unread()},
        {"AppVisibility", &s.visibility()},
        {"LauncherEntry", &s.launcher()},
        {"DesktopNotifications", &s.desktopNotifications()},
        {"WANotifications", &s.chatNotifications()},
        {"RemoteImages", &s.remoteImages()},
        {"KeychainManager", &s.keychain()},
        {"APIClient", &s.api()},
        {"WebSocketManager", &s.socket()},
        {"SilentRingManager", &s.silentRing()},
        {"CallManager", &s.callManager()},
        {"SIPManager", &s.sip()},
        {"OperatorService", &s.operatorService()},
        {"OperatorLayoutStore", &s.layouts()},
        {"ContactMatcher", &s.contacts()},
        {"CallerNames", &s.callerNames()},
        {"CallHistoryStore", &s.callHistory()},
        {"DNDManager", &s.dnd()},
        {"WAChatPrefs", &s.chatPrefs()},
        {"ConversationsCacheQueue", &s.conversationsCache()},
        {"WAInboxStore", &s.inbox()},
        {"WAAudioPlayback", &s.voicePlayer()},
        {"ChatAttachmentsService", &s.attachments()},
        {"ProvisioningManager", &s.provisioning()},
        {"OwnExtension", &s.ownExtension()},
        {"AuthManager", &s.auth()},
        {"ShellNavigation", &s.navigation()},
        {"OperatorConsole", &s.console()},
        {"OperatorSidebarModel", &s.operatorSidebar()},
        {"PaletteContacts", &s.paletteContacts()},
        {"CallBarLayout", &s.callBarLayout()},
        {"LiveTicker", &s.liveTicker()},
        {"PulseDriver", &s.pulseDriver()},
        {"SectionCommands", &s.sectionCommands()},
        {"TrayTint", &s.trayTint()},
    };
}

// The getters that give nothing, or the same object as another getter.
QStringList missingOrShared(AppServices &s)
{
    QStringList out;
    std::set<const void *> seen;
    for (const auto &[name, service] : services(s)) {
        if (!service || !seen.insert(service).second)
            out << QString::fromLatin1(name);
    }
    return out;
}

} // namespace

TEST_F(AppTest, EveryServiceIsMadeOnce)
{
    EXPECT_EQ(missingOrShared(*m_services), QStringList());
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

// A second application in the same process makes services of its own.
TEST_F(AppTest, ASecondApplicationMakesItsOwnServices)
{
    TearDown();
    SetUp();
    EXPECT_EQ(missingOrShared(*m_services), QStringList());
}

// The time every service reads is the application's one clock: the log dates
// its lines by it, and the demo's answers through the client count back from it.
TEST_F(AppTest, EveryServiceReadsTheOneClock)
{
    m_clock.setNow(QDateTime(QDate(2026, 5, 4), QTime(9, 30, 20), Qt::UTC));
    m_services->log().log(QStringLiteral("una línea"), LogEntry::LogLevel::info, QStringLiteral("TEST"));
    EXPECT_EQ(m_services->log().entries().constLast().timestamp, m_clock.now());

    m_services->demoMode().setActive(true);
    auto history = m_services->api().request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
    const auto reply = QCoro::waitFor(history);
    m_services->demoMode().setActive(false);
    ASSERT_TRUE(reply && reply->data && !reply->data->isEmpty());
    EXPECT_EQ(reply->data->front().startTime.secsTo(m_clock.now()), 1800);
    EXPECT_EQ(&m_services->console().clock(), &m_services->clock());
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
