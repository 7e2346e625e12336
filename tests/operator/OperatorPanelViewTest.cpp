// The "Centralita" screen over the backend stand-in: its area states
// (connecting, empty, failure, reception, no match, switchboard grid,
// columns, wall, TV), the poll rate while shown, the group and note
// dialogs, the inspector, the tips, folding, group reordering and scroll
// requests; and the card grid's virtualisation on a panel of thousands.
// The screen's motion is in PanelMotionTest.
#include "operator/PanelViewFixture.h"

#include "operator/views/cards/ExtensionDetailInspector.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "operator/views/panel/OperatorPanelDialogs.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "operator/views/panel/PanelSectionHeaders.h"
#include "operator/views/panel/PanelSections.h"
#include "operator/views/tray/IncomingCallCard.h"
#include "operator/views/tray/IncomingTray.h"
#include "operator/views/tray/OperatorParkedStrip.h"
#include "operator/views/wallboard/WallboardView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"

#include <QAbstractAnimation>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

const QString kPanel = QStringLiteral("/api/operator.php?action=panel");

class OperatorPanelViewTest : public PanelViewFixture {};

} // namespace

TEST_F(OperatorPanelViewTest, ConnectingThenSwitchboardAndThePollRate)
{
    m_server.sim().holdReplies(kPanel);
    auto &view = makeView();
    view.show();
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::connecting);
    EXPECT_EQ(view.currentArea(), view.loadingView());
    EXPECT_EQ(view.loadingView()->message(), QStringLiteral("Conectando con la centralita…"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Centralita"));
    EXPECT_DOUBLE_EQ(m_service->pollInterval(), 1.5);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.sim().heldCount() == 1; }, 5000));
    keep(view, QStringLiteral("connecting"), {view.loadingView()->message()});
    EXPECT_TRUE(pictures::showsText(view, view.loadingView()->message()));

    m_server.sim().releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_service->hasLoadedOnce(); }, 5000));
    ASSERT_EQ(panel().experience, ConsoleExperience::reception) << "the demo roster is small enough for reception";
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::reception);
    m_console->setExperience(ConsoleExperience::switchboard);
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::sections);
    EXPECT_EQ(view.currentArea(), view.cardGrid());
    EXPECT_EQ(view.cardGrid()->content().mode, PanelCardGrid::Mode::grid);
    EXPECT_FALSE(view.cardGrid()->shownCards().isEmpty());
    // Tips come up once the panel has loaded, while not yet seen.
    EXPECT_TRUE(m_console->navigation().showTips());

    view.hide();
    EXPECT_DOUBLE_EQ(m_service->pollInterval(), 5.0);
    // Off screen the view lets the panels built meanwhile go by, and shows
    // the last one when it is back.
    m_console->search().setText(QStringLiteral("zzzqqq"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_console->query() == QStringLiteral("zzzqqq"); }, 3000));
    EXPECT_TRUE(panel().sections.isEmpty());
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::sections);
    view.show();
    EXPECT_DOUBLE_EQ(m_service->pollInterval(), 1.5);
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::noMatch);
}

TEST_F(OperatorPanelViewTest, TipsOnlyUntilSeenAndAPollThatChangesNothingRepaintsNothing)
{
    m_layouts->markTipsSeen();
    auto &view = makeView();
    ASSERT_TRUE(shownAndLoaded());
    EXPECT_FALSE(m_console->navigation().showTips());

    // The stand-in's world is frozen: the next polls bring the same panel.
    const int changed = view.cardGrid()->changedCards();
    const int polls = m_server.sim().requestCount(kPanel);
    for (int i = 0; i < 2; ++i)
        QCoro::waitFor(m_service->refresh());
    EXPECT_GE(m_server.sim().requestCount(kPanel), polls + 2);
    EXPECT_EQ(view.cardGrid()->changedCards(), changed);
}

// At rest a shown panel runs no frame timer: the calls' clocks turn on the
// one 1 s ticker (which rests, like the frames, while the window is off
// screen), and the pulse's frames run only while a card rings.
TEST_F(OperatorPanelViewTest, AFrameTimerRunsOnlyWhileACardRings)
{
    OperatorDemoData::Simulation &pbx = demo::installSimulatedBackends().operatorPanel();
    pbx.handle(APIEndpoint::operatorHangup(), QJsonObject{{QStringLiteral("call_id"), QStringLiteral("c-202")}});
    m_layouts->markTipsSeen();
    auto &view = makeView({1280, 820}, true);
    ASSERT_TRUE(shownAndLoaded());
    const auto animations = [&view] {
        int running = 0;
        for (QAbstractAnimation *a : view.findChildren<QAbstractAnimation *>())
            running += a->state() == QAbstractAnimation::Running;
        return running;
    };
    const auto card = [this](const QString &number) -> ExtensionCardView * {
        for (ExtensionCardView *c : m_view->cardGrid()->shownCards()) {
            if (c->inputs().ext.number == number)
                return c;
        }
        return nullptr;
    };
    const auto poll = [this] { QCoro::waitFor(m_service->refresh()); };

    EXPECT_FALSE(m_pulse.isRunning());
    EXPECT_EQ(m_pulse.subscriberCount(), 0);
    EXPECT_EQ(animations(), 0);
    // The calls in progress keep their clocks, tray cards and parked chips
    // included, on the ticker alone.
    EXPECT_TRUE(m_ticker.isRunning());
    const QList<IncomingCallCard *> trayCards = view.findChildren<IncomingCallCard *>();
    ASSERT_FALSE(trayCards.isEmpty());
    for (IncomingCallCard *c : trayCards)
        EXPECT_EQ(c->isTicking(), c->isVisible());
    const QList<ParkedChip *> chips = view.findChildren<ParkedChip *>();
    ASSERT_FALSE(chips.isEmpty());
    EXPECT_TRUE(chips.first()->isTicking());
    const int subscribers = m_ticker.subscriberCount();
    EXPECT_GE(subscribers, 3);
    m_ticker.setOnScreen(false);
    EXPECT_FALSE(m_ticker.isRunning());
    m_ticker.setOnScreen(true);
    EXPECT_TRUE(m_ticker.isRunning());
    EXPECT_EQ(m_ticker.subscriberCount(), subscribers);
    // Off screen the panel polls at the background pace.
    m_service->followWindow(false);
    EXPECT_DOUBLE_EQ(m_service->pollInterval(), 5.0);
    m_service->followWindow(true);
    EXPECT_DOUBLE_EQ(m_service->pollInterval(), 1.5);

    // A call rings on 400 (501's call put through to it): its card pulses
    // on the frame timer. The world stands still meanwhile.
    pbx.setFrozen(true);
    const auto thaw = qScopeGuard([&pbx] {
        pbx.setFrozen(false);
        pbx.reset();
    });
    pbx.handle(APIEndpoint::operatorOriginate(),
               QJsonObject{{QStringLiteral("from"), QStringLiteral("501")}, {QStringLiteral("to"), QStringLiteral("600111222")}});
    QString placed;
    for (const OperatorDemoData::DExt &e : pbx.worldCopy().exts)
        if (e.number == QStringLiteral("501") && !e.calls.empty())
            placed = e.calls.back().id;
    ASSERT_FALSE(placed.isEmpty());
    pbx.handle(APIEndpoint::operatorTransfer(),
               QJsonObject{{QStringLiteral("call_id"), placed}, {QStringLiteral("to"), QStringLiteral("400")}});
    poll();
    const auto pulsing = [&card] {
        const ExtensionCardView *c = card(QStringLiteral("400"));
        return c && c->isPulsing();
    };
    ASSERT_TRUE(QTest::qWaitFor(pulsing, 5000));
    EXPECT_TRUE(m_pulse.isRunning());
    m_pulse.setOnScreen(false);
    EXPECT_FALSE(m_pulse.isRunning());
    m_pulse.setOnScreen(true);
    EXPECT_TRUE(m_pulse.isRunning());

    // Answered, nothing moves again and the frames stop.
    const auto ringing = m_service->extension(QStringLiteral("400"));
    ASSERT_TRUE(ringing && !ringing->calls.isEmpty());
    pbx.handle(APIEndpoint::operatorResume(), QJsonObject{{QStringLiteral("call_id"), ringing->calls.first().id}});
    poll();
    // The tray's bell, which rang with it, follows on its own queued update.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card(QStringLiteral("400")) && !pulsing() && !m_pulse.isRunning(); },
                                5000));
    EXPECT_EQ(m_pulse.subscriberCount(), 0);
    EXPECT_EQ(animations(), 0);
}

TEST_F(OperatorPanelViewTest, EmptyAndFailureOfferARetry)
{
    m_server.sim().setReply(kPanel, {200, R"({"success":true,"data":{"extensions":[],"parked":[],"queues":[]}})"});
    auto &view = makeView({1000, 700});
    ASSERT_TRUE(shownAndLoaded());
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::emptyOrFailure);
    EXPECT_EQ(view.emptyView()->title(), QStringLiteral("Sin extensiones"));
    EXPECT_EQ(view.emptyView()->iconName(), QStringLiteral("person.crop.circle.badge.questionmark"));
    EXPECT_TRUE(view.emptyView()->subtitle().startsWith(QStringLiteral("La centralita no ha devuelto extensiones.")));
    EXPECT_EQ(view.retryButton()->text(), QStringLiteral("Reintentar ahora"));
    EXPECT_TRUE(view.retryButton()->isVisibleTo(&view));
    keep(view, QStringLiteral("empty"));
    for (const QString &text : {view.emptyView()->title(), view.emptyView()->subtitle(), view.retryButton()->text()})
        EXPECT_TRUE(pictures::showsText(view, text));

    // A failing poll with nothing known: the failure view with the reason.
    m_server.sim().forceStatus(kPanel, 500, R"({"success":false,"message":"caído"})");
    const int before = m_server.sim().requestCount(kPanel);
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.emptyView()->title() == QStringLiteral("La centralita no responde"); }, 5000));
    EXPECT_GE(m_server.sim().requestCount(kPanel), before + 1);
    EXPECT_EQ(view.emptyView()->iconName(), QStringLiteral("exclamationmark.icloud"));
    EXPECT_TRUE(view.emptyView()->subtitle().startsWith(QStringLiteral("No se pudo leer el estado de las extensiones. ")));
    keep(view, QStringLiteral("failure"));
    EXPECT_TRUE(pictures::showsText(view, view.emptyView()->title()));
    EXPECT_TRUE(pictures::showsText(view, view.emptyView()->subtitle()));
}

TEST_F(OperatorPanelViewTest, ReceptionWithFavouritesAndKeys)
{
    auto &view = makeView({1100, 820});
    ASSERT_TRUE(shownAndLoaded());
    m_console->setExperience(ConsoleExperience::reception);
    ASSERT_EQ(view.areaState(), OperatorPanelView::AreaState::reception);
    PanelCardGrid *grid = view.cardGrid();
    EXPECT_EQ(grid->content().mode, PanelCardGrid::Mode::reception);
    // No favourite: the header has no subtitle and the hint follows it.
    EXPECT_EQ(grid->favoritesHeader()->title(), QStringLiteral("Favoritos"));
    EXPECT_TRUE(grid->favoritesHeader()->subtitle().isEmpty());
    EXPECT_TRUE(grid->favoritesHint()->isVisibleTo(grid));
    EXPECT_EQ(grid->teamHeader()->title(), QStringLiteral("Equipo"));
    EXPECT_FALSE(view.favoritesStripShown()) << "the strip belongs to the switchboard";
    keep(view, QStringLiteral("reception"));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Favoritos")));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Equipo")));

    // Ten favourites: keys 1 to 9 on the first nine, in the favourites grid and in the section.
    QStringList numbers;
    for (const auto &e : panel().sections.first().items) {
        if (numbers.size() < 10)
            numbers.append(e.number);
    }
    ASSERT_EQ(numbers.size(), 10);
    for (const QString &n : numbers)
        m_layouts->toggleFavorite(n);
    ASSERT_EQ(panel().favorites.size(), 10);
    EXPECT_FALSE(grid->favoritesHint()->isVisibleTo(grid));
    EXPECT_EQ(grid->favoritesHeader()->subtitle(), QStringLiteral("Teclas 1–9: llamar o pasar tu llamada"));
    QHash<QString, std::optional<int>> keyOf;
    QSet<QString> favouriteCards;
    for (ExtensionCardView *c : grid->shownCards()) {
        EXPECT_EQ(c->inputs().style, ExtensionCardInputs::Style::person);
        EXPECT_EQ(c->inputs().density, PanelDensity::large);
        if (c->inputs().isFavorite)
            favouriteCards.insert(c->inputs().ext.number);
        if (keyOf.contains(c->inputs().ext.number)) {
            EXPECT_EQ(keyOf.value(c->inputs().ext.number), c->inputs().favoriteKey) << "the same key in both grids";
        }
        keyOf.insert(c->inputs().ext.number, c->inputs().favoriteKey);
    }
    for (int i = 0; i < 10; ++i) {
        const QString n = panel().favorites.at(i).number;
        ASSERT_TRUE(keyOf.contains(n)) << n.toStdString();
        EXPECT_EQ(keyOf.value(n), i < 9 ? std::optional<int>(i + 1) : std::nullopt) << n.toStdString();
    }
    keep(view, QStringLiteral("reception-favourites"));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Teclas 1–9: llamar o pasar tu llamada")));

    // A search: "Resultados", no favourites block; nothing matching: the no-match view.
    m_console->setPresenceFilter(PresenceFilter::available);
    EXPECT_EQ(grid->teamHeader()->title(), QStringLiteral("Resultados"));
    EXPECT_FALSE(grid->favoritesHeader()->isVisibleTo(grid));
    m_console->search().setText(QStringLiteral("zzzqqq"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentArea() != grid; }, 3000));
    EXPECT_EQ(view.noMatchView()->subtitle(), QStringLiteral("Ninguna extensión con «zzzqqq», estado «Libres»."));
    EXPECT_GE(view.currentArea()->height(), 260);
}

// The panel takes the keys when it shows; the arrows walk a ring through the
// cards, and every way of acting on a card reaches the PBX: Return and the
// card's call button dial, Space and the card's capture button and its
// menu's "Capturar llamada" pick up, the menu key opens the card's menu.
TEST_F(OperatorPanelViewTest, KeysAndCardButtonsReachThePBX)
{
    auto &view = makeView();
    ASSERT_TRUE(shownAndLoaded());
    // The panel stays as loaded (202 ringing) whatever the pickups do.
    m_server.sim().holdReplies(kPanel, 1000);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    PanelCardGrid *grid = view.cardGrid();
    ASSERT_EQ(view.currentArea(), grid);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->keyCursorNumber(), std::nullopt);
    EXPECT_FALSE(grid->takesActivationKeys()) << "Space is the console's until a card is reached";
    const QImage unringed = view.grab().toImage();

    const auto rectOf = [&] { return *grid->cardRect(*grid->keyCursorNumber()); };
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(grid->keyCursorNumber());
    EXPECT_TRUE(grid->takesActivationKeys());
    const QRect first = rectOf();
    for (ExtensionCardView *c : grid->shownCards()) {
        const QRect r = c->geometry();
        EXPECT_FALSE(r.top() < first.top() || (r.top() == first.top() && r.left() < first.left()))
            << "the first arrow reaches the first card in sight";
    }
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(rectOf().top(), first.top());
    EXPECT_GT(rectOf().left(), first.left());
    const QRect second = rectOf();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_GT(rectOf().top(), second.bottom());
    EXPECT_EQ(rectOf().left(), second.left()) << "down stays in its column";
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(rectOf(), second);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(rectOf(), first);
    keep(view, QStringLiteral("keyboard-ring"));
    // The ring shows in the gap around its card.
    const QRect ring = QRect(grid->widget()->mapTo(&view, first.topLeft()), first.size()).adjusted(-4, -4, 4, 4);
    EXPECT_GT(pictures::difference(view.grab().toImage(), unringed, ring), 1.0);

    // Return dials the card under the ring.
    const QString dialled = *grid->keyCursorNumber();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("originate")) == 1; }, 15000));
    EXPECT_EQ(lastBody(QStringLiteral("originate"))[QStringLiteral("to")].toString(),
              OperatorService::dialableTarget(dialled));

    // Space on a card that is not ringing answers the oldest ringing call;
    // on the ringing card it captures that one.
    ASSERT_FALSE(m_service->extension(dialled)->isRinging());
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("pickup")) == 1; }, 15000));
    for (int i = 0; i < 200 && grid->keyCursorNumber() != QStringLiteral("202"); ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(grid->keyCursorNumber(), QStringLiteral("202")) << "the ringing card, in reading order";
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("pickup")) == 2; }, 15000));
    EXPECT_EQ(lastBody(QStringLiteral("pickup"))[QStringLiteral("target")].toString(), QStringLiteral("202"));

    // The menu key opens the card's own menu; its "Capturar llamada" picks up.
    ExtensionCardView *ringing = nullptr;
    for (ExtensionCardView *c : grid->shownCards()) {
        if (c->inputs().ext.number == QStringLiteral("202"))
            ringing = c;
    }
    ASSERT_NE(ringing, nullptr);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), grid->mapToGlobal(QPoint()));
    QApplication::sendEvent(grid, &menuKey);
    ASSERT_NE(ringing->openMenu(), nullptr);
    QAction *capture = nullptr;
    for (QAction *a : ringing->openMenu()->actions()) {
        if (a->text() == QStringLiteral("Capturar llamada"))
            capture = a;
    }
    ASSERT_NE(capture, nullptr);
    capture->trigger();
    ringing->openMenu()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("pickup")) == 3; }, 15000));

    // The card's own buttons.
    const QRect pickupButton = ringing->controlRect(ExtensionCardView::Control::pickup);
    ASSERT_FALSE(pickupButton.isEmpty());
    QTest::mouseClick(ringing, Qt::LeftButton, {}, pickupButton.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("pickup")) == 4; }, 15000));
    EXPECT_EQ(lastBody(QStringLiteral("pickup"))[QStringLiteral("target")].toString(), QStringLiteral("202"));
    ExtensionCardView *idle = nullptr;
    for (ExtensionCardView *c : grid->shownCards()) {
        if (!idle && !c->inputs().ext.primaryCall() && !c->inputs().isOwn)
            idle = c;
    }
    ASSERT_NE(idle, nullptr);
    QTest::mouseMove(idle, idle->rect().center());
    const QRect callButton = idle->controlRect(ExtensionCardView::Control::call);
    ASSERT_FALSE(callButton.isEmpty());
    QTest::mouseClick(idle, Qt::LeftButton, {}, callButton.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("originate")) == 2; }, 15000));
    EXPECT_EQ(lastBody(QStringLiteral("originate"))[QStringLiteral("to")].toString(),
              OperatorService::dialableTarget(idle->inputs().ext.number));

    // Escape lets the ring go; Space is the console's again.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(grid->keyCursorNumber(), std::nullopt);
    EXPECT_FALSE(grid->takesActivationKeys());
    m_server.sim().holdReplies(kPanel, 0);
    m_server.sim().releaseHeld();
}

// In a short window the incoming calls keep their height; the area below
// gives way (its pages' minimums used to squeeze the tray's cards).
TEST_F(OperatorPanelViewTest, AShortPanelKeepsTheIncomingCardsWhole)
{
    // Placed in a window that is shorter than the panel would like, as the
    // main window at its minimum size places it.
    QWidget window;
    window.resize(900, 430);
    auto &view = makeView();
    view.setParent(&window);
    view.setGeometry(0, 0, 900, 430);
    window.show();
    ASSERT_TRUE(shownAndLoaded(ConsoleExperience::reception));
    QCoreApplication::processEvents();
    auto *tray = view.findChild<IncomingTrayView *>();
    ASSERT_NE(tray, nullptr);
    ASSERT_FALSE(tray->cards().isEmpty());
    for (IncomingCallCard *card : tray->cards())
        EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect()) << card->item().id().toStdString();
    view.setParent(nullptr);
}

TEST_F(OperatorPanelViewTest, NoMatchAndClearingTheFilters)
{
    auto &view = makeView();
    ASSERT_TRUE(shownAndLoaded());
    const QString department = panel().departments.first().name;
    m_console->setDepartmentFilter(department);
    m_console->search().setText(QStringLiteral("zzzqqq"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.areaState() == OperatorPanelView::AreaState::noMatch; }, 3000));
    EXPECT_EQ(view.noMatchView()->title(), QStringLiteral("Nadie coincide"));
    EXPECT_EQ(view.noMatchView()->subtitle(),
              QStringLiteral("Ninguna extensión con «zzzqqq», departamento «") + department + QStringLiteral("»."));
    ASSERT_TRUE(view.clearFiltersButton()->isVisibleTo(&view));
    keep(view, QStringLiteral("no-match"));
    for (const QString &text : {view.noMatchView()->title(), view.noMatchView()->subtitle(),
                                view.clearFiltersButton()->text()})
        EXPECT_TRUE(pictures::showsText(view, text));

    QTest::mouseClick(view.clearFiltersButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.areaState() == OperatorPanelView::AreaState::sections; }, 3000));
    EXPECT_FALSE(m_console->hasActiveFilters());

    // Everything hidden and no filter: the plain message and no button. The
    // wall still shows its board.
    setLayout([this](OperatorLayout &l) {
        for (const auto &e : m_service->extensions())
            l.hidden.insert(e.number);
    });
    ASSERT_EQ(view.areaState(), OperatorPanelView::AreaState::noMatch);
    EXPECT_EQ(view.noMatchView()->subtitle(), QStringLiteral("No hay extensiones visibles (¿las ocultaste todas?)."));
    EXPECT_FALSE(view.clearFiltersButton()->isVisibleTo(&view));
    setLayout([](OperatorLayout &l) { l.viewMode = PanelViewMode::wall; });
    EXPECT_EQ(view.areaState(), OperatorPanelView::AreaState::sections);
    EXPECT_EQ(view.currentArea(), view.wallboard());
}

TEST_F(OperatorPanelViewTest, GridFoldingAndScrollRequests)
{
    auto &view = makeView({1100, 600});
    ASSERT_TRUE(shownAndLoaded());
    setLayout([](OperatorLayout &l) { l.groupMode = GroupMode::department; });
    PanelCardGrid *grid = view.cardGrid();
    // The switchboard shows the favourites strip once there is a favourite.
    EXPECT_FALSE(view.favoritesStripShown());
    m_layouts->toggleFavorite(m_service->extensions().first().number);
    EXPECT_TRUE(view.favoritesStripShown());
    m_layouts->toggleFavorite(m_service->extensions().first().number);
    EXPECT_FALSE(view.favoritesStripShown());
    // The offline section starts folded and builds no card.
    const auto offline = std::find_if(panel().sections.cbegin(), panel().sections.cend(),
                                      [](const PanelSection &s) { return s.id == OperatorLayout::offlineSection; });
    if (offline != panel().sections.cend()) {
        GridSectionHeader *h = grid->gridHeader(OperatorLayout::offlineSection);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->folded());
        EXPECT_EQ(h->offlineText(), QStringLiteral("Sin registro SIP · pulsa para verlas"));
        EXPECT_FALSE(grid->cardRect(offline->items.first().number).has_value());
        h->click();
        EXPECT_FALSE(h->folded());
        EXPECT_EQ(h->offlineText(), QStringLiteral("Sin registro SIP"));
        EXPECT_TRUE(grid->cardRect(offline->items.first().number).has_value());
    }
    const PanelSection first = panel().sections.first();
    GridSectionHeader *h = grid->gridHeader(first.id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->toolTip(), QStringLiteral("Plegar ") + first.title);
    EXPECT_EQ(h->accessibleName(), first.title + QStringLiteral(", ") + QString::number(first.items.size()) +
                                       QStringLiteral(" extensiones, desplegado"));
    keep(view, QStringLiteral("switchboard-grid"));
    EXPECT_TRUE(pictures::showsText(view, first.title));
    h->click();
    EXPECT_TRUE(m_layouts->layout().isSectionCollapsed(first.id));
    EXPECT_EQ(h->toolTip(), QStringLiteral("Desplegar ") + first.title);
    EXPECT_FALSE(grid->cardRect(first.items.first().number).has_value());
    h->click();

    // A scroll request centres the card; a number no card carries moves nothing.
    const QString last = panel().sections.last().items.last().number;
    const int before = grid->verticalScrollBar()->value();
    Q_EMIT m_console->scrollRequest(QStringLiteral("no-such"));
    EXPECT_EQ(grid->verticalScrollBar()->value(), before);
    Q_EMIT m_console->scrollRequest(last);
    if (grid->verticalScrollBar()->maximum() > 0) {
        EXPECT_GT(grid->verticalScrollBar()->value(), before);
        EXPECT_TRUE(shownNumbers().contains(last));
    }
    // The pinned header of the section at the top covers the top line (the
    // next section's header pushes it up as it arrives).
    const int top = grid->verticalScrollBar()->value();
    bool pinned = false;
    for (const PanelSection &s : panel().sections) {
        if (GridSectionHeader *sh = grid->gridHeader(s.id); sh && sh->y() <= top && sh->y() + sh->height() > top)
            pinned = true;
    }
    EXPECT_TRUE(pinned || top == 0);
}

TEST_F(OperatorPanelViewTest, ColumnsArrangeAndReorderGroups)
{
    auto &view = makeView({1280, 820});
    ASSERT_TRUE(shownAndLoaded());
    setLayout([](OperatorLayout &l) {
        l.viewMode = PanelViewMode::columns;
        l.groupArrangement.clear();
    });
    PanelCardGrid *grid = view.cardGrid();
    ASSERT_EQ(grid->content().mode, PanelCardGrid::Mode::columns);
    ASSERT_GE(panel().sections.size(), 2);
    // The arrangement is extended after the drawing, not during it.
    EXPECT_TRUE(m_layouts->layout().groupArrangement.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_layouts->layout().groupArrangement.size() == panel().sections.size(); }, 2000));
    const QStringList order = m_layouts->layout().groupArrangement;
    const int usable = grid->viewport()->width() - 32;
    EXPECT_EQ(grid->columnCount(), PanelSections::columnCount(usable, m_layouts->effectiveDensity(panel().userCount),
                                                              int(panel().sections.size())));
    EXPECT_EQ(grid->groupFrames().size(), panel().sections.size());
    keep(view, QStringLiteral("switchboard-columns"));
    for (const PanelSection &section : panel().sections) {
        if (grid->groupHeader(section.id) && grid->groupHeader(section.id)->isVisible()) {
            EXPECT_TRUE(pictures::showsText(*grid->groupHeader(section.id), section.title));
        }
    }

    const auto frameOf = [grid](const QString &key) {
        for (const auto &[k, r] : grid->groupFrames()) {
            if (k == key)
                return r;
        }
        return QRect();
    };
    std::unique_ptr<QMimeData> mime(DraggableGroup{order.last()}.toMimeData());
    // Onto itself: nothing.
    EXPECT_FALSE(grid->groupDropped(*mime, frameOf(order.last()).center()));
    EXPECT_EQ(m_layouts->layout().groupArrangement, order);
    // Hovering another group marks it; leaving clears it.
    EXPECT_TRUE(grid->groupDragMoved(*mime, frameOf(order.first()).center()));
    EXPECT_EQ(grid->draggedOverGroup(), order.first());
    grid->groupDragLeft();
    EXPECT_FALSE(grid->draggedOverGroup().has_value());
    // Onto the first group: placed just before it.
    EXPECT_TRUE(grid->groupDropped(*mime, frameOf(order.first()).center()));
    EXPECT_EQ(m_layouts->layout().groupArrangement.first(), order.last());
    // Data from another program is refused.
    QMimeData foreign;
    foreign.setData(QString(DraggableGroup::mimeType), QByteArrayLiteral("{\"key\":\"x\"}"));
    EXPECT_FALSE(grid->groupDragMoved(foreign, frameOf(order.first()).center()));

    // The header's fold button folds; the handle beside it does not.
    const QString key = m_layouts->layout().groupArrangement.first();
    GroupCardHeader *header = grid->groupHeader(key);
    ASSERT_NE(header, nullptr);
    const bool folded = m_layouts->layout().isSectionCollapsed(key);
    QTest::mouseClick(header, Qt::LeftButton, {}, header->handleRect().center());
    EXPECT_EQ(m_layouts->layout().isSectionCollapsed(key), folded);
    QTest::mouseClick(header, Qt::LeftButton, {}, header->foldButtonRect().center());
    EXPECT_EQ(m_layouts->layout().isSectionCollapsed(key), !folded);
    EXPECT_EQ(grid->groupHeader(key), header) << "the header stays across the relayout";
    EXPECT_EQ(header->folded(), !folded);
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_EQ(m_layouts->layout().isSectionCollapsed(key), folded);

    // Scroll requests do not move the columns.
    const int before = grid->verticalScrollBar()->value();
    Q_EMIT m_console->scrollRequest(panel().sections.last().items.last().number);
    EXPECT_EQ(grid->verticalScrollBar()->value(), before);
}

TEST_F(OperatorPanelViewTest, NewGroupAndNoteDialogs)
{
    auto &view = makeView();
    ASSERT_TRUE(shownAndLoaded());
    m_console->setExperience(ConsoleExperience::reception);
    const QString number = m_service->extensions().first().number;

    m_console->setNewGroupTarget(number);
    ASSERT_NE(view.newGroupDialog(), nullptr);
    EXPECT_EQ(view.newGroupDialog()->title(), QStringLiteral("Nuevo grupo"));
    EXPECT_EQ(view.newGroupDialog()->field()->placeholderText(), QStringLiteral("Nombre del grupo"));
    keep(*view.newGroupDialog(), QStringLiteral("new-group-dialog"));
    EXPECT_TRUE(pictures::showsText(*view.newGroupDialog(), QStringLiteral("Nuevo grupo")));
    EXPECT_TRUE(pictures::showsText(*view.newGroupDialog(), QStringLiteral("Nombre del grupo")));
    view.newGroupDialog()->field()->setText(QStringLiteral("Recepción VIP"));
    QTest::keyClick(view.newGroupDialog()->field(), Qt::Key_Return);
    EXPECT_EQ(m_layouts->customGroup(number), QStringLiteral("Recepción VIP"));
    EXPECT_EQ(m_layouts->layout().groupMode, GroupMode::custom);
    EXPECT_EQ(panel().experience, ConsoleExperience::switchboard);
    EXPECT_FALSE(m_console->newGroupTarget().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.newGroupDialog() == nullptr; }, 2000));

    // The note dialog opens with the stored note and offers to clear it;
    // "Cancelar" leaves the note alone.
    m_layouts->setNote(QStringLiteral("Vuelve a las 12:00"), number);
    m_console->setNoteTarget(number);
    PanelTextDialog *note = view.noteDialog();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title(), PanelSections::noteDialogTitle(m_service->extension(number)));
    EXPECT_EQ(note->field()->text(), QStringLiteral("Vuelve a las 12:00"));
    ASSERT_NE(note->button(QStringLiteral("Borrar nota")), nullptr);
    keep(*note, QStringLiteral("note-dialog"));
    for (const QString &text : {note->title(), QStringLiteral("Vuelve a las 12:00"), QStringLiteral("Borrar nota")})
        EXPECT_TRUE(pictures::showsText(*note, text));
    note->field()->setText(QStringLiteral("descartado"));
    QTest::keyClick(note->field(), Qt::Key_Escape);
    EXPECT_FALSE(m_console->noteTarget().has_value());
    EXPECT_EQ(m_layouts->note(number), QStringLiteral("Vuelve a las 12:00"));

    m_console->setNoteTarget(number);
    note = view.noteDialog();
    ASSERT_NE(note, nullptr);
    note->field()->setText(QStringLiteral("En reunión"));
    note->button(QStringLiteral("Guardar"))->click();
    EXPECT_EQ(m_layouts->note(number), QStringLiteral("En reunión"));
    EXPECT_FALSE(m_console->noteTarget().has_value());

    m_console->setNoteTarget(number);
    view.noteDialog()->button(QStringLiteral("Borrar nota"))->click();
    EXPECT_TRUE(m_layouts->note(number).isEmpty());

    // A number no extension has: "Nota local" alone, no "Borrar nota".
    m_console->setNoteTarget(QStringLiteral("99999"));
    ASSERT_NE(view.noteDialog(), nullptr);
    EXPECT_EQ(view.noteDialog()->title(), QStringLiteral("Nota local"));
    EXPECT_EQ(view.noteDialog()->button(QStringLiteral("Borrar nota")), nullptr);
    // Cleared from elsewhere: the dialog goes.
    m_console->setNoteTarget(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.noteDialog() == nullptr; }, 2000));
}

TEST_F(OperatorPanelViewTest, InspectorAndTvMode)
{
    auto &view = makeView();
    ASSERT_TRUE(shownAndLoaded());
    m_console->setSelectedNumber(QStringLiteral("99999"));
    EXPECT_EQ(view.inspector(), nullptr) << "an unknown selection shows no inspector";
    const QString number = m_service->extensions().first().number;
    m_console->setSelectedNumber(number);
    ASSERT_NE(view.inspector(), nullptr);
    EXPECT_EQ(view.inspector()->number(), number);
    EXPECT_EQ(view.inspector()->width(), ExtensionDetailInspector::paneWidth);
    // One list: iterators of two temporary copies never meet.
    const QList<ExtensionCardView *> shown = view.cardGrid()->shownCards();
    const auto card =
        std::find_if(shown.cbegin(), shown.cend(), [](ExtensionCardView *c) { return c->inputs().isSelected; });
    Q_UNUSED(card);

    // TV mode's board is a window of its own: this screen stays whole, for
    // when the window comes over the board.
    const OperatorPanelView::AreaState before = view.areaState();
    QPointer<ExtensionDetailInspector> inspector = view.inspector();
    m_console->navigation().setTvMode(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.inspector(), inspector.data());
    EXPECT_TRUE(view.inspector()->isVisible());
    EXPECT_TRUE(view.headerBlock()->isVisibleTo(&view));
    EXPECT_EQ(view.areaState(), before);
    EXPECT_TRUE(view.currentArea()->isVisible());
    m_console->navigation().setTvMode(false);
    EXPECT_EQ(view.inspector(), inspector.data());
    m_console->setSelectedNumber(std::nullopt);
    EXPECT_EQ(view.inspector(), nullptr);
}

// ---- the card grid on a panel of thousands ----

namespace {

QList<PanelSection> bigPanel(int count, int changed = 0)
{
    QList<PanelSection> sections;
    const int perSection = 100;
    for (int s = 0; s * perSection < count; ++s) {
        QList<OperatorExtensionDTO> items;
        for (int i = s * perSection; i < std::min(count, (s + 1) * perSection); ++i) {
            OperatorExtensionDTO e;
            e.number = QString::number(1000 + i);
            e.name = QStringLiteral("Persona ") + QString::number(i);
            e.presence = i < changed ? PresenceState::talking : PresenceState::available;
            items.append(e);
        }
        sections.append(PanelSection::counting(QStringLiteral("d") + QString::number(s),
                                               QStringLiteral("Departamento ") + QString::number(s), items));
    }
    return sections;
}

class PaintCounter final : public QObject {
public:
    int paints = 0;
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted.insert(watched);
        }
        return false;
    }
};

} // namespace

TEST(PanelCardGridVirtual, MakesCardsOnlyForTheVisibleAreaAndRepaintsOnlyChanges)
{
    ui::loadBundledFonts();
    ManualClock clock;
    LiveTicker ticker(clock);
    PulseDriver pulse(clock);
    ExtensionCardView::Services cards;
    cards.ticker = &ticker;
    cards.pulse = &pulse;
    PanelCardGrid grid(cards, {});
    grid.resize(1200, 800);
    grid.show();
    PanelCardGrid::Content c;
    c.mode = PanelCardGrid::Mode::grid;
    c.sections = bigPanel(2000);
    grid.setContent(c);
    QCoreApplication::processEvents();
    const int made = grid.cardWidgetCount();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 120) << "only what is on screen (and a margin) gets a widget";
    EXPECT_TRUE(grid.cardRect(QStringLiteral("2999")).has_value());
    EXPECT_EQ(grid.shownCards().first()->inputs().ext.number, QStringLiteral("1000"));

    // Scrolling reuses the same widgets.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_LE(grid.cardWidgetCount(), made + 40);
    EXPECT_EQ(grid.shownCards().last()->inputs().ext.number, QStringLiteral("2999"));
    grid.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    // A poll changing the first extension: only its card repaints.
    PaintCounter counter;
    for (ExtensionCardView *card : grid.shownCards())
        card->installEventFilter(&counter);
    const int changedBefore = grid.changedCards();
    c.sections = bigPanel(2000, 1);
    grid.setContent(c);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.changedCards(), changedBefore + 1);
    EXPECT_EQ(counter.painted.size(), 1);
    EXPECT_EQ(grid.shownCards().first()->inputs().ext.presence, PresenceState::talking);
    // The same panel again: nothing changes.
    counter.painted.clear();
    grid.setContent(c);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.changedCards(), changedBefore + 1);
    EXPECT_TRUE(counter.painted.isEmpty());
}

