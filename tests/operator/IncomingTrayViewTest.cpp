// The incoming tray on screen and its call cards: the header's counts and
// longest wait against the ring thresholds, how many cards fit and the tile
// for the rest, the expanded grid, and each card's look, texts and actions
// (answer, transfer, park, two-step reject, drag).
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/panel/OperatorPanelHeader.h"
#include "operator/views/tray/IncomingCallCard.h"
#include "operator/views/tray/IncomingTray.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Notices.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

OperatorExtensionDTO line(const char *number, const char *name, PresenceState presence, QList<LiveCall> calls)
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QString::fromUtf8(name);
    e.presence = presence;
    e.calls = std::move(calls);
    return e;
}

LiveCall inbound(const char *id, const char *peer, LiveCallState state, std::optional<QDateTime> started,
                 std::optional<QString> peerName = std::nullopt, std::optional<QString> viaQueue = std::nullopt)
{
    return LiveCall{QString::fromLatin1(id), QString::fromLatin1(peer), std::move(peerName), CallDirection::inbound,
                    state, started, std::move(viaQueue)};
}

class IncomingTrayViewTest : public ::testing::Test {
protected:
    IncomingTrayViewTest()
    {
        ui::loadBundledFonts();
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators c;
        c.log = &m_basics.log;
        c.events = &m_basics.events;
        c.keychain = &m_keychain;
        c.clock = &m_clock;
        m_service = std::make_unique<OperatorService>(c);
        m_store = std::make_unique<OperatorLayoutStore>(m_keychain);
        m_console = std::make_unique<OperatorConsole>(m_basics.console(*m_service, *m_store, m_notices, m_clock));
    }
    ~IncomingTrayViewTest() override { m_tray.reset(); }

    IncomingCallActions recording()
    {
        IncomingCallActions a;
        a.pickup = [this](const QString &n) { m_did.append(QStringLiteral("pickup ") + n); };
        a.transfer = [this](const PaletteTransferSource &s) {
            m_did.append(QStringLiteral("transfer ") + s.call.id + QLatin1Char(' ') + s.from.number);
        };
        a.park = [this](const QString &id, const QString &label) { m_did.append(QStringLiteral("park ") + id + QLatin1Char(' ') + label); };
        a.reject = [this](const QString &id, const QString &label) {
            m_did.append(QStringLiteral("reject ") + id + QLatin1Char(' ') + label);
        };
        a.contactName = [](const QString &number) -> std::optional<QString> {
            if (number.endsWith(QStringLiteral("612345678")))
                return QStringLiteral("Ferretería Sanz");
            return std::nullopt;
        };
        return a;
    }
    void makeTray(int width = 1000, LiveTicker *ticker = nullptr)
    {
        IncomingTrayView::Services s;
        s.service = m_service.get();
        s.store = m_store.get();
        s.console = m_console.get();
        s.actions = recording();
        s.clock = &m_clock;
        s.ticker = ticker;
        m_tray = std::make_unique<IncomingTrayView>(s);
        m_tray->resize(width, 200);
        m_tray->show();
        QCoreApplication::processEvents();
        // The offscreen pointer rests on the window's corner: take it away,
        // so calls that come and go move the cards.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(m_tray.get(), &leave);
    }
    void serve(const QList<OperatorExtensionDTO> &lines)
    {
        OperatorPanelSnapshot snap;
        snap.extensions = lines;
        QueueStatus q;
        q.number = QStringLiteral("8001");
        q.name = QStringLiteral("Soporte");
        snap.queues = {q};
        OperatorServiceTestAccess::apply(*m_service, snap);
        // The tray follows a poll on the next turn of the event loop and
        // lays its cards out on the one after.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // n calls on lines 101..: the first `ringing` ring, the rest talk.
    QList<OperatorExtensionDTO> calls(int n, int ringing)
    {
        QList<OperatorExtensionDTO> out;
        for (int i = 0; i < n; ++i) {
            const QByteArray number = QByteArray::number(101 + i);
            const QByteArray id = "c" + QByteArray::number(i);
            const QByteArray peer = "61100000" + QByteArray::number(i);
            const bool rings = i < ringing;
            out.append(line(number.constData(), "Ana García", rings ? PresenceState::ringing : PresenceState::talking,
                            {inbound(id.constData(), peer.constData(), rings ? LiveCallState::ringing : LiveCallState::talking,
                                     m_clock.now().addSecs(-5 - i))}));
        }
        return out;
    }
    QStringList cardIds() const
    {
        QStringList out;
        for (IncomingCallCard *c : m_tray->cards())
            out.append(c->item().id());
        return out;
    }
    // Kept at scale 1 and 2; the tray's texts fit and its parts stay apart,
    // and each card shows its caller and time whole.
    void keep(const QString &name)
    {
        pictures::keep(*m_tray, QStringLiteral("operator"), name);
        EXPECT_TRUE(pictures::readable(*m_tray)) << name.toStdString();
        for (IncomingCallCard *card : m_tray->cards()) {
            EXPECT_TRUE(pictures::showsText(*card, card->title())) << name.toStdString();
            EXPECT_TRUE(pictures::showsText(*card, card->timeLabel()->text())) << name.toStdString();
        }
    }

    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_secrets;
    KeychainManager m_keychain{m_secrets, QDir::tempPath() + QStringLiteral("/incoming-tray-view.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<OperatorLayoutStore> m_store;
    std::unique_ptr<OperatorConsole> m_console;
    std::unique_ptr<IncomingTrayView> m_tray;
    QStringList m_did;
};

} // namespace

TEST(IncomingTrayFit, CardsPerRowAndTheTile)
{
    const struct {
        qreal width;
        int total;
        int visible;
    } cases[] = {{1000, 3, 3}, {1000, 4, 2}, {1000, 9, 2}, {600, 1, 1}, {600, 2, 1}, {200, 5, 1}, {1400, 4, 4}, {1400, 5, 4}, {1400, 6, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(IncomingTrayView::visibleCount(c.width, c.total), c.visible) << c.width << " " << c.total;
    EXPECT_EQ(IncomingTrayView::perRow(1000), 3);
    EXPECT_EQ(IncomingTrayView::perRow(600), 1);
}

TEST_F(IncomingTrayViewTest, HeaderCountsAndTheLongestWait)
{
    makeTray();
    EXPECT_TRUE(m_tray->emptyText()->isVisibleTo(m_tray.get()));
    EXPECT_FALSE(m_tray->ringingPill()->isVisibleTo(m_tray.get()));
    EXPECT_TRUE(m_tray->cards().isEmpty());
    keep(QStringLiteral("incoming-tray-empty"));
    EXPECT_TRUE(pictures::showsText(*m_tray, m_tray->emptyText()->text()));

    serve(calls(2, 0));
    EXPECT_FALSE(m_tray->emptyText()->isVisibleTo(m_tray.get()));
    EXPECT_EQ(m_tray->ringingPill()->text(), QStringLiteral("0 sonando"));
    EXPECT_EQ(m_tray->inProgressPill()->text(), QStringLiteral("2 en curso"));
    EXPECT_FALSE(m_tray->longestWait()->isVisibleTo(m_tray.get()));
    EXPECT_FALSE(m_tray->hint()->isVisibleTo(m_tray.get()));
    EXPECT_FALSE(m_tray->bellPulses());

    // One call ringing since now: green, orange from 15 s, red from 30 s.
    QList<OperatorExtensionDTO> lines = calls(2, 0);
    lines.append(line("150", "Recepción", PresenceState::ringing,
                      {inbound("ring", "699000000", LiveCallState::ringing, m_clock.now())}));
    serve(lines);
    EXPECT_EQ(m_tray->ringingPill()->text(), QStringLiteral("1 sonando"));
    EXPECT_TRUE(m_tray->hint()->isVisibleTo(m_tray.get()));
    EXPECT_TRUE(m_tray->bellPulses());
    ASSERT_TRUE(m_tray->longestWait()->isVisibleTo(m_tray.get()));
    const struct {
        int at;
        int level;
        const char *time;
    } stages[] = {{14, 0, "0:14"}, {15, 1, "0:15"}, {29, 1, "0:29"}, {30, 2, "0:30"}, {75, 2, "1:15"}};
    int at = 0;
    for (const auto &s : stages) {
        m_clock.advance(std::chrono::seconds(s.at - at));
        at = s.at;
        EXPECT_EQ(m_tray->longestWaitLevel(), s.level) << s.at;
        EXPECT_EQ(m_tray->longestWaitTime()->text(), QString::fromLatin1(s.time));
    }
    // Only the first ringing card is the one Space answers.
    ASSERT_EQ(cardIds().first(), QStringLiteral("ring"));
    EXPECT_TRUE(m_tray->cards().first()->isOldest());
    EXPECT_FALSE(m_tray->cards().at(1)->isOldest());
}

namespace {

// Counts the paint events and layout requests of a widget and everything in it.
class Repaints final : public QObject {
public:
    explicit Repaints(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    ~Repaints() override { qApp->removeEventFilter(this); }
    QStringList painted;
    int layoutRequests = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || (watched != m_root && !m_root->isAncestorOf(static_cast<QWidget *>(watched))))
            return false;
        if (event->type() == QEvent::Paint)
            painted.append(QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName());
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        return false;
    }

private:
    QWidget *m_root;
};

} // namespace

// A poll in which only what the tray does not show moved (a line without a
// call goes to do-not-disturb) repaints nothing in it; a new second redraws
// the times alone and lays nothing out again.
TEST_F(IncomingTrayViewTest, APollOrASecondRepaintsOnlyWhatItChanged)
{
    makeTray();
    QList<OperatorExtensionDTO> lines = calls(5, 2);
    lines.append(line("150", "Recepción", PresenceState::available, {}));
    serve(lines);
    ASSERT_EQ(m_tray->cards().size(), 2);
    const QString wait = m_tray->longestWaitTime()->text();
    // What the first poll left to lay out is done first.
    QCoreApplication::processEvents();
    {
        Repaints repaints(m_tray.get());
        lines.last().dnd = true;
        serve(lines);
        EXPECT_TRUE(repaints.painted.isEmpty()) << repaints.painted.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(repaints.layoutRequests, 0);
    }
    Repaints repaints(m_tray.get());
    m_clock.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_NE(m_tray->longestWaitTime()->text(), wait);
    EXPECT_EQ(repaints.layoutRequests, 0) << "a new second moves nothing";
    EXPECT_TRUE(repaints.painted.contains(QStringLiteral("QLabel "))) << "the times";
    for (const QString &w : std::as_const(repaints.painted))
        EXPECT_FALSE(w.contains(QStringLiteral("Button")) || w.contains(QStringLiteral("Pill"))) << "unchanged: " << w.toStdString();
    // A card's time paints the card's own surface: the card is not drawn
    // again beneath it.
    EXPECT_FALSE(repaints.painted.contains(QStringLiteral("IncomingCallCard incomingCallCard")))
        << repaints.painted.join(QStringLiteral(", ")).toStdString();
}

// On the shared ticker the longest wait and the oldest card's time are the
// same figure and turn together, whatever the call's start within a second.
TEST_F(IncomingTrayViewTest, TheLongestWaitTurnsWithTheCardsTimes)
{
    LiveTicker ticker(m_clock);
    makeTray(1000, &ticker);
    serve({line("150", "Recepción", PresenceState::ringing,
                {inbound("ring", "699000000", LiveCallState::ringing, m_clock.now().addMSecs(-5500))})});
    ASSERT_EQ(m_tray->cards().size(), 1);
    for (int i = 0; i < 12; ++i) {
        m_clock.advance(std::chrono::milliseconds(250));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_tray->longestWaitTime()->text(), m_tray->cards().first()->timeLabel()->text()) << i;
    }
    EXPECT_EQ(m_tray->longestWaitTime()->text(), QStringLiteral("0:08"));
    m_tray->hide();
    EXPECT_FALSE(ticker.isSubscribed(m_tray.get())) << "out of sight, no ticks";
    m_tray.reset();
}

TEST_F(IncomingTrayViewTest, RowTileAndExpandedGrid)
{
    makeTray();
    serve(calls(3, 1));
    EXPECT_EQ(m_tray->cards().size(), 3);
    EXPECT_EQ(m_tray->overflowTile(), nullptr);
    EXPECT_FALSE(m_tray->expandToggle()->isVisibleTo(m_tray.get()));

    serve(calls(5, 4));
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("c3"), QStringLiteral("c2")}));
    ASSERT_NE(m_tray->overflowTile(), nullptr);
    auto *tile = qobject_cast<QAbstractButton *>(m_tray->overflowTile());
    EXPECT_EQ(tile->text(), QStringLiteral("+3 2 sonando"));
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("3 llamadas más. Ver todas"));
    EXPECT_TRUE(m_tray->expandToggle()->isVisibleTo(m_tray.get()));
    EXPECT_EQ(m_tray->expandToggle()->text(), QStringLiteral("Ver todas (5)"));
    IncomingCallCard *first = m_tray->cards().first();
    keep(QStringLiteral("incoming-tray"));
    for (const QString &text : {m_tray->ringingPill()->text(), m_tray->inProgressPill()->text(),
                                m_tray->expandToggle()->text(), tile->text()})
        EXPECT_TRUE(pictures::showsText(*m_tray, text));

    tile->click();
    EXPECT_TRUE(m_console->trayExpanded());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tray->cards().size(), 5);
    EXPECT_EQ(m_tray->cards().first(), first); // the same card, moved into the grid
    EXPECT_EQ(m_tray->expandToggle()->text(), QStringLiteral("Contraer"));
    // Expanded, every card shows whole: none is cut to a strip.
    m_tray->resize(1000, 700);
    QCoreApplication::processEvents();
    for (IncomingCallCard *card : m_tray->cards())
        EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect()) << card->item().id().toStdString();
    keep(QStringLiteral("incoming-tray-expanded"));
    EXPECT_TRUE(pictures::showsText(*m_tray, QStringLiteral("Contraer")));
    m_tray->expandToggle()->click();
    EXPECT_FALSE(m_console->trayExpanded());
    EXPECT_EQ(m_tray->cards().size(), 2);

}

// Expanded, the cards share the tray's width in as many columns as fit and
// the grid is as tall as its rows; only past the whole rows that half the
// window holds does it scroll, and then in the same columns.
TEST_F(IncomingTrayViewTest, TheExpandedTrayFillsItsWidthAndGrowsWithItsCalls)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins({});
    IncomingTrayView::Services s;
    s.service = m_service.get();
    s.store = m_store.get();
    s.console = m_console.get();
    s.actions = recording();
    s.clock = &m_clock;
    auto *tray = new IncomingTrayView(s, &window);
    column->addWidget(tray);
    column->addStretch(1);
    window.resize(880, 720);
    window.show();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tray, &leave);
    m_console->setTrayExpanded(true);
    auto *grid = tray->findChild<QScrollArea *>();
    ASSERT_NE(grid, nullptr);

    struct Shape {
        QList<int> lefts;
        int width = 0;
        int right = 0;
    };
    const auto shape = [&] {
        Shape out;
        for (IncomingCallCard *card : tray->cards()) {
            const QPoint at = card->mapTo(tray, QPoint(0, 0));
            if (!out.lefts.contains(at.x()))
                out.lefts.append(at.x());
            out.width = card->width();
            out.right = std::max(out.right, at.x() + card->width());
        }
        return out;
    };

    serve(calls(4, 4));
    ASSERT_EQ(tray->cards().size(), 4);
    const Shape four = shape();
    EXPECT_EQ(four.lefts.size(), 2) << "two columns of at least 280 in 848";
    EXPECT_GE(four.right, tray->width() - 16 - 1) << "the cards reach the tray's right inset";
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible()) << "two rows, all in sight";
    for (IncomingCallCard *card : tray->cards())
        EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect()) << card->item().id().toStdString();
    pictures::keep(window, QStringLiteral("operator"), QStringLiteral("incoming-tray-expanded-fills"));

    // More calls than half the window holds: whole rows, then a scroll bar,
    // in the same columns at the same width.
    QApplication::sendEvent(tray, &leave);
    serve(calls(12, 6));
    ASSERT_EQ(tray->cards().size(), 12);
    const Shape twelve = shape();
    EXPECT_EQ(twelve.lefts, four.lefts);
    EXPECT_EQ(twelve.width, four.width);
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_LE(grid->height(), window.height() / 2);
    int whole = 0;
    for (IncomingCallCard *card : tray->cards()) {
        const QRect shown = card->visibleRegion().boundingRect();
        whole += shown == card->rect();
        EXPECT_TRUE(shown.isEmpty() || shown == card->rect()) << card->item().id().toStdString() << " shows in part";
    }
    EXPECT_EQ(whole % 2, 0) << "whole rows in sight";
    EXPECT_GE(whole, 4);
    pictures::keep(window, QStringLiteral("operator"), QStringLiteral("incoming-tray-expanded-scrolls"));
}

// Calls that come and go while the pointer is over the tray do not move the
// cards under it; they take their places once the pointer leaves.
TEST_F(IncomingTrayViewTest, CardsHoldTheirPlacesUnderThePointer)
{
    makeTray();
    serve(calls(3, 3));
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c0")}));
    const QRect second = m_tray->cards().at(1)->geometry();

    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    QApplication::sendEvent(m_tray.get(), &enter);
    QList<OperatorExtensionDTO> lines = calls(3, 3);
    lines.removeAt(2); // c2, the first card, is answered elsewhere
    lines[0].calls[0].state = LiveCallState::talking;
    serve(lines);
    // A call the PBX stopped listing is let go after a grace period.
    m_clock.advance(std::chrono::milliseconds(qint64(OperatorService::callGrace * 1000) + 1000));
    serve(lines);
    EXPECT_TRUE(m_tray->holdsLayout());
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c0")}));
    EXPECT_EQ(m_tray->cards().at(1)->geometry(), second) << "the card under the pointer stays put";
    EXPECT_EQ(m_tray->cards().at(2)->item().call.state, LiveCallState::talking) << "its contents still follow the call";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_tray.get(), &leave);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_tray->holdsLayout());
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("c1"), QStringLiteral("c0")}));

    // The expand button still works under the pointer.
    QApplication::sendEvent(m_tray.get(), &enter);
    serve(calls(5, 5));
    m_tray->expandToggle()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tray->cards().size(), 5);
}

// Under the pointer the cards keep their places, but a call that starts to
// ring is counted and gets its card at once, after the ones that stay. A
// call's clock and its place in the tray run from the first start the tray
// saw, not from the one its line reports once the PBX restarts it on answer.
TEST_F(IncomingTrayViewTest, UnderThePointerANewCallIsCountedAndShownAndKeepsItsFirstStart)
{
    makeTray();
    const QDateTime rangAt = m_clock.now().addSecs(-70);
    const QDateTime ireneRangAt = rangAt.addSecs(4);
    const auto diegoAnswered = [&] {
        // The PBX restarted Diego's clock on answering, six seconds in.
        return line("101", "Diego Martín", PresenceState::talking,
                    {inbound("c-diego", "611000001", LiveCallState::talking, rangAt.addSecs(6))});
    };
    const auto irene = [&](PresenceState presence, LiveCallState state) {
        return line("102", "Irene Campos", presence, {inbound("c-irene", "622000002", state, ireneRangAt)});
    };
    const auto elapsed = [&](const QDateTime &since) { return opview::formatCallDuration(since.secsTo(m_clock.now())); };
    serve({line("101", "Diego Martín", PresenceState::ringing,
                {inbound("c-diego", "611000001", LiveCallState::ringing, rangAt)})});
    ASSERT_EQ(cardIds(), QStringList{QStringLiteral("c-diego")});
    serve({diegoAnswered()});
    ASSERT_EQ(m_tray->cards().size(), 1);
    EXPECT_EQ(m_tray->cards().at(0)->item().call.startedAt, rangAt);
    EXPECT_EQ(m_tray->cards().at(0)->timeLabel()->text(), elapsed(rangAt)) << "the clock runs from the ring";
    EXPECT_EQ(m_tray->ringingPill()->text(), QStringLiteral("0 sonando"));

    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    QApplication::sendEvent(m_tray.get(), &enter);
    const QRect diegoPlace = m_tray->cards().at(0)->geometry();
    serve({diegoAnswered(), irene(PresenceState::ringing, LiveCallState::ringing)});
    EXPECT_EQ(m_tray->ringingPill()->text(), QStringLiteral("1 sonando"));
    EXPECT_EQ(m_tray->inProgressPill()->text(), QStringLiteral("1 en curso"));
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("c-diego"), QStringLiteral("c-irene")}))
        << "the new call has its card, after the one under the pointer";
    EXPECT_EQ(m_tray->cards().at(0)->geometry(), diegoPlace) << "the card under the pointer stays put";
    EXPECT_TRUE(m_tray->cards().at(1)->isVisible());
    EXPECT_TRUE(m_tray->holdsLayout());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_tray.get(), &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("c-irene"), QStringLiteral("c-diego")})) << "ringing first";

    // Both answered: Diego rang first, so he stays first, although his line
    // now reports a later start than Irene's.
    serve({diegoAnswered(), irene(PresenceState::talking, LiveCallState::talking)});
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("c-diego"), QStringLiteral("c-irene")}));
    EXPECT_EQ(m_tray->cards().at(0)->timeLabel()->text(), elapsed(rangAt));
    EXPECT_EQ(m_tray->cards().at(1)->timeLabel()->text(), elapsed(ireneRangAt));
}

// Narrow: one card and a tile; the tile says "en curso" when none of the rest rings.
TEST_F(IncomingTrayViewTest, NarrowRowShowsOneCardAndATile)
{
    makeTray(600);
    serve(calls(2, 1));
    EXPECT_EQ(m_tray->cards().size(), 1);
    auto *tile = qobject_cast<QAbstractButton *>(m_tray->overflowTile());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->text(), QStringLiteral("+1 en curso"));

    // A narrow header keeps its counts and its toggle whole; the keyboard hint gives way.
    serve(calls(5, 3));
    m_tray->resize(560, 200);
    QCoreApplication::processEvents();
    for (QWidget *w : {static_cast<QWidget *>(m_tray->ringingPill()), static_cast<QWidget *>(m_tray->inProgressPill()),
                       static_cast<QWidget *>(m_tray->expandToggle())})
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
    EXPECT_EQ(m_tray->width(), 560) << "the header does not widen the tray";
    EXPECT_FALSE(m_tray->hint()->isVisibleTo(m_tray.get()));
    m_tray->resize(1400, 200);
    QCoreApplication::processEvents();
    for (QWidget *w : {static_cast<QWidget *>(m_tray->hint()), m_tray->longestWait()}) {
        EXPECT_TRUE(w->isVisibleTo(m_tray.get()));
        EXPECT_GE(w->width(), w->sizeHint().width()) << "shown whole";
    }
}

// Off screen the tray lets the polls go by; shown again, it shows the last
// one's calls. The calls the tile stands for get no card of their own.
TEST_F(IncomingTrayViewTest, OffScreenTheTrayWaitsAndCatchesUpWhenShown)
{
    makeTray(600);
    serve(calls(2, 1));
    ASSERT_EQ(m_tray->ringingPill()->text(), QStringLiteral("1 sonando"));
    m_tray->hide();
    serve(calls(5, 3));
    EXPECT_EQ(m_tray->ringingPill()->text(), QStringLiteral("1 sonando")) << "nothing rebuilt off screen";

    m_tray->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tray->ringingPill()->text(), QStringLiteral("3 sonando"));
    EXPECT_EQ(m_tray->inProgressPill()->text(), QStringLiteral("2 en curso"));
    EXPECT_EQ(cardIds(), QStringList{QStringLiteral("c2")});
    EXPECT_EQ(qobject_cast<QAbstractButton *>(m_tray->overflowTile())->text(), QStringLiteral("+4 2 sonando"));
    EXPECT_LE(m_tray->findChildren<IncomingCallCard *>().size(), 2)
        << "the card shown and the one shown before, none for the rest";
}

TEST_F(IncomingTrayViewTest, CardLooksTextsAndActions)
{
    OperatorAlertSettings alerts;
    const QDateTime now = m_clock.now();
    OperatorExtensionDTO ana = line("105", "Ana García", PresenceState::ringing, {});
    TrayItem ringing{ana, inbound("r1", "34612345678", LiveCallState::ringing, now, QStringLiteral("Sanz SL")),
                     QStringLiteral("Soporte")};
    IncomingCallCard card(ringing, true, alerts, recording(), m_clock);
    card.resize(300, 104);
    EXPECT_EQ(card.title(), QStringLiteral("Ferretería Sanz"));
    EXPECT_EQ(card.subtitle(), QStringLiteral("34612345678 · Vía Soporte"));
    EXPECT_EQ(card.accessibleText(), QStringLiteral("Llamada sonando de Ferretería Sanz, En Ana García"));
    EXPECT_TRUE(card.lineLabel()->text().startsWith(QStringLiteral("Suena en ")));
    EXPECT_EQ(card.answerButton()->toolTip(), QStringLiteral("Atender en tu extensión (Espacio)"));
    EXPECT_EQ(card.timeLabel()->toolTip(), QStringLiteral("Tiempo sonando"));
    ASSERT_NE(card.rejectButton(), nullptr);

    // Level stages: 15 and 30 s by default; critical below warning skips level 1.
    const struct {
        int warn, critical, at, level;
    } stages[] = {{15, 30, 14, 0}, {15, 30, 15, 1}, {15, 30, 30, 2}, {40, 30, 29, 0}, {40, 30, 30, 2}, {40, 30, 45, 2}};
    for (const auto &s : stages) {
        OperatorAlertSettings a;
        a.ringWarnSeconds = s.warn;
        a.ringCriticalSeconds = s.critical;
        EXPECT_EQ(IncomingCallCard::ringLevel(ringing, a, now.addSecs(s.at)), s.level) << s.warn << "/" << s.critical << " at " << s.at;
    }
    m_clock.advance(std::chrono::seconds(16));
    EXPECT_EQ(card.shownLevel(), 1);
    EXPECT_EQ(card.timeLabel()->text(), QStringLiteral("0:16"));

    card.answerButton()->click();
    card.transferButton()->click();
    card.parkButton()->click();
    EXPECT_EQ(m_did, (QStringList{QStringLiteral("pickup 105"), QStringLiteral("transfer r1 105"),
                                  QStringLiteral("park r1 Sanz SL")}));
    m_did.clear();

    // Reject: arm, a quick second press is ignored, one within 4 s rejects.
    TrayRejectButton *reject = card.rejectButton();
    reject->button()->click();
    EXPECT_TRUE(reject->isArmed());
    EXPECT_EQ(reject->button()->text(), QStringLiteral("Confirmar"));
    m_clock.advance(std::chrono::milliseconds(200));
    reject->button()->click();
    EXPECT_TRUE(m_did.isEmpty());
    m_clock.advance(std::chrono::milliseconds(800));
    reject->button()->click();
    EXPECT_EQ(m_did, QStringList{QStringLiteral("reject r1 Sanz SL")});
    m_did.clear();
    reject->button()->click();
    EXPECT_TRUE(reject->isArmed());
    m_clock.advance(std::chrono::milliseconds(4100));
    EXPECT_FALSE(reject->isArmed());
    EXPECT_EQ(reject->button()->accessibleName(), QStringLiteral("Rechazar la llamada de Sanz SL"));

    const DraggableCall drag = card.dragPayload();
    EXPECT_EQ(drag, (DraggableCall{QStringLiteral("r1"), QStringLiteral("105"), QStringLiteral("Ana García"),
                                   QStringLiteral("Sanz SL")}));

    // Talking and held calls: no answer, no reject; their own words.
    OperatorExtensionDTO digits = line("2107", "2107", PresenceState::talking, {});
    card.setInputs(TrayItem{digits, inbound("t1", "699111222", LiveCallState::talking, now), std::nullopt}, false, alerts);
    EXPECT_TRUE(card.answerButton()->isHidden());
    EXPECT_EQ(card.rejectButton(), nullptr);
    EXPECT_EQ(card.title(), QStringLiteral("699111222"));
    EXPECT_EQ(card.subtitle(), QStringLiteral("Directa"));
    EXPECT_EQ(card.timeLabel()->toolTip(), QStringLiteral("Duración"));
    EXPECT_TRUE(card.lineLabel()->text().startsWith(QStringLiteral("Con ")));
    EXPECT_TRUE(card.accessibleText().endsWith(QStringLiteral(", En Ext. 2107")));
    card.setInputs(TrayItem{digits, inbound("t1", "699111222", LiveCallState::held, now), std::nullopt}, false, alerts);
    EXPECT_EQ(card.timeLabel()->toolTip(), QStringLiteral("En espera"));
    EXPECT_TRUE(card.lineLabel()->text().startsWith(QStringLiteral("Retenida por ")));
}

// TV mode hides the panel's head; leaving it shows the tray as it was.
// The ringing band is opaque: the bell's pulse and the times repaint inside
// it and nothing of the panel beneath.
TEST_F(IncomingTrayViewTest, WhatRepaintsInTheBandPaintsNothingBeneathIt)
{
    IncomingTrayView::Services t;
    t.service = m_service.get();
    t.store = m_store.get();
    t.console = m_console.get();
    t.actions = recording();
    t.clock = &m_clock;
    ParkedStrip::Services p;
    p.service = m_service.get();
    p.clock = &m_clock;
    OperatorPanelHeader header(t, p);
    header.resize(1000, 300);
    header.show();
    serve(calls(2, 1));
    ASSERT_TRUE(header.tray()->bellPulses());
    QCoreApplication::processEvents();
    Repaints band(header.tray());
    struct Beneath final : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } beneath;
    header.installEventFilter(&beneath);
    for (int i = 0; i < 20; ++i) {
        m_clock.advance(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
    }
    EXPECT_GT(band.painted.size(), 5) << "the bell pulsed and the times turned";
    EXPECT_EQ(beneath.paints, 0);
}

TEST_F(IncomingTrayViewTest, PanelHeaderStaysThroughTvModeAndKeepsTheTrayState)
{
    IncomingTrayView::Services t;
    t.service = m_service.get();
    t.store = m_store.get();
    t.console = m_console.get();
    t.actions = recording();
    t.clock = &m_clock;
    ParkedStrip::Services p;
    p.service = m_service.get();
    p.clock = &m_clock;
    OperatorPanelHeader header(t, p);
    header.resize(1000, 300);
    header.show();
    serve(calls(5, 2));
    m_console->setTrayExpanded(true);
    EXPECT_TRUE(header.isVisible());
    EXPECT_TRUE(header.strip()->isHidden()); // nothing parked
    EXPECT_TRUE(header.tray()->bellPulses());
    // The TV's board is a window of its own: the panel under it keeps its
    // calls in sight for when the window comes over the board.
    m_console->navigation().setTvMode(true);
    EXPECT_TRUE(header.isVisible());
    EXPECT_TRUE(header.tray()->bellPulses());
    m_console->navigation().setTvMode(false);
    EXPECT_TRUE(header.isVisible());
    EXPECT_TRUE(m_console->trayExpanded());
    EXPECT_EQ(header.tray()->cards().size(), 5);
}

// A call that goes takes nobody's keys with it: the card that had them hands
// them to the card taking its place, or the one before it; the last card to
// go lets the panel have them. A card that stays keeps them.
TEST_F(IncomingTrayViewTest, TheKeysStayInTheTrayAsCallsGo)
{
    makeTray(1400);
    m_tray->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_tray.get()));
    QSignalSpy keysLeft(m_tray.get(), &IncomingTrayView::keysLeft);
    // Lines 101, 102, 103 ring with c0, c1, c2; the cards go oldest first.
    QList<OperatorExtensionDTO> lines = calls(3, 3);
    serve(lines);
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c0")}));
    const auto goes = [&](const char *id) {
        lines.removeIf([id](const OperatorExtensionDTO &e) { return e.calls.constFirst().id == QLatin1String(id); });
        serve(lines);
        // A call the PBX stopped listing is let go after a grace period.
        m_clock.advance(std::chrono::milliseconds(qint64(OperatorService::callGrace * 1000) + 1000));
        serve(lines);
    };
    const auto answerOf = [this](const QString &id) -> QWidget * {
        for (IncomingCallCard *card : m_tray->cards()) {
            if (card->item().id() == id)
                return card->answerButton();
        }
        return nullptr;
    };
    const auto ringShown = [](QWidget *control) {
        const auto rings = control->parentWidget()->findChildren<ui::FocusRing *>(Qt::FindDirectChildrenOnly);
        return std::any_of(rings.cbegin(), rings.cend(), [](const ui::FocusRing *r) { return r->isShowing(); });
    };

    // Another call going leaves the keys where they are.
    answerOf(QStringLiteral("c1"))->setFocus(Qt::TabFocusReason);
    lines.append(line("150", "Recepción", PresenceState::ringing,
                      {inbound("c9", "699000000", LiveCallState::ringing, m_clock.now())}));
    serve(lines);
    goes("c9");
    EXPECT_EQ(QApplication::focusWidget(), answerOf(QStringLiteral("c1")));

    const struct {
        const char *going;
        const char *takes; // null: nobody in the tray
    } steps[] = {{"c1", "c0"}, {"c0", "c2"}, {"c2", nullptr}};
    for (const auto &s : steps) {
        goes(s.going);
        QCoreApplication::processEvents();
        if (!s.takes) {
            EXPECT_TRUE(m_tray->cards().isEmpty());
            EXPECT_EQ(keysLeft.count(), 1) << "the panel takes them";
            break;
        }
        QWidget *expected = answerOf(QString::fromLatin1(s.takes));
        ASSERT_NE(expected, nullptr) << s.takes;
        EXPECT_EQ(QApplication::focusWidget(), expected) << s.going << " went";
        EXPECT_TRUE(ringShown(expected)) << "and shows it has them";
        EXPECT_EQ(keysLeft.count(), 0);
    }
}
