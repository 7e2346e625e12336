// The transfer sheet over the inbox store and the backend stand-in: the
// colleagues' loading, failure, empty and listed states, the holder's row,
// the assistant's entry, and what a pick or a cancel reports.
#include "SheetsFixture.h"

#include "chat/views/sheets/WATransferSheet.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace sheetstest;

namespace {

// Used both to set a canned reply and to stall the request, so it has to match the address the
// sheet loads its colleagues from.
const QString agentsRoute = u"/api/conversations.php?action=agents"_s;

// Five entries of which three become rows: the signed-in user (1) and id 0 are dropped. The rest
// cover a long extension, a missing "online" key and an empty extension.
const QByteArray agentsReply = R"({"success":true,"data":[
    {"id":1,"name":"Lucía Ferrer","extension":"100","online":true},
    {"id":2,"name":"Diego","extension":"3*1001234","online":true},
    {"id":3,"name":"Inés","extension":"12"},
    {"id":4,"name":"Sergio","extension":"","online":false},
    {"id":0,"name":"Nadie"}]})";

class Transfer : public SheetsTest {
protected:
    // Builds and presents a sheet that the caller then owns. The callback looks at the sheet
    // through m_open, since the local pointer has been moved out by the time a pick comes. It
    // notes visibility at that very moment, because afterwards a sheet closed before the report
    // and one closed after it look the same.
    std::unique_ptr<WATransferSheet> sheet(const Conversation &c)
    {
        auto made = std::make_unique<WATransferSheet>(c, services(), [this](const WATransferTarget &t) {
            m_picks.append(t);
            m_visibleAtPick.append(m_open && m_open->isVisible());
        });
        m_open = made.get();
        present(*made);
        return made;
    }
    // Returns once loading is over, whatever the outcome: a failed list counts as settled too, so
    // a test that needs rows must still check for the loaded state.
    static bool settled(WATransferSheet &s)
    {
        return eventwaits::runUntil([&] { return s.agentsState() != WATransferSheet::AgentsState::loading; });
    }
    // An unknown id gives a default Conversation instead of a failure, so a test that depends on a
    // certain holder should check it first.
    Conversation conversation(qint64 id) { return store().conversation(id).value_or(Conversation{}); }

    QList<WATransferTarget> m_picks;
    QList<bool> m_visibleAtPick;
    // Doesn't own the sheet; it turns null by itself when the caller's unique_ptr destroys it.
    QPointer<WATransferSheet> m_open;
};

} // namespace

// Characters are counted, not digits or value: "3*10012" has seven, so the last four are "0012"
// with the leading zeros kept. Four or fewer stay as they are.
TEST(TransferSheetText, ExtensionKeepsItsLastFourCharacters)
{
    EXPECT_EQ(WATransferSheet::shortExtension(u"12"_s), u"12"_s);
    EXPECT_EQ(WATransferSheet::shortExtension(u"1234"_s), u"1234"_s);
    EXPECT_EQ(WATransferSheet::shortExtension(u"3*10012"_s), u"0012"_s);
}

TEST_F(Transfer, ListsColleaguesWithTheHolderDisabled)
{
    // Has to be in place before the sheet is made, which is already loading when sheet() returns.
    m_server.sim().setReply(agentsRoute, {200, agentsReply});
    // Conversation 7 is Diego's.
    const Conversation c = conversation(7);
    ASSERT_EQ(c.operatorId, 2);
    auto s = sheet(c);
    // This check and the two after it must come before settled(), while the reply is still
    // unhandled.
    EXPECT_EQ(s->agentsState(), WATransferSheet::AgentsState::loading);
    EXPECT_TRUE(pictures::showsText(*s, u"Cargando compañeros…"_s));
    EXPECT_TRUE(s->aiEntry() && s->aiEntry()->isEnabled()) << "the assistant can be picked while loading";
    ASSERT_TRUE(settled(*s));
    ASSERT_EQ(s->agentsState(), WATransferSheet::AgentsState::loaded);
    // The signed-in user (1) and id 0 are left out by the store.
    QList<qint64> ids;
    for (const ChatOperator &a : s->agents())
        ids.append(a.id);
    // Compares the order as well: rows follow the reply.
    EXPECT_EQ(ids, (QList<qint64>{2, 3, 4}));
    // Stops the test here, since the rows are dereferenced from now on.
    ASSERT_TRUE(s->agentRow(2) && s->agentRow(3) && s->agentRow(4));
    EXPECT_FALSE(s->agentRow(2)->isEnabled()) << "Diego holds the chat";
    EXPECT_TRUE(s->agentRow(3)->isEnabled());
    EXPECT_EQ(s->agentRow(3)->toolTip(), u"Pasar el chat a Inés"_s);
    // "Ext. 1234" is the short form of Diego's "3*1001234"; "Ext. 12" is Inés's, too short to be
    // cut.
    for (const QString &t : {u"Transferir chat"_s, u"Carmen Ruiz"_s, u"Asistente IA"_s,
                             u"La IA vuelve a atender este chat"_s, u"Compañeros"_s, u"Lo atiende"_s, u"Ext. 1234"_s,
                             u"Ext. 12"_s})
        EXPECT_TRUE(pictures::showsText(*s, t)) << t.toStdString();
    EXPECT_EQ(s->agentRow(4)->findChildren<QLabel *>().size(), 1) << "an empty extension has no second line";
    // Taken before any click, because a pick closes the sheet; the colour checks below read the
    // same picture.
    pictures::Shots shots = pictures::keep(*s, picturesFolder, u"transfer-sheet"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(*s));
    // The rows are plain: they and the margin beside them show the sheet's
    // own ground, the header's, with no card around them.
    const QColor ground = pictures::dominantColour(shots.one, pictures::areaOf(*s, *s->header()));
    // Ties the sampled colour to the theme with no tolerance, so the rows compared with it below
    // are held to the theme as well.
    EXPECT_TRUE(pictures::near(ground, ui::Color::surface(), 0));
    for (QWidget *row : std::initializer_list<QWidget *>{s->aiEntry(), s->agentRow(2), s->agentRow(3)}) {
        SCOPED_TRACE(row->accessibleName().toStdString());
        const QRect area = pictures::areaOf(*s, *row);
        EXPECT_TRUE(pictures::dominantIs(shots.one, area, ground, 0));
        // The strip beside the row runs from x = 0 to the row's left edge; with a row at 0 it
        // would be empty and there would be nothing to compare.
        ASSERT_GT(area.left(), 0);
        EXPECT_TRUE(pictures::dominantIs(shots.one, QRect(0, area.top(), area.left(), area.height()), ground, 0));
    }

    // The holder's row takes no click; another colleague's does, after the sheet closed.
    s->agentRow(2)->click();
    EXPECT_TRUE(m_picks.isEmpty());
    QTest::mouseClick(s->agentRow(3), Qt::LeftButton);
    ASSERT_EQ(m_picks.size(), 1);
    EXPECT_FALSE(m_visibleAtPick.first()) << "closed first, then reported";
    // Must hold before the agent is read on the next lines.
    ASSERT_FALSE(m_picks.first().isAI());
    EXPECT_EQ(m_picks.first().agent->id, 3);
    EXPECT_EQ(m_picks.first().agent->name, u"Inés"_s);
}

TEST_F(Transfer, AssistantEntryOnlyForChatsPeopleAnswer)
{
    auto bot = sheet(conversation(3)); // answered by the assistant
    EXPECT_EQ(bot->aiEntry(), nullptr);
    EXPECT_TRUE(pictures::showsNoText(*bot, u"La IA vuelve a atender este chat"_s));
    ASSERT_TRUE(settled(*bot));
    // Destroys the first sheet before the second one opens, so the key press below has only one
    // sheet to deal with.
    bot.reset();

    auto s = sheet(conversation(1)); // waiting, nobody holds it
    ASSERT_TRUE(s->aiEntry());
    // There is no wait for the colleagues here: the assistant can be picked whatever state their
    // request is in.
    s->aiEntry()->setFocus();
    pressKey(s->aiEntry(), Qt::Key_Return);
    ASSERT_EQ(m_picks.size(), 1);
    EXPECT_TRUE(m_picks.first().isAI());
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(quiet());
}

TEST_F(Transfer, CancelAndEscapeCloseWithoutAPick)
{
    auto s = sheet(conversation(1));
    // Made before the click, as a spy records only what is emitted after its construction.
    QSignalSpy rejected(s.get(), &QDialog::rejected);
    s->cancelButton()->click();
    EXPECT_EQ(rejected.count(), 1);
    auto again = sheet(conversation(1));
    pressKey(again.get(), Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(m_picks.isEmpty());
    EXPECT_TRUE(quiet());
}

// Three failures and one success. The server's own error text is quoted when it sends one, a fixed
// sentence stands in when it doesn't, and 401 has its own wording. The last reply lists only the
// signed-in user, so it is an empty list and not an error.
TEST_F(Transfer, FailuresAndTheEmptyList)
{
    struct Case {
        BackendSim::Reply reply;
        QString shown;
    };
    const Case cases[] = {
        {{200, R"({"success":false,"error":"Sin permiso para ver agentes","error_code":"forbidden"})"},
         u"No se pudo cargar la lista: Sin permiso para ver agentes"_s},
        {{200, R"({"success":false})"}, u"No se pudo cargar la lista: El servidor rechazó la lista"_s},
        {{401, R"({"success":false})"},
         u"No se pudo cargar la lista: la sesión ha caducado; vuelve a vincular este equipo"_s},
        {{200, R"({"success":true,"data":[{"id":1,"name":"Lucía Ferrer"}]})"}, u"No hay más compañeros"_s},
    };
    m_refreshFixesToken = false;
    // Copied out once, so that resetting the store in the loop can't change which chat the sheets
    // are opened for.
    const Conversation waiting = conversation(1);
    for (const Case &c : cases) {
        // A fresh store: its 300 s cache would answer otherwise.
        m_store->reset();
        m_server.sim().setReply(agentsRoute, c.reply);
        auto s = sheet(waiting);
        ASSERT_TRUE(settled(*s));
        EXPECT_TRUE(pictures::showsText(*s, c.shown)) << c.shown.toStdString();
        EXPECT_TRUE(s->aiEntry() && s->aiEntry()->isEnabled()) << "the assistant stays offered";
        if (c.shown.startsWith(u"No se pudo"_s)) {
            // Starts as an invalid colour, so the comparison fails if no such text is drawn at
            // all.
            QColor colour;
            for (const pictures::DrawnText &t : pictures::drawnTexts(*s)) {
                if (t.text.startsWith(u"No se pudo"_s))
                    colour = t.colour;
            }
            EXPECT_EQ(colour, ui::colorFromHex(u"E74C3C"));
            pictures::keep(*s, picturesFolder, u"transfer-sheet-error"_s);
            EXPECT_TRUE(pictures::readable(*s));
        }
    }
}

TEST_F(Transfer, NetworkFailureSaysSinConexion)
{
    m_server.sim().stallRoute(agentsRoute);
    auto s = sheet(conversation(1));
    // No answer arrives on a stalled route, so this wait sets its own limit of 20 s instead of
    // going through settled().
    ASSERT_TRUE(eventwaits::runUntil([&] { return s->agentsState() != WATransferSheet::AgentsState::loading; },
                                     std::chrono::seconds(20)));
    ASSERT_TRUE(s->errorMessage().has_value());
    EXPECT_TRUE(s->errorMessage()->startsWith(u"No se pudo cargar la lista: no hay conexión con el servidor"_s))
        << s->errorMessage()->toStdString();
}

// From the keyboard, the first Tab and every one after it land on something
// the agent sees and can press: never the scroller around the rows.
TEST_F(Transfer, EveryTabLandsOnAVisibleControl)
{
    m_server.sim().setReply(agentsRoute, {200, agentsReply});
    // Nobody holds conversation 1, so no row is disabled as the holder's and agentRow(3) can be a
    // Tab stop.
    auto s = sheet(conversation(1));
    ASSERT_TRUE(settled(*s));
    s->activateWindow();
    QApplication::setActiveWindow(s.get());
    QCoreApplication::processEvents();
    QList<QWidget *> stops;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Before the first Tab nothing may have the focus yet; the key then goes to the sheet
        // itself.
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : s.get();
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(now->isVisible()) << now->metaObject()->className();
        EXPECT_TRUE(s->isAncestorOf(now)) << now->metaObject()->className();
        EXPECT_NE(qobject_cast<QAbstractButton *>(now), nullptr)
            << "a control to press, not a " << now->metaObject()->className();
        // isVisible() stays true for a widget scrolled or clipped out of sight; an empty visible
        // region gives that away.
        EXPECT_FALSE(now->visibleRegion().isEmpty()) << now->metaObject()->className();
        stops.append(now);
    }
    EXPECT_TRUE(stops.contains(s->aiEntry()));
    EXPECT_TRUE(stops.contains(s->agentRow(3)));
}
