// A card whose call changed under a resting pointer (the incoming tray's
// cards reordering, a panel card taking another call or moved down by what
// is above it, a parked chip sliding into the place of one that went)
// takes no press for the console's arming time: no drag starts, no click
// acts, nothing reaches the PBX (the backend stand-in). After that the same
// press drags or clicks the new call. A pointer that arrives after the
// change, and a card the operator scrolls under the pointer, take the
// press at once; a press held while its card's call changes is void.
#include "operator/ConsoleFixture.h"
#include "operator/OperatorTestAccess.h"

#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "operator/views/tray/IncomingCallCard.h"
#include "operator/views/tray/IncomingTray.h"
#include "operator/views/tray/OperatorParkedStrip.h"
#include "support/EventWaits.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// What changes under the pointer.
enum class Surface {
    tray,         // the expanded tray reorders: the call answered goes behind the ringing one
    panel,        // a panel card's call ends and another rings on the same line
    panelShifted, // something above the panel grows and pushes its cards down
    strip,        // a parked call is retrieved elsewhere and the next chip slides in
};
enum class Gesture { drag, click };
// Resting through the change; elsewhere until after it; or leaving the card
// after the change and coming back.
enum class Pointer { still, arrivesAfter, returns };

struct Case {
    const char *name;
    Surface surface;
    Gesture gesture;
    Pointer pointer = Pointer::still;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

LiveCall ringing(const char *id, const char *peer, const QDateTime &started, LiveCallState state = LiveCallState::ringing)
{
    LiveCall c;
    c.id = QString::fromLatin1(id);
    c.peerNumber = QString::fromLatin1(peer);
    c.direction = CallDirection::inbound;
    c.state = state;
    c.startedAt = started;
    return c;
}

OperatorExtensionDTO line(const char *number, const char *name, QList<LiveCall> calls = {})
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QString::fromUtf8(name);
    e.presence = calls.isEmpty()                                  ? PresenceState::available
                 : calls.first().state == LiveCallState::ringing ? PresenceState::ringing
                                                                 : PresenceState::talking;
    e.calls = std::move(calls);
    return e;
}

ParkedCall parkedCall(const char *id, const char *lot, const char *name)
{
    ParkedCall p;
    p.id = QString::fromLatin1(id);
    p.lot = QString::fromLatin1(lot);
    p.peerNumber = QStringLiteral("+34 600111222");
    p.peerName = QString::fromUtf8(name);
    return p;
}

class PointerDeskTest : public ConsoleFixture {
protected:
    PointerDeskTest()
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
    }
    ~PointerDeskTest() override
    {
        m_desk.reset();
        ui::setAnimationsEnabled(true);
    }

    ExtensionCardView::Services cardServices() { return ExtensionCardView::Services::of(*m_console, m_ticker, m_pulse); }

    // A window with the surface on top and, below it, the card of Diego
    // Romero (107), where drags are dropped.
    void makeDesk(Surface surface)
    {
        m_desk = std::make_unique<QWidget>();
        auto *v = new QVBoxLayout(m_desk.get());
        switch (surface) {
        case Surface::tray:
            m_console->setTrayExpanded(true);
            v->addWidget(m_tray = new IncomingTrayView(IncomingTrayView::Services::of(*m_console)));
            break;
        case Surface::panelShifted:
            v->addWidget(m_above = new QWidget);
            m_above->setFixedHeight(0);
            [[fallthrough]];
        case Surface::panel:
            v->addWidget(m_grid = new PanelCardGrid(cardServices(), {}), 1);
            break;
        case Surface::strip:
            v->addWidget(m_strip = new ParkedStrip(ParkedStrip::Services::of(*m_console)));
            break;
        }
        v->addStretch(1);
        m_target = new ExtensionCardView(cardServices());
        m_target->setInputs(inputs(line("107", "Diego Romero")));
        m_target->setFixedSize(m_target->sizeHint());
        v->addWidget(m_target);
        m_desk->resize(1000, 640);
        m_desk->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_desk.get()));
        // Away from where the cards come: the offscreen pointer stays where
        // the last test left it, and a card that appears under a resting
        // pointer has changed under it.
        QTest::mouseMove(m_desk.get(), QPoint(m_desk->width() - 2, m_desk->height() - 2));
    }

    ExtensionCardInputs inputs(OperatorExtensionDTO e) const
    {
        ExtensionCardInputs in;
        in.ext = std::move(e);
        return in;
    }

    // The poll's answer, followed at once by the service and the panel
    // (the tray follows on the next turn of the event loop).
    void apply(QList<OperatorExtensionDTO> lines, QList<ParkedCall> parked = {})
    {
        lines.prepend(line("201", "Operadora"));
        OperatorPanelSnapshot snap;
        snap.extensions = lines;
        snap.parked = parked;
        OperatorServiceTestAccess::apply(*m_service, snap);
        if (m_grid) {
            PanelCardGrid::Content c;
            c.mode = PanelCardGrid::Mode::grid;
            c.layout = m_layouts->layout();
            c.ownNumber = QStringLiteral("201");
            c.sections = {PanelSection::counting(QStringLiteral("equipo"), QStringLiteral("Equipo"), lines.mid(1))};
            m_grid->setContent(c);
        }
    }
    void serve(QList<OperatorExtensionDTO> lines, QList<ParkedCall> parked = {})
    {
        apply(std::move(lines), std::move(parked));
        ASSERT_TRUE(eventwaits::deliverPosted());
    }

    QDateTime ago(int seconds) const { return m_clock.now().addSecs(-seconds); }

    void before(Surface surface)
    {
        switch (surface) {
        case Surface::tray:
            serve({line("105", "Alicia Méndez", {ringing("c-alicia", "+34 987069537", ago(40))}),
                   line("106", "Irene Campos", {ringing("c-irene", "+34 939009886", ago(20))})});
            // The tray follows on the next turn of the event loop and lays its cards out after.
            ASSERT_TRUE(QTest::qWaitFor([this] {
                IncomingCallCard *a = trayCard("c-alicia");
                IncomingCallCard *b = trayCard("c-irene");
                return a && b && a->isVisible() && b->isVisible() && a->x() < b->x()
                       && m_tray->rect().contains(QRect(a->mapTo(m_tray, QPoint()), a->size()));
            }, 5000));
            break;
        case Surface::panel:
            serve({line("105", "Alicia Méndez", {ringing("c-first", "+34 987069537", ago(20))})});
            break;
        case Surface::panelShifted:
            // One column, so the card above sits exactly one pitch higher.
            m_grid->setFixedWidth(260);
            serve({line("105", "Alicia Méndez", {ringing("c-first", "+34 987069537", ago(20))}),
                   line("106", "Irene Campos", {ringing("c-second", "+34 939009886", ago(10))})});
            break;
        case Surface::strip:
            serve({}, {parkedCall("p1", "701", "Lucía Pérez"), parkedCall("p2", "702", "Marcos Gil Ferrer")});
            break;
        }
    }

    void after(Surface surface)
    {
        switch (surface) {
        case Surface::tray:
            serve({line("105", "Alicia Méndez", {ringing("c-alicia", "+34 987069537", ago(40), LiveCallState::talking)}),
                   line("106", "Irene Campos", {ringing("c-irene", "+34 939009886", ago(20))})});
            break;
        case Surface::panel:
            // Pressed before the event loop turns again: the press sees the change first.
            apply({line("105", "Alicia Méndez", {ringing("c-second", "+34 939009886", ago(1))})});
            break;
        case Surface::panelShifted:
            m_above->setFixedHeight(pitch());
            ASSERT_TRUE(eventwaits::deliverPosted());
            break;
        case Surface::strip:
            serve({}, {parkedCall("p2", "702", "Marcos Gil Ferrer")});
            break;
        }
    }

    ExtensionCardView *gridCard(const char *number) const
    {
        for (ExtensionCardView *c : m_grid->shownCards()) {
            if (c->inputs().ext.number == QLatin1String(number))
                return c;
        }
        return nullptr;
    }
    int pitch() const { return gridCard("106")->y() - gridCard("105")->y(); }

    // Where the pointer rests, in the desk: on the old card, at the place the
    // gesture presses.
    QPoint spot(Surface surface, Gesture gesture)
    {
        QWidget *card = nullptr;
        QPoint at;
        switch (surface) {
        case Surface::tray: {
            IncomingCallCard *old = trayCard("c-alicia");
            card = old;
            QWidget *part = gesture == Gesture::click ? static_cast<QWidget *>(old->answerButton()) : old->lineLabel();
            at = part->geometry().center();
            break;
        }
        case Surface::panel:
        case Surface::panelShifted: {
            // The card below in the shifted panel; the card above comes to the same place.
            ExtensionCardView *old = gridCard(surface == Surface::panel ? "105" : "106");
            card = old;
            // Hovered, the card shows its buttons where the press will find them.
            QTest::mouseMove(m_desk.get(), old->mapTo(m_desk.get(), old->rect().center()));
            const QRect pickup = gridCard("105")->controlRect(ExtensionCardView::Control::pickup);
            EXPECT_FALSE(pickup.isEmpty());
            at = gesture == Gesture::click ? pickup.center() : QPoint(old->width() / 2, 12);
            break;
        }
        case Surface::strip:
            card = m_strip->chips().value(0);
            at = QPoint(12, card->height() / 2);
            break;
        }
        return card->mapTo(m_desk.get(), at);
    }

    IncomingCallCard *trayCard(const char *id) const
    {
        for (IncomingCallCard *c : m_tray->cards()) {
            if (c->item().id() == QLatin1String(id))
                return c;
        }
        return nullptr;
    }

    // What the card under `at` would drag or act on: its call, or its parked call.
    QString shownAt(QPoint at) const
    {
        for (QWidget *w = m_desk->childAt(at); w; w = w->parentWidget()) {
            if (auto *card = qobject_cast<IncomingCallCard *>(w))
                return card->item().id();
            if (auto *card = qobject_cast<ExtensionCardView *>(w)) {
                const auto call = card->inputs().ext.primaryCall();
                return call ? call->id : QString();
            }
            if (auto *chip = qobject_cast<ParkedChip *>(w))
                return chip->parked().id;
        }
        return {};
    }

    static QString newCall(Surface surface)
    {
        switch (surface) {
        case Surface::tray: return QStringLiteral("c-irene");
        case Surface::panel: return QStringLiteral("c-second");
        case Surface::panelShifted: return QStringLiteral("c-first");
        case Surface::strip: return QStringLiteral("p2");
        }
        return {};
    }

    // The press, as the window hands it to the widget under the pointer.
    void press(QPoint at)
    {
        m_pressed = m_desk->childAt(at);
        ASSERT_NE(m_pressed, nullptr);
        QTest::mousePress(m_pressed, Qt::LeftButton, {}, m_pressed->mapFrom(m_desk.get(), at));
    }
    void moveHeld(QPoint to) { QTest::mouseMove(m_pressed, m_pressed->mapFrom(m_desk.get(), to)); }
    void release(QPoint at) { QTest::mouseRelease(m_pressed, Qt::LeftButton, {}, m_pressed->mapFrom(m_desk.get(), at)); }

    // Presses at `at` and drags a little way; returns the drag's data when a
    // drag started. The offscreen platform ends a drag at once, so the test
    // drops that data itself.
    std::unique_ptr<QMimeData> drag(QPoint at)
    {
        const QList<QDrag *> before = m_desk->findChildren<QDrag *>();
        press(at);
        moveHeld(at + QPoint(QApplication::startDragDistance() + 10, 0));
        std::unique_ptr<QMimeData> out;
        for (QDrag *d : m_desk->findChildren<QDrag *>()) {
            if (before.contains(d) || !d->mimeData())
                continue;
            out = std::make_unique<QMimeData>();
            for (const QString &format : d->mimeData()->formats())
                out->setData(format, d->mimeData()->data(format));
        }
        release(at + QPoint(QApplication::startDragDistance() + 10, 0));
        return out;
    }

    // Enters the drop target and drops, as a drag from this program would.
    bool dropOnTarget(const QMimeData &data)
    {
        const QPoint at = m_target->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_target, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_target, &drop);
        return drop.isAccepted();
    }

    // The PBX action the gesture leads to, and what it names.
    struct Request {
        QString action;
        QString idKey;
        QString targetKey;
        QString target;
    };
    static Request requestOf(Surface surface, Gesture gesture)
    {
        if (surface == Surface::strip)
            return {QStringLiteral("retrieve_park"), QStringLiteral("park_id"), QStringLiteral("extension"),
                    gesture == Gesture::drag ? QStringLiteral("107") : QStringLiteral("201")};
        if (gesture == Gesture::drag)
            return {QStringLiteral("transfer"), QStringLiteral("call_id"), QStringLiteral("to"), QStringLiteral("107")};
        // The answer button captures the call ringing on its line.
        return {QStringLiteral("pickup"), {}, QStringLiteral("target"),
                surface == Surface::tray ? QStringLiteral("106") : QStringLiteral("105")};
    }

    // The gesture at `at`; a drag that starts is dropped on the target.
    void act(Gesture gesture, QPoint at)
    {
        m_dragged.clear();
        if (gesture == Gesture::click) {
            press(at);
            release(at);
        } else if (const std::unique_ptr<QMimeData> data = drag(at)) {
            const auto call = DraggableCall::fromMimeData(*data);
            const auto parked = DraggableParked::fromMimeData(*data);
            m_dragged = call ? call->callId : parked ? parked->parkId : QStringLiteral("?");
            EXPECT_TRUE(dropOnTarget(*data));
        }
        // The drop asks the console on the next turn of the event loop.
        EXPECT_TRUE(eventwaits::deliverPosted());
    }

    LiveTicker m_ticker{m_clock};
    PulseDriver m_pulse{m_clock};
    std::unique_ptr<QWidget> m_desk;
    IncomingTrayView *m_tray = nullptr;
    PanelCardGrid *m_grid = nullptr;
    ParkedStrip *m_strip = nullptr;
    QWidget *m_above = nullptr;
    ExtensionCardView *m_target = nullptr;
    QWidget *m_pressed = nullptr;
    QString m_dragged;
};

class ChangedUnderPointerTest : public PointerDeskTest, public ::testing::WithParamInterface<Case> {};
class HeldPressTest : public PointerDeskTest, public ::testing::WithParamInterface<Gesture> {};

} // namespace

TEST_P(ChangedUnderPointerTest, ThePressWaitsTheArmingTimeAfterTheCallUnderThePointerChanged)
{
    const Case &c = GetParam();
    makeDesk(c.surface);
    before(c.surface);
    const QPoint at = spot(c.surface, c.gesture);
    const QString old = shownAt(at);
    ASSERT_FALSE(old.isEmpty());
    const QPoint elsewhere = m_target->mapTo(m_desk.get(), QPoint(5, 5));
    QTest::mouseMove(m_desk.get(), c.pointer == Pointer::arrivesAfter ? elsewhere : at);

    after(c.surface);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAt(at) == newCall(c.surface); }, 5000))
        << "under the pointer: " << shownAt(at).toStdString();
    const Request expected = requestOf(c.surface, c.gesture);

    m_clock.advance(200ms);
    if (c.pointer == Pointer::returns)
        QTest::mouseMove(m_desk.get(), elsewhere);
    if (c.pointer == Pointer::still) {
        act(c.gesture, at);
        EXPECT_TRUE(m_dragged.isEmpty()) << "0.2 s after the change no drag starts, yet " << m_dragged.toStdString()
                                         << " dragged";
        ASSERT_TRUE(actionsDone());
        EXPECT_EQ(requests(expected.action), 0);
        m_clock.advance(600ms);
    } else {
        QTest::mouseMove(m_desk.get(), at);
    }

    act(c.gesture, at);
    if (c.gesture == Gesture::drag) {
        EXPECT_EQ(m_dragged, newCall(c.surface)) << "the new call drags";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(expected.action) == 1; }, 10000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(requests(expected.action), 1) << "one request: the earlier press sent none";
    const QJsonObject body = lastBody(expected.action);
    if (!expected.idKey.isEmpty()) {
        EXPECT_EQ(body[expected.idKey].toString(), newCall(c.surface));
    }
    EXPECT_EQ(body[expected.targetKey].toString(), expected.target);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, ChangedUnderPointerTest,
    ::testing::Values(Case{"TrayDrag", Surface::tray, Gesture::drag}, Case{"TrayAnswer", Surface::tray, Gesture::click},
                      Case{"PanelDrag", Surface::panel, Gesture::drag},
                      Case{"PanelCapture", Surface::panel, Gesture::click},
                      Case{"ShiftedPanelDrag", Surface::panelShifted, Gesture::drag},
                      Case{"ShiftedPanelCapture", Surface::panelShifted, Gesture::click},
                      Case{"StripDrag", Surface::strip, Gesture::drag},
                      Case{"StripRetrieve", Surface::strip, Gesture::click},
                      Case{"TrayDragPointerArrivesAfter", Surface::tray, Gesture::drag, Pointer::arrivesAfter},
                      Case{"PanelCapturePointerArrivesAfter", Surface::panel, Gesture::click, Pointer::arrivesAfter},
                      Case{"StripRetrievePointerArrivesAfter", Surface::strip, Gesture::click, Pointer::arrivesAfter},
                      Case{"TrayDragPointerComesBack", Surface::tray, Gesture::drag, Pointer::returns},
                      Case{"PanelDragPointerComesBack", Surface::panel, Gesture::drag, Pointer::returns}),
    [](const ::testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });

// The press came before the change: however long it is held after, its
// drag does not start and its release clicks nothing; the next press is the
// new call's.
TEST_P(HeldPressTest, APressHeldWhileItsCardTakesAnotherCallIsVoid)
{
    const Gesture gesture = GetParam();
    makeDesk(Surface::panel);
    before(Surface::panel);
    const QPoint at = spot(Surface::panel, gesture);
    QTest::mouseMove(m_desk.get(), at);
    press(at);
    after(Surface::panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAt(at) == newCall(Surface::panel); }, 5000));
    ASSERT_TRUE(eventwaits::deliverPosted());
    m_clock.advance(800ms);

    const QList<QDrag *> before = m_desk->findChildren<QDrag *>();
    if (gesture == Gesture::drag)
        moveHeld(at + QPoint(QApplication::startDragDistance() + 10, 0));
    EXPECT_EQ(m_desk->findChildren<QDrag *>(), before) << "no drag starts";
    release(at);
    ASSERT_TRUE(eventwaits::deliverPosted());
    ASSERT_TRUE(actionsDone());
    const Request expected = requestOf(Surface::panel, gesture);
    EXPECT_EQ(requests(expected.action), 0);

    act(gesture, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(expected.action) == 1; }, 10000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(requests(expected.action), 1);
    if (gesture == Gesture::drag) {
        EXPECT_EQ(m_dragged, newCall(Surface::panel));
        EXPECT_EQ(lastBody(expected.action)[expected.idKey].toString(), newCall(Surface::panel));
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures, HeldPressTest, ::testing::Values(Gesture::drag, Gesture::click),
                         [](const ::testing::TestParamInfo<Gesture> &row) {
                             return std::string(row.param == Gesture::drag ? "Drag" : "Capture");
                         });

// Cards the operator scrolls under the pointer are what they look at: the
// first press after the wheel drags the card now there.
TEST_F(PointerDeskTest, ACardScrolledUnderThePointerTakesThePressAtOnce)
{
    makeDesk(Surface::panel);
    m_grid->setFixedHeight(260);
    QList<OperatorExtensionDTO> lines;
    for (int i = 0; i < 40; ++i) {
        const QByteArray number = QByteArray::number(110 + i);
        const QByteArray id = "c-" + number;
        lines.append(line(number.constData(), "Línea", {ringing(id.constData(), "+34 600000000", ago(5))}));
    }
    serve(lines);
    ExtensionCardView *first = m_grid->shownCards().value(0);
    ASSERT_NE(first, nullptr);
    const QPoint at = first->mapTo(m_desk.get(), QPoint(first->width() / 2, 12));
    QTest::mouseMove(m_desk.get(), at);
    const QString old = shownAt(at);

    // Notch by notch, until another card is under the pointer.
    QString now = old;
    for (int notch = 0; notch < 20 && (now == old || now.isEmpty()); ++notch) {
        QWheelEvent wheel(QPointF(at), QPointF(m_desk->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system hands it over, so it climbs from the card to the scroll area.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(m_desk->windowHandle(), &wheel);
        ASSERT_TRUE(eventwaits::deliverPosted());
        now = shownAt(at);
    }
    ASSERT_GT(m_grid->verticalScrollBar()->value(), 0) << "the wheel scrolls the panel";
    ASSERT_FALSE(now.isEmpty());
    ASSERT_NE(now, old);

    act(Gesture::drag, at);
    EXPECT_EQ(m_dragged, now);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("transfer")) == 1; }, 10000));
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("call_id")].toString(), now);
}
