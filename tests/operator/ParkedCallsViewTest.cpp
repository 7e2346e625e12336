// The parked-calls screen and its cards: the countdown rules, the free
// extensions, what the screen shows for a snapshot, drops, and retrieving
// and parking against the simulated PBX over HTTPS.
#include "operator/QueueViewsWire.h"

#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/queues/ParkedCallsView.h"
#include "operator/views/queues/ParkedLotCard.h"
#include "ui/Theme.h"
#include "ui/views/EmptyStateView.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>

namespace {

// Both times are optional because their absence is a case of its own: no time-out means no
// countdown, and no since counts as parked for zero seconds. The peer's name and the parker stay
// unset, so a test that needs them adds them afterwards.
ParkedCall lot(const char *id, const char *number, std::optional<qint64> timeout, std::optional<QDateTime> since)
{
    ParkedCall p;
    p.id = QString::fromLatin1(id);
    p.lot = QString::fromLatin1(number);
    p.peerNumber = QStringLiteral("612345678");
    p.timeoutSeconds = timeout;
    p.since = since;
    return p;
}

// The calls list is left empty, so an entry is ruled out by presence or dnd alone unless a test
// adds a call.
OperatorExtensionDTO user(const QString &number, const QString &name, PresenceState presence, bool dnd = false)
{
    OperatorExtensionDTO e;
    e.number = number;
    e.name = name;
    e.presence = presence;
    e.dnd = dnd;
    return e;
}

} // namespace

// Pins the rules behind a card's colours against a fixed instant. Stage 1 starts when a third of
// the time-out is left, stage 2 when 30 s are left, and stage 2 wins where both apply. With 300 s
// that means stage 1 after 200 s and stage 2 after 270 s. With 90 s a third is also 30 s, so the
// card goes from 0 straight to 2 at second 60.
TEST(ParkedLotRules, UrgencyAndCountdownFollowTheTimeOut)
{
    const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    struct Case {
        std::optional<qint64> timeout;
        std::optional<qint64> parkedFor;  // absent: no "since"
        int urgency;
        std::optional<qint64> remaining;
    };
    // Each row is time-out, seconds parked, stage, seconds left. Past the time-out the remainder
    // turns negative (300 - 400 = -100). A zero time-out stays at stage 0 although it gives -50. A
    // missing since counts as zero elapsed, so 20 s is at stage 2 from the start. A since 30 s
    // ahead of the clock is also held at zero elapsed, leaving 120 and not 150.
    const Case cases[] = {
        {90, 0, 0, 90},     {90, 59, 0, 31},    {90, 60, 2, 30},   {300, 199, 0, 101}, {300, 200, 1, 100},
        {300, 269, 1, 31},  {300, 270, 2, 30},  {300, 400, 2, -100}, {std::nullopt, 50, 0, std::nullopt},
        {0, 50, 0, -50},    {20, std::nullopt, 2, 20}, {120, std::nullopt, 0, 120}, {120, -30, 0, 120},
    };
    for (const Case &c : cases) {
        // The sign is turned because since normally lies in the past: parked for 60 s is t0 minus
        // 60 s, and the row with -30 lands 30 s after t0.
        const auto since = c.parkedFor ? std::optional(t0.addSecs(-*c.parkedFor)) : std::nullopt;
        const ParkedCall p = lot("p", "701", c.timeout, since);
        // An absent value prints as -1, a number no row uses for real.
        SCOPED_TRACE(testing::Message() << "timeout " << c.timeout.value_or(-1) << " parked " << c.parkedFor.value_or(-1));
        EXPECT_EQ(ParkedLotCard::urgency(p, t0), c.urgency);
        EXPECT_EQ(ParkedLotCard::remainingSeconds(p, t0), c.remaining);
    }
    EXPECT_EQ(ParkedLotCard::accentColor(0), ui::Hue::steelBlue());
    EXPECT_EQ(ParkedLotCard::accentColor(1), ui::Color::warning());
    EXPECT_EQ(ParkedLotCard::accentColor(2), ui::Color::alert());

    // Hours appear from 3600 s on, and the minutes are then padded to two digits: 3725 is 1 h, 2
    // min and 5 s. Negative input is held at 0:00.
    for (const auto &[seconds, text] : {std::pair{3725, "1:02:05"}, std::pair{65, "1:05"}, std::pair{0, "0:00"},
                                        std::pair{-4, "0:00"}, std::pair{3600, "1:00:00"}})
        EXPECT_EQ(opview::formatCallDuration(seconds), QString::fromLatin1(text));

    ParkedCall p = lot("p", "701", 90, t0);
    p.parkedBy = QStringLiteral("100");
    EXPECT_EQ(ParkedLotCard::countdownLine(p, 0), QStringLiteral("Tiempo agotado: volviendo a quien la aparcó"))
        << "the return line never falls back to the number";
    p.parkedByName = QStringLiteral("Ana");
    // With time left the line gives the parker's name and the remainder, 75 s as 1:15. Zero itself
    // already counts as run out, as the check above shows.
    EXPECT_EQ(ParkedLotCard::countdownLine(p, 75), QStringLiteral("Vuelve a Ana en 1:15"));
    // Zero has a sentence of its own, and one call takes the pronoun "la" where several take
    // "las", so the number can't just be dropped into a single template.
    EXPECT_EQ(ParkedCallsView::countLine(0), QStringLiteral("Ninguna en espera"));
    EXPECT_EQ(ParkedCallsView::countLine(1), QStringLiteral("1 esperando a que alguien la recoja"));
    EXPECT_EQ(ParkedCallsView::countLine(3), QStringLiteral("3 esperando a que alguien las recoja"));
}

// An extension is offered when its presence is available, dnd is off and it has no call. Of the
// eight users this drops 103 (dnd), 104 (a ringing call), 105 (talking) and 106 (offline), and
// leaves four to be sorted by name.
TEST(ParkedLotRules, FreeExtensionsAreAvailableQuietAndSortedByCodePoint)
{
    OperatorExtensionDTO ringingCall = user(QStringLiteral("104"), QStringLiteral("Ringo"), PresenceState::available);
    LiveCall ringing;
    ringing.state = LiveCallState::ringing;
    // Presence alone would let 104 through, as it stays available while its call rings. The calls
    // list is what rules it out.
    ringingCall.calls = {ringing};
    const QList<OperatorExtensionDTO> users{
        user(QStringLiteral("101"), QStringLiteral("alfa"), PresenceState::available),
        user(QStringLiteral("102"), QStringLiteral("Zeta"), PresenceState::available),
        user(QStringLiteral("103"), QStringLiteral("Dora"), PresenceState::available, true),
        ringingCall,
        user(QStringLiteral("105"), QStringLiteral("Busy"), PresenceState::talking),
        user(QStringLiteral("106"), QStringLiteral("Off"), PresenceState::offline),
        user(QStringLiteral("107"), QStringLiteral("Álvaro"), PresenceState::available),
        user(QStringLiteral("108"), QString::fromUtf8("A\u0301lvaro"), PresenceState::available),
    };
    QStringList names;
    for (const OperatorExtensionDTO &e : ParkedLotCard::freeExtensions(users))
        names.append(e.number);
    // Z is U+005A, a is U+0061 and Á is U+00C1, hence 102, 101, 107. Compared raw, the decomposed
    // name of 108 would start with a plain A (U+0041) and come first, so the two spellings have to
    // compare as equal and the sort has to keep equal names in list order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("102"), QStringLiteral("101"), QStringLiteral("107"), QStringLiteral("108")}))
        << "upper case first, composed and decomposed names tie in list order";

    QList<OperatorExtensionDTO> many;
    // Numbers rise while names fall: 300 is "Ext 99" and 349 is "Ext 50", so the input is in
    // exactly the reverse of name order.
    for (int i = 0; i < 50; ++i)
        many.append(user(QString::number(300 + i), QStringLiteral("Ext %1").arg(99 - i, 2, 10, QLatin1Char('0')),
                         PresenceState::available));
    // The list is cut to 40 after sorting. Cutting first would keep Ext 99 down to Ext 60 and put
    // Ext 60 at the front instead of Ext 50.
    const auto offered = ParkedLotCard::freeExtensions(many);
    ASSERT_EQ(offered.size(), 40);
    EXPECT_EQ(offered.first().name, QStringLiteral("Ext 50"));
    EXPECT_EQ(offered.last().name, QStringLiteral("Ext 89"));
}

// Swaps the view's two actions for recorders, so a test reads what a click or a drop asked for
// without a request reaching the PBX. RetrievingAndParkingReachThePbx fills in its own Services
// instead.
class ParkedCallsViewTest : public QueueViewsWire {
protected:
    // The callbacks point at the fixture. Each view is a local of its test body, so it is gone
    // before the lists they append to.
    ParkedCallsView::Services services()
    {
        ParkedCallsView::Services s;
        s.service = m_service.get();
        s.clock = &m_clock;
        s.actions.park = [this](const QString &callId, const QString &label) { m_parks.append({callId, label}); };
        // No target means the operator's own extension; it is recorded as <own> so that it can't
        // be taken for a number.
        s.actions.retrieve = [this](const ParkedCall &p, const std::optional<QString> &target) {
            m_retrieves.append({p.id, target.value_or(QStringLiteral("<own>"))});
        };
        return s;
    }
    // Ages are counted back from the clock at the time of the call, so calling this again after
    // advancing the clock starts them afresh. 703 has 300 - 65 = 235 s left, 701 has 90 - 59 = 31
    // s, one second short of stage 2, and 702 has no time-out. The lots are out of numeric order
    // so that a sort would show.
    OperatorPanelSnapshot threeLots()
    {
        const QDateTime now = m_clock.now();
        OperatorPanelSnapshot snap;
        ParkedCall a = lot("p-703", "703", 300, now.addSecs(-65));
        a.peerName = QStringLiteral("Clínica Dental Sonrisas");
        a.parkedBy = QStringLiteral("100");
        a.parkedByName = QStringLiteral("Lucía Romero");
        ParkedCall b = lot("p-701", "701", 90, now.addSecs(-59));
        // A parker with a number but no name: the card's "Aparcada por" line falls back to the
        // number, while the countdown uses the generic words.
        b.parkedBy = QStringLiteral("200");
        ParkedCall c = lot("p-702", "702", std::nullopt, now.addSecs(-3725));
        c.peerName = QStringLiteral("Transportes Ruiz");
        snap.parked = {a, b, c};
        snap.extensions = {user(QStringLiteral("100"), QStringLiteral("Lucía Romero"), PresenceState::available),
                           user(QStringLiteral("200"), QStringLiteral("Marcos Gil"), PresenceState::talking)};
        return snap;
    }
    QList<std::pair<QString, QString>> m_parks;
    QList<std::pair<QString, QString>> m_retrieves;
};

// Follows the same card objects through time, at 0, 1, 31 and 135 s after the lots are served, so
// the figures below add up from the ages in threeLots().
TEST_F(ParkedCallsViewTest, ShowsEachLotInSnapshotOrderWithItsCountdown)
{
    ParkedCallsView view(services());
    // Nothing parked at the PBX: the poll that showing the screen starts
    // (answered whenever) brings no lot into the empty state.
    serve(OperatorPanelSnapshot{});
    show(view, {960, 640});
    // The poll started by show() has to finish first, so that no earlier answer is still on its
    // way when the three lots are served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->refreshesInFlight() == 0; }, 5000));
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.countText(), QStringLiteral("Ninguna en espera"));
    snapshot(view, QStringLiteral("parked-empty"));
    for (const char *text : {"Llamadas aparcadas", "Ninguna en espera", "No hay llamadas aparcadas"})
        EXPECT_TRUE(pictures::showsText(view, QString::fromUtf8(text)));

    serve(threeLots());
    ASSERT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.countText(), QStringLiteral("3 esperando a que alguien las recoja"));
    // A copy of the list, so the first card's pointer can be compared with the view's at the end.
    // Once 701 is gone from the panel, its pointer in this copy can no longer be relied on.
    const QList<ParkedLotCard *> cards = view.cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->parked().lot, QStringLiteral("703")) << "the snapshot's order, not sorted";
    EXPECT_EQ(cards[1]->parked().lot, QStringLiteral("701"));

    EXPECT_EQ(cards[0]->timeText(), QStringLiteral("1:05"));
    EXPECT_EQ(cards[0]->countdownText(), QStringLiteral("Vuelve a Lucía Romero en 3:55"));
    EXPECT_EQ(cards[0]->parkedByText(), QStringLiteral("Aparcada por Lucía Romero"));
    EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("Aparcada en 703: Clínica Dental Sonrisas"));
    EXPECT_EQ(cards[1]->shownUrgency(), 0);
    EXPECT_EQ(cards[1]->countdownText(), QStringLiteral("Vuelve a quien la aparcó en 0:31"));
    EXPECT_EQ(cards[1]->parkedByText(), QStringLiteral("Aparcada por 200"));
    EXPECT_EQ(cards[1]->accessibleName(), QStringLiteral("Aparcada en 701: 612345678"));
    EXPECT_EQ(cards[2]->timeText(), QStringLiteral("1:02:05"));
    EXPECT_EQ(cards[2]->countdownText(), QString()) << "no time-out, no countdown row";
    EXPECT_EQ(cards[2]->parkedByText(), QStringLiteral("Aparcada por —"));
    snapshot(view, QStringLiteral("parked-full"));
    // What the model says is what the cards show, whole.
    for (const ParkedLotCard *card : cards) {
        for (const QString &text :
             {card->parked().lot, card->timeText(), card->countdownText(), card->parkedByText()}) {
            // Lot 702 has no countdown text, and an empty string can't be looked for in a picture.
            if (!text.isEmpty()) {
                EXPECT_TRUE(pictures::showsText(view, text)) << card->parked().lot.toStdString();
            }
        }
    }
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Clínica Dental Sonrisas")));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("3 esperando a que alguien las recoja")));
    EXPECT_EQ(pictures::textColour(view, cards[0]->countdownText()), ui::Color::textSecondary()) << "calm";

    // The cards redraw every second on the injected clock.
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(cards[1]->shownUrgency(), 2) << "30 s left of 90";
    EXPECT_EQ(cards[1]->timeText(), QStringLiteral("1:00"));
    // 701 reaches 59 + 1 + 30 = 90 s, so nothing is left and its text turns. 703 is at 96 s with
    // 204 s left, well above its 100 s mark.
    m_clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(cards[1]->countdownText(), QStringLiteral("Tiempo agotado: volviendo a quien la aparcó"));
    EXPECT_EQ(cards[0]->shownUrgency(), 0);
    // This brings 703 to 65 + 1 + 30 + 104 = 200 s, the exact start of stage 1.
    m_clock.advance(std::chrono::seconds(104));
    EXPECT_EQ(cards[0]->shownUrgency(), 1) << "100 s left of 300";
    snapshot(view, QStringLiteral("parked-urgent"));
    // Urgency shows in the countdown's and the clock's colour.
    EXPECT_EQ(pictures::textColour(*cards[0], cards[0]->countdownText()), ui::Color::warning());
    EXPECT_EQ(pictures::textColour(*cards[0], cards[0]->timeText()), ui::Color::warning());
    EXPECT_EQ(pictures::textColour(*cards[1], cards[1]->countdownText()), ui::Color::alert());
    EXPECT_EQ(pictures::textColour(*cards[2], cards[2]->timeText()), ui::Color::textPrimary()) << "no time-out";

    // A lot the PBX released goes with the next snapshot; the others keep their card.
    OperatorPanelSnapshot fewer = threeLots();
    fewer.parked.removeAt(1);
    serve(fewer);
    ASSERT_EQ(view.cards().size(), 2);
    // The since of 703 is 135 s later than in the first panel, yet its card has to be the same
    // object: a changed field updates a card and doesn't replace it.
    EXPECT_EQ(view.cards()[0], cards[0]);
    EXPECT_EQ(view.countText(), QStringLiteral("2 esperando a que alguien las recoja"));
}

TEST_F(ParkedCallsViewTest, ADroppedCallIsParkedButNeverTheOwnSoftphoneCall)
{
    ParkedCallsView view(services());
    show(view, {960, 640});
    // Fast polling while on screen, slow once left, never restarted once stopped.
    EXPECT_TRUE(m_service->isPolling());
    EXPECT_EQ(m_service->pollInterval(), 1.5);
    view.hide();
    EXPECT_EQ(m_service->pollInterval(), 5);
    view.show();
    EXPECT_EQ(m_service->pollInterval(), 1.5);
    m_service->stopPolling();
    view.hide();
    // A hide that set the slow interval by starting the poll again would make this true.
    EXPECT_FALSE(m_service->isPolling());
    view.show();
    // The id is what marks the softphone's own call; the other fields look like those of an
    // ordinary one.
    const DraggableCall own{QString(ownSipCallId), QStringLiteral("201"), QStringLiteral("Tú"),
                            QStringLiteral("Cliente")};
    // No QDrag takes this data over, so the test has to own it.
    std::unique_ptr<QMimeData> ownData(own.toMimeData());
    EXPECT_FALSE(view.acceptDrop(*ownData));
    std::unique_ptr<QMimeData> parkedData(DraggableParked{QStringLiteral("p-1"), QStringLiteral("701"), QStringLiteral("x")}.toMimeData());
    EXPECT_FALSE(view.acceptDrop(*parkedData)) << "only live calls are parked here";
    QMimeData broken;
    // The MIME type is right but callId is a number, so decoding has to fail and not yield an
    // empty id.
    broken.setData(QString(DraggableCall::mimeType), "{\"callId\":7}");
    EXPECT_FALSE(view.acceptDrop(broken));
    // Returning false isn't enough: after three refusals the park action must not have run either.
    EXPECT_TRUE(m_parks.isEmpty());

    const DraggableCall call{QStringLiteral("c-100"), QStringLiteral("100"), QStringLiteral("Lucía"),
                             QStringLiteral("Talleres Norte")};
    std::unique_ptr<QMimeData> data(call.toMimeData());
    EXPECT_TRUE(view.acceptDrop(*data));
    ASSERT_EQ(m_parks.size(), 1);
    // The action gets the call's id and, as its label, the peer's name, not the name of the
    // extension it was dragged from.
    EXPECT_EQ(m_parks.first(), (std::pair{QStringLiteral("c-100"), QStringLiteral("Talleres Norte")}));

    // A payload another program made is not taken; one from inside
    // shows the dashed frame over the empty state.
    QMimeData forged;
    forged.setData(QString(DraggableCall::mimeType),
                   R"({"callId":"c-100","fromNumber":"100","fromName":"x","peerName":"y","origin":"other"})");
    // sendEvent() delivers at once and takes no ownership, so the event can live on the stack. It
    // only points at the MIME data, which has to outlive it.
    QDragEnterEvent outside(QPoint(300, 300), Qt::MoveAction, &forged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &outside);
    EXPECT_FALSE(view.dropTargeted());
    QDragEnterEvent inside(QPoint(300, 300), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &inside);
    EXPECT_TRUE(view.dropTargeted());
    snapshot(view, QStringLiteral("parked-drop-target"));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Soltar para aparcar")));
    EXPECT_EQ(pictures::textColour(view, QStringLiteral("Soltar para aparcar")), ui::Color::sky());
    // No leave or drop event follows the enter above, so the mark is taken off by hand.
    view.setDropTargeted(false);
}

TEST_F(ParkedCallsViewTest, TheCardRetrievesHereOrOntoAFreeExtension)
{
    ParkedCallsView view(services());
    show(view, {960, 640});
    OperatorPanelSnapshot snap = threeLots();
    serve(snap);
    ParkedLotCard *card = view.cards().first();
    card->recoverButton()->click();
    ASSERT_EQ(m_retrieves.size(), 1);
    EXPECT_EQ(m_retrieves.last(), (std::pair{QStringLiteral("p-703"), QStringLiteral("<own>")}));
    EXPECT_EQ(card->dragPayload(), (DraggableParked{QStringLiteral("p-703"), QStringLiteral("703"),
                                                    QStringLiteral("Clínica Dental Sonrisas")}));

    // The test owns the menu. Declared after the view, it is destroyed before it.
    std::unique_ptr<QMenu> menu(card->buildFreeMenu());
    ASSERT_EQ(menu->actions().size(), 1) << "200 is on a call";
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Lucía Romero · 100"));
    // trigger() runs the entry as a click would, without the menu being shown.
    menu->actions().first()->trigger();
    EXPECT_EQ(m_retrieves.last(), (std::pair{QStringLiteral("p-703"), QStringLiteral("100")}));

    // Built afresh on every opening: 100 turned on do-not-disturb.
    snap.extensions[0].dnd = true;
    serve(snap);
    std::unique_ptr<QMenu> none(view.cards().first()->buildFreeMenu());
    // With nobody free the menu still has one entry, a disabled line that says so, and doesn't
    // open empty.
    ASSERT_EQ(none->actions().size(), 1);
    EXPECT_EQ(none->actions().first()->text(), QStringLiteral("No hay extensiones libres"));
    EXPECT_FALSE(none->actions().first()->isEnabled());
}

// Against the simulated PBX: the screen's own wiring (the service's actions
// and notices), with the next poll showing the effect.
TEST_F(ParkedCallsViewTest, RetrievingAndParkingReachThePbx)
{
    ParkedCallsView::Services s;
    s.service = m_service.get();
    s.clock = &m_clock;
    // Here a click goes through the service to the simulated PBX, and the screen changes when the
    // following refresh brings in the new panel.
    s.actions = ParkedCallsActions::viaService(*m_service, m_notices);
    ParkedCallsView view(s);
    show(view, {960, 640});
    serveDemo();
    ASSERT_EQ(view.cards().size(), 1);
    // Copied by value, because the card goes away with the retrieval.
    const ParkedCall parked = view.cards().first()->parked();

    view.cards().first()->recoverButton()->click();
    // click() returns before the PBX has answered. Waiting runs the event loop, and it has to come
    // before the checks on the request body and the notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.showsEmptyState(); }, 5000)) << "the refresh after the action";
    const QJsonObject body = lastBody(QStringLiteral("retrieve_park"));
    EXPECT_EQ(body[QStringLiteral("park_id")].toString(), parked.id);
    // 201 is the sipUsername that the fixture stores in the keychain.
    EXPECT_EQ(body[QStringLiteral("extension")].toString(), QStringLiteral("201"));
    EXPECT_EQ(noticeTexts().last(), ParkedCallsActions::peerLabel(parked) + QStringLiteral(" recuperada en tu extensión"));
    const auto own = m_service->extension(QStringLiteral("201"));
    ASSERT_TRUE(own && !own->calls.isEmpty());
    EXPECT_EQ(own->calls.first().peerNumber, parked.peerNumber);

    // Dropping the call parks it again.
    const DraggableCall call{own->calls.first().id, QStringLiteral("201"), QStringLiteral("Tú"), QStringLiteral("Cliente VIP")};
    std::unique_ptr<QMimeData> data(call.toMimeData());
    ASSERT_TRUE(view.acceptDrop(*data));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.cards().size() == 1; }, 5000));
    EXPECT_EQ(lastBody(QStringLiteral("park"))[QStringLiteral("call_id")].toString(), call.callId);
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Cliente VIP aparcada"));

    // A refused retrieve leaves only the service's error notice.
    sim().forceStatus(QStringLiteral("/api/operator.php?action=retrieve_park"), 200, R"({"success":false,"message":"no"})", 1);
    // Counted beforehand so that one new notice is expected; a success notice beside the error
    // would push the count past that.
    const qsizetype before = m_notices.items().size();
    view.cards().first()->recoverButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_notices.items().size() == before + 1; }, 5000));
    EXPECT_TRUE(noticeTexts().last().startsWith(QStringLiteral("No se pudo recuperar la llamada aparcada")));
    EXPECT_EQ(view.cards().size(), 1);
}

// At the window's least size the card's second action reads "En…" (its whole
// label: the ellipsis is the label's own) with both of its symbols, beside
// the wide first action, at either scale.
TEST_F(ParkedCallsViewTest, TheOtherExtensionButtonReadsWholeAtTheLeastSize)
{
    ParkedCallsView view(services());
    show(view, {1100, 720});
    serve(threeLots());
    ASSERT_EQ(view.cards().size(), 3);
    snapshot(view, QStringLiteral("parked-1100"));
    for (ParkedLotCard *card : view.cards()) {
        SCOPED_TRACE(card->parked().lot.toStdString());
        OperatorChipButton *more = card->menuButton();
        EXPECT_EQ(more->text(), QStringLiteral("En…"));
        // A button narrower than its size hint would have to squeeze or cut its content.
        EXPECT_GE(more->width(), more->sizeHint().width());
        // geometry() is in the parent's coordinates, so this check and the overlap check below
        // mean something only while both buttons are direct children of the card.
        EXPECT_TRUE(card->rect().contains(more->geometry()));
        EXPECT_TRUE(pictures::showsText(*more, QStringLiteral("En…")));
        EXPECT_FALSE(more->geometry().intersects(card->recoverButton()->geometry()));
        EXPECT_TRUE(pictures::showsText(*card->recoverButton(), card->recoverButton()->text()));
    }
}
