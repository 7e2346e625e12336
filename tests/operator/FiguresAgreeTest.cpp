// What the receptionist reads at one moment comes from one poll: the
// "Sonando" filter chip, the tray's counts, the palette's row and the card
// of the line say the same of a call that rings, and of it once it was
// taken, the moment the poll that says so arrives.
#include "operator/ConsoleFixture.h"

#include "operator/PaletteConsoleBridge.h"
#include "operator/PaletteContacts.h"
#include "operator/PaletteModel.h"
#include "operator/views/cards/ExtensionCardLook.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "operator/views/panel/PanelFilterRow.h"
#include "operator/views/panel/PresenceFilterChip.h"
#include "operator/views/tray/IncomingTray.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

class FiguresAgreeTest : public ConsoleFixture {
protected:
    FiguresAgreeTest()
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        OperatorPanelView::Services s;
        s.service = m_service.get();
        s.store = m_layouts.get();
        s.console = m_console.get();
        s.ticker = &m_ticker;
        s.pulse = &m_pulse;
        s.tray.service = m_service.get();
        s.tray.store = m_layouts.get();
        s.tray.console = m_console.get();
        s.tray.clock = &m_clock;
        s.strip.service = m_service.get();
        s.strip.clock = &m_clock;
        auto *column = new QVBoxLayout(&m_window);
        column->setContentsMargins({});
        m_view = new OperatorPanelView(s, &m_window);
        column->addWidget(m_view);
        m_host = new CommandPaletteHost(*m_console, m_bridge, m_contacts, m_clock, &m_window);
        m_window.resize(1100, 720);
    }
    ~FiguresAgreeTest() override
    {
        m_console->setPalette(std::nullopt);
        ui::setAnimationsEnabled(true);
    }

    // One poll of the simulated PBX, as the timer would run it.
    void poll()
    {
        QCoro::waitFor(m_service->refresh());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void hangUp(const char *callId)
    {
        QCoro::waitFor(m_service->sendAction(APIEndpoint::operatorHangup(),
                                             {{QStringLiteral("call_id"), QString::fromLatin1(callId)}},
                                             QStringLiteral("colgar")));
    }

    // The texts the card of `number` paints (from its cached picture).
    QList<pictures::DrawnText> cardTexts(const QString &number)
    {
        for (ExtensionCardView *card : m_view->cardGrid()->shownCards()) {
            if (card->inputs().ext.number != number)
                continue;
            const ExtensionCardInputs &in = card->inputs();
            const extcard::Geometry g = extcard::layout(in, card->hovering(), QSizeF(card->size()));
            extcard::PaintState state;
            state.now = m_clock.now();
            return pictures::paintedTexts(card->size(), [&](QPainter &p) { extcard::paint(p, in, g, state); });
        }
        ADD_FAILURE() << "no card for " << number.toStdString();
        return {};
    }

    PresenceFilterChip &ringingChip()
    {
        auto *row = m_view->findChild<PanelFilterRow *>();
        EXPECT_NE(row, nullptr);
        return *row->chip(PresenceFilter::ringing);
    }
    IncomingTrayView &tray() { return *m_view->findChild<IncomingTrayView *>(); }
    QWidget &paletteRows() { return *m_host->overlay()->hitList(); }

    LiveTicker m_ticker{m_clock};
    PulseDriver m_pulse{m_clock};
    PaletteConsoleBridge m_bridge{*m_console};
    PaletteContacts m_contacts{*m_api, m_clock};
    // Goes first, with the views it holds.
    QWidget m_window;
    OperatorPanelView *m_view = nullptr;
    CommandPaletteHost *m_host = nullptr;
};

} // namespace

TEST_F(FiguresAgreeTest, AChipTheTrayThePaletteAndTheCardFollowTheSamePoll)
{
    m_window.show();
    ASSERT_TRUE(loadPanel());
    // One outside call rings, at Irene Campos (202): the queue calls the
    // demo's agents start with are hung up.
    for (const OperatorExtensionDTO &e : m_service->extensions()) {
        for (const LiveCall &c : e.calls) {
            if (c.viaQueue && c.state == LiveCallState::ringing)
                hangUp(c.id.toLatin1().constData());
        }
    }
    poll();
    const QString irene = QStringLiteral("202");
    ASSERT_EQ(m_service->extension(irene)->name, QStringLiteral("Irene Campos"));
    ASSERT_EQ(callOn("202").state, LiveCallState::ringing);

    m_console->setPalette(PaletteMode::general);
    QCoreApplication::processEvents();
    ASSERT_NE(m_host->overlay(), nullptr);
    QTest::keyClicks(m_host->overlay()->searchField(), QStringLiteral("Irene"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(pictures::showsText(paletteRows(), QStringLiteral("Irene Campos")));

    // Ringing, everywhere.
    EXPECT_TRUE(pictures::showsText(ringingChip(), QStringLiteral("Sonando")));
    EXPECT_TRUE(pictures::showsText(ringingChip(), QStringLiteral("1")));
    EXPECT_TRUE(pictures::showsText(tray(), QStringLiteral("1 sonando")));
    EXPECT_TRUE(pictures::showsText(tray(), QStringLiteral("2 en curso")));
    EXPECT_TRUE(pictures::showsText(paletteRows(), QStringLiteral("Sonando")));
    EXPECT_TRUE(pictures::showsText(cardTexts(irene), QStringLiteral("Capturar")));
    pictures::keep(m_window, QStringLiteral("operator"), QStringLiteral("figures-ringing"));

    // Space takes the call onto the operator's line; the next poll says so,
    // and nothing keeps saying it rings.
    m_console->setPalette(std::nullopt);
    m_console->answerOldestRinging();
    ASSERT_TRUE(actionsDone());
    poll();
    ASSERT_TRUE(m_service->extension(irene)->calls.isEmpty());
    m_console->setPalette(PaletteMode::general);
    QCoreApplication::processEvents();
    QTest::keyClicks(m_host->overlay()->searchField(), QStringLiteral("Irene"));
    QCoreApplication::processEvents();

    EXPECT_TRUE(pictures::showsText(ringingChip(), QStringLiteral("0")));
    // The call is the operator's own now: the tray keeps the other two.
    EXPECT_TRUE(pictures::showsText(tray(), QStringLiteral("0 sonando")));
    EXPECT_TRUE(pictures::showsText(tray(), QStringLiteral("2 en curso")));
    EXPECT_TRUE(pictures::showsNoText(tray(), QStringLiteral("1 sonando")));
    EXPECT_TRUE(pictures::showsText(paletteRows(), QStringLiteral("Disponible")));
    EXPECT_TRUE(pictures::showsNoText(paletteRows(), QStringLiteral("Sonando")));
    const QList<pictures::DrawnText> card = cardTexts(irene);
    EXPECT_TRUE(pictures::showsText(card, QStringLiteral("Disponible")));
    EXPECT_TRUE(pictures::showsNoText(card, QStringLiteral("Capturar")));
    pictures::keep(m_window, QStringLiteral("operator"), QStringLiteral("figures-taken"));
}

// A palette left open follows the polls: its rows say what the cards say,
// without moving under the keys.
TEST_F(FiguresAgreeTest, AnOpenPaletteFollowsThePollInPlace)
{
    m_window.show();
    ASSERT_TRUE(loadPanel());
    m_console->setPalette(PaletteMode::general);
    QCoreApplication::processEvents();
    QTest::keyClicks(m_host->overlay()->searchField(), QStringLiteral("Irene"));
    QCoreApplication::processEvents();
    PaletteModel &model = m_host->overlay()->model();
    ASSERT_FALSE(model.results().isEmpty());
    const QString firstId = model.results().first().id;
    EXPECT_TRUE(pictures::showsText(paletteRows(), QStringLiteral("Sonando")));

    // Irene's caller hangs up; the palette stays open, on the same hit.
    hangUp("c-202");
    poll();
    EXPECT_EQ(model.results().first().id, firstId);
    EXPECT_EQ(model.highlighted(), 0);
    EXPECT_TRUE(pictures::showsText(paletteRows(), QStringLiteral("Disponible")));
    EXPECT_TRUE(pictures::showsNoText(paletteRows(), QStringLiteral("Sonando")));
    EXPECT_TRUE(pictures::showsText(cardTexts(QStringLiteral("202")), QStringLiteral("Disponible")));
}
