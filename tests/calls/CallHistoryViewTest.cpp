// The call history screen offscreen with the demo history and with a
// linked computer's server history: what a user sees and can do, with
// PNGs at scale 1 and 2.
#include "api/APIClient.h"
#include "calls/CallHistoryListModel.h"
#include "calls/CallHistoryStore.h"
#include "calls/views/CallHistoryListView.h"
#include "calls/views/CallHistoryRowDelegate.h"
#include "calls/views/CallHistoryTranscriptsButton.h"
#include "calls/views/CallHistoryView.h"
#include "calls/views/CallTranscriptsView.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"
#include "support/EventCount.h"
#include "support/PictureBlends.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/UnreadCountManager.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/FilterPill.h"
#include "ui/views/NoticeStack.h"
#include "ui/views/PillButton.h"
#include "ui/views/SearchField.h"
#include "../ui/ScreenTest.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives a real CallHistoryView offscreen, with a store, an API client and a simulated backend
// that the fixture owns. The flags and rows the tests set, `demo` and `serverRows`, are read by
// callbacks at the time of each request, so a test sets them before it calls makeView(). Input
// goes in as mouse events, search text, menu actions and store calls; results are read back from
// the view model, the list model, the notices and the drawn pixels. The view holds raw pointers to
// fixture members, so it has to be gone, with no load pending, before they are.
class CallHistoryViewTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        server.sim().setTokens(u"tok"_s, u"refresh"_s);
        // The handler reads serverRows when a request arrives, not now, so a test can fill the
        // rows after SetUp has run.
        server.sim().setRestHandler([this](const BackendSim::RecordedRequest &r) -> std::optional<BackendSim::Reply> {
            if (r.route == u"/api/operator.php?action=extension_calls"_s)
                return BackendSim::Reply{200, QJsonDocument(QJsonObject{{u"success"_s, true}, {u"data"_s, serverRows}})
                                                  .toJson(QJsonDocument::Compact)};
            return std::nullopt;
        });
        APIClient::Config config;
        // The same token the simulated server was given above.
        config.token = [] { return std::optional<QString>(u"tok"_s); };
        config.baseURL = [this] { return server.baseURL(); };
        config.demoActive = [this] { return demo; };
        config.clock = &Clock::system();
        config.tls = server.sslConfiguration();
        // Zero delays, so that demo answers do not hold the tests up.
        config.demoDelay = std::chrono::milliseconds(0);
        config.demoDataDelay = std::chrono::milliseconds(0);
        api = std::make_unique<APIClient>(config);

        CallHistoryStore::Environment env;
        env.provisioned = [] { return true; };
        env.demoActive = [this] { return demo; };
        env.sipUsername = [] { return std::optional<QString>(u"0003*201"_s); };
        env.clock = &Clock::system();
        env.log = &log;
        // Inside the temporary directory, so these tests keep their history apart from any other
        // and it goes with the fixture.
        env.folder = dir.filePath(u"Corvalto"_s);
        m_store = std::make_unique<CallHistoryStore>(env);
        store().clearLocalHistory();
    }
    void TearDown() override
    {
        // Must come before the reset, because store() dereferences m_store. The test of the partly
        // read file puts in a store on another folder, and then that one is cleared.
        store().clearLocalHistory();
        m_store.reset();
        ScreenTest::TearDown();
    }
    CallHistoryStore &store() { return *m_store; }
    // Declared before `log`, so on its own it would be destroyed after the log it points to.
    // TearDown resets it while the log still lives.
    std::unique_ptr<CallHistoryStore> m_store;

    // Wires the view to the fixture: raw pointers to its members and lambdas that capture `this`.
    // The store pointer is taken at the time of the call, so a view made before m_store is
    // replaced keeps the old address.
    std::unique_ptr<CallHistoryView> makeView()
    {
        CallHistoryView::Services s;
        s.model.api = api.get();
        s.model.store = m_store.get();
        s.matcher = &contacts;
        s.model.operatorEnabled = [] { return true; };
        // Only 202 has a name; any other number yields nullopt, which leaves the number or the
        // call's own name to be shown.
        s.model.extensionName = [](const QString &n) -> std::optional<QString> {
            return n == u"202"_s ? std::optional<QString>(u"Recepción"_s) : std::nullopt;
        };
        s.notices = &notices;
        s.unread = &unread;
        s.navigation = &navigation;
        // Nothing is dialled: the number and name are noted in `calls` for the test to compare.
        s.placeCall = [this](const QString &number, const QString &name) { calls.append({number, name}); };
        return std::make_unique<CallHistoryView>(true, s);
    }
    // Needs a history with at least one call: with none it waits the full 10 s and returns false.
    // A test that expects an empty history has to wait on isLoading() alone.
    static bool waitLoaded(CallHistoryView &view)
    {
        return QTest::qWaitFor([&] { return !view.viewModel().isLoading() && !view.viewModel().callHistory().isEmpty(); },
                               10'000);
    }
    // No load left on its way (their client goes with the fixture).
    static void settle(CallHistoryView &view)
    {
        // A failed ASSERT here leaves only this helper; the calling test goes on, marked as
        // failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.viewModel().isLoading(); }, 10'000));
    }
    // Day headers are kept in the list and marked with "# ", so a position here is the same row
    // number that callAt(), index() and contextMenuFor() take.
    static QStringList rowTitles(const CallHistoryView &view)
    {
        QStringList out;
        for (const auto &item : view.listModel()->items())
            out << (item.header ? u"# "_s : QString()) + item.title;
        return out;
    }

    // Has to stay above `log`, whose initializer asks it for a path; members are built in the
    // order they are declared.
    QTemporaryDir dir;
    BackendServer server;
    std::unique_ptr<APIClient> api;
    ActivityLogManager log{dir.filePath(u"registros.log"_s), Clock::system()};
    ContactMatcher contacts;
    Notices notices{Clock::system()};
    UnreadCountManager unread;
    ShellNavigation navigation;
    QJsonArray serverRows;
    // Read through lambdas by both the API client and the store, so one assignment switches both.
    bool demo = true;
    QList<QPair<QString, QString>> calls;
};

} // namespace

// One long session on one view: each step starts from what the step before left, so the resets
// between them (search emptied, filter back to "Todas", notice dismissed) are part of the test.
TEST_F(CallHistoryViewTest, DemoHistoryByDayWithPillsSearchAndActions)
{
    // Recorded without a name, so the title expected below has to be found from the number. At one
    // minute old it is also the newest call, which puts it in row 1, under the first day header.
    store().addLocalCall(u"+34 611 204 318"_s, std::nullopt, CallDirection::outbound, CallStatus::answered,
                         QDateTime::currentDateTime().addSecs(-60), 125);
    unread.setVoiceUnread(3);
    auto view = makeView();
    show(*view, {700, 640});
    ASSERT_TRUE(waitLoaded(*view));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->listState(), CallHistoryView::ListState::list);

    QStringList pills;
    for (const FilterPill *p : view->filterPills())
        pills << p->title();
    // The order counts as well as the words, since the clicks below pick pills by position: 0 is
    // "Todas" and 3 is "Perdidas".
    EXPECT_EQ(pills, (QStringList{u"Todas"_s, u"Entrantes"_s, u"Salientes"_s, u"Perdidas"_s}));
    EXPECT_TRUE(view->filterPills().constFirst()->isSelected());
    EXPECT_FALSE(view->compactButtons());
    EXPECT_EQ(view->transcriptsButton()->badgeText(), u"3"_s);
    EXPECT_TRUE(view->clearButton()->isVisible());
    EXPECT_EQ(view->searchField()->prompt(), u"Buscar llamadas…"_s);

    // The newest first, under "Hoy"; the local call shows the contact's name
    // with its detail line.
    const QStringList titles = rowTitles(*view);
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles.constFirst(), u"# Hoy"_s);
    EXPECT_EQ(titles.at(1), u"Marta Iglesias"_s);
    const auto first = view->listModel()->callAt(1);
    ASSERT_TRUE(first);
    // 125 seconds is 2 minutes and 5 seconds, hence 2:05.
    EXPECT_EQ(first->detail, u"Contestada · 2:05 · +34 611 204 318"_s);
    snapshot(*view, u"history-demo"_s);
    // Day headers are written in capitals.
    for (const QString &text : {u"HOY"_s, u"Marta Iglesias"_s, first->detail, u"Todas"_s, u"Perdidas"_s})
        EXPECT_TRUE(pictures::showsText(*view, text));

    // Search by name, ignoring case; by digits; nothing.
    view->searchField()->setText(u"marta"_s);
    // filteredCalls() holds calls only, without day headers, so this counts matches and not rows.
    EXPECT_EQ(view->viewModel().filteredCalls().size(), 2);
    view->searchField()->setText(u"871 032"_s);
    ASSERT_EQ(view->viewModel().filteredCalls().size(), 1);
    // Row 0 is the day header, so the single match stands in row 1.
    EXPECT_EQ(rowTitles(*view).at(1), u"Lucas Navarro"_s);
    view->searchField()->setText(u"zzz"_s);
    EXPECT_EQ(view->listState(), CallHistoryView::ListState::empty);
    EXPECT_EQ(view->emptyState()->subtitle(), u"No hay llamadas que coincidan con tu búsqueda."_s);
    EXPECT_TRUE(view->clearButton()->isVisible()); // the history itself is not empty
    snapshot(*view, u"history-search-empty"_s);
    EXPECT_TRUE(pictures::showsText(*view, view->emptyState()->subtitle()));
    // Emptied before the filter is tried, so that the pill alone decides which calls remain.
    view->searchField()->setText(QString());

    // Perdidas.
    QTest::mouseClick(view->filterPills().at(3), Qt::LeftButton);
    EXPECT_EQ(view->viewModel().selectedFilter(), callhistory::Filter::missed);
    EXPECT_TRUE(view->filterPills().at(3)->isSelected());
    for (const auto &item : view->listModel()->items())
        EXPECT_TRUE(item.header || item.record.status == CallStatus::missed);
    snapshot(*view, u"history-missed"_s);
    // Back to every call, so that row 1 is the local call again for the clicks and the menu.
    QTest::mouseClick(view->filterPills().at(0), Qt::LeftButton);

    // The call button and a double click call the other number by the row's name.
    CallHistoryListView *list = view->listView();
    // visualRect() answers in viewport coordinates, which is why the clicks go to list->viewport()
    // and not to the list.
    const QRect row = list->visualRect(view->listModel()->index(1));
    // A single click in the middle of the row must not place a call.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(calls.isEmpty());
    // The delegate works out where the button lies from the row's rectangle, so the test needs no
    // coordinates of its own.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CallHistoryRowDelegate::buttonRect(row).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // One call from the button and one from the double click, which must not call twice.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0), (QPair<QString, QString>{u"+34 611 204 318"_s, u"Marta Iglesias"_s}));

    // The context menu; "Copiar número" copies the number, not the name.
    QMenu *menu = view->contextMenuFor(1);
    ASSERT_TRUE(menu);
    QStringList actions;
    for (QAction *a : menu->actions())
        actions << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(actions, (QStringList{u"Llamar"_s, u"Copiar número"_s, u"-"_s, u"Eliminar del historial"_s}));
    // Positions count the separator: 0 calls, 1 copies, 2 is the line and 3 deletes.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"+34 611 204 318"_s);
    ASSERT_EQ(notices.items().size(), 1);
    EXPECT_EQ(notices.items().constFirst().text, u"Número copiado: +34 611 204 318"_s) << "the copy says it is done";
    // Taken away so that the notice of the deletion is the only one when they are counted below.
    notices.dismiss(notices.items().constFirst().id);

    // Delete with its notice, then undo from the notice.
    const qsizetype before = view->viewModel().callHistory().size();
    menu->actions().at(3)->trigger();
    // The test disposes of the menu itself, and only after its last action has run.
    delete menu;
    EXPECT_EQ(view->viewModel().callHistory().size(), before - 1);
    ASSERT_EQ(notices.items().size(), 1);
    // A copy and not a reference, so the id and texts stay valid whatever happens to the list of
    // notices afterwards.
    const Notice deleted = notices.items().constFirst();
    EXPECT_EQ(deleted.text, u"Llamada de Marta Iglesias eliminada del historial"_s);
    EXPECT_EQ(deleted.actionLabel, u"Deshacer"_s);
    EXPECT_EQ(deleted.icon, u"trash"_s);
    notices.runAction(deleted.id);
    // Checked before any waiting: the undo has to put the call back at once, not only when the
    // reload ends.
    EXPECT_EQ(view->viewModel().callHistory().size(), before);
    settle(*view); // the undo's reload

    // Clear everything; the notice counts; undo.
    view->clearButton()->click();
    EXPECT_EQ(view->listState(), CallHistoryView::ListState::empty);
    EXPECT_FALSE(view->clearButton()->isVisible());
    EXPECT_EQ(view->emptyState()->subtitle(), u"Las llamadas realizadas y recibidas aparecerán aquí."_s);
    // constLast(), as older notices may still be in the list. The number is the whole history's,
    // the same `before` that was taken ahead of the deletion and restored by its undo.
    EXPECT_EQ(notices.items().constLast().text, u"Historial vaciado (%1 llamadas)"_s.arg(before));
    snapshot(*view, u"history-cleared"_s);
    EXPECT_TRUE(pictures::showsText(*view, view->emptyState()->subtitle()));
    notices.runAction(notices.items().constLast().id);
    EXPECT_EQ(view->viewModel().callHistory().size(), before);
    settle(*view);

    // A search request for the calls tab focuses the field; others do not.
    Q_EMIT navigation.sectionSearchRequest(SidebarItem::contacts);
    EXPECT_FALSE(view->searchField()->lineEdit()->hasFocus());
    Q_EMIT navigation.sectionSearchRequest(SidebarItem::history);
    // Focus may come only after the event loop has run, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->searchField()->lineEdit()->hasFocus(); }, 2000));

    // Narrow: the buttons keep only their symbols (and the badge).
    view->resize(500, 640);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->compactButtons());
    EXPECT_TRUE(view->clearButton()->text().isEmpty());
    EXPECT_EQ(view->transcriptsButton()->badgeText(), u"3"_s);
    snapshot(*view, u"history-narrow"_s);
    EXPECT_TRUE(pictures::showsText(*view, u"Marta Iglesias"_s));

    // A recorded call reaches the open screen at once.
    const qsizetype shown = view->viewModel().callHistory().size();
    store().addLocalCall(u"600 000 111"_s, u"Nuevo"_s, CallDirection::inbound, CallStatus::missed,
                         QDateTime::currentDateTime(), std::nullopt);
    // The new call must appear with no reload asked for by the test. The size is compared with the
    // one taken just before, so the demo history's length does not matter.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->viewModel().callHistory().size() == shown + 1; }, 5000));
    settle(*view);
}

// A pill's press changes everything the filter decides inside one 0.15 s
// ease-in-out: half-way the chosen pill's fill lies between its two looks
// and the list between what it showed and what it will show; at the end
// the pill is drawn selected and only the missed calls remain.
TEST_F(CallHistoryViewTest, APillEasesThePillsAndTheListIntoTheFilter)
{
    auto view = makeView();
    show(*view, {700, 640});
    ASSERT_TRUE(waitLoaded(*view));
    QCoreApplication::processEvents();
    // Turned on only once the list has loaded, so that the press is the first change made with
    // animations on.
    ui::setAnimationsEnabled(true);
    FilterPill *all = view->filterPills().at(0);
    FilterPill *missed = view->filterPills().at(3);
    // Inside the capsule's left end, clear of the title.
    const QPoint fillPoint(6, missed->height() / 2);
    // grab() draws the pill by itself, so the point is in the pill's own coordinates and the same
    // one serves for each pill.
    const auto fillOf = [&](QWidget *pill) { return pill->grab().toImage().pixelColor(fillPoint); };
    // A loose pill with the same title and size, built as selected, gives the final colour before
    // anything is clicked.
    FilterPill selectedLook(missed->title(), std::nullopt, QString(), true);
    selectedLook.resize(missed->size());
    const QColor unselected = fillOf(missed);
    const QColor selected = fillOf(&selectedLook);
    // If both looks had the same colour here, "between" would prove nothing.
    ASSERT_NE(unselected, selected);
    // The list's area in the view's coordinates. Grabbing it through the view also catches the
    // label that fades over the list, which a grab of the list alone could miss.
    const QRect listArea(view->listView()->mapTo(view.get(), QPoint()), view->listView()->size());
    const auto listPicture = [&] { return view->grab(listArea).toImage(); };
    const QImage before = listPicture();

    QTest::mouseClick(missed, Qt::LeftButton);
    EXPECT_EQ(view->viewModel().selectedFilter(), callhistory::Filter::missed);
    // QPointer, because an animation or the label may be deleted when it ends; the pointer then
    // reads as null instead of dangling.
    QList<QPointer<QVariantAnimation>> running{missed->findChild<QVariantAnimation *>(u"selection"_s),
                                               all->findChild<QVariantAnimation *>(u"selection"_s)};
    QPointer<QLabel> dissolve = view->findChild<QLabel *>(u"filterFade"_s);
    // The third animation hangs on the label's graphics effect, so both must exist before it can
    // be looked up.
    ASSERT_TRUE(dissolve && dissolve->graphicsEffect());
    running.append(dissolve->graphicsEffect()->findChild<QVariantAnimation *>());
    // The three are held at 75 of 150 ms, the half-way point, so the pictures do not depend on how
    // fast the machine is.
    ASSERT_TRUE(pictures::heldAt(running, 150, 75));
    QCoreApplication::processEvents();

    EXPECT_TRUE(pictures::between(fillOf(missed), unselected, selected));
    const QImage middle = listPicture();

    for (const auto &animation : running) {
        // Moving an animation to its full 150 ms finishes it, without waiting for real time to
        // pass.
        animation->setCurrentTime(150);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dissolve.isNull(); }, 2000)) << "the old list stays on top";
    EXPECT_EQ(fillOf(missed), selected);
    // Compared with "Entrantes", which was never pressed: the pill that lost the selection must
    // look just like it.
    EXPECT_EQ(fillOf(all), fillOf(view->filterPills().at(1)));
    const QImage after = listPicture();
    for (const auto &item : view->listModel()->items())
        EXPECT_TRUE(item.header || item.record.status == CallStatus::missed);
    EXPECT_FALSE(pictures::showsText(*view, u"Marta Iglesias"_s)) << "an answered call is still drawn";

    // Where the two lists differ, the half-way picture is a mix of both.
    EXPECT_TRUE(pictures::blendOf(middle, before, after));
}

TEST_F(CallHistoryViewTest, LinkedComputerShowsServerCallsAndUndatedOnesUnderNoDate)
{
    // Set before makeView(), so that the first load already asks the server.
    demo = false;
    const QDateTime now = QDateTime::currentDateTime();
    // Builds a row as the server sends it. Each lasts 75 * 60 + 3 = 4503 seconds and shows as
    // 75:03, because minutes are not turned into hours.
    const auto row = [](qint64 id, const char *direction, const QString &caller, const QString &callee,
                        std::optional<QDateTime> start, const char *status, std::optional<QString> name = std::nullopt) {
        QJsonObject o{{u"id"_s, id}, {u"direction"_s, QString::fromLatin1(direction)}, {u"status"_s, QString::fromLatin1(status)},
                      {u"caller_number"_s, caller}, {u"callee_number"_s, callee}, {u"duration"_s, 75 * 60 + 3}};
        // With no start the key is left out altogether, which is what puts the call under "Sin
        // fecha".
        if (start)
            o.insert(u"start_time"_s, start->toString(u"yyyy-MM-dd HH:mm:ss"_s));
        // The name belongs to the other party: the caller of an inbound call, the callee
        // otherwise.
        if (name)
            o.insert(QString::fromLatin1(QLatin1StringView(direction) == "inbound"_L1 ? "caller_name" : "callee_name"), *name);
        return o;
    };
    serverRows = {row(1, "inbound", u"611 204 318"_s, u"0003201"_s, now.addSecs(-600), "answered", u"Marta"_s),
                  row(2, "internal", u"0003201"_s, u"202"_s, now.addDays(-1), "answered"),
                  row(3, "outbound", u"0003201"_s, u"699 000 111"_s, now.addDays(-3), "busy"),
                  row(4, "inbound", u"677 934 610"_s, u"0003201"_s, std::nullopt, "missed")};
    auto view = makeView();
    show(*view, {700, 640});
    ASSERT_TRUE(waitLoaded(*view));
    QCoreApplication::processEvents();
    const QStringList titles = rowTitles(*view);
    // Four calls, each on a day of its own or on none, make four headers and four rows: headers at
    // 0, 2, 4 and 6, calls at 1, 3, 5 and 7.
    ASSERT_EQ(titles.size(), 8);
    EXPECT_EQ(titles.at(0), u"# Hoy"_s);
    EXPECT_EQ(titles.at(2), u"# Ayer"_s);
    EXPECT_EQ(titles.at(3), u"Recepción"_s); // an internal call of the own extension, named by the extension list
    EXPECT_EQ(titles.at(6), u"# Sin fecha"_s);
    EXPECT_EQ(view->listModel()->callAt(7)->time, QString());
    EXPECT_EQ(view->listModel()->callAt(1)->detail, u"Contestada · 75:03 · 611 204 318"_s);
    // Without a name the number is the title, so the detail must not repeat it as row 1's does.
    EXPECT_EQ(view->listModel()->callAt(5)->detail, u"Ocupado · 75:03"_s); // the title is the number
    snapshot(*view, u"history-linked"_s);
    for (const QString &text : {u"AYER"_s, u"Recepción"_s, u"SIN FECHA"_s, u"Contestada · 75:03 · 611 204 318"_s})
        EXPECT_TRUE(pictures::showsText(*view, text));

    // Scrolled: the day of the topmost row stays pinned.
    view->resize(560, 300);
    QCoreApplication::processEvents();
    view->listView()->verticalScrollBar()->setValue(60);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->listView()->pinnedTitle().isEmpty());
    snapshot(*view, u"history-pinned"_s);
    // pinnedTitle() keeps the title's own case while the list draws it in capitals, hence
    // toUpper().
    EXPECT_TRUE(pictures::showsText(*view, view->listView()->pinnedTitle().toUpper()));
    settle(*view);
}

TEST_F(CallHistoryViewTest, LoadingThenEmpty)
{
    demo = false;
    auto view = makeView();
    show(*view, {560, 480});
    // Before the first answer the list is loading.
    EXPECT_EQ(view->listState(), CallHistoryView::ListState::loading);
    snapshot(*view, u"history-loading"_s);
    // Not waitLoaded(), which would wait for a call that never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->viewModel().isLoading(); }, 10'000));
    EXPECT_EQ(view->listState(), CallHistoryView::ListState::empty);
    EXPECT_EQ(view->emptyState()->title(), u"Sin llamadas"_s);
    EXPECT_FALSE(view->clearButton()->isVisible());
    // The history is still empty and only the filter changes, yet the explanation has to follow
    // it.
    view->viewModel().setSelectedFilter(callhistory::Filter::missed);
    EXPECT_EQ(view->emptyState()->subtitle(), u"No hay llamadas perdidas en el historial."_s);
    snapshot(*view, u"history-empty"_s);
    EXPECT_TRUE(pictures::showsText(*view, u"Sin llamadas"_s));
    EXPECT_TRUE(pictures::showsText(*view, view->emptyState()->subtitle()));

    // The refresh every 10 s, with the server not due again: it waits for
    // nothing, and the empty page stays on screen as it was, never swapped
    // for the loading one and back.
    {
        // The counter lives only in this block, around the second load. One swap to the loading
        // page and back would add a Hide and a Show, so zero rules out even a brief flicker.
        const EventCount swaps(view->emptyState(), {QEvent::Hide, QEvent::Show});
        // Runs the event loop until the load has ended, so any swap it causes has happened before
        // the count is read.
        QCoro::waitFor(view->viewModel().load());
        QCoreApplication::processEvents();
        EXPECT_EQ(swaps.count, 0);
    }
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->viewModel().isLoading());
    settle(*view);
}

// A history file with one record that does not read: the screen shows the
// four that do and says, in a notice, that part of the history could not be
// read and where the original went; the four are on disk at once, so the
// next start shows them again without a word.
TEST_F(CallHistoryViewTest, AHistoryFileReadInPartShowsWhatWasKeptAndSaysWhereTheRestWent)
{
    demo = false;
    // Where the application keeps it, so the notice names the folder as a
    // user's would read.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Corvalto"_s;
    // Replaces the fixture's store with a fresh one on `folder`. It is called twice, the second
    // time standing for a new start of the application, so a view on the old store must be gone by
    // then.
    const auto storeIn = [this, &folder] {
        CallHistoryStore::Environment env;
        env.provisioned = [] { return true; };
        env.demoActive = [this] { return demo; };
        env.sipUsername = [] { return std::optional<QString>(u"0003*201"_s); };
        env.clock = &Clock::system();
        env.log = &log;
        env.folder = folder;
        m_store = std::make_unique<CallHistoryStore>(env);
    };
    // The store is made before the file is written, so the test relies on the file being read
    // later than in the constructor.
    storeIn();
    const QString history = folder + u"/call_history.json"_s;
    // The square of the id, in hours, is the call's age: ids -1 to -4 give calls 1, 4, 9 and 16
    // hours old, so no two share a time.
    const auto record = [](qint64 id, const QString &number, const QString &name) {
        return QJsonObject{{u"id"_s, id},           {u"direction"_s, u"inbound"_s},     {u"status"_s, u"answered"_s},
                           {u"tenant_id"_s, 0},     {u"caller_number"_s, number},       {u"caller_name"_s, name},
                           {u"callee_number"_s, u"0003*201"_s},
                           {u"start_time"_s, QDateTime::currentDateTimeUtc().addSecs(-3600 * id * id).toString(Qt::ISODate)}};
    };
    const QStringList names{u"Marta Gil"_s, u"Lucas Peña"_s, u"Inés Soto"_s, u"Raúl Vega"_s};
    QJsonArray file;
    for (int i = 0; i < 4; ++i)
        file.append(record(-1 - i, u"6000000%1"_s.arg(i), names.at(i)));
    // Put between good records, with a text for the id and a number for the direction, so the
    // records after it show that reading goes on past a bad one.
    file.insert(2, QJsonObject{{u"id"_s, u"x"_s}, {u"direction"_s, 5}});
    QDir().mkpath(folder);
    {
        // The block closes the file, and so flushes it, before a load can read it.
        QFile f(history);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(file).toJson());
    }
    // Titles without headers, and sorted, so the result does not depend on the hour of the run or
    // on how the calls fall into days.
    const auto rows = [](const CallHistoryView &view) {
        QStringList out;
        for (const auto &item : view.listModel()->items()) {
            if (!item.header)
                out << item.title;
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    QStringList expected = names;
    std::sort(expected.begin(), expected.end());

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins({});
    auto view = makeView();
    // The window becomes the parent while the unique_ptr still owns the view. That works because
    // the view is declared after the window and so is destroyed first, taking itself out of its
    // parent.
    view->setParent(&window);
    column->addWidget(view.get(), 1);
    auto *stack = new NoticeStack(notices, &window);
    // No movement, so the snapshot and the drawn texts show the notice in its final place.
    stack->setAnimationDuration(0);
    column->addWidget(stack);
    show(window, {700, 640});
    ASSERT_TRUE(waitLoaded(*view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.items().isEmpty(); }, 5'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(*view), expected);
    for (const QString &name : names)
        EXPECT_TRUE(pictures::showsText(*view, name)) << name.toStdString();

    // The notice names the file as the user would find it.
    const QStringList aside = QDir(folder).entryList({u"call_history-ilegible-*.json"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // Guards the mid() below, which cuts off as many characters as the home path has and would
    // give nonsense for a folder elsewhere.
    ASSERT_TRUE(folder.startsWith(QDir::homePath() + u'/'));
    const QString said = u"No se pudo leer parte del historial de llamadas (se conservan 4). El archivo original está en ~"_s
                         + folder.mid(QDir::homePath().size());
    // The text above is built from the paths in use; this one is written out, so the place itself
    // is pinned and not just the way it is shortened.
    EXPECT_EQ(said, u"No se pudo leer parte del historial de llamadas (se conservan 4). El archivo original está en "
                    "~/.local/share/Corvalto"_s);
    ASSERT_EQ(notices.items().size(), 1);
    EXPECT_EQ(notices.items().constFirst().text, said);
    EXPECT_EQ(notices.items().constFirst().kind, Notice::Kind::error);
    snapshot(window, u"history-set-aside"_s);
    const QList<pictures::DrawnText> drawn = pictures::drawnTexts(*stack);
    // Whole, on the pill's lines (a long path may break anywhere).
    QString shown;
    for (const pictures::DrawnText &t : drawn) {
        EXPECT_TRUE(t.whole && t.legible()) << t.text.toStdString();
        shown += t.text;
    }
    // Spaces are dropped from both sides because a line break may swallow one or fall inside the
    // path. The text is taken by value, as remove() changes it in place.
    const auto squeezed = [](QString text) { return text.remove(u' '); };
    EXPECT_EQ(squeezed(shown), squeezed(said));

    // On disk at once: the four records, private; the original aside, whole.
    {
        QFile f(history);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonArray kept = QJsonDocument::fromJson(f.readAll()).array();
        ASSERT_EQ(kept.size(), 4);
        // The order in the file is kept too: with the bad record gone, index i is names.at(i)
        // again.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(kept.at(i).toObject().value(u"caller_name"_s).toString(), names.at(i));
        // The mask keeps the owner, group and other bits and drops Qt's separate "user" bits
        // (0x0700), which speak of the current user. What must remain is read and write for the
        // owner, mode 0600.
        EXPECT_EQ(int(f.permissions()) & 0x7077, int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QFile original(folder + u'/' + aside.constFirst());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Byte for byte what was written, unreadable record included.
        EXPECT_EQ(original.readAll(), QJsonDocument(file).toJson());
    }
    settle(*view);

    // Quit without a call and start again: the four rows, and no notice.
    view.reset();
    // The old notice is cleared away, so a notice found below could only come from the second
    // start.
    notices.dismiss(notices.items().constFirst().id);
    storeIn();
    auto again = makeView();
    show(*again, {700, 640});
    ASSERT_TRUE(waitLoaded(*again));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(*again), expected);
    for (const QString &name : names)
        EXPECT_TRUE(pictures::showsText(*again, name)) << name.toStdString();
    EXPECT_TRUE(notices.items().isEmpty());
    // Still the same single file: the second start set nothing more aside.
    EXPECT_EQ(QDir(folder).entryList({u"call_history-ilegible-*.json"_s}, QDir::Files), aside);
    settle(*again);
}
