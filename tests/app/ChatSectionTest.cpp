// The chats section in the main window, in demo mode: the tab shows the
// inbox screen with the demo conversations, the window's subtitle counts the
// unread chats, the search shortcut reaches its field, and a request to open
// a conversation from another tab brings it forward.
#include "AppFixture.h"

#include "app/MainTopBar.h"
#include "app/MainWindow.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/media/MediaModule.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/conversation/WAComposerBar.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/inbox/WAChatPane.h"
#include "chat/views/inbox/WAInboxList.h"
#include "chat/views/inbox/WAInboxView.h"
#include "chat/views/inbox/WAIntegration.h"
#include "chat/WAChatViewModel.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/messages/WAMessageList.h"
#include "demo/SimulatedBackends.h"
#include "support/Pictures.h"
#include "operator/OperatorService.h"
#include "operator/OwnCallController.h"
#include "ui/ShellNavigation.h"
#include "session/KeychainManager.h"
#include "chat/views/sheets/WANewChatSheet.h"
#include "ui/views/PillButton.h"
#include "operator/OperatorConsole.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTest>

#include <QFile>
#include <QLineEdit>
#include <QWindow>

namespace {

// Whether a shared library whose file name holds `name` is mapped into this
// process.
bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

class ChatSectionTest : public AppTest {
protected:
    // The chats of demo mode read their attachments from the simulated
    // store, as the application's do.
    void SetUp() override
    {
        m_demoAttachments = true;
        AppTest::SetUp();
    }
    void TearDown() override
    {
        if (m_services) {
            m_services->inbox().reset();
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_services->api().requestsInFlight() == 0; }, 10000));
        }
        m_window.reset();
        AppTest::TearDown();
    }

    WAInboxView *openChats()
    {
        demo::installSimulatedBackends().reseedConversations();
        m_pm->activateDemoMode();
        m_window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
        m_window->resize(1280, 800);
        m_window->show();
        MainSidebarView *view = m_window->sidebarView();
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        view->navigation().selectTab(SidebarItem::whatsapp);
        return qobject_cast<WAInboxView *>(view->currentScreen());
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ChatSectionTest, TheChatsTabShowsTheInboxWithItsSubtitleAndSearch)
{
    WAInboxView *inbox = openChats();
    ASSERT_NE(inbox, nullptr);
    // The screens are given every service; media paths go to the backend.
    const WAChatScreenServices &screens = m_services->chatScreens();
    EXPECT_TRUE(screens.store && screens.prefs && screens.playback && screens.images && screens.attachments);
    EXPECT_TRUE(screens.makeChat && screens.makeRecorder && screens.contactName && screens.placeCall);
    ASSERT_TRUE(screens.backendURL);
    EXPECT_EQ(screens.backendURL().scheme(), QStringLiteral("https"));
    WAInboxStore &store = m_services->inbox();
    EXPECT_TRUE(store.isTabVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.conversations().isEmpty(); }, 15000));
    EXPECT_EQ(inbox->list()->listModel()->rows().size(), inbox->visibleConversations().size());
    EXPECT_GT(inbox->list()->listModel()->rowCount(), 0);
    MainTopBar *bar = m_window->sidebarView()->topBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->subtitle() == inbox->unreadSubtitle(); }, 5000));
    EXPECT_FALSE(bar->subtitle().isEmpty());

    // The section search (Ctrl+F) puts the caret in the inbox's field.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    EXPECT_TRUE(navigation().requestSearchFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox->searchEdit()->hasFocus(); }, 2000));

    // Selecting a row opens the chat beside the list.
    const qint64 id = inbox->visibleConversations().first().id;
    inbox->selectConversation(id);
    ASSERT_NE(inbox->pane(), nullptr);
    EXPECT_EQ(inbox->pane()->conversationId(), id);
    EXPECT_NE(m_window->sidebarView()->chatIntegration(), nullptr);
}

TEST_F(ChatSectionTest, AnOpenRequestFromAnotherTabShowsTheConversation)
{
    WAInboxView *inbox = openChats();
    ASSERT_NE(inbox, nullptr);
    WAInboxStore &store = m_services->inbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.conversation(7).has_value(); }, 15000));
    MainSidebarView *view = m_window->sidebarView();
    view->navigation().selectTab(SidebarItem::contacts);
    EXPECT_FALSE(store.isTabVisible());

    store.screen().setOpenRequest(7);
    EXPECT_EQ(view->navigation().selectedItem(), SidebarItem::whatsapp);
    EXPECT_EQ(view->currentScreen(), inbox);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.selectedConversationId() == 7; }, 2000));
    EXPECT_EQ(store.openRequest(), std::nullopt);
    ASSERT_NE(inbox->pane(), nullptr);
    EXPECT_EQ(inbox->pane()->conversationId(), 7);
}

// FFmpeg's libraries (a hundred and more with theirs) are not part of the
// start, nor of a chat whose media need none of them (the seeded inbox's
// photo, documents and Ogg Opus note): the window, the panel and the inbox
// open without them, and they come in when the media module is first asked
// for (a voice note in another format, faster playback, a video sent).
TEST_F(ChatSectionTest, TheWindowAndTheInboxOpenWithoutTheMediaLibraries)
{
    WAInboxView *inbox = openChats();
    ASSERT_NE(inbox, nullptr);
    WAInboxStore &store = m_services->inbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.conversations().isEmpty(); }, 15000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    EXPECT_GT(inbox->list()->listModel()->rowCount(), 0);
    EXPECT_FALSE(mapped("libavformat")) << "the start loaded FFmpeg";
    EXPECT_FALSE(mapped("libavfilter")) << "the start loaded FFmpeg";

    const qint64 id = inbox->visibleConversations().first().id;
    inbox->selectConversation(id);
    ASSERT_NE(inbox->pane(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const WhatsAppConversationView *chat = inbox->pane()->conversationView();
            return chat && !chat->vm().messages().isEmpty();
        },
        15000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(mapped("libavformat")) << "a chat without such media loaded FFmpeg";

    ASSERT_NE(wa::media::functions(), nullptr) << wa::media::loadError().toStdString();
    EXPECT_TRUE(mapped("libcorvalto-media.so"));
    EXPECT_TRUE(mapped("libavformat"));
}

// An open chat follows the window through every change of size: larger and
// back, maximised and restored, at scale 1 and 2. The contact panel's place
// beside the chat (or over it) is settled after the chat's own layout has
// run, never from inside it, so the window lives on and draws the chat.
class ChatResizeTest : public ChatSectionTest {
protected:
    void SetUp() override
    {
        // The chat's pictures and files, from the simulated backends.
        m_demoAttachments = true;
        ChatSectionTest::SetUp();
    }
};

TEST_F(ChatResizeTest, AnOpenChatSurvivesTheWindowGrowingAndShrinkingBack)
{
    WAInboxView *inbox = openChats();
    ASSERT_NE(inbox, nullptr);
    WAInboxStore &store = m_services->inbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.conversations().isEmpty(); }, 15000));
    const qint64 id = inbox->visibleConversations().first().id;
    inbox->selectConversation(id);
    ASSERT_NE(inbox->pane(), nullptr);
    QPointer<WhatsAppConversationView> chat = inbox->pane()->conversationView();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->vm().messages().isEmpty(); }, 15000));
    const QString title = chat->vm().conversation().displayTitle();
    QStringList texts;
    for (const ConversationMessage &m : chat->vm().messages()) {
        if (m.messageType == ConversationMessageType::text && m.content)
            texts << *m.content;
    }
    ASSERT_GE(texts.size(), 3) << "the demo chat has text messages";
    // How many of the chat's messages are painted whole.
    const auto messagesShown = [&] {
        const QList<pictures::DrawnText> drawn = pictures::drawnTexts(*chat->messageList());
        int shown = 0;
        for (const QString &text : std::as_const(texts))
            shown += bool(pictures::showsText(drawn, text));
        return shown;
    };

    const QSize normal(1100, 720);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    const auto sizeTo = [&](const QSize &size) {
        m_window->resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->size() == size; }, 5000));
        settle();
    };
    // What the user sees after each step: the window, the chat in it with
    // its contact and its messages, the list as wide as the room left.
    const auto drawnWhole = [&](const char *step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(chat) << "the chat went away";
        EXPECT_TRUE(m_window->isVisible());
        const QImage shot = m_window->grab().toImage();
        EXPECT_EQ(shot.deviceIndependentSize().toSize(), m_window->size());
        EXPECT_TRUE(pictures::showsText(*chat, title));
        EXPECT_GE(messagesShown(), 3);
        EXPECT_GE(chat->messageList()->width(), 300);
        EXPECT_TRUE(QRect(QPoint(0, 0), m_window->size())
                        .contains(QRect(chat->mapTo(m_window.get(), QPoint(0, 0)), chat->size())));
    };

    sizeTo(normal);
    drawnWhole("at the default size");
    for (int round = 0; round < 2; ++round) {
        sizeTo(QSize(1300, 740));
        drawnWhole("larger");
        sizeTo(normal);
        drawnWhole("back to the default size");
    }

    pictures::atScaleTwo(*m_window, [&] {
        for (int round = 0; round < 2; ++round) {
            sizeTo(QSize(1300, 740));
            drawnWhole("larger at scale 2");
            sizeTo(normal);
            drawnWhole("back at scale 2");
        }
        // Maximised on the scale-2 screen (wider than the default size) and
        // restored.
        const QSize screen = m_window->screen()->availableGeometry().size();
        ASSERT_GT(screen.width(), 1300) << "the scale-2 screen is wider than the window";
        for (int round = 0; round < 2; ++round) {
            m_window->showMaximized();
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->width() > 1300; }, 5000));
            settle();
            drawnWhole("maximised at scale 2");
            m_window->showNormal();
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->width() < 1300; }, 5000));
            settle();
            drawnWhole("restored at scale 2");
        }
        m_window->resize(normal);
        settle();
    });
    sizeTo(normal);
    drawnWhole("back on the first screen");
    pictures::keep(*m_window, QStringLiteral("app"), QStringLiteral("chat-after-resizing"));
}

} // namespace

// A chat open in the pane, with the demo's files at hand.
class ChatPaneTest : public ChatSectionTest {
protected:
    void SetUp() override
    {
        m_demoAttachments = true;
        ChatSectionTest::SetUp();
    }
};

// The own-call bar comes and goes under the chat: the keys stay in the
// composer, and every key typed before, during and right after the call
// lands in it.
TEST_F(ChatPaneTest, TheCallBarComingAndGoingLeavesTheKeysInTheComposer)
{
    ui::setAnimationsEnabled(false);
    WAInboxView *inbox = openChats();
    ASSERT_NE(inbox, nullptr);
    // A line that the demo PBX has no call on: the bar is the softphone's.
    ASSERT_TRUE(m_services->keychain().set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    WAInboxStore &store = m_services->inbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.conversation(7).has_value(); }, 15000));
    inbox->selectConversation(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->pane() && inbox->pane()->conversationView(); }, 5000));
    // The PBX holds still: no call of its own comes to the line meanwhile.
    demo::installSimulatedBackends().operatorPanel().setFrozen(true);
    CallBarView *bar = m_window->sidebarView()->callBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000)) << "no call yet";
    WhatsAppConversationView *chat = inbox->pane()->conversationView();
    WAComposerTextView *editor = chat->composer()->editor();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 2000));
    editor->clear();
    const auto typeHere = [](const QString &text) {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    };

    typeHere(QStringLiteral("hola"));
    m_sip->activateDemoRegistration();
    m_sip->makeCall(QStringLiteral("600123456"), QStringLiteral("Lucía Romero"));
    typeHere(QStringLiteral(" que"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    EXPECT_TRUE(editor->hasFocus()) << "the bar came without the keys";
    typeHere(QStringLiteral(" tal"));
    m_sip->hangupCall();
    typeHere(QStringLiteral(" ana"));
    // The PBX's leg of the call goes with the next poll.
    QCoro::waitFor(m_services->operatorService().refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000));
    typeHere(QStringLiteral(" ya"));
    QCoreApplication::processEvents();
    typeHere(QStringLiteral("!"));
    const auto keysAt = [] {
        QWidget *f = QApplication::focusWidget();
        return std::string(f ? f->metaObject()->className() : "nothing");
    };
    EXPECT_TRUE(editor->hasFocus()) << "the keys are on " << keysAt();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("hola que tal ana ya!"));
    EXPECT_EQ(chat->text(), QStringLiteral("hola que tal ana ya!"));

    // The bar's keypad takes the keys for the tones while it is open; the
    // call's end closes it, and the keys are back in the composer.
    m_sip->makeCall(QStringLiteral("600123456"), QStringLiteral("Lucía Romero"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console().ownCalls().ownSIPCallInProgress(); }, 5000));
    console().ownCalls().toggleDTMFPad();
    ASSERT_TRUE(console().navigation().dtmfPadOpen());
    EXPECT_FALSE(editor->hasFocus()) << "digits are tones while the keypad is open";
    m_sip->hangupCall();
    QCoro::waitFor(m_services->operatorService().refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible() && !console().navigation().dtmfPadOpen(); }, 5000));
    QCoreApplication::processEvents();
    typeHere(QStringLiteral(" 2"));
    EXPECT_TRUE(editor->hasFocus()) << "the keys are on " << keysAt();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("hola que tal ana ya! 2"));
    demo::installSimulatedBackends().operatorPanel().setFrozen(false);
    ui::setAnimationsEnabled(true);
}

// Ctrl+N over an open palette: the palette goes first and the new-chat
// sheet comes alone; once its chat starts, the keys are on a field in sight.
TEST_F(ChatPaneTest, ANewChatOverThePaletteClosesItAndLeavesTheKeysInSight)
{
    ui::setAnimationsEnabled(false);
    WAInboxView *inbox = openChats();
    ASSERT_NE(inbox, nullptr);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    WAInboxStore &store = m_services->inbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.conversation(7).has_value(); }, 15000));
    inbox->selectConversation(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->pane() && inbox->pane()->conversationView(); }, 5000));
    WAComposerTextView *editor = inbox->pane()->conversationView()->composer()->editor();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 2000));

    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    CommandPaletteHost *host = m_window->paletteHost();
    ASSERT_NE(host->overlay(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->overlay()->searchField()->hasFocus(); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QPointer<WANewChatSheet> sheet = inbox->newChatSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible() && sheet->isActiveWindow(); }, 2000));
    EXPECT_FALSE(console().palette().has_value()) << "the palette went before the sheet came";
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->overlay() == nullptr; }, 2000));

    QTest::keyClicks(sheet->phoneField(), QStringLiteral("612 345 999"));
    QTest::keyClicks(sheet->messageField(), QStringLiteral("Hola, te escribimos de la clinica"));
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->pane() && inbox->pane()->conversationView()
                                             && inbox->pane()->conversationId() != 7; }, 10000));
    // The window system gives the keys back to the window.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QCoreApplication::processEvents();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
    EXPECT_EQ(host->overlay(), nullptr);
    ui::setAnimationsEnabled(true);
}
