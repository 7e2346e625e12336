// The wallboard on screen: each tile's look by state, the wall following
// the console's built panel with unchanged tiles left unpainted, selection,
// the department cards in both appearances, the scale, the TV window
// (Escape, close button, a hidden main window), and pictures of the board.
#include "app/TVWallboardHost.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/PanelStore.h"
#include "operator/views/wallboard/TVWallboard.h"
#include "operator/views/wallboard/WallTileView.h"
#include "operator/views/wallboard/WallboardContent.h"
#include "operator/views/wallboard/WallboardView.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Drives the real wallboard widgets from snapshots applied to a service, with a hand-moved clock,
// and checks them through tile inputs, paint counts, accessible text and rendered pictures. The
// fixture builds service, layout store and console; a snapshot goes into the service, the
// console's panel store turns it into sections and departments, and the fixture passes those to
// its board. A test normally serves its lines first and builds the board after, since a board
// takes its panel when it is built and again on each later serve. The TV window test uses the host
// instead, which has to bring panel changes to its window without the fixture's help. Nothing
// moves the clock unless a test advances it, though animations and event waits run in real time.
OperatorExtensionDTO ext(const QString &number, const QString &name, PresenceState presence, bool dnd = false,
                         QList<LiveCall> calls = {}, std::optional<QString> department = std::nullopt)
{
    OperatorExtensionDTO e;
    e.number = number;
    e.name = name;
    e.presence = presence;
    e.dnd = dnd;
    e.calls = std::move(calls);
    e.department = std::move(department);
    return e;
}

// Every call is inbound from the same peer number, so calls differ by id, state, start and peer
// name.
LiveCall liveCall(const QString &id, LiveCallState state, std::optional<QDateTime> started = std::nullopt,
                  std::optional<QString> peerName = std::nullopt)
{
    return LiveCall{id, QStringLiteral("612345678"), std::move(peerName), CallDirection::inbound, state, started,
                    std::nullopt};
}

// Kept at scale 1 and 2; every picture's texts fit and its parts stay
// apart. Ringing tiles pulse on the real clock: their pulses are held at
// rest (no white over the tile) while both scales are taken, then go on.
pictures::Shots keep(QWidget &w, const QString &name)
{
    QList<QVariantAnimation *> held;
    for (WallTileView *tile : w.findChildren<WallTileView *>()) {
        // A stopped animation can be neither paused nor resumed in Qt, so tiles that do not pulse
        // are passed over.
        if (!tile->pulsing())
            continue;
        // Direct children only: the animations the tile itself owns, not those of widgets nested
        // deeper.
        for (auto *pulse : tile->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
            // Paused before it is rewound; a running animation would move on from zero while the
            // pictures are taken.
            pulse->pause();
            pulse->setCurrentTime(0);
            held.append(pulse);
        }
    }
    pictures::Shots shots = pictures::keep(w, QStringLiteral("operator"), name);
    // Resumes exactly the pulses paused above, so the widget goes on as it was and can be used for
    // further checks or another picture.
    for (QVariantAnimation *pulse : std::as_const(held))
        pulse->resume();
    EXPECT_TRUE(pictures::readable(w)) << name.toStdString();
    return shots;
}

// A strip at the board's edge, clear of tiles and headings.
QRect margin(const QWidget &board)
{
    // Full width and 6 pixels high: on a 1280 × 900 board it covers rows 894 to 899. It follows
    // the board's current size, so take it after any resize.
    return QRect(0, board.height() - 6, board.width(), 6);
}

// Owns everything the boards point to. The board and the host get raw pointers to the service,
// store, console and clock, so those must outlive both.
class WallboardViewTest : public ::testing::Test {
protected:
    WallboardViewTest()
    {
        ui::loadBundledFonts();
        // Stored before the service and the layout store are built, since both are given this
        // keychain. The check makes a failed write show up here rather than as an odd result in a
        // later test.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators c;
        c.log = &m_basics.log;
        c.events = &m_basics.events;
        c.keychain = &m_keychain;
        c.clock = &m_clock;
        m_service = std::make_unique<OperatorService>(c);
        m_store = std::make_unique<OperatorLayoutStore>(m_keychain);
        OperatorConsole::Collaborators k;
        k.log = &m_basics.log;
        k.navigation = &m_basics.navigation;
        k.service = m_service.get();
        k.layoutStore = m_store.get();
        k.clock = &m_clock;
        // Both gates answer yes, so no test has to provision the console or switch the operator
        // feature on first.
        k.isProvisioned = [] { return true; };
        k.operatorEnabled = [] { return true; };
        m_console = std::make_unique<OperatorConsole>(k);
    }
    ~WallboardViewTest() override
    {
        // Widgets go first, while the console, store and service they point to are still alive.
        m_host.reset();
        m_board.reset();
    }

    WallboardView::Services services() { return {m_service.get(), m_store.get(), m_console.get(), &m_clock}; }
    // Replaces any earlier board, so references and tile pointers taken from the old one must not
    // be used after a second call. The returned reference lasts until the next call or the end of
    // the test.
    WallboardView &board(int width = 1280, int height = 800,
                         WallboardView::Appearance appearance = WallboardView::Appearance::window)
    {
        m_board = std::make_unique<WallboardView>(services(), appearance);
        m_board->resize(width, height);
        // Filled before it is shown, so the first paint already has the tiles, laid out at the
        // size set above.
        feed();
        m_board->show();
        QCoreApplication::processEvents();
        return *m_board;
    }
    // Needs a board. Passes on the panel as the console's store holds it now; the fixture's board
    // sees a panel change when this runs.
    void feed()
    {
        const PanelData &panel = m_console->panelStore().panel();
        m_board->setPanel(panel.sections, panel.departments);
    }
    // Stands for one poll: the snapshot replaces the lines and parked calls as a whole, so an
    // extension left out of it is gone.
    void serve(const QList<OperatorExtensionDTO> &lines, QList<ParkedCall> parked = {})
    {
        OperatorPanelSnapshot snap;
        snap.extensions = lines;
        snap.parked = std::move(parked);
        // The panel is read straight after this call with no event loop turn between, so applying
        // a snapshot has to rebuild the console's panel at once.
        OperatorServiceTestAccess::apply(*m_service, snap);
        // Tests usually serve before building a board; board() then does the feeding itself.
        if (m_board)
            feed();
        QCoreApplication::processEvents();
    }
    // A tenant of `n` people in four departments, in every state.
    QList<OperatorExtensionDTO> tenant(int n)
    {
        static const char *departments[] = {"Recepción", "Ventas", "Soporte", "Administración"};
        static const char *names[] = {"Ana García", "Luis Martín", "Marta Ruiz", "Jorge Sanz", "Lucía Pérez",
                                      "Pablo Gil", "Elena Vidal", "Sergio Mora", "Carmen León", "Raúl Ortega"};
        QList<OperatorExtensionDTO> out;
        // States repeat every 9 people, departments every 4 and names every 10. Each nine hold 1
        // ringing, 2 talking, 1 held, 1 in DND, 1 offline and 3 free. As 9 and 4 share no factor,
        // 36 people put every state in every department. Numbers start at 100, so 106 and 107 (i =
        // 6 and 7) are free, which the picture test relies on.
        for (int i = 0; i < n; ++i) {
            const QString number = QString::number(100 + i);
            const QString name = QString::fromUtf8(names[i % 10]);
            const QString dept = QString::fromUtf8(departments[i % 4]);
            const QString id = QStringLiteral("c") + number;
            switch (i % 9) {
            case 0:
                // Rings get older with the index: 20 s for the first person, 29 s for i = 9, 38 s
                // for i = 18. The longest wait therefore belongs to the last ringing one.
                out.append(ext(number, name, PresenceState::ringing, false,
                               {liveCall(id, LiveCallState::ringing, m_clock.now().addSecs(-20 - i))}, dept));
                break;
            case 1:
            case 4:
                out.append(ext(number, name, PresenceState::talking, false,
                               {liveCall(id, LiveCallState::talking, m_clock.now().addSecs(-90))}, dept));
                break;
            case 2:
                out.append(ext(number, name, PresenceState::held, false,
                               {liveCall(id, LiveCallState::held, m_clock.now().addSecs(-200))}, dept));
                break;
            case 3:
                out.append(ext(number, name, PresenceState::available, true, {}, dept));
                break;
            case 5:
                out.append(ext(number, name, PresenceState::offline, false, {}, dept));
                break;
            default:
                out.append(ext(number, name, PresenceState::available, false, {}, dept));
            }
        }
        return out;
    }
    // Null when the board has no tile for the number, so check the result before using a pointer
    // kept for later. Needs a board.
    WallTileView *tile(const QString &number) const
    {
        for (WallTileView *t : m_board->tiles()) {
            if (t->inputs().ext.number == number)
                return t;
        }
        return nullptr;
    }
    // In the order the board lists its tiles, so a comparison checks the sorting too.
    QStringList tileNumbers() const
    {
        QStringList out;
        for (WallTileView *t : m_board->tiles())
            out.append(t->inputs().ext.number);
        return out;
    }

    // A fixed instant in UTC. Call starts are counted back from it, and the time shown as elapsed
    // moves when a test advances it.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 14, 30), Qt::UTC)};
    MemorySecretStore m_secrets;
    // Holds on to the secret store above, so it has to be declared after it; the layout store and
    // the service in turn use this keychain.
    KeychainManager m_keychain{m_secrets, QDir::tempPath() + QStringLiteral("/wallboard-view.conf")};
    // Its log, events and navigation are lent to the service and the console, so it is declared
    // before them and destroyed after them.
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<OperatorLayoutStore> m_store;
    std::unique_ptr<OperatorConsole> m_console;
    std::unique_ptr<WallboardView> m_board;
    std::unique_ptr<TVWallboardHost> m_host;
};

} // namespace

// Checks the derived look of a tile from its inputs alone, without a widget. The rows pin the
// precedence: ringing, talking and held lines are red even in DND or on a service line, then DND
// is purple, also over offline, and a free service line is purple too. Just an offline line
// without DND is dimmed. The second line is the name unless that is empty or merely repeats the
// number; then it is a word for the state or the service.
TEST(WallTileLooks, ColourSymbolAndLinesByState)
{
    const QDateTime t(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const QColor &green = ui::Color::success();
    const QColor &red = ui::Color::alert();
    const QColor &purple = ui::Hue::purple();
    const QColor &grey = ui::Color::textTertiary();
    // The symbol follows a ringing call even where presence still says available, while the accent
    // stays with the presence. The call symbol is for talking and held calls, so a ringing one has
    // none.
    const struct {
        const char *what;
        OperatorExtensionDTO ext;
        bool service;
        QColor accent;
        const char *symbol, *line, *callSymbol, *tipEnd;
        bool dimmed, draggable;
    } cases[] = {
        {"free", ext(QStringLiteral("101"), QStringLiteral("Ana"), PresenceState::available), false, green,
         "checkmark.circle.fill", "Ana", "", "Disponible", false, false},
        {"DND during a call", ext(QStringLiteral("102"), QStringLiteral("Luis"), PresenceState::talking, true,
                                  {liveCall(QStringLiteral("c"), LiveCallState::talking, t)}),
         false, red, "phone.fill", "Luis", "phone.fill", "En llamada", false, true},
        {"DND while available", ext(QStringLiteral("103"), QStringLiteral("103"), PresenceState::available, true),
         false, purple, "minus.circle.fill", "No molestar", "", "No molestar", false, false},
        {"offline", ext(QStringLiteral("104"), QString(), PresenceState::offline), false, grey, "moon.zzz.fill",
         "Desconectado", "", "Desconectado", true, false},
        {"offline in DND", ext(QStringLiteral("105"), QString(), PresenceState::offline, true), false, purple,
         "minus.circle.fill", "No molestar", "", "No molestar", false, false},
        {"free service line named by digits", ext(QStringLiteral("106"), QStringLiteral("106"), PresenceState::available),
         true, purple, "cpu", "Servicio", "", "Disponible", false, false},
        {"ringing service line", ext(QStringLiteral("107"), QStringLiteral("IVR"), PresenceState::ringing), true,
         red, "bell.fill", "IVR", "", "Sonando", false, false},
        {"available with a ringing call keeps green",
         ext(QStringLiteral("108"), QStringLiteral("Eva"), PresenceState::available, false,
             {liveCall(QStringLiteral("r"), LiveCallState::ringing, t)}),
         false, green, "bell.fill", "Eva", "", "Disponible", false, true},
        {"on hold", ext(QStringLiteral("109"), QStringLiteral("Pilar"), PresenceState::held, false,
                        {liveCall(QStringLiteral("h"), LiveCallState::held, t)}),
         false, red, "pause.circle.fill", "Pilar", "pause.fill", "En espera", false, true},
    };
    for (const auto &c : cases) {
        WallTileInputs in{c.ext, false, c.service, 1.0};
        EXPECT_EQ(in.accentColor(), c.accent) << c.what;
        EXPECT_EQ(in.stateSymbol(), QString::fromLatin1(c.symbol)) << c.what;
        EXPECT_EQ(in.secondLine(), QString::fromUtf8(c.line)) << c.what;
        EXPECT_EQ(in.callSymbol(), QString::fromLatin1(c.callSymbol)) << c.what;
        // The separator is part of the check, so the state must be the tooltip's own last part and
        // not just the end of a longer word.
        EXPECT_TRUE(in.toolTip().endsWith(QStringLiteral(" · ") + QString::fromUtf8(c.tipEnd))) << c.what;
        EXPECT_EQ(in.dimmed(), c.dimmed) << c.what;
        // What can be dragged is a call, not a presence: the ringing service line has no call in
        // its list and gives no payload.
        EXPECT_EQ(in.dragPayload().has_value(), c.draggable) << c.what;
    }
    // The drag carries the primary call, named by its peer (else its number).
    const WallTileInputs ringing{ext(QStringLiteral("110"), QStringLiteral("Rosa"), PresenceState::ringing, false,
                                     {liveCall(QStringLiteral("r1"), LiveCallState::ringing, t, QStringLiteral("Sanz SL"))}),
                                 false, false, 1.0};
    // The peer's name wins over its number 612345678. The extra parentheses keep the macro from
    // splitting the braced value at its commas.
    EXPECT_EQ(ringing.dragPayload(), (DraggableCall{QStringLiteral("r1"), QStringLiteral("110"), QStringLiteral("Rosa"),
                                                    QStringLiteral("Sanz SL")}));
}

// Sorting is by numeric value: as text, 1001 would come before 209 and 30, and by name Ana would
// come first.
TEST_F(WallboardViewTest, TilesFollowThePanelAndOnlyChangedTilesRepaint)
{
    QList<OperatorExtensionDTO> lines = {
        ext(QStringLiteral("1001"), QStringLiteral("Zoe"), PresenceState::available),
        ext(QStringLiteral("209"), QStringLiteral("Ana"), PresenceState::talking),
        ext(QStringLiteral("30"), QStringLiteral("Luis"), PresenceState::offline),
    };
    serve(lines);
    board();
    // One tile per extension, by number as a person reads it.
    EXPECT_EQ(tileNumbers(), QStringList({QStringLiteral("30"), QStringLiteral("209"), QStringLiteral("1001")}));

    WallTileView *ana = tile(QStringLiteral("209"));
    WallTileView *zoe = tile(QStringLiteral("1001"));
    ASSERT_TRUE(ana && zoe);
    // Both tiles must have been painted once before the counts are taken; otherwise a late first
    // paint would look like a repaint caused by the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoe->paintCount() > 0 && ana->paintCount() > 0; }, 2000));
    const int zoePaints = zoe->paintCount();
    const int anaPaints = ana->paintCount();

    // Zoe starts ringing: her tile changes and pulses; Ana's is the same widget, unpainted.
    lines[0] = ext(QStringLiteral("1001"), QStringLiteral("Zoe"), PresenceState::ringing, false,
                   {liveCall(QStringLiteral("z"), LiveCallState::ringing, m_clock.now())});
    serve(lines);
    // The same pointers as before: an update reuses the widgets instead of building the wall anew,
    // which is what makes the paint counts comparable.
    EXPECT_EQ(tile(QStringLiteral("209")), ana);
    EXPECT_EQ(tile(QStringLiteral("1001")), zoe);
    EXPECT_TRUE(zoe->pulsing());
    EXPECT_FALSE(ana->pulsing());
    // Waiting for Zoe's repaint gives the event loop the chance to paint Ana's tile as well, so
    // the unchanged count checked below means something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoe->paintCount() > zoePaints; }, 2000));
    // The header ticks every second while a call rings; the tiles stay as they are.
    m_clock.advance(std::chrono::seconds(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(ana->paintCount(), anaPaints);

    // Gone from the panel: gone from the wall; the pulse ends with the ringing.
    lines.removeAt(1);
    // Index 0 is still Zoe; the line removed just before was Ana's. From the next serve on, `ana`
    // must not be used, as her tile has left the board, while `zoe` stays valid because her tile
    // is kept.
    lines[0].presence = PresenceState::available;
    lines[0].calls.clear();
    serve(lines);
    EXPECT_EQ(tileNumbers(), QStringList({QStringLiteral("30"), QStringLiteral("1001")}));
    EXPECT_FALSE(zoe->pulsing());
}

// The ring is 10.25 s old, so whole seconds are cut, not rounded. Moving the clock by 1 s gives
// 11.25 and by 50 s more gives 61.25, shown as 0:11 and 1:01. Nothing is served in between, so the
// count must come from the call's start.
TEST_F(WallboardViewTest, TheLongestRingCountsEverySecondWithoutAPoll)
{
    // Rings since 10 s (and a quarter) before now.
    serve({ext(QStringLiteral("101"), QStringLiteral("Ana"), PresenceState::ringing, false,
               {liveCall(QStringLiteral("r"), LiveCallState::ringing, m_clock.now().addMSecs(-10'250))})});
    board();
    // The content widget paints its figures itself and repeats them in its accessible name, so the
    // text can be read without looking at pixels.
    const auto spoken = [this] { return m_board->content()->accessibleName(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return spoken().contains(QStringLiteral("Mayor espera: 0:10")); }, 2000))
        << spoken().toStdString();
    EXPECT_TRUE(spoken().contains(QStringLiteral("Sonando: 1")));
    m_clock.advance(std::chrono::seconds(1));
    // Polled for up to two seconds, since the figure catches up through the event loop and not
    // inside the call that moves the clock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spoken().contains(QStringLiteral("Mayor espera: 0:11")); }, 2000))
        << spoken().toStdString();
    m_clock.advance(std::chrono::seconds(50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spoken().contains(QStringLiteral("Mayor espera: 1:01")); }, 2000))
        << spoken().toStdString();

    // Answered: the figure falls back to 0:00 on the next poll.
    serve({ext(QStringLiteral("101"), QStringLiteral("Ana"), PresenceState::talking, false,
               {liveCall(QStringLiteral("r"), LiveCallState::talking, m_clock.now())})});
    EXPECT_TRUE(QTest::qWaitFor([&] { return spoken().contains(QStringLiteral("Mayor espera: 0:00")); }, 2000))
        << spoken().toStdString();
    EXPECT_TRUE(spoken().contains(QStringLiteral("Hablando: 1")));
}

// A line becomes a service line through the layout, not through the snapshot. Its name is its own
// number, so the second line reads "Servicio".
TEST_F(WallboardViewTest, SelectionServiceLinesAndClicks)
{
    serve({ext(QStringLiteral("101"), QStringLiteral("Ana"), PresenceState::available),
           ext(QStringLiteral("102"), QStringLiteral("102"), PresenceState::available)});
    board();
    OperatorLayout layout = m_store->layout();
    layout.services.insert(QStringLiteral("102"));
    m_store->setLayout(layout);
    // The changed layout has to reach the fixture's board through a new feed.
    feed();
    EXPECT_TRUE(tile(QStringLiteral("102"))->inputs().isService);
    EXPECT_EQ(tile(QStringLiteral("102"))->inputs().secondLine(), QStringLiteral("Servicio"));

    // Set up before the click, so that the single scroll request is caught.
    QSignalSpy scrolls(m_console.get(), &OperatorConsole::scrollRequest);
    QTest::mouseClick(tile(QStringLiteral("101")), Qt::LeftButton);
    EXPECT_EQ(m_console->selectedNumber(), QStringLiteral("101"));
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toString(), QStringLiteral("101"));
    // No feed runs between the click and these checks: the board picks up the new selection from
    // the console on its own.
    EXPECT_TRUE(tile(QStringLiteral("101"))->inputs().isSelected);
    EXPECT_FALSE(tile(QStringLiteral("102"))->inputs().isSelected);
}

// The same click on the first card is tried on both kinds of board. With 16 people in four
// departments there are cards to click.
TEST_F(WallboardViewTest, DepartmentCardsFilterTheGridOnlyInTheWindow)
{
    serve(tenant(16));
    const QString name = m_console->panelStore().panel().departments.at(0).name;
    // A fatal assertion returns from the function it stands in, so this has to return void, and a
    // failure ends the lambda but not the test. The card rectangles are in the content widget's
    // coordinates, so the click goes to that widget.
    const auto clickFirstCard = [this] {
        ASSERT_GE(m_board->content()->departmentRects().size(), 2);
        const QPoint first = m_board->content()->departmentRects().at(0).center().toPoint();
        QTest::mouseClick(m_board->content(), Qt::LeftButton, {}, first);
    };

    // The TV shows the cards only.
    m_console->navigation().setTvMode(true);
    board(1280, 800, WallboardView::Appearance::tv);
    clickFirstCard();
    EXPECT_FALSE(m_console->departmentFilter());

    // The panel's own board acts on them, TV mode on or not: the TV's board
    // is elsewhere.
    OperatorLayout wall = m_store->layout();
    // The layout starts on the wall so that the switch to the grid, checked at the end, is a real
    // change.
    wall.viewMode = PanelViewMode::wall;
    m_store->setLayout(wall);
    // Replaces the TV board with a window one while TV mode stays on, which shows that the board's
    // own appearance decides and not the mode.
    board();
    clickFirstCard();
    // The filter takes the name of the first department, so cards follow the panel's department
    // order.
    EXPECT_EQ(m_console->departmentFilter(), name);
    EXPECT_EQ(m_store->layout().viewMode, PanelViewMode::grid);
}

// A single department has nothing to compare, so the block of cards is left out altogether. Widths
// 800 and 2000 lie beyond both ends of the scale's range and give its limits, 0.85 and 1.6.
TEST_F(WallboardViewTest, OneDepartmentShowsNoBlockAndWidthSetsTheScale)
{
    serve({ext(QStringLiteral("101"), QStringLiteral("Ana"), PresenceState::available, false, {},
               QStringLiteral("Ventas"))});
    board(800);
    EXPECT_TRUE(m_board->content()->departmentRects().isEmpty());
    EXPECT_DOUBLE_EQ(m_board->scale(), 0.85);
    m_board->resize(2000, 800);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(m_board->scale(), 1.6);
    // The new scale also has to reach tiles that already exist, and their height must grow with
    // it.
    EXPECT_DOUBLE_EQ(m_board->tiles().at(0)->inputs().scale, 1.6);
    EXPECT_GE(m_board->tiles().at(0)->height(), WallTileView::minimumHeightFor(1.6));
}

// Follows one host through three rounds of TV mode, ended by Escape, by the close button and by
// closing the window itself. Each round makes a new window, and each end must both switch the mode
// off and delete the window.
TEST_F(WallboardViewTest, TVWindowFollowsThePanelWithTheMainWindowHiddenAndEscapeLeaves)
{
    serve(tenant(12));
    QWidget mainWindow;  // never shown
    // The host asks for the main window through a function when it needs it, so it works with one
    // that has not been shown.
    m_host = std::make_unique<TVWallboardHost>(*m_console, services(), [&mainWindow] { return &mainWindow; });
    m_host->installFullScreenHooks();
    // Creating the host opens nothing; the window appears with TV mode.
    EXPECT_FALSE(m_host->window());

    // The second argument asks for full screen; the last round passes false and gets an ordinary
    // window.
    m_console->setTVMode(true, true);
    // A guarded pointer turns null when the window is deleted, which is how the test sees the
    // deletion later on.
    QPointer<TVWallboard> tv = m_host->window();
    ASSERT_TRUE(tv);
    EXPECT_TRUE(tv->isVisible());
    EXPECT_TRUE(tv->isFullScreen());
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_TRUE(tv->board()->tvAppearance());
    EXPECT_TRUE(tv->board()->closeButton()->isVisible());
    EXPECT_EQ(tv->board()->tiles().size(), 12);

    // A softphone call brings the main window (with the call on its bar) over
    // the board; the board comes back once the call is over.
    m_host->setCallShowing(true);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    m_host->setCallShowing(false);
    EXPECT_TRUE(tv->isVisible());
    // Back to the hidden main window the test began with, so the rest runs with just the TV window
    // on screen.
    mainWindow.hide();

    // A new poll reaches the TV through the console's panel store.
    QList<OperatorExtensionDTO> more = tenant(14);
    OperatorPanelSnapshot snap;
    snap.extensions = more;
    // The fixture has no board of its own here and nothing is fed by hand, so the growth from 12
    // to 14 tiles has to come through the host.
    OperatorServiceTestAccess::apply(*m_service, snap);
    QCoreApplication::processEvents();
    EXPECT_EQ(tv->board()->tiles().size(), 14);

    // Escape leaves TV mode and closes the window.
    QTest::keyClick(tv.data(), Qt::Key_Escape);
    EXPECT_FALSE(m_console->navigation().tvMode());
    // The host lets go of the window at once, but the widget is deleted later from the event loop,
    // hence the wait on the next line.
    EXPECT_FALSE(m_host->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tv.isNull(); }, 2000));

    // Again, left through the board's close button.
    m_console->setTVMode(true, true);
    // Must be fetched again: the guarded pointer is null after the first round.
    tv = m_host->window();
    ASSERT_TRUE(tv);
    QTest::mouseClick(tv->board()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(m_console->navigation().tvMode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tv.isNull(); }, 2000));

    // The screen picked from the board's menu is remembered for the next time;
    // closing the window from the desktop ends TV mode too.
    m_console->setTVMode(true, false);
    tv = m_host->window();
    ASSERT_TRUE(tv);
    EXPECT_FALSE(tv->isFullScreen());
    QScreen *screen = QGuiApplication::primaryScreen();
    // Emitted directly, as picking a screen from the menu would do, so no menu has to be opened.
    Q_EMIT tv->screenChosen(screen);
    // Stored by the screen's name; the host's target is then that same screen.
    EXPECT_EQ(QSettings().value(QStringLiteral("tvWallboardScreen")).toString(), screen->name());
    EXPECT_EQ(m_host->targetScreen(), screen);
    tv->close();
    EXPECT_FALSE(m_console->navigation().tvMode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tv.isNull(); }, 2000));
}

// Takes the full board through both appearances and two sizes, with parked calls, a service line
// and a selected tile in the picture.
TEST_F(WallboardViewTest, ShowsTheBoardAndKeepsPictures)
{
    QList<ParkedCall> parked(2);
    parked[0].id = QStringLiteral("p1");
    parked[0].lot = QStringLiteral("701");
    parked[1].id = QStringLiteral("p2");
    parked[1].lot = QStringLiteral("702");
    serve(tenant(60), parked);
    OperatorLayout layout = m_store->layout();
    // 107 and the selected 106 are both free people in this tenant, so their special looks are not
    // hidden by a call's colour.
    layout.services.insert(QStringLiteral("107"));
    m_store->setLayout(layout);
    m_console->setSelectedNumber(QStringLiteral("106"));
    board(1280, 900);
    EXPECT_EQ(m_board->tiles().size(), 60);
    const pictures::Shots window = keep(*m_board, QStringLiteral("wallboard-window"));
    // The strip at the edge shows bare background, so its main colour tells which appearance the
    // board was drawn in.
    EXPECT_TRUE(pictures::dominantIs(window.one, margin(*m_board), ui::Color::appBackground()));
    EXPECT_TRUE(pictures::showsText(*m_board, QStringLiteral("PRESENCIA POR DEPARTAMENTO")));
    // TV mode dresses the TV's own board, not this one.
    m_console->navigation().setTvMode(true);
    QCoreApplication::processEvents();
    // A new grab, because the pictures taken above date from before TV mode was switched on.
    EXPECT_TRUE(pictures::dominantIs(m_board->grab().toImage(), margin(*m_board), ui::Color::appBackground()));
    EXPECT_TRUE(pictures::showsNoText(*m_board, QStringLiteral("Salir del modo TV (esc)")));
    board(1280, 900, WallboardView::Appearance::tv);
    const pictures::Shots tv = keep(*m_board, QStringLiteral("wallboard-tv"));
    EXPECT_TRUE(pictures::dominantIs(tv.one, margin(*m_board), ui::Color::tvBackground()));
    EXPECT_TRUE(pictures::dominantIs(tv.two, margin(*m_board), ui::Color::tvBackground()));
    m_board->resize(1920, 1080);
    keep(*m_board, QStringLiteral("wallboard-tv-1920"));
    // Every tile in view on the full-HD board shows its number whole.
    for (WallTileView *tile : m_board->tiles()) {
        // A tile partly scrolled out of view has a smaller visible region than its own rectangle
        // and is skipped, since its number may be cut off.
        if (tile->visibleRegion().boundingRect() == tile->rect()) {
            EXPECT_TRUE(pictures::showsText(*tile, tile->inputs().ext.shortNumber()));
        }
    }
}

// No snapshot is served at all, so the board gets an empty panel and must still draw in both
// appearances.
TEST_F(WallboardViewTest, ShowsAnEmptyBoard)
{
    board(1100, 500);
    EXPECT_TRUE(m_board->tiles().isEmpty());
    const pictures::Shots window = keep(*m_board, QStringLiteral("wallboard-empty"));
    EXPECT_TRUE(pictures::dominantIs(window.one, margin(*m_board), ui::Color::appBackground()));
    m_console->navigation().setTvMode(true);
    board(1100, 500, WallboardView::Appearance::tv);
    const pictures::Shots tv = keep(*m_board, QStringLiteral("wallboard-empty-tv"));
    EXPECT_TRUE(pictures::dominantIs(tv.one, margin(*m_board), ui::Color::tvBackground()));
}

// Puts eight tiles side by side without a board and sets their inputs by hand, so each look is
// checked apart from layout and panel.
TEST_F(WallboardViewTest, ShowsATileInEachState)
{
    const QDateTime t = m_clock.now().addSecs(-40);
    const QList<WallTileInputs> states = {
        {ext(QStringLiteral("101"), QStringLiteral("Ana García"), PresenceState::available), false, false, 1.0},
        {ext(QStringLiteral("102"), QStringLiteral("Luis Martín"), PresenceState::ringing, false,
             {liveCall(QStringLiteral("r"), LiveCallState::ringing, t)}),
         false, false, 1.0},
        {ext(QStringLiteral("103"), QStringLiteral("Marta Ruiz"), PresenceState::talking, false,
             {liveCall(QStringLiteral("t"), LiveCallState::talking, t)}),
         false, false, 1.0},
        {ext(QStringLiteral("104"), QStringLiteral("104"), PresenceState::held, false,
             {liveCall(QStringLiteral("h"), LiveCallState::held, t)}),
         false, false, 1.0},
        {ext(QStringLiteral("105"), QStringLiteral("Jorge Sanz"), PresenceState::available, true), false, false, 1.0},
        {ext(QStringLiteral("106"), QStringLiteral("Lucía Pérez"), PresenceState::offline), false, false, 1.0},
        {ext(QStringLiteral("107"), QStringLiteral("107"), PresenceState::available), false, true, 1.0},
        {ext(QStringLiteral("108"), QStringLiteral("Pablo Gil"), PresenceState::available), true, false, 1.0},
    };
    QWidget strip;
    strip.setStyleSheet(QStringLiteral("background: ") + ui::Color::tvBackground().name());
    strip.setAttribute(Qt::WA_StyledBackground);
    // Each tile takes 128 pixels, 120 of its own and 8 of gap, so they start at 8, 136 and so on
    // to 904. The width is 8 × 128 + 16 = 1040; the height leaves 14 pixels above and below the 48
    // of a tile.
    strip.resize(8 * 128 + 16, 76);
    for (int i = 0; i < states.size(); ++i) {
        // Owned by the strip through its parent, so it needs no deletion here. The strip is
        // destroyed at the end of the test, before the fixture's console and service.
        auto *view = new WallTileView({m_console.get(), m_store.get(), m_service.get()}, &strip);
        view->setInputs(states.at(i));
        view->setGeometry(8 + i * 128, 14, 120, 48);
    }
    strip.show();
    const pictures::Shots shots = keep(strip, QStringLiteral("wallboard-tiles"));
    // Each tile: its number and second line whole, on the colour of its state
    // (an offline tile is the faded grey, checked by its look only).
    const struct {
        // The text expected on the second line: 104 and 107 are named by their own numbers, so
        // they show "En espera" and "Servicio" instead of a name.
        const char *line;
        QColor fill;
    } looks[] = {
        {"Ana García", ui::Color::success()}, {"Luis Martín", ui::Color::alert()}, {"Marta Ruiz", ui::Color::alert()},
        {"En espera", ui::Color::alert()},    {"Jorge Sanz", ui::Hue::purple()},   {"Lucía Pérez", QColor()},
        {"Servicio", ui::Hue::purple()},      {"Pablo Gil", ui::Color::success()},
    };
    // Children come back in the order they were added to the strip, so index i is the same tile in
    // the inputs and in the expected looks. Keep all three in step when adding a state.
    const QList<WallTileView *> tiles = strip.findChildren<WallTileView *>();
    // Fatal on purpose: the loop below indexes the expected looks by tile, and a surplus tile
    // would read past the array's end.
    ASSERT_EQ(tiles.size(), qsizetype(std::size(looks)));
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        WallTileView &tile = *tiles.at(i);
        EXPECT_TRUE(pictures::showsText(tile, tile.inputs().ext.shortNumber())) << looks[i].line;
        EXPECT_TRUE(pictures::showsText(tile, QString::fromUtf8(looks[i].line)));
        // The offline tile's entry has an invalid colour and skips the fill check; its texts are
        // still checked above.
        if (looks[i].fill.isValid()) {
            // Checked at both scales. The selected tile, 108, must keep green as its main colour
            // in spite of the selection.
            EXPECT_TRUE(pictures::dominantIs(shots.one, pictures::areaOf(strip, tile), looks[i].fill)) << looks[i].line;
            EXPECT_TRUE(pictures::dominantIs(shots.two, pictures::areaOf(strip, tile), looks[i].fill)) << looks[i].line;
        }
    }
}

// The TV board's clock and date follow the user's locale, though the board's
// own words stay Spanish.
TEST_F(WallboardViewTest, TheClockSpeaksTheUsersLanguage)
{
    // Keeps the default locale from before the test and puts it back on every way out, so the
    // changed one does not leak into later tests.
    struct LocaleGuard {
        QLocale before;
        ~LocaleGuard() { QLocale::setDefault(before); }
    } guard;
    // Given in local time, unlike the fixture's UTC instant, so the board shows 15:16 in whatever
    // time zone the test runs. Set before the tenant is made, as its call starts are counted back
    // from the clock.
    m_clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(15, 16, 42)));
    serve(tenant(8));
    const struct {
        QLocale locale;
        const char *time;
        const char *date;
        const char *otherDate;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "3:16 PM", "Wednesday, December 16",
         "miércoles, 16 de diciembre"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "15:16", "miércoles, 16 de diciembre", "Wednesday, December 16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Set before the board is built, and each locale gets a board of its own, so no text laid
        // out for the previous locale is left over.
        QLocale::setDefault(c.locale);
        board(1280, 800, WallboardView::Appearance::tv);
        keep(*m_board, QStringLiteral("wallboard-clock-") + c.locale.name());
        EXPECT_TRUE(pictures::showsText(*m_board, QString::fromUtf8(c.time)));
        EXPECT_TRUE(pictures::showsText(*m_board, QString::fromUtf8(c.date)));
        // The date in the other language must be absent, which catches a board that ignores the
        // locale. The heading checked next is Spanish in both rows.
        EXPECT_TRUE(pictures::showsNoText(*m_board, QString::fromUtf8(c.otherDate)));
        EXPECT_TRUE(pictures::showsText(*m_board, QStringLiteral("PRESENCIA POR DEPARTAMENTO")));
    }
}
