// The window driven from the keyboard alone, as a receptionist would: the
// application's own screens in demo mode, keys pressed where the focus is.
// Tab goes around the whole window and back to the cards, Escape brings the
// keys back to them, Return and Space press whatever button has the focus,
// a palette action leaves no button under Space, and the menus open with
// their letters and F10.
#include "app/AppFixture.h"

#include "app/MainTopBar.h"
#include "app/MainWindow.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OwnCallController.h"
#include "operator/PaletteModel.h"
#include "operator/PanelStore.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "operator/views/queues/QueueDetailPanel.h"
#include "operator/views/queues/QueueTile.h"
#include "operator/views/queues/QueuesView.h"
#include "operator/views/tray/IncomingCallCard.h"
#include "operator/views/tray/IncomingTray.h"
#include "operator/OperatorTestAccess.h"
#include "session/KeychainManager.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/MainNavigation.h"
#include "ui/views/KitSupport.h"
#include "ui/views/NoticeStack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

// What the window shows of a control, with room around it for its ring.
QImage around(QWidget &window, const QWidget *control)
{
    const QRect r(control->mapTo(&window, QPoint()), control->size());
    return window.grab(r.adjusted(-6, -6, 6, 6)).toImage();
}

QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        s += QLatin1Char('#') + w->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        s += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    return s;
}

} // namespace

class KeyboardOnlyTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        AppTest::SetUp();
        // Calls from the PBX to the own extension 201, the desk phone's.
        ASSERT_TRUE(m_services->keychain().set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        demo::installSimulatedBackends().operatorPanel().reset();
        m_pm->activateDemoMode();
        m_demo = true;
        // The application's own screens, not placeholders.
        MainWindowContext c = context();
        c.screenFactory = mainWindowContext(*m_services).screenFactory;
        c.notices = m_notices;
        m_window = std::make_unique<MainWindow>(c, QString(), [] {});
        m_window->resize(1100, 720);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        QCoro::waitFor(m_services->operatorService().refresh());
        // The world holds still while the keys go round it.
        demo::installSimulatedBackends().operatorPanel().setFrozen(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return grid() && grid()->isVisible() && !grid()->shownCards().isEmpty(); },
                                    10000));
    }
    void TearDown() override
    {
        console().setPalette(std::nullopt);
        console().navigation().setShowShortcuts(false);
        m_services->operatorService().stopPolling();
        EXPECT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
        demo::installSimulatedBackends().operatorPanel().setFrozen(false);
        m_services->layouts().resetAllLayouts();
        m_window.reset();
        ui::setAnimationsEnabled(true);
        AppTest::TearDown();
    }

    MainSidebarView *view() const { return m_window->sidebarView(); }
    OperatorPanelView *panel() const { return qobject_cast<OperatorPanelView *>(view()->currentScreen()); }
    PanelCardGrid *grid() const { return panel() ? panel()->cardGrid() : nullptr; }
    static QWidget *focus() { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *f = focus();
        QTest::keyClick(f && f->window() == m_window.get() ? f : m_window.get(), key, mods);
    }
    // The first start's welcome card goes with Escape; the keys are then on the cards.
    void pastTheTips()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return console().navigation().showTips(); }, 10000));
        press(Qt::Key_Escape);
        ASSERT_FALSE(console().navigation().showTips());
        ASSERT_TRUE(QTest::qWaitFor([this] { return grid()->hasFocus(); }, 2000)) << describe(focus()).toStdString();
    }
    // Tab until `done` says so (at most `limit` presses); the controls passed.
    QList<QWidget *> tabUntil(const std::function<bool()> &done, bool forward = true, int limit = 80)
    {
        QList<QWidget *> stops;
        for (int i = 0; i < limit; ++i) {
            press(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            stops.append(focus());
            if (done())
                break;
        }
        return stops;
    }
    QWidget *visibleNamed(QWidget *root, const QString &name) const
    {
        for (QWidget *w : root->findChildren<QWidget *>(name)) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }
    QAbstractButton *trayAnswerButton() const
    {
        for (IncomingCallCard *card : panel()->findChildren<IncomingCallCard *>()) {
            if (card->isVisible() && card->answerButton()->isVisible())
                return card->answerButton();
        }
        return nullptr;
    }
    SectionTab *topTab(SidebarItem item) const
    {
        for (SectionTab *tab : view()->topBar()->tabButtons()) {
            if (tab->item() == item)
                return tab;
        }
        return nullptr;
    }
    void backToThePanel()
    {
        console().setPalette(std::nullopt);
        view()->navigation().selectTab(SidebarItem::panel);
        QCoreApplication::processEvents();
        grid()->setFocus(Qt::OtherFocusReason);
    }
    void clearNotices()
    {
        const QList<Notice> shown = m_notices->items();
        for (const Notice &n : shown)
            m_notices->dismiss(n.id);
    }
    // Kept at scale 1 and 2; the clocks of the calls (cards, tray, bar) turn
    // between the two pictures.
    void keep(const QString &name)
    {
        QList<QWidget *> moving;
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            if (w->isVisible()
                && (qobject_cast<IncomingCallCard *>(w) || qobject_cast<ExtensionCardView *>(w)
                    || qobject_cast<CallBarView *>(w) || w->objectName() == QLatin1String("incomingTray")))
                moving.append(w);
        }
        pictures::keep(*m_window, QStringLiteral("app-keyboard"), name, moving);
    }

    std::unique_ptr<MainWindow> m_window;
};

// Tab visits every control of the window once, part by part in reading
// order, each showing that it has the keys, and comes back to the cards;
// Shift+Tab goes the same way back. Escape from any control returns to the
// cards, where the arrows move the ring again.
TEST_F(KeyboardOnlyTest, TabGoesAroundTheWindowAndEscapeComesBackToTheCards)
{
    ASSERT_NO_FATAL_FAILURE(pastTheTips());

    const QList<QWidget *> stops = tabUntil([this] { return grid()->hasFocus(); });
    ASSERT_TRUE(grid()->hasFocus()) << "Tab never came back to the cards";
    ASSERT_GE(stops.size(), 10);
    ASSERT_TRUE(grid()->keyCursorNumber().has_value()) << "reached with Tab, a card shows the keys";
    keep(QStringLiteral("grid-reached-with-tab"));

    // Every stop once, on screen, enabled; and the window's parts in order:
    // sidebar, top bar (left to right), the screen (calls above cards), call bar.
    const QList<QWidget *> parts{view()->sidebarColumn(), view()->topBar(), view()->currentScreen(), view()->callBar()};
    const auto partOf = [&](const QWidget *w) {
        for (int i = 0; i < parts.size(); ++i) {
            if (parts.at(i)->isAncestorOf(w))
                return i;
        }
        return -1;
    };
    QList<int> order;
    for (QWidget *w : stops) {
        EXPECT_EQ(stops.count(w), 1) << describe(w).toStdString();
        EXPECT_TRUE(w->isVisible() && w->isEnabled()) << describe(w).toStdString();
        EXPECT_NE(partOf(w), -1) << describe(w).toStdString() << " lies outside the window's parts";
        order.append(partOf(w));
    }
    // From the first sidebar row on, the parts never go back.
    const qsizetype first = order.indexOf(0);
    ASSERT_GE(first, 0) << "the sidebar is on the way";
    QList<int> rotated = order.mid(first) + order.mid(0, first);
    EXPECT_TRUE(std::is_sorted(rotated.cbegin(), rotated.cend())) << "parts out of order";
    QList<int> tabX;
    for (QWidget *w : stops) {
        if (partOf(w) == 1)
            tabX.append(w->mapTo(m_window.get(), QPoint()).x());
    }
    EXPECT_TRUE(std::is_sorted(tabX.cbegin(), tabX.cend())) << "the top bar reads left to right";
    QAbstractButton *answer = trayAnswerButton();
    ASSERT_NE(answer, nullptr);
    const QWidget *transfer = visibleNamed(view()->callBar(), QStringLiteral("callBarTransfer"));
    ASSERT_NE(transfer, nullptr) << "the desk phone's call shows in the bar";
    for (const QWidget *expected : {static_cast<const QWidget *>(topTab(SidebarItem::queues)),
                                    static_cast<const QWidget *>(answer), transfer,
                                    static_cast<const QWidget *>(view()->row(AppSection::calls))})
        EXPECT_TRUE(stops.contains(expected)) << describe(expected).toStdString();
    EXPECT_GT(stops.indexOf(answer), stops.indexOf(view()->row(AppSection::calls))) << "the calls come after the sidebar";
    EXPECT_LT(stops.indexOf(answer), stops.indexOf(grid())) << "and before the cards";
    for (QWidget *w : stops) {
        if (partOf(w) == 2 && w != grid()) {
            EXPECT_FALSE(qobject_cast<QAbstractScrollArea *>(w)) << "a scroller is no stop: " << describe(w).toStdString();
        }
    }

    // Each stop shows that it has the keys: what is drawn around it changes
    // as the keys come and go.
    grid()->setFocus(Qt::OtherFocusReason);
    for (QWidget *w : stops) {
        if (w == grid())
            continue;
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage focused = around(*m_window, w);
        grid()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        EXPECT_NE(focused, around(*m_window, w)) << describe(w).toStdString() << " shows no focus";
    }

    // Shift+Tab: the same stops, the other way round.
    grid()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> back = tabUntil([this] { return grid()->hasFocus(); }, false);
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back.append(grid());
    EXPECT_EQ(back, stops);

    // Escape from any of the panel's controls hands the keys back to the cards.
    QWidget *search = panel()->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    const struct {
        const char *name;
        QWidget *control;
    } cases[] = {{"top tab", topTab(SidebarItem::queues)},
                 {"incoming call", answer},
                 {"call bar", const_cast<QWidget *>(transfer)},
                 {"sidebar", view()->row(AppSection::contacts)},
                 {"panel search", search}};
    for (const auto &c : cases) {
        c.control->setFocus(Qt::TabFocusReason);
        if (c.control == cases[0].control)
            keep(QStringLiteral("top-tab-focused"));
        if (c.control == answer)
            keep(QStringLiteral("incoming-call-focused"));
        if (c.control == transfer)
            keep(QStringLiteral("call-bar-focused"));
        ASSERT_EQ(focus(), c.control) << c.name;
        press(Qt::Key_Escape);
        EXPECT_TRUE(grid()->hasFocus()) << c.name << ": the keys went to " << describe(focus()).toStdString();
        press(Qt::Key_Down);
        EXPECT_TRUE(grid()->keyCursorNumber().has_value()) << c.name << ": the arrows move the ring again";
    }

    // Ctrl+F, then Escape: from the search back to the cards as well; with
    // something typed, the first Escape empties the search, the next returns.
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(focus(), search);
    press(Qt::Key_Escape);
    EXPECT_TRUE(grid()->hasFocus()) << describe(focus()).toStdString();
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(focus(), search);
    QTest::keyClicks(search, QStringLiteral("zz"));
    press(Qt::Key_Escape);
    EXPECT_EQ(console().search().text(), QString()) << "the search is emptied";
    EXPECT_EQ(focus(), search) << "and keeps the keys";
    press(Qt::Key_Escape);
    EXPECT_TRUE(grid()->hasFocus()) << describe(focus()).toStdString();

    // The same walk at a laptop's size reaches the cards too.
    m_window->resize(1366, 768);
    QCoreApplication::processEvents();
    const QList<QWidget *> wide = tabUntil([this] { return grid()->hasFocus(); });
    EXPECT_TRUE(grid()->hasFocus());
    keep(QStringLiteral("grid-reached-with-tab-1366"));
    EXPECT_GE(wide.size(), stops.size() - 2);
}

// Return and Space do the same on every kind of focused button: the sidebar's
// rows, the top tabs, the call bar's transfer and an incoming call's
// "Atender". On the cards Return keeps calling the card under the ring.
TEST_F(KeyboardOnlyTest, ReturnAndSpacePressTheFocusedButton)
{
    ASSERT_NO_FATAL_FAILURE(pastTheTips());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        // A sidebar row opens its section.
        backToThePanel();
        view()->row(AppSection::contacts)->setFocus(Qt::TabFocusReason);
        press(key);
        EXPECT_EQ(console().navigation().currentSection(), SidebarItem::contacts);
        EXPECT_EQ(focus(), view()->row(AppSection::contacts)) << "the keys stay on the row that was pressed";

        // A top tab shows its screen and keeps the keys.
        backToThePanel();
        topTab(SidebarItem::queues)->setFocus(Qt::TabFocusReason);
        press(key);
        EXPECT_EQ(console().navigation().currentSection(), SidebarItem::queues);
        EXPECT_TRUE(view()->currentScreen()->isVisible());
        EXPECT_EQ(focus(), topTab(SidebarItem::queues));

        // The call bar's transfer opens the transfer palette for the own call.
        backToThePanel();
        QWidget *transfer = visibleNamed(view()->callBar(), QStringLiteral("callBarTransfer"));
        ASSERT_NE(transfer, nullptr);
        transfer->setFocus(Qt::TabFocusReason);
        press(key);
        ASSERT_NE(m_window->paletteHost()->overlay(), nullptr) << "the transfer palette is open";
        EXPECT_TRUE(m_window->paletteHost()->overlay()->isVisible());
        EXPECT_EQ(m_window->paletteHost()->identity(), QStringLiteral("transfer-own"));
        press(Qt::Key_Escape);
        EXPECT_EQ(m_window->paletteHost()->overlay(), nullptr);
    }

    // An incoming call's "Atender" captures that call, with either key.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // The demo starts with one outside call ringing: each key gets it anew.
        demo::installSimulatedBackends().operatorPanel().reset();
        demo::installSimulatedBackends().operatorPanel().setFrozen(true);
        QCoro::waitFor(m_services->operatorService().refresh());
        backToThePanel();
        QAbstractButton *answer = trayAnswerButton();
        ASSERT_NE(answer, nullptr) << "a call still rings";
        const auto *card = qobject_cast<IncomingCallCard *>(answer->parentWidget());
        ASSERT_NE(card, nullptr);
        const QString expected = QStringLiteral("Capturando la llamada de ") + console().label(card->item().ext.number);
        clearNotices();
        answer->setFocus(Qt::TabFocusReason);
        press(key);
        ASSERT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
        ASSERT_FALSE(m_notices->items().isEmpty()) << key;
        EXPECT_TRUE(m_notices->items().constFirst().text.startsWith(expected)) << key;
        QCoreApplication::processEvents();
        EXPECT_NE(m_window->noticeStack()->pillFor(m_notices->items().constFirst().id), nullptr);
    }

    // On the cards, Return calls the card under the ring (Tab puts one there).
    backToThePanel();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Tab);
    ASSERT_TRUE(grid()->hasFocus());
    const std::optional<QString> ringed = grid()->keyCursorNumber();
    ASSERT_TRUE(ringed.has_value());
    clearNotices();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
    ASSERT_FALSE(m_notices->items().isEmpty());
    EXPECT_EQ(m_notices->items().constFirst().text,
              QStringLiteral("Llamando a ") + console().label(*ringed) + QStringLiteral("…"));
}

// A queue opened from the palette leaves the keys on its tile, not on an
// agent's "Pausar": Space then pauses nobody.
TEST_F(KeyboardOnlyTest, AQueueFromThePaletteLeavesNoButtonUnderSpace)
{
    ASSERT_NO_FATAL_FAILURE(pastTheTips());
    const QList<QueueStatus> queues = m_services->operatorService().queues();
    ASSERT_FALSE(queues.isEmpty());
    const QueueStatus queue = queues.first();

    press(Qt::Key_K, Qt::ControlModifier);
    CommandPaletteOverlay *palette = m_window->paletteHost()->overlay();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->searchField()->hasFocus(); }, 2000));
    // Typed as a person would: its name up to the first letter QTest cannot type.
    QString typed;
    for (QChar c : queue.name) {
        if (c.unicode() > 127)
            break;
        typed += c;
    }
    ASSERT_GE(typed.size(), 3) << queue.name.toStdString();
    QTest::keyClicks(palette->searchField(), typed);
    PaletteModel &model = palette->model();
    ASSERT_FALSE(model.results().isEmpty());
    // To the queue's hit, then to its action "Ver la cola y sus agentes".
    for (int i = 0; i < model.results().size() && model.highlightedResult()->title != queue.name; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(model.highlightedResult()->title, queue.name);
    const QList<PaletteAction> actions = model.actions(*model.highlightedResult());
    const auto open = std::find_if(actions.cbegin(), actions.cend(),
                                   [](const PaletteAction &a) { return a.title == QStringLiteral("Ver la cola y sus agentes"); });
    ASSERT_NE(open, actions.cend());
    press(Qt::Key_Tab);
    for (qsizetype i = 0; i < open - actions.cbegin(); ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(model.actionIndex(), open - actions.cbegin());
    press(Qt::Key_Return);
    QCoreApplication::processEvents();

    ASSERT_EQ(console().navigation().currentSection(), SidebarItem::queues);
    auto *queuesView = qobject_cast<QueuesView *>(view()->currentScreen());
    ASSERT_NE(queuesView, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queuesView->detailPanel() && !queuesView->detailPanel()->pauseButtons().isEmpty(); }, 5000));
    auto *tile = qobject_cast<QueueTile *>(focus());
    ASSERT_NE(tile, nullptr) << "the keys are on " << describe(focus()).toStdString();
    EXPECT_EQ(tile->queue().number, queue.number) << "on the queue that was opened";
    keep(QStringLiteral("queue-from-palette"));

    // Space presses the tile (it folds the queue's detail away); no agent
    // is paused, at the PBX or on screen.
    const auto pausedAgents = [this, &queue] {
        QStringList out;
        for (const QueueStatus &q : m_services->operatorService().queues()) {
            if (q.number == queue.number && q.agents) {
                for (const QueueAgent &a : *q.agents)
                    out << a.number + (a.paused ? QStringLiteral(" en pausa") : QString());
            }
        }
        return out;
    };
    const QStringList before = pausedAgents();
    ASSERT_FALSE(before.isEmpty());
    clearNotices();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
    QCoro::waitFor(m_services->operatorService().refresh());
    EXPECT_EQ(pausedAgents(), before) << "nobody was paused";
    EXPECT_TRUE(m_notices->items().isEmpty());
    // The tiles are made afresh with each poll; the keys stay on this queue's.
    const auto *still = qobject_cast<QueueTile *>(focus());
    ASSERT_NE(still, nullptr) << describe(focus()).toStdString();
    EXPECT_EQ(still->queue().number, queue.number);
}

// The same queue reached as a receptionist types it: "atencion" without its
// accent, Tab to the first hit's actions, two arrows down and Return, with
// the world moving and the detail sliding in. No poll puts the keys on an
// agent's button: Space presses the queue's tile and pauses nobody. Tab
// puts them on Sofía's "Pausar" on purpose: Space pauses her, the poll
// that shows it leaves them on her "Reanudar", and Return resumes her.
TEST_F(KeyboardOnlyTest, TheQueueTypedAsAReceptionistDoesPausesOnlyTheAgentTabbedTo)
{
    ASSERT_NO_FATAL_FAILURE(pastTheTips());
    // The receptionist is on the desk phone (Lucía Ferrer's line, on a call):
    // the queue's hit offers the transfers first.
    ASSERT_TRUE(m_services->keychain().set(QStringLiteral("100"), KeychainManager::Key::sipUsername).has_value());
    QCoro::waitFor(m_services->operatorService().refresh());
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().ownCalls().ownCall().has_value(); }, 5000));
    demo::installSimulatedBackends().operatorPanel().setFrozen(false);
    // As on screen: the palette fades out and the detail slides in.
    ui::setAnimationsEnabled(true);
    press(Qt::Key_K, Qt::ControlModifier);
    QPointer<CommandPaletteOverlay> palette = m_window->paletteHost()->overlay();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->searchField()->hasFocus(); }, 2000));
    QTest::keyClicks(palette->searchField(), QStringLiteral("atencion"));
    PaletteModel &model = palette->model();
    ASSERT_TRUE(model.highlightedResult().has_value());
    EXPECT_EQ(model.highlightedResult()->title, QStringLiteral("Atención al cliente"));
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    const QList<PaletteAction> actions = model.actions(*model.highlightedResult());
    ASSERT_LT(model.actionIndex(), actions.size());
    ASSERT_EQ(actions.at(model.actionIndex()).title, QStringLiteral("Ver la cola y sus agentes"));
    press(Qt::Key_Return);

    auto *queuesView = qobject_cast<QueuesView *>(view()->currentScreen());
    ASSERT_NE(queuesView, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return queuesView->detailPanel() && !queuesView->detailPanel()->pauseButtons().isEmpty(); }, 5000));
    CommandPaletteHost *host = m_window->paletteHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->overlay() == nullptr && !palette; }, 5000));
    ui::setAnimationsEnabled(false);
    const QString queueNumber = queuesView->detailPanel()->queue().number;
    const auto onAnAgentsButton = [&] {
        const QList<OperatorChipButton *> buttons = queuesView->detailPanel()->pauseButtons();
        return std::any_of(buttons.cbegin(), buttons.cend(), [](const QWidget *b) { return b->hasFocus(); });
    };
    // Polls come and go; the keys stay on the queue's tile.
    for (int poll = 0; poll < 3; ++poll) {
        QCoro::waitFor(m_services->operatorService().refresh());
        QCoreApplication::processEvents();
        ASSERT_NE(queuesView->detailPanel(), nullptr);
        EXPECT_FALSE(onAnAgentsButton()) << "the keys are on " << describe(focus()).toStdString();
        const auto *tile = qobject_cast<QueueTile *>(focus());
        ASSERT_NE(tile, nullptr) << describe(focus()).toStdString();
        EXPECT_EQ(tile->queue().number, queueNumber);
    }
    demo::installSimulatedBackends().operatorPanel().setFrozen(true);
    QCoro::waitFor(m_services->operatorService().refresh());
    const auto agentsAtThePbx = [this, &queueNumber] {
        QStringList out;
        for (const QueueStatus &q : m_services->operatorService().queues()) {
            for (const QueueAgent &a : q.agents.value_or(QList<QueueAgent>{})) {
                if (q.number == queueNumber)
                    out << a.name + (a.paused ? QStringLiteral(" en pausa") : QString());
            }
        }
        return out;
    };
    const QStringList before = agentsAtThePbx();
    ASSERT_TRUE(before.contains(QStringLiteral("Sofía Herrera"))) << before.join(u'|').toStdString();
    clearNotices();
    press(Qt::Key_Space);
    EXPECT_EQ(queuesView->detailPanel(), nullptr) << "Space pressed the tile, which folds the detail";
    QCoro::waitFor(m_services->operatorService().refresh());
    EXPECT_EQ(agentsAtThePbx(), before) << "nobody was paused";
    EXPECT_TRUE(m_notices->items().isEmpty());

    // Sofía's "Pausar" taken on purpose, with Tab; the tile opens the detail again.
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queuesView->detailPanel() != nullptr; }, 2000));
    const QList<QueueAgent> agents = queuesView->detailPanel()->queue().agents.value_or(QList<QueueAgent>{});
    const auto sofia = std::find_if(agents.cbegin(), agents.cend(),
                                    [](const QueueAgent &a) { return a.name == QStringLiteral("Sofía Herrera"); });
    ASSERT_NE(sofia, agents.cend());
    const qsizetype row = sofia - agents.cbegin();
    const auto sofiasButton = [&]() -> QWidget * {
        return queuesView->detailPanel() ? queuesView->detailPanel()->pauseButtons().value(row) : nullptr;
    };
    tabUntil([&] { return focus() && focus() == sofiasButton(); });
    ASSERT_EQ(focus(), sofiasButton()) << describe(focus()).toStdString();
    EXPECT_EQ(describe(focus()), QStringLiteral("OperatorChipButton \"Pausar\""));
    clearNotices();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_notices->items().isEmpty(); }, 5000));
    EXPECT_EQ(m_notices->items().constLast().text, QStringLiteral("Sofía Herrera en pausa en Atención al cliente"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agentsAtThePbx().contains(QStringLiteral("Sofía Herrera en pausa")); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return queuesView->detailPanel()->agentStatusTexts().value(row).endsWith(QStringLiteral(" · En pausa")); }, 5000));
    EXPECT_TRUE(pictures::showsText(*queuesView->detailPanel(), QStringLiteral("Reanudar")));
    EXPECT_EQ(describe(focus()), QStringLiteral("OperatorChipButton \"Reanudar\""))
        << "the keys stay on the button they pressed";
    EXPECT_EQ(focus(), sofiasButton());
    keep(QStringLiteral("queue-agent-paused-with-space"));

    clearNotices();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_notices->items().isEmpty(); }, 5000));
    EXPECT_EQ(m_notices->items().constLast().text, QStringLiteral("Sofía Herrera vuelve a recibir llamadas"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agentsAtThePbx() == before; }, 5000));
}

// The menus from the keyboard: Alt and a menu's letter opens it, F10 opens
// the first; no two entries of a menu share their letter; the bar is drawn
// in the menus' face.
TEST_F(KeyboardOnlyTest, MenusOpenWithTheirLettersAndF10)
{
    ASSERT_NO_FATAL_FAILURE(pastTheTips());
    QMenuBar *bar = m_window->menuBar();
    EXPECT_EQ(bar->font().family(), QString(ui::poppinsFamily));
    const std::function<void(QMenu *, const QString &)> checkKeys = [&](QMenu *menu, const QString &path) {
        QSet<QString> seen;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty()) << (path + QStringLiteral(" > ") + a->text()).toStdString() << " has no letter";
            EXPECT_FALSE(seen.contains(key.toString())) << (path + QStringLiteral(" > ") + a->text()).toStdString();
            seen.insert(key.toString());
            if (a->menu())
                checkKeys(a->menu(), path + QStringLiteral(" > ") + a->text());
        }
    };
    QSet<QString> barKeys;
    for (QAction *a : bar->actions()) {
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        EXPECT_FALSE(key.isEmpty()) << a->text().toStdString();
        EXPECT_FALSE(barKeys.contains(key.toString())) << a->text().toStdString();
        barKeys.insert(key.toString());
        ASSERT_NE(a->menu(), nullptr);
        checkKeys(a->menu(), a->text());
    }

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QMenu *opens;
    } cases[] = {{Qt::Key_V, Qt::AltModifier, m_window->viewMenu()},
                 {Qt::Key_L, Qt::AltModifier, m_window->callsMenu()},
                 {Qt::Key_O, Qt::AltModifier, m_window->operatorMenu()},
                 {Qt::Key_F10, Qt::NoModifier, m_window->appMenu()}};
    for (const auto &c : cases) {
        QTest::keyClick(m_window.get(), c.key, c.mods);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.opens->isVisible(); }, 2000)) << c.opens->title().toStdString();
        // A letter picks an entry of the open menu: Escape first closes it.
        QTest::keyClick(c.opens, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.opens->isVisible(); }, 2000));
        QTest::keyClick(bar, Qt::Key_Escape);
    }

    // The letters act inside the open menu: "Operadora", then its "Atajos de teclado".
    QTest::keyClick(m_window.get(), Qt::Key_O, Qt::AltModifier);
    QMenu *operatorMenu = m_window->operatorMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return operatorMenu->isVisible(); }, 2000));
    QAction *shortcutsItem = operatorMenu->findChild<QAction *>(QStringLiteral("op-shortcuts"));
    ASSERT_NE(shortcutsItem, nullptr);
    const QKeySequence letter = QKeySequence::mnemonic(shortcutsItem->text());
    ASSERT_FALSE(letter.isEmpty());
    QTest::keyClick(operatorMenu, Qt::Key(letter[0].key()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().navigation().showShortcuts(); }, 2000));
    EXPECT_FALSE(operatorMenu->isVisible());
}

// A call that comes joins the Tab order after the calls already in the tray
// (wherever its card shows), before the cards; the keys stay where they were.
TEST_F(KeyboardOnlyTest, ANewCallJoinsTheEndOfTheTraysTabOrder)
{
    ASSERT_NO_FATAL_FAILURE(pastTheTips());
    // Wide enough for every call to have its card in the row.
    m_window->resize(1600, 800);
    QCoreApplication::processEvents();
    auto *tray = panel()->findChild<IncomingTrayView *>();
    ASSERT_NE(tray, nullptr);
    const QList<IncomingCallCard *> before = tray->cards();
    ASSERT_FALSE(before.isEmpty());
    // The last control of the last card: Tab from it leaves the tray.
    QWidget *last = nullptr;
    for (QWidget *w : before.last()->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
            last = w;
    }
    ASSERT_NE(last, nullptr);
    last->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QWidget *afterTray = focus();
    ASSERT_FALSE(tray->isAncestorOf(afterTray)) << describe(afterTray).toStdString();

    // A free line starts ringing, newer than every call shown.
    OperatorService &service = m_services->operatorService();
    OperatorPanelSnapshot snap;
    snap.extensions = service.extensions();
    snap.parked = service.parked();
    snap.queues = service.queues();
    const auto idle = std::find_if(snap.extensions.begin(), snap.extensions.end(),
                                   [](const OperatorExtensionDTO &e) { return e.calls.isEmpty() && e.presence == PresenceState::available; });
    ASSERT_NE(idle, snap.extensions.end());
    idle->presence = PresenceState::ringing;
    idle->calls = {LiveCall{QStringLiteral("kbd-new"), QStringLiteral("699111222"), std::nullopt, CallDirection::inbound,
                            LiveCallState::ringing, QDateTime::currentDateTimeUtc(), std::nullopt}};
    focus()->clearFocus();
    last->setFocus(Qt::TabFocusReason);
    OperatorServiceTestAccess::apply(service, snap);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->cards().size() == before.size() + 1; }, 2000));
    QCoreApplication::processEvents();
    // Shown among the ringing calls, but last in the order Tab follows: the
    // calls in the order they came, so none jumps ahead of the keys.
    IncomingCallCard *added = nullptr;
    for (IncomingCallCard *card : tray->cards()) {
        if (card->item().id() == QLatin1String("kbd-new"))
            added = card;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(focus(), last) << "the keys stay where they were";

    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), added->answerButton()) << "the new call comes next, went to " << describe(focus()).toStdString();
    keep(QStringLiteral("new-call-focused"));
    // Past the new call, Tab goes on where it went before the call came.
    QWidget *lastOfAdded = nullptr;
    for (QWidget *w : added->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
            lastOfAdded = w;
    }
    ASSERT_NE(lastOfAdded, nullptr);
    lastOfAdded->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), afterTray) << describe(focus()).toStdString();
    // And Shift+Tab from the cards reaches it before any older call.
    grid()->setFocus(Qt::OtherFocusReason);
    QWidget *reached = nullptr;
    for (int i = 0; i < 20 && !(reached && tray->isAncestorOf(reached)); ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        reached = focus();
    }
    ASSERT_NE(reached, nullptr);
    EXPECT_TRUE(added->isAncestorOf(reached)) << describe(reached).toStdString();
}
