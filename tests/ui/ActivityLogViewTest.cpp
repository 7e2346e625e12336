/*
 * Drives ActivityLogView as a user would, with clicks, keys, drags and menu choices, and checks
 * its labels, the clipboard and what is actually painted. Events go into the fixture's log, the
 * view built on that log shows them, and the tests read the outcome from the view's widgets, from
 * pictures of it or from the clipboard. Each test on the fixture builds its own view, some before
 * the events and some after, so both live updates and the first filling are covered. The last test
 * needs no view and checks the static label, colour and count functions.
 */
#include "ScreenTest.h"

#include "support/TextPicking.h"

#include "model/ActivityLogManager.h"
#include "model/ActivityLogModel.h"
#include "model/views/ActivityLogDelegate.h"
#include "model/views/ActivityLogList.h"
#include "model/views/ActivityLogView.h"
#include "model/views/LogFilterChip.h"
#include "platform/Clock.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SearchField.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Level = LogEntry::LogLevel;

namespace {

using textpicking::drag;
using textpicking::shareOf;
using textpicking::spanOf;

// The view is left out of the fixture because its place relative to the events is part of each
// test. It holds on to the log and the navigation, which as members outlive a view local to a
// test.
class ActivityLogViewTest : public ScreenTest {
protected:
    QTemporaryDir dir;
    ManualClock clock;
    ActivityLogManager log{dir.path() + QStringLiteral("/CorvaltoOperadora/registros.log"), clock};
    ShellNavigation navigation;

    // Ten events whose counts the tests rely on: three each from SIP and CALL, two from OP, one
    // each from APP and CHAT; two are warnings and one is an error. The letters "sip" occur in one
    // message alone, and the BYE message has a line break. Row numbers used below follow this
    // order, from 0, so adding or moving an event changes expectations in several tests.
    void addDemoEvents()
    {
        const struct {
            const char *message;
            Level level;
            const char *source;
        } events[] = {
            {"Corvalto iniciado (versión 1.4.2)", Level::info, "APP"},
            {"REGISTER sip:pbx.corvalto.example;transport=tls", Level::sent, "SIP"},
            {"Registro correcto (expira en 3600 s)", Level::received, "SIP"},
            {"Llamada saliente a 600 123 456", Level::sent, "CALL"},
            {"Llamada establecida con Ana María López", Level::info, "CALL"},
            {"El servidor tarda en responder; reintento en 8 s", Level::warning, "OP"},
            {"No se pudo aparcar: la centralita aún no ve esta llamada", Level::error, "OP"},
            {"Conversación 8812 asignada a ti", Level::received, "CHAT"},
            {"BYE enviado\nmotivo: colgado por el usuario", Level::sent, "SIP"},
            {"Transferencia a la extensión 204 rechazada", Level::warning, "CALL"},
        };
        for (const auto &e : events)
            log.log(QString::fromUtf8(e.message), e.level, QString::fromUtf8(e.source));
    }

    // Separators become a dash so that a menu's whole layout can be compared as one list of
    // strings.
    static QStringList menuTexts(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out.append(a->isSeparator() ? QStringLiteral("—") : a->text());
        return out;
    }

    // Triggers the action directly, without popping the menu up. A missing text marks the test as
    // failed but lets it go on, so later expectations may fail as a consequence.
    static void choose(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
};

TEST_F(ActivityLogViewTest, EmptyLog)
{
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    EXPECT_EQ(view.title(), QStringLiteral("Registros"));
    EXPECT_EQ(view.subtitle(), QStringLiteral("0 eventos"));
    EXPECT_FALSE(view.showsList());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Sin registros"));
    EXPECT_EQ(view.emptyState()->subtitle(), QStringLiteral("Los eventos SIP y de llamada aparecen aquí en tiempo real."));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0 registros"));
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.levelChip()->text(), QStringLiteral("Nivel"));
    EXPECT_EQ(view.sourceChip()->text(), QStringLiteral("Fuente"));
    EXPECT_EQ(view.searchField()->prompt(), QStringLiteral("Buscar en los registros…"));
    // Text is put on the clipboard first, so that finding it empty afterwards proves the button
    // replaced it with the empty log, and did not simply do nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("algo anterior"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    snapshot(view, QStringLiteral("activity-log-empty"));
    for (const QString &text : {view.emptyState()->title(), view.emptyState()->subtitle(), view.countLabel()->text()})
        EXPECT_TRUE(pictures::showsText(view, text)) << text.toStdString();
}

TEST_F(ActivityLogViewTest, LiveListWithFilters)
{
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    QSignalSpy subtitle(&view, &ActivityLogView::subtitleChanged);
    addDemoEvents();
    // One signal for each of the ten events, since the subtitle carries the count.
    EXPECT_EQ(subtitle.count(), 10);
    EXPECT_EQ(view.subtitle(), QStringLiteral("10 eventos"));
    EXPECT_TRUE(view.showsList());
    EXPECT_EQ(view.list()->model()->rowCount(), 10);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("10 registros"));
    EXPECT_TRUE(view.clearButton()->isEnabled());
    snapshot(view, QStringLiteral("activity-log-live"));

    // The level menu in its order; choosing a level sets the chip's label and dot.
    EXPECT_EQ(menuTexts(view.levelChip()->menu()),
              (QStringList{QStringLiteral("Todos los niveles"), QStringLiteral("—"), QStringLiteral("ENVÍO"),
                           QStringLiteral("RECIBE"), QStringLiteral("INFO"), QStringLiteral("AVISO"),
                           QStringLiteral("ERROR")}));
    choose(view.levelChip()->menu(), QStringLiteral("AVISO"));
    EXPECT_EQ(view.levelChip()->text(), QStringLiteral("AVISO"));
    EXPECT_TRUE(view.levelChip()->isActive());
    EXPECT_EQ(view.levelChip()->dot(), ActivityLogView::levelColor(Level::warning));
    // The count label follows the filtered rows: two of the ten events are warnings, while the
    // subtitle's total is that of the log.
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("2 registros"));
    snapshot(view, QStringLiteral("activity-log-warnings"));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("2 registros")));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("AVISO")));

    // Sources of the whole log, even those the level filter hides.
    view.sourceChip()->menu()->aboutToShow();
    // The menu's aboutToShow signal was sent by hand because the helpers read its actions without
    // opening it. The AVISO filter is still set here, and its two rows come from OP and CALL
    // alone.
    EXPECT_EQ(menuTexts(view.sourceChip()->menu()),
              (QStringList{QStringLiteral("Todas las fuentes"), QStringLiteral("—"), QStringLiteral("APP"),
                           QStringLiteral("CALL"), QStringLiteral("CHAT"), QStringLiteral("OP"),
                           QStringLiteral("SIP")}));
    choose(view.sourceChip()->menu(), QStringLiteral("CALL"));
    EXPECT_EQ(view.sourceChip()->text(), QStringLiteral("CALL"));
    // The dot belongs to the level's colour; a chosen source has none.
    EXPECT_FALSE(view.sourceChip()->dot());
    // Both filters apply together: of the two warnings, just the rejected transfer comes from
    // CALL.
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1 registro"));

    // Typing narrows at once; a search that hides everything shows "Sin resultados".
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("sip"));
    // The one row left does not contain "sip", so the search empties the list and the placeholder
    // takes its place, worded differently from that of an empty log.
    EXPECT_FALSE(view.showsList());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Sin resultados"));
    EXPECT_EQ(view.emptyState()->subtitle(), QStringLiteral("Ningún registro coincide con los filtros."));
    // Clearing acts on the log, which still has its ten events, and not on the rows shown, so the
    // button stays enabled.
    EXPECT_TRUE(view.clearButton()->isEnabled());
    snapshot(view, QStringLiteral("activity-log-no-results"));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Sin resultados")));

    // The search text stays while both chips go back to their first entry, so what remains is the
    // effect of the search alone.
    choose(view.levelChip()->menu(), QStringLiteral("Todos los niveles"));
    choose(view.sourceChip()->menu(), QStringLiteral("Todas las fuentes"));
    EXPECT_FALSE(view.levelChip()->isActive());
    EXPECT_EQ(view.levelChip()->text(), QStringLiteral("Nivel"));
    // Only messages: "SIP" tags without the letters in the message stay out.
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1 registro"));
    // Asserted and not merely expected, because the click that follows needs a visible button. The
    // button goes again once the field is empty.
    ASSERT_TRUE(view.searchField()->clearButton()->isVisible());
    QTest::mouseClick(view.searchField()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_FALSE(view.searchField()->clearButton()->isVisible());
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("10 registros"));
}

TEST_F(ActivityLogViewTest, CopyTakesTheWholeLogWhateverTheFilters)
{
    addDemoEvents();
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    choose(view.levelChip()->menu(), QStringLiteral("ERROR"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, log.exportText());
    // Nine breaks between ten entries plus the one inside the BYE message make 10, so the exported
    // text has no break at its end.
    EXPECT_EQ(copied.count(QLatin1Char('\n')), 10); // ten lines, one with an inner break
    // This entry has the level "sent" and is hidden by the ERROR filter, so finding it shows that
    // the copy ignores the filters. The ">>>" is how the export marks it.
    EXPECT_TRUE(copied.contains(QStringLiteral("[CALL] >>> Llamada saliente a 600 123 456")));
}

TEST_F(ActivityLogViewTest, ClearAsksThenEmptiesTheListButKeepsFilters)
{
    addDemoEvents();
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    choose(view.sourceChip()->menu(), QStringLiteral("SIP"));

    // "Cancelar" keeps everything.
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    // The click returns with the question still open, so the box can be fetched from the view and
    // its buttons pressed here. The view returns null once the box is gone, which is what the
    // waits below look for.
    QMessageBox *box = view.clearConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Se borrarán los registros de actividad de este equipo."));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Limpiar registros"));
    QAbstractButton *cancel = nullptr;
    QAbstractButton *clear = nullptr;
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == u"Cancelar")
            cancel = b;
        if (b->text() == u"Limpiar")
            clear = b;
    }
    // The buttons are found by their text, so a changed label stops the test here before a null
    // pointer is clicked.
    ASSERT_TRUE(cancel && clear);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Keeps the event loop running until the view has let go of the box; just then can a second
    // question be told from the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.clearConfirmation(); }));
    EXPECT_EQ(log.entries().size(), 10);

    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    box = view.clearConfirmation();
    ASSERT_TRUE(box);
    // This is a new box, so its buttons are looked up again; the pointers found above belonged to
    // the first one.
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == u"Limpiar")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.clearConfirmation(); }));
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(view.subtitle(), QStringLiteral("0 eventos"));
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Sin registros"));
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.sourceChip()->text(), QStringLiteral("SIP"));
    view.sourceChip()->menu()->aboutToShow();
    // With the log empty no source is left to offer, although the chip above still reads SIP: the
    // chosen filter does not depend on the menu's entries.
    EXPECT_EQ(menuTexts(view.sourceChip()->menu()), (QStringList{QStringLiteral("Todas las fuentes"), QStringLiteral("—")}));

    // New events appear again; the chosen source still applies.
    log.log(QStringLiteral("REGISTER"), Level::sent, QStringLiteral("SIP"));
    log.log(QStringLiteral("arranque"), Level::info, QStringLiteral("APP"));
    // Two events were logged, but the kept SIP filter hides the APP one, so the label counts one.
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1 registro"));
}

TEST_F(ActivityLogViewTest, FollowingScrollsOnlyWhenTheCountChanges)
{
    ActivityLogView view(log, navigation);
    show(view, {900, 400});
    for (int i = 0; i < 60; ++i)
        log.log(QStringLiteral("Evento %1").arg(i), Level::info, QStringLiteral("APP"));
    QCoreApplication::processEvents(); // a burst scrolls once, when the loop runs
    QScrollBar *bar = view.list()->verticalScrollBar();
    // Without overflow both sides of the next check would be 0 and it would pass with no scrolling
    // at all. Sixty rows in a view 400 high make sure there is something to scroll.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Off: the list stays where the user put it.
    QTest::mouseClick(view.followButton(), Qt::LeftButton);
    EXPECT_FALSE(view.autoScroll());
    EXPECT_EQ(view.followButton()->symbol(), QStringLiteral("pause"));
    EXPECT_EQ(view.followButton()->toolTip(), QStringLiteral("Seguir los nuevos: desactivado"));
    // Moved to the top by hand, as far as possible from where following would take it, so that any
    // scroll caused by the next event shows.
    bar->setValue(0);
    log.log(QStringLiteral("nuevo"), Level::info, QStringLiteral("APP"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    // On again: nothing moves until the next event.
    QTest::mouseClick(view.followButton(), Qt::LeftButton);
    EXPECT_EQ(view.followButton()->toolTip(), QStringLiteral("Seguir los nuevos: activado"));
    // Switching following on is not itself a reason to scroll; the jump to the end comes with the
    // next event, below.
    EXPECT_EQ(bar->value(), 0);
    log.log(QStringLiteral("otro"), Level::info, QStringLiteral("APP"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());

    // A full log replaces its oldest entry: the count stays 500 and the list does not move.
    while (log.entries().size() < ActivityLogManager::maxEntries)
        log.log(QStringLiteral("relleno"), Level::info, QStringLiteral("APP"));
    QCoreApplication::processEvents();
    // Parked halfway, so a move in either direction would be noticed. Following is still on here:
    // what keeps the list still is the unchanged count, since the new entry pushes out the oldest
    // one.
    bar->setValue(bar->maximum() / 2);
    const int parked = bar->value();
    log.log(QStringLiteral("con el registro lleno"), Level::info, QStringLiteral("APP"));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.entries().size(), ActivityLogManager::maxEntries);
    EXPECT_EQ(bar->value(), parked);
}

TEST_F(ActivityLogViewTest, SearchFocusRequestForThisTabOnly)
{
    addDemoEvents();
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    // Focus starts in the list, so the search field can have it later just through a request.
    view.list()->setFocus();
    // The same signal carries requests for the other sections, and the view must leave alone one
    // that names another section.
    Q_EMIT navigation.sectionSearchRequest(SidebarItem::history);
    EXPECT_FALSE(view.searchField()->isFocused());
    Q_EMIT navigation.sectionSearchRequest(SidebarItem::activityLog);
    EXPECT_TRUE(view.searchField()->isFocused());
    // The field reports focus through its inner line edit, which is what has to hold the keyboard
    // focus for typing to work.
    EXPECT_TRUE(view.searchField()->lineEdit()->hasFocus());
    snapshot(view, QStringLiteral("activity-log-search-focused"));
}

TEST_F(ActivityLogViewTest, LongMessagesShowThreeLinesButCopyWhole)
{
    const QString longMessage = QStringLiteral("línea 1\nlínea 2\nlínea 3\nlínea 4\nlínea 5");
    log.log(longMessage, Level::error, QStringLiteral("SIP"));
    ActivityLogView view(log, navigation);
    show(view, {900, 400});
    // The shortening is a static function of the text and a width, so it is checked directly. Two
    // breaks mean three lines, and a message that fits comes back unchanged.
    const QString shown = ActivityLogDelegate::visibleMessage(longMessage, 600);
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("línea 1\nlínea 2\nlínea 3")));
    EXPECT_FALSE(shown.contains(QStringLiteral("línea 4")));
    EXPECT_EQ(ActivityLogDelegate::visibleMessage(QStringLiteral("corto"), 600), QStringLiteral("corto"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    // Compared by its end because the exported line has more in front of the message. The whole
    // five lines are there, though the row shows three.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(longMessage));
    // The third line ends in "…" for the two it leaves out.
    snapshot(view, QStringLiteral("activity-log-long-message"), {}, {longMessage});
}

// The rows' times, badges and messages are in the bundled monospaced face on
// any desktop, so the times stand in one even column.
TEST_F(ActivityLogViewTest, RowsAreDrawnInTheBundledMonospacedFace)
{
    addDemoEvents();
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    // Reads the texts painted in the list's viewport alone, so the chips, labels and buttons
    // around it, which need not use this face, do not take part.
    const QList<pictures::DrawnText> texts = pictures::drawnTexts(*view.list()->viewport());
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    int times = 0;
    int messages = 0;
    for (const pictures::DrawnText &t : texts) {
        SCOPED_TRACE(t.text.toStdString());
        // QFontInfo tells which font is really used and not which was asked for, so a bundled face
        // that failed to load would show up here as its substitute.
        const QFontInfo info(t.font);
        EXPECT_EQ(info.family(), ui::monoFamily);
        EXPECT_TRUE(info.fixedPitch());
        times += time.match(t.text).hasMatch() ? 1 : 0;
        messages += t.text.startsWith(QStringLiteral("Registro correcto")) ? 1 : 0;
    }
    // The counts keep the loop from passing on nothing: ten events must give ten times of the form
    // 00:00:00.000, and the known message must be among the texts read.
    EXPECT_EQ(times, 10);
    EXPECT_EQ(messages, 1);
}

// The longest source the application logs under keeps clear of the level
// badge beside it: both read whole, one after the other.
TEST_F(ActivityLogViewTest, ALongSourceBadgeStaysClearOfTheLevel)
{
    log.log(QStringLiteral("No se pudo pedir el código de vinculación"), Level::error, QStringLiteral("PROVISION"));
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    snapshot(view, QStringLiteral("activity-log-provision-error"));
    // Set just when a painted text equals the full badge word, so a shortened or missing badge
    // leaves its optional empty and the assertion below stops the test before either is read.
    std::optional<pictures::DrawnText> source;
    std::optional<pictures::DrawnText> level;
    for (const pictures::DrawnText &t : pictures::drawnTexts(*view.list()->viewport())) {
        if (t.text == QLatin1String("PROVISION"))
            source = t;
        else if (t.text == QLatin1String("ERROR"))
            level = t;
    }
    ASSERT_TRUE(source && level) << "both badges are drawn whole";
    EXPECT_TRUE(source->whole);
    // Compares the painted extents and asks for more than no overlap: a gap of at least s6 plus s8
    // must remain between the two words.
    EXPECT_LE(source->ink.right() + ui::Space::s6 + ui::Space::s8, level->ink.left())
        << "the source badge ends before the level badge begins";
    // The same rule from the layout's side: the column kept for sources must be at least as wide
    // as this badge.
    EXPECT_LE(ActivityLogDelegate::badgeSize(QStringLiteral("PROVISION")).width(), ActivityLogDelegate::sourceWidth());
}

// Message text is picked as in a text view: what the mouse went over is
// drawn selected, and Ctrl+C copies exactly that, whichever way the drag
// went and across wrapped or broken lines; past the row's end it stops at
// what the cell shows.
TEST_F(ActivityLogViewTest, DraggingOverAMessageCopiesExactlyThatPart)
{
    const QString wrapped = QStringLiteral("INVITE sip:600123456@pbx.corvalto.example rechazado por el destino con 486 "
                                           "Busy Here tras 12 s de espera en la cola de recepción principal");
    const QString cut = QStringLiteral("línea 1\nlínea 2\nlínea 3\nlínea 4\nlínea 5");
    // Each case names the words where the drag begins and ends, so the positions are found in the
    // painted text and do not depend on font metrics. "copied" is in message order even when the
    // drag runs backwards.
    const struct {
        const char *what;
        QString message;
        QString from; // the drag starts before this
        QString till; // and ends after this; empty: far below the row
        bool backwards;
        QString copied;
    } cases[] = {
        {"part of one line", QStringLiteral("Llamada establecida con Ana María López"), QStringLiteral("Ana"),
         QStringLiteral("María"), false, QStringLiteral("Ana María")},
        {"from right to left", QStringLiteral("Llamada establecida con Ana María López"), QStringLiteral("Ana"),
         QStringLiteral("María"), true, QStringLiteral("Ana María")},
        {"over a line break", QStringLiteral("BYE enviado\nmotivo: colgado por el usuario"),
         QStringLiteral("enviado"), QStringLiteral("motivo"), false, QStringLiteral("enviado\nmotivo")},
        {"over a wrap", wrapped, QStringLiteral("rechazado"), QStringLiteral("espera"), false,
         wrapped.mid(wrapped.indexOf(u"rechazado"),
                     wrapped.indexOf(u"espera") + 6 - wrapped.indexOf(u"rechazado"))},
        {"past the end of a cut message", cut, QStringLiteral("2"), QString(), false, QStringLiteral("2\nlínea 3")},
    };
    // Every case starts with a cleared log and a new view, so no selection is left from the one
    // before. The rows above and below the dragged one are there to show that the copy does not
    // spill into them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        log.clearEntries();
        log.log(QStringLiteral("Registro correcto (expira en 3600 s)"), Level::received, QStringLiteral("SIP"));
        log.log(c.message, Level::info, QStringLiteral("CALL"));
        log.log(QStringLiteral("Transferencia a la extensión 204 rechazada"), Level::warning, QStringLiteral("CALL"));
        ActivityLogView view(log, navigation);
        show(view, {900, 560});
        QWidget *viewport = view.list()->viewport();
        const auto from = spanOf(*viewport, c.from);
        ASSERT_TRUE(from);
        // Without an end word the drag stops 400 below its start, well past the three lines of the
        // row. For the cut message it must then yield "2\nlínea 3" and nothing of the hidden
        // lines.
        QPointF till = from->start + QPointF(0, 400);
        if (!c.till.isEmpty()) {
            const auto span = spanOf(*viewport, c.till);
            ASSERT_TRUE(span);
            till = span->end;
        }
        // Confirms that the message really wraps between the two words; on one line the case would
        // pass without testing a wrap. The expected text is a slice of the original, so a wrap
        // must not add a line break to the copy.
        if (c.message == wrapped) {
            ASSERT_LT(from->start.y(), till.y()) << "the words lie on two lines";
        }
        if (c.backwards)
            drag(viewport, till, from->start);
        else
            drag(viewport, from->start, till);

        // The first two cases expect the same text, so without this a copy that did nothing in the
        // second could pass on what the first had left.
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        QTest::keyClick(view.list(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(view.list()->selectedText(), c.copied);

        // What the drag went over shows on the selection's fill; the words
        // before it on the same line do not.
        const QImage picture = viewport->grab().toImage();
        // The letters themselves are not in the fill's colour, so a share above 0.4 is asked for
        // and not the whole box.
        EXPECT_GT(shareOf(picture, from->box, ui::Color::brand()), 0.4);
        // A box two widths wide that ends one width before the first picked word: with its left
        // edge at 300 and a width of 30, it spans 210 to 270. The space left between keeps the
        // edge of the selection out of it.
        const QRectF before(from->box.left() - 3 * from->box.width(), from->box.top(), 2 * from->box.width(),
                            from->box.height());
        // The check makes sense just where text stands before the word on its own line, so at
        // least three characters must precede it with no break among them. "enviado", at position
        // 4, is checked; the "2" of the cut message, on the second line, is not.
        if (c.message.indexOf(c.from) >= 3 && !c.message.left(c.message.indexOf(c.from)).contains(u'\n')) {
            EXPECT_EQ(shareOf(picture, before, ui::Color::brand()), 0.0);
        }
        // The cell still shows at most three lines.
        QStringList drawn;
        for (const pictures::DrawnText &t : pictures::drawnTexts(*viewport))
            drawn.append(t.text);
        // Selecting past the end must not make the row paint its hidden lines either.
        EXPECT_FALSE(drawn.join(QString()).contains(QStringLiteral("línea 4")));
        if (c.message == cut)
            snapshot(view, QStringLiteral("activity-log-text-selected"), {}, {cut});
    }
}

// A double click picks the word under the pointer, a third click the
// whole message; Shift extends the selection from where it began.
TEST_F(ActivityLogViewTest, ClicksPickAWordThenTheWholeMessage)
{
    addDemoEvents();
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    QWidget *viewport = view.list()->viewport();
    const auto word = spanOf(*viewport, QStringLiteral("correcto"));
    ASSERT_TRUE(word);
    // The middle of the word, so the double click has to find both of its ends by itself.
    const QPointF inside = (word->start + word->end) / 2;
    // The events carry their own times in milliseconds, so how clicks are grouped does not depend
    // on how fast the test runs. The second press and the double click share the time 1100, as
    // they are one press of the button.
    textpicking::send(viewport, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, 1000);
    textpicking::send(viewport, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, 1050);
    textpicking::send(viewport, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, 1100);
    textpicking::send(viewport, QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton, 1100);
    textpicking::send(viewport, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, 1150);
    EXPECT_EQ(view.list()->selectedText(), QStringLiteral("correcto"));
    snapshot(view, QStringLiteral("activity-log-word-selected"));

    // Comes 100 ms after the double click at the same spot, soon enough to count as the third
    // click of the series.
    textpicking::send(viewport, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, 1200);
    textpicking::send(viewport, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, 1250);
    EXPECT_EQ(view.list()->selectedText(), QStringLiteral("Registro correcto (expira en 3600 s)"));

    // Long after: a plain click puts the caret back, Shift+click extends.
    const auto end = spanOf(*viewport, QStringLiteral("3600"));
    ASSERT_TRUE(end);
    textpicking::send(viewport, QEvent::MouseButtonPress, word->start, Qt::LeftButton, Qt::LeftButton, 9000);
    textpicking::send(viewport, QEvent::MouseButtonRelease, word->start, Qt::LeftButton, Qt::NoButton, 9050);
    // The plain click leaves nothing selected but sets the point from which the Shift+click
    // extends, here the start of "correcto".
    EXPECT_EQ(view.list()->selectedText(), QString());
    // Almost three seconds after the last release, so it is a click of its own and not part of a
    // double click. The selection runs from the caret to the end of "3600", without the " s)"
    // after it.
    textpicking::send(viewport, QEvent::MouseButtonPress, end->end, Qt::LeftButton, Qt::LeftButton, 12000, Qt::ShiftModifier);
    textpicking::send(viewport, QEvent::MouseButtonRelease, end->end, Qt::LeftButton, Qt::NoButton, 12050, Qt::ShiftModifier);
    EXPECT_EQ(view.list()->selectedText(), QStringLiteral("correcto (expira en 3600"));
    QTest::keyClick(view.list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("correcto (expira en 3600"));
}

// Rows picked by their time or badges still copy as their messages, one a
// line; picking text drops the rows and a row click drops the text. The
// context menu's "Copiar" copies what is selected, either way.
TEST_F(ActivityLogViewTest, RowsAndTextShareCtrlCAndTheMenusCopy)
{
    addDemoEvents();
    ActivityLogView view(log, navigation);
    show(view, {900, 560});
    ActivityLogList *list = view.list();
    QWidget *viewport = list->viewport();
    // A point near the left edge of the row, on its time and outside the message, so a press there
    // picks the row and not text.
    const auto timeOf = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return QPoint(r.left() + ActivityLogDelegate::padX + 12, r.center().y());
    };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, timeOf(1));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, timeOf(3));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // Shift takes rows 1 to 3 in list order, and their messages are copied without times or
    // badges.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("REGISTER sip:pbx.corvalto.example;transport=tls\nRegistro correcto (expira en 3600 s)\n"
                             "Llamada saliente a 600 123 456"));

    const auto part = spanOf(*viewport, QStringLiteral("establecida"));
    ASSERT_TRUE(part);
    // The drag is over row 4, outside the picked rows 1 to 3, and must still clear them: one kind
    // of selection replaces the other.
    drag(viewport, part->start, part->end);
    EXPECT_FALSE(list->selectionModel()->hasSelection()) << "the rows' tint goes";
    // A right click on the selected text keeps it for the menu.
    textpicking::send(viewport, QEvent::MouseButtonPress, (part->start + part->end) / 2, Qt::RightButton, Qt::RightButton,
              20'000);
    textpicking::send(viewport, QEvent::MouseButtonRelease, (part->start + part->end) / 2, Qt::RightButton, Qt::NoButton,
              20'050);
    // Asked for directly and not opened on screen, which would wait for the user. The caller owns
    // the menu and deletes it.
    QMenu *menu = list->contextMenu();
    ASSERT_EQ(menuTexts(menu), QStringList{QStringLiteral("Copiar")});
    EXPECT_TRUE(menu->actions().constFirst()->isEnabled());
    menu->actions().constFirst()->trigger();
    delete menu;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("establecida"));

    // A right click on another row picks that row instead.
    textpicking::send(viewport, QEvent::MouseButtonPress, timeOf(7), Qt::RightButton, Qt::RightButton, 30'000);
    textpicking::send(viewport, QEvent::MouseButtonRelease, timeOf(7), Qt::RightButton, Qt::NoButton, 30'050);
    // The picked text has to go, or "Copiar" would have two selections to choose from. Row 7 is
    // the eighth event, the CHAT one.
    EXPECT_EQ(list->selectedText(), QString());
    menu = list->contextMenu();
    menu->actions().constFirst()->trigger();
    delete menu;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Conversación 8812 asignada a ti"));
}

TEST(ActivityLogViewLook, LevelAndSourceColours)
{
    EXPECT_EQ(ActivityLogView::levelLabel(Level::sent), QStringLiteral("ENVÍO"));
    EXPECT_EQ(ActivityLogView::levelLabel(Level::received), QStringLiteral("RECIBE"));
    EXPECT_EQ(ActivityLogView::levelColor(Level::sent), QColor(0x16, 0xBB, 0xF3));
    EXPECT_EQ(ActivityLogView::levelColor(Level::info), QColor(0x63, 0x6E, 0x72));
    // Matching is by exact case: "SIP" has its own colour, while "sip" gets the neutral grey also
    // used for the info level. CHAT and an empty source have no colour of their own and get that
    // grey too.
    const std::pair<const char *, QColor> sources[] = {
        {"SIP", QColor(0x18, 0x30, 0xB8)}, {"CALL", QColor(0x00, 0xB8, 0x94)}, {"APP", QColor(0x74, 0xB9, 0xFF)},
        {"sip", QColor(0x63, 0x6E, 0x72)}, {"CHAT", QColor(0x63, 0x6E, 0x72)}, {"", QColor(0x63, 0x6E, 0x72)},
    };
    for (const auto &[source, colour] : sources)
        EXPECT_EQ(ActivityLogView::sourceColor(QString::fromUtf8(source)), colour) << source;
    // Just 1 takes the singular; 0 reads as a plural.
    EXPECT_EQ(ActivityLogView::countText(0), QStringLiteral("0 registros"));
    EXPECT_EQ(ActivityLogView::countText(1), QStringLiteral("1 registro"));
    EXPECT_EQ(ActivityLogView::countText(2), QStringLiteral("2 registros"));
}

} // namespace
