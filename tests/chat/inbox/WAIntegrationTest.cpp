// The inbox's hook into the main window, over the seeded demo inbox: open
// requests bring the chats tab forward (or are dropped without operator
// mode), and a new message's banner shows over every other tab.
#include "chat/InboxFixture.h"

#include "chat/views/inbox/WAIntegration.h"
#include "chat/views/sheets/WAInAppBanner.h"
#include "ui/ShellNavigation.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

class IntegrationTest : public inboxtest::InboxTest {
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        startAndLoad();
        m_host.resize(1100, 720);
        m_navigation.setCurrentSection(SidebarItem::panel);
        QObject::connect(&m_navigation, &ShellNavigation::sectionRequest, &m_host,
                [this](SidebarItem item) { m_navigation.setCurrentSection(item); });
        m_integration = std::make_unique<WAIntegration>(store(), m_navigation, [this] { return m_operator; }, &m_host,
                                                        m_clock);
    }
    void TearDown() override
    {
        m_integration.reset();
        InboxTest::TearDown();
    }
    // A new photo in conversation 7 while the chats are not in front.
    void photoArrives()
    {
        arrive(7, 3 + m_photos++, u"[image]"_s);
        ASSERT_TRUE(nextPollAfter(double(store().basePeriod().count())));
        ASSERT_TRUE(store().banner().has_value());
    }

    QWidget m_host;
    ShellNavigation m_navigation;
    bool m_operator = true;
    int m_photos = 0;
    std::unique_ptr<WAIntegration> m_integration;
};

TEST_F(IntegrationTest, OpenRequestsBringTheChatsForwardOnlyInOperatorMode)
{
    store().screen().setOpenRequest(7);
    EXPECT_EQ(m_navigation.currentSection(), SidebarItem::whatsapp);
    // The inbox screen consumes it; already on the tab, nothing moves.
    store().screen().setOpenRequest(std::nullopt);
    store().screen().setOpenRequest(2);
    EXPECT_EQ(m_navigation.currentSection(), SidebarItem::whatsapp);

    store().screen().setOpenRequest(std::nullopt);
    m_navigation.setCurrentSection(SidebarItem::contacts);
    m_operator = false;
    store().screen().setOpenRequest(7);
    EXPECT_EQ(store().openRequest(), std::nullopt);
    EXPECT_EQ(m_navigation.currentSection(), SidebarItem::contacts);
}

TEST_F(IntegrationTest, BannerShowsOverOtherTabsAndItsClickOpensTheChat)
{
    photoArrives();
    WAInAppBanner *card = m_integration->bannerCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->parentWidget(), &m_host);
    EXPECT_EQ(card->y(), WAIntegration::bannerTop);
    EXPECT_EQ(card->geometry().right() + 1, m_host.width() - WAIntegration::bannerTrailing);

    // An older card's late dismissal leaves a newer banner alone.
    const QUuid first = store().banner()->id;
    store().clearBanner();
    photoArrives();
    m_integration->dismissBanner(first);
    EXPECT_TRUE(store().banner().has_value());
    m_integration->dismissBanner(store().banner()->id);
    EXPECT_FALSE(store().banner().has_value());
    EXPECT_EQ(m_integration->bannerCard(), nullptr);

    // The click clears it and opens its conversation in the chats tab.
    photoArrives();
    m_integration->tapBanner();
    EXPECT_FALSE(store().banner().has_value());
    EXPECT_EQ(store().openRequest(), 7);
    EXPECT_EQ(m_navigation.currentSection(), SidebarItem::whatsapp);
    EXPECT_EQ(m_integration->bannerCard(), nullptr);
}

namespace {

QStringList g_warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(text);
}

} // namespace

// Going to the chats tab while a banner shows took the card away twice over:
// its hiding dismissed the banner, which took it away again, and the first
// call then deleted through the pointer the second had cleared.
TEST_F(IntegrationTest, GoingToTheChatsTabTakesAShownBannerAwayOnce)
{
    m_host.show();
    photoArrives();
    const QPointer<WAInAppBanner> card = m_integration->bannerCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    m_navigation.setCurrentSection(SidebarItem::whatsapp);
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
    EXPECT_EQ(m_integration->bannerCard(), nullptr);
    EXPECT_TRUE(!card || !card->isVisible());
    EXPECT_TRUE(eventwaits::runUntil([&] { return card.isNull(); }));
    EXPECT_FALSE(store().banner().has_value()) << "seen through in the chats";

    // Back on another tab, the next message shows its card again, and a newer one replaces it.
    m_navigation.setCurrentSection(SidebarItem::panel);
    photoArrives();
    const QPointer<WAInAppBanner> again = m_integration->bannerCard();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    store().clearBanner();
    photoArrives();
    ASSERT_NE(m_integration->bannerCard(), nullptr);
    EXPECT_TRUE(m_integration->bannerCard()->isVisible());
    EXPECT_TRUE(store().banner().has_value());
    EXPECT_TRUE(eventwaits::runUntil([&] { return again.isNull(); }));
}

TEST_F(IntegrationTest, NoBannerOverTheChatsTab)
{
    photoArrives();
    ASSERT_NE(m_integration->bannerCard(), nullptr);
    m_navigation.setCurrentSection(SidebarItem::whatsapp);
    EXPECT_TRUE(eventwaits::runUntil([this] { return m_integration->bannerCard() == nullptr; }));
}

} // namespace
