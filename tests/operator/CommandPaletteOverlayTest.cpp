// The palette's overlay offscreen: what it shows in each mode and state,
// and the keys and clicks of a user, sent as real events. PNGs of each mode
// at scale 1 and 2 are kept for review.
#include "support/ConsoleBasics.h"
#include "operator/PaletteTestConsole.h"
#include "ui/ScreenTest.h"

#include "api/APIClient.h"
#include "operator/OperatorConsole.h"
#include "operator/PaletteContacts.h"
#include "operator/PaletteModel.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "ui/Theme.h"

#include <QLineEdit>
#include <QTest>

using namespace palette_fixture;

// Drives the command palette in a shown window with key and mouse events, then checks the model's
// state, the calls recorded by a test console and the pixels drawn. The fixture fills that console
// with extensions, calls and a queue, and ties its close and transfer callbacks to an
// OperatorConsole, whose palette state makes the host create, keep or drop the overlay. A test
// that changes the data does so before open(), which sets the mode, shows the window and waits for
// contacts and focus. Armed actions expire by the manual clock, so a test moves time itself.
class CommandPaletteOverlayTest : public ScreenTest {
protected:
    CommandPaletteOverlayTest()
    {
        // Demo mode with both delays at zero lets the contacts load without a server; open() still
        // has to wait for them, as they come through the event loop.
        APIClient::Config c;
        c.demoActive = [] { return true; };
        c.clock = &m_clock;
        c.demoDelay = std::chrono::milliseconds(0);
        c.demoDataDelay = std::chrono::milliseconds(0);
        m_api = std::make_unique<APIClient>(c);
        m_contacts = std::make_unique<PaletteContacts>(*m_api, m_clock);

        OperatorExtensionDTO ringing = extension("201", "Ana Ruiz", PresenceState::ringing, ExtensionType::user, "Ventas");
        ringing.calls = {call("c1", "600111222", LiveCallState::ringing, "Cliente Uno")};
        OperatorExtensionDTO talking = extension("202", "Bruno Díaz", PresenceState::talking, ExtensionType::user, "Ventas");
        talking.calls = {call("c2", "+34 612 345 678", LiveCallState::talking, "Óscar Pérez")};
        // Order matters here: the transfer test takes entry 1 as the extension that is talking,
        // 202 with call c2.
        m_console.extensionList = {
            ringing,
            talking,
            extension("203", "Carla Gómez", PresenceState::available, ExtensionType::user, "Soporte técnico"),
            extension("204", "David Sanz", PresenceState::offline, ExtensionType::user, "Soporte técnico"),
            extension("205", "Elena Martín", PresenceState::dnd, ExtensionType::user, "Administración"),
            extension("206", "Sara Nieto", PresenceState::available, ExtensionType::user, "Administración"),
            extension("600", "Menú principal", PresenceState::available, ExtensionType::ivr),
        };
        m_console.queueList = {queue("500", "Cola Ventas", 3, 95)};
        // Derived from the extension list, so it has to follow the assignment above; a test that
        // clears the extensions later does not change the departments.
        m_console.departmentList = departmentsOf(m_console.extensionList);
        m_console.currentLayout.favorites = {QStringLiteral("203")};
        m_console.currentLayout.notes = {{QStringLiteral("203"), QStringLiteral("Cubre recepción por la tarde")}};
        // Closing goes from the model to the test console and from there to the OperatorConsole.
        // Without this link a run action would be recorded but the overlay would stay up.
        m_console.onClose = [this] { m_opConsole.setPalette(std::nullopt); };
        m_console.onTransfer = [this](const PaletteTransferSource &s) { m_opConsole.openTransferPalette(s); };

        m_window.resize(1100, 720);
        m_host = new CommandPaletteHost(m_opConsole, m_console, *m_contacts, m_clock, &m_window);
    }

    // Opens the transfer palette when given a source, else the general one. It can be called again
    // in the same test after a close, and returns the new overlay; pointers from an earlier call
    // must not be used after that.
    CommandPaletteOverlay *open(std::optional<PaletteTransferSource> source = std::nullopt)
    {
        if (source)
            m_opConsole.openTransferPalette(*source);
        else
            m_opConsole.setPalette(PaletteMode::general);
        show(m_window, QSize(1100, 720));
        CommandPaletteOverlay *overlay = m_host->overlay();
        EXPECT_NE(overlay, nullptr);
        // The contacts have arrived and the field holds the focus.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->isLoading(); }, 5000));
        // Keys are sent to the search field, and later checks expect it to hold the focus, so no
        // test types before it has it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->searchField()->hasFocus(); }, 2000));
        return overlay;
    }

    // Adds to what the field already holds: typing "an" and then "a" leaves "ana". A test that
    // wants a fresh query clears the field first. The events are processed so that the results are
    // current on return.
    static void type(CommandPaletteOverlay *overlay, const QString &text)
    {
        QTest::keyClicks(overlay->searchField(), text);
        QCoreApplication::processEvents();
    }

    // The prompts and the actions that ask for more end in "…" of their own;
    // a note may be shortened in its row.
    void save(const QString &name)
    {
        snapshot(m_window, QStringLiteral("palette-") + name,
                 {QStringLiteral("Buscar extensión, departamento, cola, contacto o número…"),
                  QStringLiteral("¿A quién? Nombre, extensión, cola o número…"), QStringLiteral("Nota local…"),
                  QStringLiteral("Transferir su llamada…")},
                 {QStringLiteral("Cubre recepción por la tarde")});
    }
    // The result rows in view read their titles whole.
    void expectTitlesShown(CommandPaletteOverlay *overlay, int rows)
    {
        // Checks at most as many rows as there are results: with 3 asked and 1 found, one title is
        // checked, and with none the loop passes without a check.
        const QList<PaletteResult> results = overlay->model().results();
        for (int i = 0; i < std::min<int>(rows, int(results.size())); ++i)
            EXPECT_TRUE(pictures::showsText(m_window, results.at(i).title)) << i;
    }

    std::unique_ptr<APIClient> m_api;
    ManualClock m_clock;
    std::unique_ptr<PaletteContacts> m_contacts;
    PaletteTestConsole m_console;
    StandaloneConsole m_standalone;
    // Bound to the member above it, so m_standalone must stay declared first.
    OperatorConsole &m_opConsole = m_standalone.console();
    // Declared after the consoles and the contacts, so it is destroyed before them and its child
    // widgets go while the objects they refer to still exist.
    QWidget m_window;
    CommandPaletteHost *m_host = nullptr;
};

TEST_F(CommandPaletteOverlayTest, GeneralModeShowsHitsActionsAndHints)
{
    CommandPaletteOverlay *overlay = open();
    EXPECT_EQ(overlay->accessibleName(), QStringLiteral("Paleta de comandos"));
    EXPECT_EQ(overlay->searchField()->placeholderText(),
              QStringLiteral("Buscar extensión, departamento, cola, contacto o número…"));
    // The console must point at the very model the overlay shows, not at an equal one.
    EXPECT_EQ(m_opConsole.activePalette(), &overlay->model());
    // Empty query: what needs the operator now.
    ASSERT_FALSE(overlay->model().results().isEmpty());
    // 203 is the one favourite in the fixture; it comes ahead of 201, although that one is
    // ringing.
    EXPECT_EQ(overlay->model().results().first().id, QStringLiteral("ext-203"));
    EXPECT_EQ(overlay->card()->width(), CommandPaletteOverlay::cardWidth);
    save(QStringLiteral("general-empty-query"));
    expectTitlesShown(overlay, 3);

    type(overlay, QStringLiteral("an"));
    EXPECT_TRUE(overlay->actionPane()->isVisible());
    // Built from the fixture's 201: its name, number and department, then its state with the peer
    // name of call c1.
    EXPECT_EQ(overlay->hitList()->accessibleDescription(),
              QStringLiteral("Extensión: Ana Ruiz, Ext. 201 · Ventas · suena Cliente Uno"));
    save(QStringLiteral("general-results"));
    expectTitlesShown(overlay, 3);

    // Tab: the actions take the arrows; the row behind turns light.
    type(overlay, QStringLiteral("a"));
    // Tab switches the arrows to the actions in the model alone; the keyboard focus stays in the
    // field. The Down that follows therefore moves the action index from 0 to 1 instead of the
    // highlighted hit.
    QTest::keyClick(overlay->searchField(), Qt::Key_Tab);
    EXPECT_TRUE(overlay->model().focusOnActions());
    EXPECT_TRUE(overlay->searchField()->hasFocus()) << "Tab stays in the palette";
    QTest::keyClick(overlay->searchField(), Qt::Key_Down);
    EXPECT_EQ(overlay->model().actionIndex(), 1);
    save(QStringLiteral("general-action-focus"));

    // Numbers and contacts.
    overlay->searchField()->clear();
    type(overlay, QStringLiteral("+34 612"));
    // The call c2 on 202 has a number starting with the same digits, yet the offer to dial what
    // was typed comes first.
    EXPECT_EQ(overlay->model().results().first().title, QStringLiteral("Llamar a +34 612"));
    save(QStringLiteral("general-number"));
    EXPECT_TRUE(pictures::showsText(m_window, QStringLiteral("Llamar a +34 612")));
}

TEST_F(CommandPaletteOverlayTest, EmptyStatesRepeatTheQueryAsTyped)
{
    // Emptied before open(), so neither an extension nor a queue can match. The demo contacts
    // remain, so the query must not match them either.
    m_console.extensionList.clear();
    m_console.queueList.clear();
    CommandPaletteOverlay *overlay = open();
    // Only the two commands for an empty query; a query without hits says so.
    type(overlay, QStringLiteral("  Zzyzx Q "));
    EXPECT_TRUE(overlay->model().results().isEmpty());
    EXPECT_FALSE(overlay->actionPane()->isVisible());
    // The two leading spaces and the trailing one survive in the query, and the message drawn
    // below repeats them between the quotation marks.
    EXPECT_EQ(overlay->model().query(), QStringLiteral("  Zzyzx Q "));
    save(QStringLiteral("no-results"));
    EXPECT_TRUE(pictures::showsText(m_window, QStringLiteral("Sin resultados para «  Zzyzx Q »")));
}

TEST_F(CommandPaletteOverlayTest, TransferModeAndTheArmedAction)
{
    const OperatorExtensionDTO from = m_console.extensionList[1];
    CommandPaletteOverlay *overlay = open(PaletteTransferSource::pbx(from.calls.first(), from));
    // The identity carries the call's id. Asking again for the same call gives the same identity,
    // and the overlay is kept, with whatever the operator has typed.
    EXPECT_EQ(m_host->identity(), QStringLiteral("transfer-c2"));
    EXPECT_EQ(overlay->accessibleName(), QStringLiteral("Transferir llamada"));
    EXPECT_EQ(overlay->searchField()->placeholderText(), QStringLiteral("¿A quién? Nombre, extensión, cola o número…"));
    QWidget *chip = overlay->findChild<QWidget *>(QStringLiteral("transferChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Transferir Óscar Pérez"));
    save(QStringLiteral("transfer"));
    EXPECT_TRUE(pictures::showsText(*chip, QStringLiteral("Transferir Óscar Pérez")));

    // The same mode keeps the overlay; the general one replaces it.
    m_opConsole.openTransferPalette(PaletteTransferSource::pbx(from.calls.first(), from));
    EXPECT_EQ(m_host->overlay(), overlay);

    // An armed "Intervenir" turns coral with its second-press hint.
    m_opConsole.setPalette(PaletteMode::general);
    // Read again because the mode change replaced the overlay; the earlier pointer must not be
    // used from here on.
    overlay = m_host->overlay();
    ASSERT_NE(overlay, nullptr);
    // This overlay did not come through open() and its waits, so the event loop gets a turn before
    // keys are sent.
    QTest::qWait(0);
    type(overlay, QStringLiteral("bruno"));
    const QList<PaletteAction> actions = overlay->model().actions(*overlay->model().highlightedResult());
    // Found by id, so the test does not depend on where the action stands in the list. If it is
    // missing, -1 stops the test before a rectangle is asked for.
    int barge = -1;
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i].id == QStringLiteral("mon-barge"))
            barge = i;
    }
    ASSERT_GE(barge, 0);
    QTest::mouseClick(overlay->actionPane(), Qt::LeftButton, {}, overlay->actionRect(barge).center());
    EXPECT_TRUE(overlay->model().isArmed(actions[barge]));
    // The first click only arms the action: nothing has reached the console yet.
    EXPECT_TRUE(m_console.calls.isEmpty());
    const QImage armed = overlay->actionPane()->grab().toImage();
    const QRect row = overlay->actionRect(barge);
    // The grabbed image is in device pixels and the row in logical ones. At scale 2, for instance,
    // the point (11, 40) is pixel (22, 80); without the factor the sample would miss the row.
    const QPoint inside = QPoint(row.left() + 3, row.center().y()) * armed.devicePixelRatio();
    EXPECT_EQ(QColor(armed.pixel(inside)).name(), ui::Color::coral().name());
    save(QStringLiteral("armed"));
    // No real waiting: four seconds on the manual clock are enough for the armed state to lapse.
    m_clock.advance(std::chrono::milliseconds(4000));
    EXPECT_FALSE(overlay->model().isArmed(actions[barge]));
}

TEST_F(CommandPaletteOverlayTest, KeysAndClicksDriveTheModel)
{
    CommandPaletteOverlay *overlay = open();
    type(overlay, QStringLiteral("carla"));
    ASSERT_EQ(overlay->model().highlightedResult()->id, QStringLiteral("ext-203"));
    // Return runs the primary action and closes the palette.
    QTest::keyClick(overlay->searchField(), Qt::Key_Return);
    // The palette closes before the action runs, so "close" is recorded ahead of the call.
    EXPECT_EQ(m_console.calls, strs({"close", "dial:203"}));
    EXPECT_FALSE(m_opConsole.palette().has_value());
    // The palette state clears at once, but the overlay may go on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host->overlay() == nullptr; }, 1000));

    // Ctrl+Return (keypad Enter too) runs the alternative.
    overlay = open();
    type(overlay, QStringLiteral("carla"));
    // The keypad's Enter is a different key from Return and brings its own modifier, so a check
    // for exactly Ctrl would miss it.
    QTest::keyClick(overlay->searchField(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    // Skips the two entries left by the first run, as the record is not cleared between openings.
    EXPECT_EQ(m_console.calls.mid(2), strs({"close", "section:0", "select:203", "scroll:203"}));

    // Arrows move the highlight; the pointer too; Escape closes without running anything.
    overlay = open();
    type(overlay, QStringLiteral("a"));
    QTest::keyClick(overlay->searchField(), Qt::Key_Down);
    QTest::keyClick(overlay->searchField(), Qt::Key_Down);
    EXPECT_EQ(overlay->model().highlighted(), 2);
    QTest::keyClick(overlay->searchField(), Qt::Key_Up);
    EXPECT_EQ(overlay->model().highlighted(), 1);
    // Hovering sets the highlight directly, from 1 to 3, so "a" must give at least four hits.
    QTest::mouseMove(overlay->hitList(), overlay->hitRect(3).center());
    EXPECT_EQ(overlay->model().highlighted(), 3);
    const qsizetype before = m_console.calls.size();
    QTest::keyClick(overlay->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(m_opConsole.palette().has_value());
    // Exactly one more entry: the close itself, with no action behind it.
    EXPECT_EQ(m_console.calls.size(), before + 1);

    // Ctrl+K closes too, and a click on the dimmed area.
    overlay = open();
    QTest::keyClick(overlay->searchField(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(m_opConsole.palette().has_value());
    overlay = open();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 600));
    EXPECT_FALSE(m_opConsole.palette().has_value());
    // One entry each for Escape, Ctrl+K and the click outside the card, hence three.
    EXPECT_EQ(m_console.calls.size(), before + 3);

    // A click on a hit runs its primary action.
    overlay = open();
    type(overlay, QStringLiteral("sara"));
    QTest::mouseClick(overlay->hitList(), Qt::LeftButton, {}, overlay->hitRect(0).center());
    // Looks at the last entry because the close is recorded before the call.
    EXPECT_EQ(m_console.calls.last(), QStringLiteral("dial:206"));
}

// Everything above again with QT_SCALE_FACTOR=2.
