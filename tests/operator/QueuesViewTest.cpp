// The queues screen, its tiles, the queue detail panel and the bars: the
// alert and display rules, what the screen shows for each state of the
// panel poll, the selection and thresholds, and pausing an agent against
// the simulated PBX over HTTPS.
#include "operator/QueueViewsWire.h"

#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/queues/QueueBars.h"
#include "operator/views/queues/QueueDetailPanel.h"
#include "operator/views/queues/QueueTile.h"
#include "operator/views/queues/QueuesView.h"
#include "ui/Theme.h"
#include "ui/views/EmptyStateView.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Sets just these four fields and leaves the rest at their defaults, which matters to the callers:
// statistics count as available, while the day's figures stay unset and read as a dash rather than
// 0. A test that needs more sets it on the returned value. Names go through fromUtf8 because they
// carry accents; numbers are plain digits.
QueueStatus queue(const char *number, const char *name, qint64 waiting, qint64 longest)
{
    QueueStatus q;
    q.number = QString::fromLatin1(number);
    q.name = QString::fromUtf8(name);
    q.waiting = waiting;
    q.longestWaitSeconds = longest;
    return q;
}

// Builds an agent as the queue itself reports it. Whether that presence is shown is another
// matter: a live extension with the same number takes precedence in the detail panel, so tests mix
// both sources on purpose.
QueueAgent agent(const char *number, const char *name, PresenceState presence, bool paused = false)
{
    QueueAgent a;
    a.number = QString::fromLatin1(number);
    a.name = QString::fromUtf8(name);
    a.presence = presence;
    a.paused = paused;
    return a;
}

// Delivers a left press and release straight to the widget at (10, 10), so the widget has to cover
// that point. The release carries no held buttons, as Qt has it for a button just let go. The
// pending events run last, and the widget is not touched after that, so a click may rebuild the
// tiles without harm here.
void click(QWidget *w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
    QCoreApplication::processEvents();
}

// A tenant with three queues: one in alert by its count, one without
// statistics yet in alert, and a quiet one; plus the extensions of two agents.
OperatorPanelSnapshot tenant()
{
    OperatorPanelSnapshot snap;
    // Four waiting reaches the default count threshold of 4, while 10 s is far below the default
    // 60 s: this queue is in alert by its count alone.
    QueueStatus ventas = queue("10", "Ventas", 4, 10);
    ventas.agentsAvailable = 1;
    ventas.agentsBusy = 2;
    ventas.agentsPaused = 1;
    ventas.answeredToday = 1;
    ventas.abandonedToday = 0;
    ventas.slaPercent = 74.9;
    // The three rows cover three ways of reading an agent: 100 has a live extension in the
    // snapshot, 12345 has none and shows as "Ext. 2345" in the panel, and 102 is available but
    // paused, so the pause has to win.
    ventas.agents = QList<QueueAgent>{agent("100", "Lucía Romero", PresenceState::talking),
                                      agent("12345", "Marcos Gil", PresenceState::available),
                                      agent("102", "Sara Vidal", PresenceState::available, true)};
    // The agents are an optional list, filled just above, so it can be dereferenced. A queue that
    // never sets it, like the other two here, has no list at all rather than an empty one.
    ventas.agents->last().callsToday = 6;
    // Contradicts the live call below on purpose: the panel must say "Con Talleres Norte", taken
    // from the extension, and not this name.
    ventas.agents->first().talkingTo = QStringLiteral("Proveedor");
    // A longest wait of 500 s with nobody waiting must raise no alert. The wait counts only while
    // someone is in the queue.
    QueueStatus soporte = queue("9", "Soporte", 0, 500);
    soporte.answeredToday = 12;
    soporte.slaPercent = 96;
    soporte.agentsAvailable = 2;
    // Five waiting puts it in alert even with its statistics marked as unavailable, and those five
    // still count in the header's total.
    QueueStatus sinDatos = queue("11", "Facturación", 5, 0);
    sinDatos.statsAvailable = false;
    // The order here differs from the screen's, which is 10, 11, 9. Tests reach into this list by
    // position (0 is Ventas, 1 is Soporte, the last is Facturación), so moving an entry changes
    // what they alter or remove.
    snap.queues = {ventas, soporte, sinDatos};
    OperatorExtensionDTO lucia;
    lucia.number = QStringLiteral("100");
    lucia.name = QStringLiteral("Lucía Romero");
    lucia.presence = PresenceState::talking;
    LiveCall call;
    call.id = QStringLiteral("c-1");
    call.peerNumber = QStringLiteral("612345678");
    call.peerName = QStringLiteral("Talleres Norte");
    lucia.calls = {call};
    // Only agent 100 gets a live extension. The other two agents must fall back on the presence
    // their queue reports.
    snap.extensions = {lucia};
    return snap;
}

} // namespace

TEST(QueueRules, AlertStatusAndWaitLooks)
{
    // The defaults in force are 60 s and 4 waiting, as the threshold label checked at the end of
    // this test spells out.
    const OperatorAlertSettings defaults;
    struct Case {
        qint64 waiting, longest;
        bool alert;
        const char *status;
        const char *wait;
        QColor waitColor;
    };
    // Rows sit on the edges of the rules. 60 s is already an alert and 30 s, half of it, already a
    // warning, so both limits are inclusive; 29 s is not. Three waiting at 59 s stays just below
    // both thresholds. The first row is in alert by count, yet its wait stays in the success
    // colour, because that colour looks at the wait only. The last shows a dash instead of 500 s,
    // since nobody waits.
    const Case cases[] = {
        {4, 10, true, "En alerta", "0:10", ui::Color::success()},
        {1, 60, true, "En alerta", "1:00", ui::Color::alert()},
        {1, 30, false, "Atendiendo", "0:30", ui::Color::warning()},
        {1, 29, false, "Atendiendo", "0:29", ui::Color::success()},
        {3, 59, false, "Atendiendo", "0:59", ui::Color::warning()},
        {0, 500, false, "Sin espera", "—", ui::Color::textTertiary()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.waiting << " waiting, " << c.longest << " s");
        const QueueStatus q = queue("900", "Q", c.waiting, c.longest);
        EXPECT_EQ(QueueTile::isInAlert(q, defaults), c.alert);
        EXPECT_EQ(QueueTile::status(q, defaults).title, QString::fromUtf8(c.status));
        EXPECT_EQ(QueueTile::longestWait(q, defaults).title, QString::fromUtf8(c.wait));
        EXPECT_EQ(QueueTile::longestWait(q, defaults).color, c.waitColor);
    }
    OperatorAlertSettings odd;
    // An odd threshold pins the rounding: half is taken in whole seconds, 45 / 2 = 22, so a wait
    // of 22 s already gets the warning clock.
    odd.queueAlertWaitSeconds = 45;
    EXPECT_EQ(QueueTile::longestWait(queue("9", "Q", 1, 22), odd).symbol, QStringLiteral("clock.badge.exclamationmark"))
        << "half of 45 is 22";
    QueueStatus noStats = queue("9", "Q", 5, 0);
    noStats.statsAvailable = false;
    // Without statistics the title changes to "Sin datos", but the alert rule below still sees
    // five waiting. Title and alert are decided separately, so one cannot be derived from the
    // other.
    EXPECT_EQ(QueueTile::status(noStats, defaults).title, QStringLiteral("Sin datos"));
    EXPECT_TRUE(QueueTile::isInAlert(noStats, defaults)) << "statistics play no part in the alert";
    EXPECT_EQ(QueueTile::accessibilityLabel(noStats, defaults), QStringLiteral("Q: sin estadísticas del servidor"));
    // The spoken label puts the alert into words, so it does not depend on the border or the
    // colours being seen.
    EXPECT_EQ(QueueTile::accessibilityLabel(queue("9", "Q", 4, 10), defaults),
              QStringLiteral("Q: 4 en espera, mayor espera 0:10, en alerta"));
    EXPECT_EQ(QueueTile::border(queue("9", "Q", 4, 10), defaults, true).first, ui::Color::brand())
        << "selection wins over the alert";

    // Display order: alerts first, then numbers as people read them.
    const QList<QueueStatus> list{queue("10", "a", 0, 0), queue("9", "b", 0, 0), queue("11", "c", 4, 0)};
    QStringList order;
    // Queue 11 leads because its 4 waiting put it in alert. The other two follow by numeric value,
    // 9 before 10; compared as text, "10" would come first.
    for (const QueueStatus &q : QueuesView::sortedQueues(list, defaults))
        order.append(q.number);
    EXPECT_EQ(order, (QStringList{QStringLiteral("11"), QStringLiteral("9"), QStringLiteral("10")}));

    // Zero takes the plural and one the singular, for queues and calls independently of each
    // other.
    EXPECT_EQ(QueuesView::summaryText({}), QStringLiteral("0 colas · 0 llamadas en espera"));
    EXPECT_EQ(QueuesView::summaryText({queue("9", "a", 1, 5)}), QStringLiteral("1 cola · 1 llamada en espera"));
    // With no queue offering statistics the total is replaced by a note, although these two have
    // five waiting apiece. A single queue without them does not trigger this: see the total of 9
    // in the grid test.
    EXPECT_EQ(QueuesView::summaryText({noStats, noStats}), QStringLiteral("2 colas · sin estadísticas del servidor"));
    EXPECT_EQ(QueuesView::thresholdLabel(defaults), QStringLiteral("Alerta: ≥ 1:00 o ≥ 4 en espera"));
}

TEST(QueueRules, BarsBandAndShareTheirWidth)
{
    struct Band {
        double sla;
        int band;
        const char *value;
    };
    // Against a target of 85 the middle band still includes 75, while 74.9 drops to the lowest.
    // The text cuts the decimals instead of rounding, so 74.9 reads 74% and agrees with its band,
    // where 75% would not. Values outside 0 to 100 keep their real figure in the text; only the
    // bar's width is limited.
    for (const Band &b : {Band{85, 0, "85%"}, Band{75, 1, "75%"}, Band{74.9, 2, "74%"}, Band{87.9, 0, "87%"},
                          Band{130, 0, "130%"}, Band{-3, 2, "-3%"}}) {
        EXPECT_EQ(SLABar::band(b.sla, 85), b.band) << b.sla;
        EXPECT_EQ(SLABar::valueText(b.sla), QString::fromLatin1(b.value)) << b.sla;
    }
    // The best band has no symbol, and the worst has a warning sign, so a low figure is not told
    // by colour alone.
    EXPECT_EQ(SLABar::bandSymbol(0), QString());
    EXPECT_EQ(SLABar::bandSymbol(2), QStringLiteral("exclamationmark.triangle.fill"));
    // The fill is limited to the track: 130% of 200 would be 260, and it stays at 200.
    EXPECT_EQ(SLABar::fillWidth(130, 200), 200);
    EXPECT_EQ(SLABar::fillWidth(0, 200), 0);
    EXPECT_EQ(SLABar::fillWidth(50, 200), 100);

    // With no agents there is nothing to share out, so the list comes back empty and no division
    // by a zero total can show.
    EXPECT_TRUE(AgentsBar::segments(0, 0, 0, 100).isEmpty());
    // The arguments are free, busy and paused agents, then the width. Groups with nobody in them
    // get no segment, and the one left takes 98 of the 100.
    const auto one = AgentsBar::segments(1, 0, 0, 100);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].width, 98);
    // The shares come out of the same 98. Ninety-nine paused out of 100 agents take 98 × 99 / 100
    // = 97.02, drawn as 97; the single free one would get 0.98 and is raised to the minimum of 4.
    const auto skewed = AgentsBar::segments(1, 0, 99, 100);
    ASSERT_EQ(skewed.size(), 2);
    EXPECT_EQ(skewed[0].width, 4) << "a present group is never thinner than 4";
    EXPECT_EQ(skewed[1].width, 97);
    // The busy group is absent, so the second segment is the paused one. A segment's position in
    // the list does not tell its group; its colour does.
    EXPECT_EQ(skewed[1].color, ui::Color::warning());
    // Unlike the segments, the legend keeps its three entries when the counts are zero.
    EXPECT_EQ(AgentsBar::legend(0, 0, 0), (QStringList{QStringLiteral("0 libres"), QStringLiteral("0 ocupados"),
                                                       QStringLiteral("0 en pausa")}));
    EXPECT_EQ(AgentsBar::legend(1, 1, 2), (QStringList{QStringLiteral("1 libre"), QStringLiteral("1 ocupado"),
                                                       QStringLiteral("2 en pausa")}));
}

TEST(QueueRules, AgentRowsReadTheLivePanelFirst)
{
    OperatorExtensionDTO ext;
    ext.number = QStringLiteral("100");
    ext.presence = PresenceState::available;
    LiveCall ringing;
    ringing.state = LiveCallState::ringing;
    ringing.peerNumber = QStringLiteral("600");
    ext.calls = {ringing};
    // The queue says offline and the extension says available with a call ringing. The two
    // disagree so that the result shows which one was read.
    const QueueAgent a = agent("100", "Ana", PresenceState::offline);
    auto look = QueueDetailPanel::agentLook(a, ext);
    EXPECT_EQ(look.status, QStringLiteral("Sonando"));
    EXPECT_EQ(look.symbol, QStringLiteral("bell.fill"));
    EXPECT_EQ(look.color, ui::Color::success()) << "the colour follows presence";
    // Once the call is answered the row names the other party. The call has no name, so its
    // number, 600, is used.
    ext.calls.first().state = LiveCallState::talking;
    ext.presence = PresenceState::talking;
    EXPECT_EQ(QueueDetailPanel::agentLook(a, ext).status, QStringLiteral("Con 600"));
    // A pause outranks the live call: the extension is still talking, and the row says "En pausa"
    // nonetheless.
    QueueAgent paused = a;
    paused.paused = true;
    EXPECT_EQ(QueueDetailPanel::agentLook(paused, ext),
              (QueueDetailPanel::AgentLook{ui::Color::warning(), QStringLiteral("pause.circle.fill"), QStringLiteral("En pausa")}));
    // No extension is passed, so the name has to come from the queue's own report of whom the
    // agent talks to.
    QueueAgent talking = agent("999", "Eva", PresenceState::talking);
    talking.talkingTo = QStringLiteral("Cliente");
    EXPECT_EQ(QueueDetailPanel::agentLook(talking, std::nullopt).status, QStringLiteral("Con Cliente"));
    EXPECT_EQ(QueueDetailPanel::agentLook(agent("9", "X", PresenceState::dnd), std::nullopt).status,
              QStringLiteral("No molestar"));

    // The prefix up to the asterisk is left out of the subtitle, so "5*900" reads as queue 900.
    // The 40 s of wait with nobody waiting serve the next check.
    QueueStatus q = queue("5*900", "Q", 0, 40);
    q.agentsAvailable = 1;
    EXPECT_EQ(QueueDetailPanel::subtitle(q), QStringLiteral("Cola 900 · 1 agente"));
    // Nobody waiting turns the 40 s into a dash, while the waiting count itself is a real 0. Day
    // figures that were never set are dashes too, so an unknown figure is not mistaken for zero.
    EXPECT_EQ(QueueDetailPanel::figures(q), (QStringList{QStringLiteral("0"), QStringLiteral("—"), QStringLiteral("—"),
                                                         QStringLiteral("—")}));
    q.waiting = 2;
    // 3725 s is 1 h, 2 min and 5 s. Beyond an hour the minutes are padded to two digits.
    q.longestWaitSeconds = 3725;
    q.answeredToday = 3;
    EXPECT_EQ(QueueDetailPanel::figures(q)[1], QStringLiteral("1:02:05"));
    EXPECT_EQ(QueueDetailPanel::figures(q)[2], QStringLiteral("3"));
}

// Adds to the shared fixture only the bundle of services the view needs. The fixture's members
// outlive the test body, so a view declared as a local there is destroyed before the services it
// points to.
class QueuesViewTest : public QueueViewsWire {
protected:
    // Hands out pointers to the fixture's own objects without passing ownership. The view under
    // test and the assertions therefore look at the same console, layouts and notices.
    QueuesView::Services services()
    {
        return {m_service.get(), &m_layouts, m_console.get(), &m_notices};
    }
};

TEST_F(QueuesViewTest, ShowsLoadingEmptyAndOfflineStates)
{
    QueuesView view(services());
    show(view, {1100, 700});
    // Nothing has been served yet. Having no snapshot is a state of its own, distinct from a
    // snapshot with no queues, which follows.
    EXPECT_EQ(view.body(), QueuesView::Body::loading);
    EXPECT_EQ(view.connectionText(), QStringLiteral("Conectando…"));

    // An empty but successful answer: the screen leaves the loading state, and the alert count is
    // empty text instead of a zero.
    serve({});
    EXPECT_EQ(view.body(), QueuesView::Body::empty);
    EXPECT_EQ(view.connectionText(), QStringLiteral("En vivo"));
    EXPECT_EQ(view.summary(), QStringLiteral("0 colas · 0 llamadas en espera"));
    EXPECT_EQ(view.alertCountText(), QString());
    EXPECT_EQ(view.emptyState()->subtitle(),
              QStringLiteral("Cuando existan colas de atención en la centralita, aparecerán aquí con sus métricas en vivo."));
    snapshot(view, QStringLiteral("queues-empty"));
    // The getters say what the view means to show; these checks look for the same words in the
    // drawn picture, which would miss them if they were cut off or hidden.
    for (const QString &text : {view.connectionText(), view.summary(), view.emptyState()->subtitle()})
        EXPECT_TRUE(pictures::showsText(view, text));

    sim().forceStatus(kPanel, 500, R"({"success":false,"message":"caído"})");
    // Waits for the poll to finish, so the error is in the service before the next lines read it.
    // The expected subtitle dereferences that error and relies on the poll having failed.
    QCoro::waitFor(m_service->refresh());
    EXPECT_EQ(view.connectionText(), QStringLiteral("Sin conexión"));
    EXPECT_EQ(view.emptyState()->subtitle(),
              QStringLiteral("No se pudo leer la centralita. El servidor respondió: ") + *m_service->lastError());
    snapshot(view, QStringLiteral("queues-offline"));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Sin conexión")));
    EXPECT_TRUE(pictures::showsText(view, view.emptyState()->subtitle()));

    // Once queues arrived, a failed poll keeps them on screen.
    sim().clearForcedStatus(kPanel);
    serve(tenant());
    sim().forceStatus(kPanel, 500, R"({"success":false})");
    QCoro::waitFor(m_service->refresh());
    // The body stays a grid with its three tiles; only the connection text tells that the figures
    // are no longer fresh.
    EXPECT_EQ(view.body(), QueuesView::Body::grid);
    EXPECT_EQ(view.tiles().size(), 3);
    EXPECT_EQ(view.connectionText(), QStringLiteral("Sin conexión"));
}

TEST_F(QueuesViewTest, ShowsTheQueuesAlertsFirstAndOpensTheirDetail)
{
    QueuesView view(services());
    show(view, {1180, 760});
    serve(tenant());
    ASSERT_EQ(view.body(), QueuesView::Body::grid);
    // 4 + 0 + 5 = 9: the queue without statistics still adds its callers.
    EXPECT_EQ(view.summary(), QStringLiteral("3 colas · 9 llamadas en espera"));
    EXPECT_EQ(view.alertCountText(), QStringLiteral("2 en alerta"));
    QStringList order;
    for (QueueTile *t : view.tiles())
        order.append(t->queue().number);
    // Queues 10 and 11 are in alert and come first, ordered by number between themselves. Queue 9
    // has the lowest number and still goes last.
    EXPECT_EQ(order, (QStringList{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("9")}));
    EXPECT_EQ(view.thresholdButton()->text(), QStringLiteral("Alerta: ≥ 1:00 o ≥ 4 en espera"));
    snapshot(view, QStringLiteral("queues-grid"));
    for (const QString &text : {view.summary(), view.alertCountText(), view.thresholdButton()->text()})
        EXPECT_TRUE(pictures::showsText(view, text));
    EXPECT_EQ(pictures::textColour(view, view.alertCountText()), ui::Color::alert());
    // Each tile: its name whole and its waiting count in the colour of its
    // state, or, without the server's figures, the note that says so.
    const struct {
        const char *name;
        const char *waiting;
        QColor colour;
    } tiles[] = {{"Ventas", "4", ui::Color::alert()},
                 {"Facturación", "Sin estadísticas del servidor", ui::Color::textSecondary()},
                 {"Soporte", "0", ui::Color::textPrimary()}};
    // Has to be an assertion that stops the test: the loop below uses the tile's index to read the
    // table of expectations.
    ASSERT_EQ(view.tiles().size(), qsizetype(std::size(tiles)));
    for (qsizetype i = 0; i < view.tiles().size(); ++i) {
        QueueTile &tile = *view.tiles().at(i);
        EXPECT_TRUE(pictures::showsText(tile, QString::fromUtf8(tiles[i].name)));
        EXPECT_EQ(pictures::textColour(tile, QString::fromUtf8(tiles[i].waiting)), tiles[i].colour) << tiles[i].name;
    }

    // A click opens the panel, a click on another tile moves it, a second
    // click on the same tile closes it.
    click(view.tiles().first());
    EXPECT_EQ(m_console->queueDetail(), QStringLiteral("10"));
    ASSERT_NE(view.detailPanel(), nullptr);
    EXPECT_EQ(view.detailPanel()->queue().name, QStringLiteral("Ventas"));
    // The selection lives in the console and the tile only reflects it, so the two are checked
    // together with the panel.
    EXPECT_TRUE(view.tiles().first()->isSelected());
    // The first row takes the peer from the live call and not "Proveedor" from the queue. The
    // third agent is available but paused, and the pause is what shows.
    EXPECT_EQ(view.detailPanel()->agentStatusTexts(),
              (QStringList{QStringLiteral("Ext. 100 · Con Talleres Norte"), QStringLiteral("Ext. 2345 · Disponible"),
                           QStringLiteral("Ext. 102 · En pausa")}));
    // Buttons follow the order of the agents, one for each of these three, so the last belongs to
    // Sara, who is paused and is offered "Reanudar".
    ASSERT_EQ(view.detailPanel()->pauseButtons().size(), 3);
    EXPECT_EQ(view.detailPanel()->pauseButtons().last()->text(), QStringLiteral("Reanudar"));
    snapshot(view, QStringLiteral("queues-detail"));
    snapshot(*view.detailPanel(), QStringLiteral("queue-detail-panel"));
    for (const QString &text : view.detailPanel()->agentStatusTexts())
        EXPECT_TRUE(pictures::showsText(*view.detailPanel(), text));
    for (const char *name : {"Lucía Romero", "Marcos Gil", "Sara Vidal", "Reanudar"})
        EXPECT_TRUE(pictures::showsText(*view.detailPanel(), QString::fromUtf8(name)));

    click(view.tiles().last());
    EXPECT_EQ(m_console->queueDetail(), QStringLiteral("9"));
    EXPECT_EQ(view.detailPanel()->queue().name, QStringLiteral("Soporte"));
    click(view.tiles().last());
    EXPECT_EQ(m_console->queueDetail(), std::nullopt);
    EXPECT_EQ(view.detailPanel(), nullptr);

    // The panel's close button clears the selection.
    m_console->setQueueDetail(QStringLiteral("9"));
    ASSERT_NE(view.detailPanel(), nullptr);
    auto *close = view.detailPanel()->findChild<QAbstractButton *>(QStringLiteral("queue-detail-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Cerrar detalle de la cola"));
    close->click();
    EXPECT_EQ(m_console->queueDetail(), std::nullopt);
    EXPECT_EQ(view.detailPanel(), nullptr);

    // A selected queue that leaves the list hides the panel until it returns.
    m_console->setQueueDetail(QStringLiteral("11"));
    ASSERT_NE(view.detailPanel(), nullptr);
    OperatorPanelSnapshot without = tenant();
    // Drops Facturación, last in the snapshot though second on the screen.
    without.queues.removeLast();
    serve(without);
    EXPECT_EQ(view.detailPanel(), nullptr);
    // The console keeps the selection while the panel is hidden. That is why the panel comes back
    // by itself with the next snapshot that has the queue.
    EXPECT_EQ(m_console->queueDetail(), QStringLiteral("11"));
    serve(tenant());
    ASSERT_NE(view.detailPanel(), nullptr);
    EXPECT_EQ(view.detailPanel()->queue().name, QStringLiteral("Facturación"));
    snapshot(*view.detailPanel(), QStringLiteral("queue-detail-panel-no-stats"));
    EXPECT_TRUE(pictures::showsText(*view.detailPanel(), QStringLiteral("Facturación")));

    // The keyboard focus stays on its queue when a snapshot rebuilds the tiles.
    view.activateWindow();
    // Qt reports keyboard focus only within the active window, so the view is made active before
    // the tile takes the focus.
    QApplication::setActiveWindow(&view);
    view.tiles().last()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view.tiles().last()->hasFocus());
    OperatorPanelSnapshot busier = tenant();
    // Changes Soporte's figures so that its tile has something new to show, yet stays below both
    // thresholds, so its place does not change.
    busier.queues[1].waiting = 1;
    busier.queues[1].longestWaitSeconds = 5;
    serve(busier);
    // Asks the application for the focused widget instead of keeping the earlier tile pointer,
    // which may no longer be valid after the rebuild.
    auto *focused = qobject_cast<QueueTile *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->queue().number, QStringLiteral("9"));
    EXPECT_EQ(focused->queue().waiting, 1);
}

// A queue whose wait hovers around the threshold keeps its place: once in
// front it stays there while its alert comes and goes from poll to poll,
// and goes back to its place by number only after a while out of alert.
// Its border and pill still say, poll by poll, whether it is in alert.
TEST_F(QueuesViewTest, ATileKeepsItsPlaceWhileItsAlertFlickers)
{
    QueuesView view(services());
    show(view, {1180, 760});
    // Reads the tiles anew on each call, because a poll may replace them.
    const auto order = [&view] {
        QStringList out;
        for (QueueTile *t : view.tiles())
            out.append(t->queue().number);
        return out;
    };
    const QStringList byNumber{QStringLiteral("9"), QStringLiteral("10")};
    const QStringList alertFirst{QStringLiteral("10"), QStringLiteral("9")};
    OperatorPanelSnapshot snap;
    // Thirty seconds is half the threshold: a warning, but no alert, so the order starts out by
    // number.
    snap.queues = {queue("9", "Soporte", 0, 0), queue("10", "Ventas", 1, 30)};
    for (QueueStatus &q : snap.queues)
        q.answeredToday = 12;
    serve(snap);
    EXPECT_EQ(order(), byNumber);

    // Reaches the 60 s exactly, which already counts as an alert. Moving to the front has no
    // delay; only moving back does.
    snap.queues[1].longestWaitSeconds = 60;
    serve(snap);
    EXPECT_EQ(order(), alertFirst) << "a queue in alert comes first at once";

    // Answered, then another caller past the threshold, and so on.
    const struct {
        qint64 waiting, longest;
        const char *status;
    } polls[] = {{0, 0, "Sin espera"}, {1, 62, "En alerta"}, {1, 20, "Atendiendo"}, {2, 75, "En alerta"}, {0, 0, "Sin espera"}};
    for (const auto &p : polls) {
        // The test's clock is moved by hand, so the polls are 5 s apart without any real waiting.
        // The queue drops out of alert and returns twice within the hold, and must not move.
        m_clock.advance(std::chrono::seconds(5));
        snap.queues[1].waiting = p.waiting;
        snap.queues[1].longestWaitSeconds = p.longest;
        serve(snap);
        SCOPED_TRACE(p.status);
        EXPECT_EQ(order(), alertFirst);
        // Only the position is held. The tile itself carries the figures of the latest poll, and
        // its pill the matching status.
        EXPECT_EQ(view.tiles().first()->queue().longestWaitSeconds, p.longest);
        EXPECT_TRUE(pictures::showsText(*view.tiles().first(), QString::fromUtf8(p.status)));
    }

    // Out of alert for the whole hold: back in its place, without a poll.
    m_clock.advance(QueuesView::orderHold);
    QCoreApplication::processEvents();
    EXPECT_EQ(order(), byNumber);
}

TEST_F(QueuesViewTest, TheThresholdMenuRewritesTheAlertsAtOnce)
{
    QueuesView view(services());
    show(view, {1100, 700});
    serve(tenant());
    // The menu is built on request from the current thresholds and belongs to the caller. A menu
    // built earlier does not serve to check later ticks, so the test builds a new one after each
    // change.
    std::unique_ptr<QMenu> menu(view.buildThresholdMenu());
    // Captures the menu's owner by reference, so after a reset it searches the new menu. Returns
    // null when no entry has that exact text.
    const auto find = [&](const QString &title) -> QAction * {
        for (QAction *a : menu->actions()) {
            if (a->text() == title)
                return a;
        }
        return nullptr;
    };
    ASSERT_NE(find(QStringLiteral("1:00")), nullptr);
    ASSERT_NE(find(QStringLiteral("…o haya en espera al menos")), nullptr);
    // This entry is a heading between the two groups of choices, so it cannot be picked.
    EXPECT_FALSE(find(QStringLiteral("…o haya en espera al menos"))->isEnabled());
    // Opens the menu without blocking, unlike exec, so the test can go on to take its picture.
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    snapshot(*menu, QStringLiteral("queues-threshold-menu"));
    for (const char *entry : {"1:00", "1:30", "…o haya en espera al menos"})
        EXPECT_TRUE(pictures::showsText(*menu, QString::fromUtf8(entry)));
    menu->hide();
    EXPECT_FALSE(find(QStringLiteral("1:00"))->icon().isNull()) << "the current value is ticked";
    EXPECT_TRUE(find(QStringLiteral("1:30"))->icon().isNull());
    // Triggering the entry writes 90 s to the layouts, and the button's label follows without a
    // new snapshot.
    find(QStringLiteral("1:30"))->trigger();
    EXPECT_EQ(m_layouts.layout().alerts.queueAlertWaitSeconds, 90);
    EXPECT_EQ(view.thresholdButton()->text(), QStringLiteral("Alerta: ≥ 1:30 o ≥ 4 en espera"));

    std::unique_ptr<QMenu> again(view.buildThresholdMenu());
    menu.reset(again.release());
    // With 90 s and 10 callers nothing is in alert: the most callers waiting is 5, and the longest
    // wait that counts is 10 s.
    find(QStringLiteral("10 llamadas"))->trigger();
    EXPECT_EQ(view.alertCountText(), QString()) << "no queue reaches the new thresholds";
    // Queue 9 is first straight away, with the clock not moved. The hold that keeps a flickering
    // queue in front does not apply when the user changes the thresholds.
    EXPECT_EQ(view.tiles().first()->queue().number, QStringLiteral("9"));

    std::unique_ptr<QMenu> sound(view.buildThresholdMenu());
    menu.reset(sound.release());
    QAction *toggle = find(QStringLiteral("Sonido sutil al entrar en alerta"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(m_layouts.layout().alerts.queueAlertSound);

    // A value the menu does not offer shows in the label with no tick.
    OperatorLayout layout = m_layouts.layout();
    // 75 s reads as 1:15. The layout is copied, changed and set back whole, so the 10 callers
    // chosen above survive and show in the same label.
    layout.alerts.queueAlertWaitSeconds = 75;
    m_layouts.setLayout(layout);
    EXPECT_EQ(view.thresholdButton()->text(), QStringLiteral("Alerta: ≥ 1:15 o ≥ 10 en espera"));
    std::unique_ptr<QMenu> odd(view.buildThresholdMenu());
    menu.reset(odd.release());
    for (qint64 s : QueuesView::waitChoices)
        EXPECT_TRUE(find(opview::formatCallDuration(s))->icon().isNull());
}

// Against the simulated PBX: the panel's pause button, its notice and the
// next snapshot's agent state.
TEST_F(QueuesViewTest, PausingAndResumingAnAgentReachThePbx)
{
    QueuesView view(services());
    show(view, {1180, 760});
    serveDemo();
    m_console->setQueueDetail(QStringLiteral("900"));
    ASSERT_NE(view.detailPanel(), nullptr);
    // A copy, not a reference: the panel's queue changes with the polls below, and the notices are
    // compared with this name afterwards.
    const QueueAgent agent201 = view.detailPanel()->queue().agents->at(1);
    // Guards the position used throughout the test: button 1 has to be that of agent 201, not yet
    // paused.
    ASSERT_EQ(agent201.number, QStringLiteral("201"));
    ASSERT_FALSE(agent201.paused);
    EXPECT_EQ(view.detailPanel()->pauseButtons().at(1)->text(), QStringLiteral("Pausar"));
    // The demo's day in 900: two callers waiting, the longest for 47 s, and
    // its agents as the day's counters have them.
    EXPECT_EQ(QueueDetailPanel::figures(view.detailPanel()->queue()),
              (QStringList{QStringLiteral("2"), opview::formatCallDuration(47), QStringLiteral("38"), QStringLiteral("2")}));
    for (const QString &t : QueueDetailPanel::figures(view.detailPanel()->queue()) + AgentsBar::legend(3, 1, 1))
        EXPECT_TRUE(pictures::showsText(*view.detailPanel(), t));

    view.detailPanel()->pauseButtons().at(1)->click();
    // The click only sends the request; the text turns when a later snapshot brings the agent as
    // paused. The condition asks the view for its buttons each time, since a poll redraws the
    // rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.detailPanel()->pauseButtons().at(1)->text() == QStringLiteral("Reanudar"); },
                                5000));
    // Queue and agent go out as the plain numbers the PBX knows, not as the names on the screen.
    QJsonObject body = lastBody(QStringLiteral("queue_agent"));
    EXPECT_EQ(body[QStringLiteral("queue")].toString(), QStringLiteral("900"));
    EXPECT_EQ(body[QStringLiteral("agent")].toString(), QStringLiteral("201"));
    EXPECT_EQ(body[QStringLiteral("action")].toString(), QStringLiteral("pause"));
    // Waited for separately, because the notice and the redrawn row need not arrive together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notices.items().isEmpty(); }, 5000));
    EXPECT_EQ(noticeTexts().last(), agent201.name + QStringLiteral(" en pausa en Atención al cliente"));
    EXPECT_EQ(m_notices.items().last().icon, QStringLiteral("pause.circle.fill"));
    // From the first pause on, the counters are the agents': 201 paused with 203.
    for (const QString &t : AgentsBar::legend(0, 2, 2))
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(pictures::showsText(*view.detailPanel(), t)); }, 5000)) << t.toStdString();

    view.detailPanel()->pauseButtons().at(1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.detailPanel()->pauseButtons().at(1)->text() == QStringLiteral("Pausar"); },
                                5000));
    EXPECT_EQ(lastBody(QStringLiteral("queue_agent"))[QStringLiteral("action")].toString(), QStringLiteral("unpause"));
    // Notices pile up during the test, so the count tells a new one from the earlier pause: two
    // here, three after the refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_notices.items().size() == 2; }, 5000));
    EXPECT_EQ(noticeTexts().last(), agent201.name + QStringLiteral(" vuelve a recibir llamadas"));

    // A refusal: only the service's notice, and the row stays.
    sim().forceStatus(QStringLiteral("/api/operator.php?action=queue_agent"), 200, R"({"success":false,"message":"no"})", 1);
    view.detailPanel()->pauseButtons().at(1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_notices.items().size() == 3; }, 5000));
    EXPECT_TRUE(noticeTexts().last().startsWith(QStringLiteral("No se pudo cambiar el estado del agente")));
    // The button still offers the pause: the row shows what the PBX reports, not what was asked of
    // it.
    EXPECT_EQ(view.detailPanel()->pauseButtons().at(1)->text(), QStringLiteral("Pausar"));
}

// Polls redraw the agents' rows. The keys on an agent's button stay with
// that agent, wherever the rows move, while the button still does what it
// did; when it would now do the opposite (paused from elsewhere) or its
// agent left, they go back to the queue's tile, never onto another agent's
// button. Space then presses what has them.
TEST_F(QueuesViewTest, TheKeysOnAnAgentsButtonStayWithThatAgentOrGoBackToTheQueue)
{
    QueuesView view(services());
    show(view, {1180, 760});
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    serve(tenant());
    m_console->setQueueDetail(QStringLiteral("10"));
    ASSERT_NE(view.detailPanel(), nullptr);
    // Looked up afresh each time, as a redraw may have replaced the widget that had the focus.
    const auto keys = [] { return QApplication::focusWidget(); };
    // Finds the button through the agent's name, since his row moves between polls. Buttons and
    // agents share their positions. Gives null if he is not in the queue or has no button there.
    const auto marcosButton = [&]() -> QWidget * {
        const QList<QueueAgent> agents = view.detailPanel()->queue().agents.value_or(QList<QueueAgent>{});
        for (qsizetype i = 0; i < agents.size(); ++i) {
            if (agents.at(i).name == QStringLiteral("Marcos Gil"))
                return view.detailPanel()->pauseButtons().value(i);
        }
        return nullptr;
    };
    const auto onTheQueuesTile = [&] {
        const auto *tile = qobject_cast<QueueTile *>(keys());
        return tile && tile->queue().number == QStringLiteral("10");
    };
    // Reached as a user does: Tab from the queue's tile.
    view.tiles().first()->setFocus(Qt::TabFocusReason);
    // Follows the real tab order. The limit of 12 steps ends the loop if the button cannot be
    // reached, and the assertion after it then fails.
    for (int i = 0; i < 12 && keys() != marcosButton(); ++i)
        QTest::keyClick(keys(), Qt::Key_Tab);
    ASSERT_EQ(keys(), marcosButton());

    // Starts from a fresh tenant each time and changes only the agents of Ventas, the first queue
    // and the one with a list to dereference.
    const auto withAgents = [](const std::function<void(QList<QueueAgent> &)> &change) {
        OperatorPanelSnapshot snap = tenant();
        change(*snap.queues[0].agents);
        return snap;
    };
    // Gives the position of the agent with that name; the names asked for below are in the tenant.
    // An unknown name would give the list's size, which is no valid index.
    const auto indexOf = [](const QList<QueueAgent> &agents, const char *name) {
        return std::find_if(agents.cbegin(), agents.cend(),
                            [&](const QueueAgent &a) { return a.name == QString::fromUtf8(name); })
            - agents.cbegin();
    };
    const struct {
        // Names the case in the failure trace. The cases with an agent added or removed above move
        // Marcos from row 1 to row 2 or 0, so focus kept by position would end on a colleague or
        // past the right row.
        const char *what;
        OperatorPanelSnapshot poll;
        bool kept;
    } polls[] = {
        {"a new caller waits", [] {
             OperatorPanelSnapshot snap = tenant();
             // Changes the tile and the figures but none of the agents, so the redraw must leave
             // the focus alone.
             snap.queues[0].waiting = 5;
             return snap;
         }(), true},
        {"a colleague's line changes", [] {
             OperatorPanelSnapshot snap = tenant();
             // Changes the text of Lucía's row only. Marcos's button must keep the focus although
             // a neighbour was redrawn.
             snap.extensions[0].calls[0].peerName = QStringLiteral("Talleres Sur");
             return snap;
         }(), true},
        {"an agent comes in above him",
         withAgents([](QList<QueueAgent> &a) { a.prepend(agent("103", "Nora Ruiz", PresenceState::available)); }), true},
        {"the agent above him leaves",
         withAgents([&](QList<QueueAgent> &a) { a.removeAt(indexOf(a, "Lucía Romero")); }), true},
        {"he is paused from elsewhere",
         withAgents([&](QList<QueueAgent> &a) { a[indexOf(a, "Marcos Gil")].paused = true; }), false},
        {"he leaves the queue", withAgents([&](QList<QueueAgent> &a) { a.removeAt(indexOf(a, "Marcos Gil")); }), false},
    };
    for (const auto &p : polls) {
        SCOPED_TRACE(p.what);
        // Goes back to the base state before each case, so that a pause or departure from the
        // previous one does not carry over.
        serve(tenant());
        ASSERT_NE(marcosButton(), nullptr);
        marcosButton()->setFocus(Qt::TabFocusReason);
        serve(p.poll);
        ASSERT_NE(view.detailPanel(), nullptr);
        if (p.kept) {
            ASSERT_EQ(keys(), marcosButton());
            EXPECT_EQ(static_cast<QAbstractButton *>(keys())->text(), QStringLiteral("Pausar"));
            // The button's parent is the agent's row, whose accessible name starts with his. This
            // confirms whose button has the focus, which the text "Pausar" alone would not.
            EXPECT_TRUE(keys()->parentWidget()->accessibleName().startsWith(QStringLiteral("Marcos Gil, ")))
                << keys()->parentWidget()->accessibleName().toStdString();
        } else {
            const QList<OperatorChipButton *> buttons = view.detailPanel()->pauseButtons();
            // Checked against the buttons of all the agents still listed: with the focus on any of
            // them, the next Space would act on somebody the user did not choose.
            EXPECT_FALSE(std::find(buttons.cbegin(), buttons.cend(), keys()) != buttons.cend())
                << static_cast<QAbstractButton *>(keys())->text().toStdString();
            EXPECT_TRUE(onTheQueuesTile());
        }
    }

    // From the tile, Space folds the queue away and pauses nobody.
    ASSERT_TRUE(onTheQueuesTile());
    // Taken before the key press, so the comparison below proves that Space sent no request for an
    // agent.
    const int asked = sim().requestCount(QStringLiteral("/api/operator.php?action=queue_agent"));
    QTest::keyClick(keys(), Qt::Key_Space);
    EXPECT_EQ(m_console->queueDetail(), std::nullopt);
    EXPECT_EQ(view.detailPanel(), nullptr);
    EXPECT_TRUE(onTheQueuesTile()) << "the keys stay on the tile";
    EXPECT_EQ(sim().requestCount(QStringLiteral("/api/operator.php?action=queue_agent")), asked);

    // On his button, Space pauses him at the PBX.
    serve(tenant());
    m_console->setQueueDetail(QStringLiteral("10"));
    ASSERT_NE(view.detailPanel(), nullptr);
    marcosButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keys(), Qt::Key_Space);
    // No notice has been raised in this test so far, so the first to appear is his.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notices.items().isEmpty(); }, 5000));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Marcos Gil en pausa en Ventas"));
    const QJsonObject body = lastBody(QStringLiteral("queue_agent"));
    // The full number goes to the PBX, although the row shows it as "Ext. 2345".
    EXPECT_EQ(body[QStringLiteral("agent")].toString(), QStringLiteral("12345"));
    EXPECT_EQ(body[QStringLiteral("queue")].toString(), QStringLiteral("10"));
    EXPECT_EQ(body[QStringLiteral("action")].toString(), QStringLiteral("pause"));

    // A focused tile whose queue goes leaves the keys on the tiles, not in the detail.
    view.tiles().last()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(static_cast<QueueTile *>(keys())->queue().number, QStringLiteral("9"));
    OperatorPanelSnapshot without = tenant();
    // Removes Soporte, the queue with the focused tile. Ventas stays selected with its panel open,
    // and its tile is the one that takes the focus.
    without.queues.removeAt(1);
    serve(without);
    ASSERT_NE(view.detailPanel(), nullptr);
    EXPECT_TRUE(onTheQueuesTile()) << (keys() ? keys()->metaObject()->className() : "nothing");

    // The detail closed from the keyboard hands the keys to its queue's tile.
    auto *close = view.detailPanel()->findChild<QAbstractButton *>(QStringLiteral("queue-detail-close"));
    ASSERT_NE(close, nullptr);
    // Space on the focused close button works like a click. The button goes away with the panel,
    // so without a handover the focus would be left with nothing.
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_EQ(view.detailPanel(), nullptr);
    EXPECT_TRUE(onTheQueuesTile()) << (keys() ? keys()->metaObject()->className() : "nothing");
}

// The keyboard's ring around a tile of the first row or column reads whole at
// the window's least size: nothing around the grid cuts it, at either scale.
TEST_F(QueuesViewTest, AFocusedTileShowsItsWholeRing)
{
    QueuesView view(services());
    show(view, {1100, 720});
    serve(tenant());
    ASSERT_EQ(view.body(), QueuesView::Body::grid);
    view.activateWindow();
    QueueTile *tile = view.tiles().first();
    tile->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tile->hasFocus());
    ui::FocusRing *ring = nullptr;
    // The ring is a sibling of the tile, not its child, so it can be drawn outside the tile's
    // edges. Only the one now showing is of interest.
    for (ui::FocusRing *r : tile->parentWidget()->findChildren<ui::FocusRing *>(Qt::FindDirectChildrenOnly)) {
        if (r->isShowing())
            ring = r;
    }
    ASSERT_NE(ring, nullptr) << "the tile shows a ring";
    ASSERT_TRUE(ring->isVisible());
    // The ring lies on the tile's parent, which clips it to its own rect.
    EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry()))
        << ring->geometry().y() << " against " << ring->parentWidget()->rect().height();
    // Nor is the parent cut by the scroller's viewport.
    const QRect inViewport(ring->parentWidget()->mapTo(view.window(), ring->geometry().topLeft()), ring->size());
    // Climbs three levels from the tile to reach the scroller's viewport. A change in how the grid
    // is nested in the scroller has to be followed here.
    const QWidget *viewport = tile->parentWidget()->parentWidget()->parentWidget();
    const QRect viewportRect(viewport->mapTo(view.window(), QPoint()), viewport->size());
    EXPECT_TRUE(viewportRect.contains(inViewport));

    // Drawn: the ring's colour just above and left of the tile, at either scale
    // (the tile's own outline, inside it, is red for a queue in alert).
    const pictures::Shots shots = snapshot(view, QStringLiteral("queues-tile-focus"));
    // In the view's coordinates, which are also those of the pictures once multiplied by the
    // scale.
    const QPoint topLeft = tile->mapTo(&view, QPoint());
    const auto ringNear = [&](const QImage &image, int scale) {
        int hits = 0;
        // The ring is the brand's blue, half see-through: bluish on the page.
        const auto near = [&](QPoint p) {
            const QColor c = image.pixelColor(p * scale);
            // Asks for blue clearly above both red and green, so neither a grey page nor the red
            // outline of an alert counts as a hit.
            return c.blue() - c.red() > 30 && c.blue() - c.green() > 20;
        };
        // Samples 100 points along the top and, below, 50 down the left side, 2 px outside the
        // tile and starting 30 px in from the corner.
        for (int x = topLeft.x() + 30; x < topLeft.x() + 130; ++x)
            hits += near({x, topLeft.y() - 2}) ? 1 : 0;
        for (int y = topLeft.y() + 30; y < topLeft.y() + 80; ++y)
            hits += near({topLeft.x() - 2, y}) ? 1 : 0;
        return hits;
    };
    // Out of 150 points more than 120 must match. The top gives 100 at most and the left 50, so a
    // ring missing on either side cannot pass.
    EXPECT_GT(ringNear(shots.one, 1), 120);
    EXPECT_GT(ringNear(shots.two, 2), 120);
}
