// The window at its default size (1100×720), in demo mode, as the
// receptionist goes through it: every screen she reaches shows every label
// and button whole, at scale 1 and 2. The pictures are kept for review.
#include "AppFixture.h"

#include "app/MainWindow.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/inbox/WAChatPane.h"
#include "chat/views/inbox/WAInboxView.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/sheets/WAContactInfoPanel.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/PanelStore.h"
#include "operator/TrayItem.h"
#include "operator/PaletteModel.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/cards/InspectorHistory.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "operator/views/queues/QueueDetailPanel.h"
#include "operator/views/tray/IncomingCallCard.h"
#include "operator/views/wallboard/TVWallboard.h"
#include "operator/views/wallboard/WallTileView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QWindow>

namespace {

const QSize kDefaultSize(1100, 720);

// A call's running time.
const QRegularExpression kClockText(QStringLiteral("^\\d{1,2}:\\d\\d(:\\d\\d)?$"));

// Texts that end in "…" of their own: prompts and actions that ask for more.
const QStringList kOwnEllipsis{QStringLiteral("Transferir…"), QStringLiteral("Transferir su llamada…"), QStringLiteral("En…"),
                               QStringLiteral("Nota local…"),
                               QStringLiteral("Buscar extensión, departamento, cola, contacto o número…")};

class DefaultSizeScreensTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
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
        ui::setAnimationsEnabled(true);
        if (m_pbx)
            m_pbx->setFrozen(false);
        AppTest::TearDown();
    }

    // The demo window at its default size, past the first start's tips, with
    // the simulated PBX held still once the panel has its first poll: every
    // picture of one state shows the same calls.
    void open()
    {
        demo::SimulatedBackends &simulated = demo::installSimulatedBackends();
        m_pbx = &simulated.operatorPanel();
        m_pbx->reset();
        simulated.reseedConversations();
        m_pm->activateDemoMode();
        m_window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        EXPECT_EQ(m_window->size(), kDefaultSize) << "the window opens at its default size";
        m_window->resize(kDefaultSize);
        ASSERT_TRUE(QTest::qWaitFor([this] { return console().service().hasLoadedOnce(); }, 15000));
        m_pbx->setFrozen(true);
        // Four outside callers on the lines: two the demo starts with, a
        // call put through to Diego Romero and a parked one taken back by
        // Alicia Méndez.
        OperatorService &service = console().service();
        QCoro::waitFor(service.sendAction(APIEndpoint::operatorTransfer(),
                                          {{QStringLiteral("call_id"), QStringLiteral("c-200")},
                                           {QStringLiteral("to"), QStringLiteral("101")}},
                                          QStringLiteral("transferir")));
        QCoro::waitFor(service.sendAction(APIEndpoint::operatorRetrievePark(),
                                          {{QStringLiteral("park_id"), QStringLiteral("p-701")},
                                           {QStringLiteral("extension"), QStringLiteral("400")}},
                                          QStringLiteral("recuperar")));
        QCoro::waitFor(service.refresh());
        // The first start's tips, when this profile has not seen them.
        if (!console().layoutStore().layout().tipsSeen) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return console().navigation().showTips(); }, 15000));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        ASSERT_FALSE(console().navigation().showTips());
        ui::setAnimationsEnabled(false);
    }

    MainSidebarView &view() { return *m_window->sidebarView(); }

    // Lets layouts, fades and queued updates settle, then keeps the window
    // (or `w`, a window of its own) at scale 1 and 2 and checks, at both,
    // that every text shows whole and every label and button has the room
    // its text needs. Ringing cards pulse on the real clock between the two.
    void check(const QString &name, const QStringList &mayElide = {}, QWidget *w = nullptr)
    {
        QWidget &shown = w ? *w : *m_window;
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.findChildren<QGraphicsOpacityEffect *>().isEmpty(); }, 3000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // What runs on the real clock between the two pictures: pulsing
        // cards and every call's running time; and the inspector's history,
        // which the demo answers afresh (its durations drawn at random).
        QList<QWidget *> moving;
        for (ExtensionCardView *card : shown.findChildren<ExtensionCardView *>()) {
            if (card->isPulsing() || !card->inputs().ext.calls.isEmpty())
                moving.append(card);
        }
        for (QWidget *part : shown.findChildren<QWidget *>()) {
            const auto *label = qobject_cast<QLabel *>(part);
            if (qobject_cast<WallTileView *>(part) || qobject_cast<IncomingCallCard *>(part)
                || qobject_cast<InspectorHistorySection *>(part)
                || (label && kClockText.match(label->text()).hasMatch()))
                moving.append(part);
        }
        pictures::keep(shown, QStringLiteral("app"), QStringLiteral("default-size-") + name, moving);
        EXPECT_TRUE(pictures::readable(shown, kOwnEllipsis, mayElide));
        EXPECT_TRUE(pictures::labelsFit(shown, mayElide));
        pictures::atScaleTwo(shown, [&] {
            EXPECT_TRUE(pictures::readable(shown, kOwnEllipsis, mayElide)) << "at scale 2";
            EXPECT_TRUE(pictures::labelsFit(shown, mayElide)) << "at scale 2";
        });
    }

    OperatorDemoData::Simulation *m_pbx = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

// Names and numbers of people and callers are data: a narrow card may
// shorten them on purpose.
QStringList demoNames(OperatorService &service)
{
    QStringList out;
    for (const OperatorExtensionDTO &e : service.extensions()) {
        out << e.name;
        for (const LiveCall &c : e.calls) {
            if (c.peerName)
                out << *c.peerName;
        }
    }
    for (const ParkedCall &p : service.parked()) {
        if (p.peerName)
            out << *p.peerName;
    }
    return out;
}

} // namespace

TEST_F(DefaultSizeScreensTest, TheSwitchboardScreens)
{
    open();
    const QStringList names = demoNames(console().service());

    check(QStringLiteral("panel"), names);
    // Centralita, with its department menu beside the chips.
    console().setExperience(ConsoleExperience::switchboard);
    check(QStringLiteral("switchboard"), names);

    // The detail inspector beside the cards; the filter row keeps its chips.
    const QString someone = console().service().extensions().value(13).number;
    console().setSelectedNumber(someone);
    check(QStringLiteral("panel-inspector"), names);
    console().setSelectedNumber(std::nullopt);

    // Every call of the tray, expanded.
    ASSERT_GE(TrayItem::list(console().service()).size(), 4) << "the demo PBX has calls enough to expand the tray";
    console().setTrayExpanded(true);
    check(QStringLiteral("tray-expanded"), names);
    console().setTrayExpanded(false);

    // The palette, as it opens and with a query. A hit's subtitle (its
    // line, department and caller) is data a row may shorten.
    console().setPalette(PaletteMode::general);
    auto *palette = m_window->findChild<CommandPaletteOverlay *>();
    ASSERT_NE(palette, nullptr);
    const auto subtitles = [&] {
        QStringList out = names;
        for (const PaletteResult &r : palette->model().results())
            out << r.subtitle;
        return out;
    };
    check(QStringLiteral("palette"), subtitles());
    QTest::keyClicks(palette->searchField(), QStringLiteral("a"));
    check(QStringLiteral("palette-query"), subtitles());
    console().setPalette(std::nullopt);

    // The queues and the parked calls.
    view().navigation().selectTab(SidebarItem::queues);
    check(QStringLiteral("queues"), names);
    // With a queue's detail beside the tiles.
    console().setQueueDetail(QStringLiteral("900"));
    // An agent's line gives way to its figures and its button: the one it
    // talks to may be cut (200's restaurant).
    QStringList withAgentLines = names;
    for (const QueueDetailPanel *detail : m_window->findChildren<QueueDetailPanel *>())
        withAgentLines += detail->agentStatusTexts();
    check(QStringLiteral("queues-detail"), withAgentLines);
    console().setQueueDetail(std::nullopt);
    // A call parked again: its lot's card ("En…" is the menu's own text).
    OperatorService &service = console().service();
    QCoro::waitFor(service.sendAction(APIEndpoint::operatorPark(),
                                      {{QStringLiteral("call_id"), service.extension(QStringLiteral("400"))->calls.value(0).id}},
                                      QStringLiteral("aparcar")));
    QCoro::waitFor(service.refresh());
    ASSERT_FALSE(service.parked().isEmpty());
    view().navigation().selectTab(SidebarItem::parked);
    check(QStringLiteral("parked"), names);

    // The wall, in the panel and on the TV board (a window of its own).
    view().navigation().selectTab(SidebarItem::panel);
    OperatorLayout layout = console().layoutStore().layout();
    layout.viewMode = PanelViewMode::wall;
    console().layoutStore().setLayout(layout);
    check(QStringLiteral("wall"), names);
    console().setTVMode(true, false);
    TVWallboard *board = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<TVWallboard *>(top); b && b->isVisible())
            board = b;
    }
    ASSERT_NE(board, nullptr);
    // The board goes to another screen when there is one; here, beside the
    // window, at the same size.
    board->windowHandle()->setScreen(m_window->screen());
    board->resize(kDefaultSize);
    check(QStringLiteral("tv"), names, board);
    console().setTVMode(false, false);
    layout.viewMode = PanelViewMode::grid;
    console().layoutStore().setLayout(layout);

    // The sidebar at its narrowest.
    QSplitter *splitter = view().splitter();
    splitter->setSizes({MainSidebarView::kSidebarMinWidth, kDefaultSize.width()});
    check(QStringLiteral("panel-narrow-sidebar"), names);
}

TEST_F(DefaultSizeScreensTest, TheChatScreens)
{
    open();
    view().navigation().selectTab(SidebarItem::whatsapp);
    auto *inbox = qobject_cast<WAInboxView *>(view().currentScreen());
    ASSERT_NE(inbox, nullptr);
    WAInboxStore &store = m_services->inbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.conversations().isEmpty(); }, 15000));
    QStringList names;
    for (const Conversation &c : store.conversations())
        names << c.displayTitle() << c.lastMessage.value_or(QString());
    check(QStringLiteral("chats-empty-pane"), names);

    const qint64 id = inbox->visibleConversations().first().id;
    inbox->selectConversation(id);
    ASSERT_NE(inbox->pane(), nullptr);
    WhatsAppConversationView *chat = inbox->pane()->conversationView();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->vm().messages().isEmpty(); }, 15000));
    // The chat waits for an agent: its banner offers to take it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(pictures::showsText(*chat, QStringLiteral("Atender"))); }, 15000));
    check(QStringLiteral("chat"), names);

    // The contact panel comes whole, inside the window, and the chat is not
    // squeezed under it.
    const int chatWidth = chat->messageList()->width();
    chat->setShowInfo(true);
    check(QStringLiteral("chat-contact"), names);
    ASSERT_NE(chat->infoPanel(), nullptr);
    const QRect panel(chat->infoPanel()->mapTo(m_window.get(), QPoint(0, 0)), chat->infoPanel()->size());
    EXPECT_TRUE(m_window->rect().contains(panel));
    EXPECT_EQ(chat->messageList()->width(), chatWidth);
    for (const char *text : {"Canal", "WhatsApp", "Estado", "Atiende", "Sin asignar"})
        EXPECT_TRUE(pictures::showsText(*chat->infoPanel(), QString::fromUtf8(text))) << text;
}
