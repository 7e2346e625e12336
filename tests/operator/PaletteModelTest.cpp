// The open palette: the actions of each kind of hit, the keys, the
// two-press confirmation and the dialling of typed numbers; and the shared
// contacts, fetched from the backend stand-in over HTTPS at most every 300 s.
#include "operator/PaletteTestConsole.h"
#include "support/BackendServer.h"

#include "api/APIClient.h"
#include "operator/PaletteContacts.h"
#include "operator/PaletteModel.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace palette_fixture;
using Role = PaletteAction::Role;

namespace {

// The route includes the query string, and the same text serves as key for counting requests,
// forcing a status and holding replies.
const QString kContacts = QStringLiteral("/api/contacts.php?action=list");

// Turns each action into "title/role", with P for primary, A for alternate, O for the rest, and a
// trailing "!" when it needs confirming. "Intervenir/O!" is thus an ordinary action that takes two
// presses. Comparing whole lists checks order, role and confirmation together.
QStringList describe(const QList<PaletteAction> &actions)
{
    QStringList out;
    for (const PaletteAction &a : actions) {
        const char *role = a.role == Role::primary ? "P" : a.role == Role::alternate ? "A" : "O";
        out << a.title + QLatin1Char('/') + QLatin1String(role) + (a.confirm ? QStringLiteral("!") : QString());
    }
    return out;
}

} // namespace

// The model and the contacts are real here, and the contacts are fetched over HTTPS, but the
// console is a test double that appends each call it receives to a list of strings. Tests compare
// that list, so the order of effects is checked as well as the effects. Time comes from a manual
// clock, which lets the confirmation and cache limits be crossed without waiting.
class PaletteModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new BackendServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    PaletteModelTest()
    {
        s_server->sim().clearRecords();
        // A forced status stays on the shared server after the test that set it, so it is lifted
        // here together with the records.
        s_server->sim().clearForcedStatus(kContacts);
        APIClient::Config c;
        c.token = [] { return std::optional(s_server->sim().authToken()); };
        c.baseURL = [] { return s_server->baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = s_server->sslConfiguration();
        c.timeout = std::chrono::milliseconds(3000);
        m_api = std::make_unique<APIClient>(c);
        m_contacts = std::make_unique<PaletteContacts>(*m_api, m_clock);

        // One line for each situation that changes the action list: idle, ringing, talking, held,
        // and a menu that is no user line. Their order counts too, since the transfer test takes
        // index 2 and expects the hits in list order.
        OperatorExtensionDTO idle = extension("203", "Carla Gómez", PresenceState::available);
        OperatorExtensionDTO ringing = extension("201", "Ana Ruiz", PresenceState::ringing);
        ringing.calls = {call("c1", "600111222", LiveCallState::ringing, "Cliente Uno")};
        OperatorExtensionDTO talking = extension("202", "Bruno Díaz", PresenceState::talking);
        talking.calls = {call("c2", "+34 612 345 678", LiveCallState::talking, "Óscar Pérez")};
        OperatorExtensionDTO held = extension("204", "David Sanz", PresenceState::held);
        held.calls = {call("c4", "912223344", LiveCallState::held)};
        m_console.extensionList = {idle, ringing, talking, held,
                                   extension("600", "Menú principal", PresenceState::available, ExtensionType::ivr)};
        m_console.queueList = {queue("500", "Cola Ventas")};
        // No line in the list has this number, so nothing is hidden as the operator's own until a
        // test adds 299.
        m_console.ownNumber = QStringLiteral("299");
    }

    // A palette whose contact fetch has been answered (and refused: no contacts).
    std::unique_ptr<PaletteModel> open(std::optional<PaletteTransferSource> source = std::nullopt)
    {
        // The forced error leaves the contacts empty, so the hits come from the console's lists
        // alone. A failed fetch also counts as a fetch, so a second palette opened within 300 s
        // does not ask again.
        s_server->sim().forceStatus(kContacts, 500);
        auto model = std::make_unique<PaletteModel>(source, m_console, *m_contacts, m_clock);
        // Settled: no late answer rebuilds the list under the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->isLoading(); }, 5000));
        // Lets events already queued by the finished fetch run before the test sets a query or a
        // highlight.
        QCoreApplication::processEvents();
        return model;
    }

    // Searches by hit id because the position depends on the scores. A missing hit records a
    // failure and gives an empty list, so the comparison in the caller fails too.
    QList<PaletteAction> actionsFor(PaletteModel &model, const QString &query, const QString &id)
    {
        model.setQuery(query);
        for (const PaletteResult &r : model.results()) {
            if (r.id == id)
                return model.actions(r);
        }
        ADD_FAILURE() << "no hit " << id.toStdString();
        return {};
    }

    void select(PaletteModel &model, const QString &query, const QString &id)
    {
        // The query is set first because it rebuilds the results; an index looked up earlier could
        // point at another hit.
        model.setQuery(query);
        for (int i = 0; i < model.results().size(); ++i) {
            if (model.results()[i].id == id) {
                model.setHighlighted(i);
                return;
            }
        }
        ADD_FAILURE() << "no hit " << id.toStdString();
    }

    static inline BackendServer *s_server = nullptr;
    std::unique_ptr<APIClient> m_api;
    // Declared before the contacts, which refer to it and to the client above, so both outlive
    // them.
    ManualClock m_clock;
    std::unique_ptr<PaletteContacts> m_contacts;
    PaletteTestConsole m_console;
};

TEST_F(PaletteModelTest, ActionListsFollowTheHitAndTheOwnCall)
{
    auto model = open();
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("carla"), QStringLiteral("ext-203"))),
              strs({"Llamar/P", "Ver historial y detalle/A", "Activar No molestar/O", "Marcar favorito/O",
                           "Nota local…/O"}));
    // For a ringing line the pickup takes the primary place and the plain call moves down to
    // alternate.
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("ana"), QStringLiteral("ext-201"))),
              strs({"Capturar su llamada/P", "Llamar/A", "Ver historial y detalle/O", "Activar No molestar/O",
                           "Marcar favorito/O", "Nota local…/O"}));
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("bruno"), QStringLiteral("ext-202"))),
              strs({"Llamar/P", "Ver historial y detalle/A", "Transferir su llamada…/O",
                           "Aparcar su llamada/O", "Escuchar/O", "Susurrar/O", "Intervenir/O!",
                           "Activar No molestar/O", "Marcar favorito/O", "Nota local…/O"}));
    // A held call can be transferred or parked, but the three monitoring actions appear only for
    // the talking one.
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("david"), QStringLiteral("ext-204"))),
              strs({"Llamar/P", "Ver historial y detalle/A", "Transferir su llamada…/O",
                           "Aparcar su llamada/O", "Activar No molestar/O", "Marcar favorito/O", "Nota local…/O"}));
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("menu"), QStringLiteral("ext-600"))),
              strs({"Llamar/P", "Ver historial y detalle/A"}));
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("ventas"), QStringLiteral("queue-500"))),
              strs({"Ver la cola y sus agentes/P"}));

    // With a call of one's own every target starts with the two transfers.
    m_console.ownCallPeer = std::optional<QString>(QStringLiteral("Óscar"));
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("ana"), QStringLiteral("ext-201"))),
              strs({"Pasarle mi llamada/P", "Pasar con consulta/A", "Capturar su llamada/O", "Llamar/O",
                           "Ver historial y detalle/O", "Activar No molestar/O", "Marcar favorito/O",
                           "Nota local…/O"}));
    // The typed number keeps its digits without the space in the hit id, "num-612345". Its
    // transfers come first too, so calling it drops from primary to an ordinary action.
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("612 345"), QStringLiteral("num-612345"))),
              strs({"Pasarle mi llamada/P", "Pasar con consulta/A", "Llamar a 612345/O"}));
    EXPECT_EQ(describe(actionsFor(*model, QStringLiteral("ventas"), QStringLiteral("queue-500"))),
              strs({"Pasarle mi llamada/P", "Pasar con consulta/A", "Ver la cola y sus agentes/O"}));
}

TEST_F(PaletteModelTest, TransferModeTargetsTheSourceCall)
{
    // Index 2 is Bruno, talking on call c2. The copy keeps the source available on its own, apart
    // from the console's list.
    const OperatorExtensionDTO from = m_console.extensionList[2];
    auto model = open(PaletteTransferSource::pbx(from.calls.first(), from));
    EXPECT_EQ(model->transferLabel(), QStringLiteral("Óscar Pérez"));
    // The source line is not offered; every free user line is.
    QStringList listed;
    for (const PaletteResult &r : model->results())
        listed << r.id;
    // Missing are 202, which is the source of the transfer, and 600, which is a menu and no user
    // line.
    EXPECT_EQ(listed, strs({"ext-203", "ext-201", "ext-204"}));
    EXPECT_EQ(describe(model->actions(model->results().first())),
              strs({"Transferir ya (directa)/P", "Con consulta (atendida)/A", "Ver detalle e historial/O"}));
    model->activate(true);
    // The alternate action is the attended transfer, shown by the final 1; the direct one further
    // down ends in 0. The close comes first in both.
    EXPECT_EQ(m_console.calls, strs({"close", "transfer:c2,203,1"}));

    auto own = open(PaletteTransferSource::own());
    EXPECT_EQ(own->transferLabel(), QStringLiteral("tu llamada"));
    own->activate(false);
    // Skips the two entries left by the first transfer, as the list was not cleared in between.
    EXPECT_EQ(m_console.calls.mid(2), strs({"close", "transferOwn:203,0"}));

    // The operator's own line is not offered for the own call.
    m_console.extensionList.append(extension("299", "Yo", PresenceState::available));
    auto again = open(PaletteTransferSource::own());
    for (const PaletteResult &r : again->results())
        EXPECT_NE(r.id, QStringLiteral("ext-299"));
}

TEST_F(PaletteModelTest, KeysMoveRunAndConfirm)
{
    auto model = open();
    model->setQuery(QStringLiteral("a"));
    const qsizetype count = model->results().size();
    ASSERT_GE(count, 3);
    // The highlight stops at both ends.
    model->move(-1);
    EXPECT_EQ(model->highlighted(), 0);
    // Three steps more than there are hits, so the highlight has to hold at the last one.
    for (int i = 0; i < count + 3; ++i)
        model->move(1);
    EXPECT_EQ(model->highlighted(), count - 1);

    // Tab: the arrows walk the actions and wrap.
    select(*model, QStringLiteral("bruno"), QStringLiteral("ext-202"));
    model->toggleActionFocus();
    ASSERT_TRUE(model->focusOnActions());
    model->move(-1);
    // Bruno's line has ten actions, so one step back from index 0 wraps to 9.
    EXPECT_EQ(model->actionIndex(), 9);
    model->move(1);
    EXPECT_EQ(model->actionIndex(), 0);
    // While the focus is on the actions the arrows leave the highlighted hit alone.
    EXPECT_EQ(model->highlighted(), 0);

    // "Intervenir": the first press arms and keeps the palette open, a press
    // within 0.5 s does nothing, the next one within 4 s runs it.
    for (int i = 0; i < 6; ++i)
        model->move(1);
    const PaletteAction barge = model->actions(*model->highlightedResult())[model->actionIndex()];
    ASSERT_EQ(barge.id, QStringLiteral("mon-barge"));
    model->activate(false);
    EXPECT_TRUE(model->isArmed(barge));
    EXPECT_TRUE(m_console.calls.isEmpty());
    m_clock.advance(std::chrono::milliseconds(300));
    model->activate(false);
    EXPECT_TRUE(m_console.calls.isEmpty());
    // The clock now stands 1200 ms after the arming press, past the 0.5 s guard and inside the 4 s
    // limit. The ignored press at 300 ms did not run anything.
    m_clock.advance(std::chrono::milliseconds(900));
    model->activate(false);
    EXPECT_EQ(m_console.calls, strs({"close", "monitor:202,barge"}));
    m_console.calls.clear();

    // Unconfirmed, the arming ends after 4 s; typing or a new highlight ends it at once.
    model->run(barge);
    EXPECT_TRUE(model->isArmed(barge));
    // Exactly 4000 ms is already too late: the limit itself counts as expired.
    m_clock.advance(std::chrono::milliseconds(4000));
    EXPECT_FALSE(model->confirmState().armedKey.has_value());
    // The action was copied earlier, so it can still be run after the query has rebuilt the
    // results. Each run here only arms, because the arming before it has ended.
    model->run(barge);
    model->setQuery(QStringLiteral("brun"));
    EXPECT_FALSE(model->confirmState().armedKey.has_value());
    model->run(barge);
    model->setHighlighted(1);
    EXPECT_FALSE(model->confirmState().armedKey.has_value());
    EXPECT_TRUE(m_console.calls.isEmpty());

    // Return calls, Ctrl+Return reveals; both close the palette first.
    select(*model, QStringLiteral("carla"), QStringLiteral("ext-203"));
    model->activate(false);
    // The recording console only notes the close and the model lives on, so the same hit can be
    // activated a second time.
    model->activate(true);
    EXPECT_EQ(m_console.calls, strs({"close", "dial:203", "close", "section:0", "select:203", "scroll:203"}));

    // Tab on a hit without actions leaves the focus on the hits; after a rebuild it is off.
    model->setQuery(QStringLiteral("zzzz"));
    model->toggleActionFocus();
    EXPECT_FALSE(model->focusOnActions());
}

TEST_F(PaletteModelTest, DiallingKeepsTheNumeralsAndRefusesNothing)
{
    auto model = open();
    struct Case {
        const char *typed;
        const char *expected;
    };
    const Case cases[] = {
        {"+34 (91) 555-01-23", "dial:+34915550123"},
        {"*8*201#", "dial:*8*201#"},
        // Numerals of every script go as written; what becomes of them is
        // the engine's or the PBX's to say.
        {"٣٤٥ 600 ١٢", "dial:٣٤٥600١٢"},
        {"６００ 700", "dial:６００700"},
        {"½", "dial:½"},
        {"sin cifras", "error:No se pudo llamar: el número no tiene cifras que marcar"},
        {"+", "error:No se pudo llamar: el número no tiene cifras que marcar"},
    };
    for (const Case &c : cases) {
        m_console.calls.clear();
        // Calling dial directly records no "close"; that entry appears only when an action is run,
        // as at the end of this test.
        model->dial(QString::fromUtf8(c.typed));
        EXPECT_EQ(m_console.calls, QStringList{QString::fromUtf8(c.expected)}) << c.typed;
    }
    // Digits of other scripts make a typed-number hit too; a typed number
    // dials through the same filter.
    model->setQuery(QStringLiteral("٣٤٥ ٦"));
    ASSERT_FALSE(model->results().isEmpty());
    EXPECT_EQ(model->results().first().id, QStringLiteral("num-٣٤٥٦"));
    // The title shows the number as typed, while the id holds the filtered form without the space.
    EXPECT_EQ(model->results().first().title, QStringLiteral("Llamar a ٣٤٥ ٦"));
    // Two numerals are too few for a typed-number hit, though the four above make one.
    model->setQuery(QStringLiteral("٣٤"));
    for (const auto &hit : model->results())
        EXPECT_FALSE(hit.id.startsWith(QStringLiteral("num-"))) << hit.id.toStdString();
    m_console.calls.clear();
    model->setQuery(QStringLiteral("+34 (91) 555"));
    ASSERT_FALSE(model->results().isEmpty());
    ASSERT_EQ(model->results().first().id, QStringLiteral("num-+3491555"));
    model->activate(false);
    EXPECT_EQ(m_console.calls, strs({"close", "dial:+3491555"}));
}

TEST_F(PaletteModelTest, CommandsAndTheXferReopening)
{
    EXPECT_EQ(paletteCommandFromRawValue(QStringLiteral("tvMode")), PaletteCommand::tvMode);
    // The lookup is case-sensitive, and an unknown name gives no command instead of a default.
    EXPECT_EQ(paletteCommandFromRawValue(QStringLiteral("tvmode")), std::nullopt);
    EXPECT_EQ(paletteCommandFromRawValue(QStringLiteral("")), std::nullopt);

    struct Case {
        PaletteCommand command;
        std::vector<const char *> calls;
    };
    // Order matters within a row: the grid, columns and wall commands switch the experience before
    // they set the view mode, and tips and TV mode go to their section first.
    const Case cases[] = {
        {PaletteCommand::answerOldest, {"answerOldest"}},
        {PaletteCommand::shortcuts, {"shortcuts:1"}},
        {PaletteCommand::tips, {"section:0", "tips:1"}},
        {PaletteCommand::reception, {"experience:reception"}},
        {PaletteCommand::grid, {"experience:switchboard", "viewMode:grid"}},
        {PaletteCommand::columns, {"experience:switchboard", "viewMode:columns"}},
        {PaletteCommand::wall, {"experience:switchboard", "viewMode:wall"}},
        {PaletteCommand::tvMode, {"section:0", "tv:1,1"}},
        {PaletteCommand::goQueues, {"section:2"}},
        {PaletteCommand::goParked, {"section:1"}},
        {PaletteCommand::clearFilters, {"clearFilters"}},
    };
    for (const Case &c : cases) {
        m_console.calls.clear();
        runPaletteCommand(c.command, m_console);
        EXPECT_EQ(m_console.calls, strs(c.calls)) << rawValue(c.command).toStdString();
    }

    // "Transferir su llamada…" reopens the palette for that call once the run step closed it.
    auto model = open();
    m_console.calls.clear();
    const QList<PaletteAction> list = actionsFor(*model, QStringLiteral("bruno"), QStringLiteral("ext-202"));
    // Index 2 in the list of a talking line without an own call is "Transferir su llamada…".
    model->run(list[2]);
    // Only the close happens during the run itself. The reopening comes later through the event
    // loop, so the test then waits until three calls are recorded.
    EXPECT_EQ(m_console.calls, strs({"close"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_console.calls.size() == 3; }, 2000));
    EXPECT_EQ(m_console.calls, strs({"close", "shortcuts:0", "openTransfer:transfer-c2"}));
}

TEST_F(PaletteModelTest, ContactsAreFetchedOncePerFiveMinutes)
{
    // The real answer is wanted in this test, so no error is forced and the palettes are built
    // directly instead of through open().
    s_server->sim().clearForcedStatus(kContacts);
    auto first = std::make_unique<PaletteModel>(std::nullopt, m_console, *m_contacts, m_clock);
    // A second palette while the fetch is under way asks nothing.
    auto second = std::make_unique<PaletteModel>(std::nullopt, m_console, *m_contacts, m_clock);
    QSignalSpy rebuilt(first.get(), &PaletteModel::resultsChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_contacts->contacts().isEmpty(); }, 5000));
    // Two palettes were created but one request was made, so the second joined the fetch already
    // under way.
    EXPECT_EQ(s_server->sim().requestCount(kContacts), 1);
    // The open palette shows them at once; the later one on its next edit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rebuilt.count() >= 1; }, 2000));
    const QString someone = m_contacts->contacts().first().firstName;
    first->setQuery(someone);
    second->setQuery(someone);
    EXPECT_TRUE(first->results().first().id.startsWith(QStringLiteral("contact-")));
    // Both models read the same shared contacts, so after the same query they must agree on the
    // whole list.
    EXPECT_EQ(first->results(), second->results());

    // Within 300 s nothing is fetched again; a failed fetch empties the list and counts.
    m_clock.advance(std::chrono::seconds(299));
    QCoro::waitFor(m_contacts->refreshIfStale());
    EXPECT_EQ(s_server->sim().requestCount(kContacts), 1);
    // Together with the 299 s above this makes exactly 300 s, at which point the cache is already
    // stale.
    m_clock.advance(std::chrono::seconds(1));
    s_server->sim().forceStatus(kContacts, 500);
    QCoro::waitFor(m_contacts->refreshIfStale());
    EXPECT_EQ(s_server->sim().requestCount(kContacts), 2);
    EXPECT_TRUE(m_contacts->contacts().isEmpty());
    // The clock has not moved since the failed fetch, so the count stays at 2: a failure starts
    // the 300 s period just as a success does.
    QCoro::waitFor(m_contacts->refreshIfStale());
    EXPECT_EQ(s_server->sim().requestCount(kContacts), 2);

    // A palette closed before the answer is not touched; the cache still fills.
    s_server->sim().clearForcedStatus(kContacts);
    m_clock.advance(std::chrono::seconds(300));
    // Replies are held before the palette is created, so that its fetch is sure to be still open
    // when the palette goes away.
    s_server->sim().holdReplies(kContacts);
    auto closed = std::make_unique<PaletteModel>(std::nullopt, m_console, *m_contacts, m_clock);
    // A held count of one shows that the request has reached the server and is waiting. Closing
    // the palette earlier could test a fetch that was never sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s_server->sim().heldCount() == 1; }, 5000));
    closed.reset();
    // The answer arrives with the model already destroyed. The contacts belong to the fixture and
    // outlive it, so they are still filled.
    s_server->sim().releaseHeld();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_contacts->contacts().isEmpty(); }, 5000));
}
