/*
 * Puts notice pills and the session banner on screen as real widgets and checks what they show,
 * how they react to clicks and how they move. Two kinds of time are in play: lifetimes and snooze
 * ticks follow a ManualClock that the tests move with advance, while slides and fades are Qt
 * animations. A test of movement turns animations on, triggers a change, calls runSlides to put
 * the animations at a chosen fraction, and then reads offset and opacity from the effect. A
 * widget's geometry is its resting place; the effect shifts and fades just the drawing, and it is
 * gone once the widget is at rest.
 */
#include "ScreenTest.h"

#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/views/NoticeStack.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SessionExpiredBanner.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

// Runs every move-and-fade under `root` to the given fraction and holds it
// there, so that the real clock moves nothing between two looks (or the two
// scales of a picture); at 1 they finish and their end steps (queued) run too.
void runSlides(QWidget &root, qreal fraction)
{
    // The search goes through all descendants, so passing the window also reaches effects on
    // widgets nested inside it.
    for (auto *effect : root.findChildren<ui::SlideFadeEffect *>()) {
        if (auto *animation = effect->findChild<QVariantAnimation *>()) {
            // Qt warns when a stopped animation is paused, hence the check of the state first.
            if (animation->state() == QAbstractAnimation::Running)
                animation->pause();
            // With a duration of 1000, a fraction of 0.3 sets 300 ms. At fraction 1 the time
            // equals the duration, and Qt then stops the animation and emits finished().
            animation->setCurrentTime(qRound(animation->duration() * fraction));
        }
    }
    // Queued end steps run here first, since they may call deleteLater() on widgets.
    QCoreApplication::processEvents();
    // processEvents() does not deliver DeferredDelete events, so they are sent explicitly. Without
    // this, widgets given to deleteLater() would still turn up in findChildren() when a test
    // counts pills.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives null when the widget has no effect or one of another type, so tests assert on the result
// before they read offset or opacity.
ui::SlideFadeEffect *slideOf(QWidget *w)
{
    return qobject_cast<ui::SlideFadeEffect *>(w->graphicsEffect());
}

class NoticeStackTest : public ScreenTest {
protected:
    // Declared before notices because members are built in this order and destroyed in reverse:
    // the queue needs a live clock for its whole life, including when it drops its timers.
    ManualClock clock;
    Notices notices{clock};

    static QStringList shownTexts(NoticeStack &stack)
    {
        QStringList out;
        // The texts come in the order of the child objects, not sorted by position on screen.
        // isVisibleTo() asks whether a label would show if the stack did, so the stack's own
        // visibility does not matter.
        for (QLabel *l : stack.findChildren<QLabel *>(QStringLiteral("noticeText"))) {
            if (l->isVisibleTo(&stack))
                out.append(l->text());
        }
        return out;
    }
};

// Posts one notice of each sort without moving the clock, then removes them by three routes: the
// undo button, the close button and the end of a lifetime.
TEST_F(NoticeStackTest, PillsFollowTheQueueAndTheirButtons)
{
    NoticeStack stack(notices);
    show(stack, {620, 260});
    int undone = 0;
    Notice info;
    info.text = QStringLiteral("Llamada transferida a la extensión 204");
    info.icon = QStringLiteral("phone.arrow.up.right");
    notices.post(info);
    notices.success(QStringLiteral("Historial borrado"), QStringLiteral("trash"), [&] { ++undone; });
    Notice error;
    error.text = QStringLiteral("No se pudo aparcar: la centralita aún no ve esta llamada; inténtalo en unos segundos");
    error.kind = Notice::Kind::error;
    error.icon = QStringLiteral("exclamationmark.triangle.fill");
    notices.post(error);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.pillCount(), 3);
    snapshot(stack, QStringLiteral("notice-stack"));
    for (const QString &text : {info.text, QStringLiteral("Historial borrado"), error.text, QStringLiteral("Deshacer")})
        EXPECT_TRUE(pictures::showsText(stack, text)) << text.toStdString();

    // Only the undo notice has an action button, labelled for screen readers too.
    const auto actions = stack.findChildren<PlainButton *>(QStringLiteral("noticeAction"));
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first()->text(), QStringLiteral("Deshacer"));
    EXPECT_EQ(actions.first()->accessibleName(), QStringLiteral("Deshacer: Historial borrado"));
    QTest::mouseClick(actions.first(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(stack.pillCount(), 2);

    // The close button removes only its own pill.
    QWidget *errorPill = stack.pillFor(error.id);
    ASSERT_TRUE(errorPill);
    auto *close = errorPill->findChild<PlainButton *>(QStringLiteral("noticeClose"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Cerrar aviso"));
    QTest::mouseClick(close, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.pillCount(), 1);
    EXPECT_TRUE(stack.pillFor(info.id));

    // Lifetimes end on the clock.
    clock.advance(4s);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.pillCount(), 0);
}

TEST_F(NoticeStackTest, LongTextIsCutAfterTwoLines)
{
    NoticeStack stack(notices);
    show(stack, {620, 200});
    Notice n;
    n.text = QStringLiteral("Esta es una notificación muy larga que habla de una transferencia que no pudo hacerse porque "
                            "la centralita devolvió un error y además el servidor tardó demasiado en responder a la "
                            "petición del operador, así que habrá que intentarlo de nuevo más tarde");
    n.icon = QStringLiteral("exclamationmark.triangle.fill");
    notices.post(n);
    const QStringList texts = shownTexts(stack);
    ASSERT_EQ(texts.size(), 1);
    // The label's text carries its own line break, so one newline means exactly two lines; U+2026
    // at the end shows that the rest was cut.
    EXPECT_EQ(texts.first().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(texts.first().endsWith(QChar(0x2026)));
    snapshot(stack, QStringLiteral("notice-long"));
}

TEST_F(NoticeStackTest, PillsFadeInAndMayGoMidFade)
{
    ui::setAnimationsEnabled(true);
    NoticeStack stack(notices);
    show(stack, {620, 200});
    Notice stays;
    stays.text = QStringLiteral("Aparcada en el 701");
    Notice goes;
    goes.text = QStringLiteral("Se va enseguida");
    notices.post(stays);
    notices.post(goes);
    QWidget *pill = stack.pillFor(stays.id);
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->graphicsEffect());
    notices.dismiss(goes.id); // gone while its fade runs
    // The effect is dropped once the fade is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pill->graphicsEffect(); }, 2000));
    EXPECT_EQ(stack.pillCount(), 1);
}

TEST_F(NoticeStackTest, PillsSlideFromTheBottomEdgeAndUndoWorksMidSlide)
{
    ui::setAnimationsEnabled(true);
    NoticeStack stack(notices);
    stack.setAnimationDuration(1000);
    show(stack, {620, 260});
    int undone = 0;
    Notice first;
    first.text = QStringLiteral("Llamada aparcada en el 701");
    notices.post(first);
    notices.success(QStringLiteral("Historial borrado"), QStringLiteral("trash"), [&] { ++undone; });
    // The test did not build this notice itself, so its id is read from the queue, where the
    // newest entry is last.
    const QUuid undoable = notices.items().last().id;
    QWidget *top = stack.pillFor(first.id);
    QWidget *bottom = stack.pillFor(undoable);
    ASSERT_TRUE(top && bottom);
    EXPECT_LT(top->y(), bottom->y()); // oldest above

    // Both start below the bottom edge, invisible, and rise while fading in.
    for (QWidget *pill : {top, bottom}) {
        ASSERT_TRUE(slideOf(pill));
        // Geometry plus offset gives the place where the pill is drawn. In a stack 260 high, a
        // pill resting at y 200 starts with an offset of 60, which puts its top edge exactly on
        // the bottom edge of the stack.
        EXPECT_EQ(pill->y() + slideOf(pill)->offset().y(), stack.height());
        EXPECT_EQ(slideOf(pill)->opacity(), 0);
    }
    // Holding the animation still matters below: the offset read here is compared for equality
    // after the click, and a running slide would have moved on by then.
    runSlides(stack, 0.5);
    const qreal halfway = slideOf(bottom)->offset().y();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, stack.height() - bottom->y());
    EXPECT_GT(slideOf(bottom)->opacity(), 0);
    snapshot(stack, QStringLiteral("notice-stack-sliding"));

    // Undo mid-slide: the action runs once and the pill slides out from where it was.
    auto *action = bottom->findChild<PlainButton *>(QStringLiteral("noticeAction"));
    ASSERT_TRUE(action);
    // Mapped before the click, while the pill still takes input. mapTo() and childAt() work on
    // geometry and ignore the effect's shift, so both refer to the resting place and not to where
    // the button is drawn.
    const QPoint actionInStack = action->mapTo(&stack, action->rect().center());
    QTest::mouseClick(action, Qt::LeftButton);
    // No events are processed between the click and these checks, so the action and the removal
    // from the count must happen inside the click itself. The widget lives on as a leaving pill
    // until its slide ends.
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(stack.pillCount(), 1);
    EXPECT_EQ(stack.leavingCount(), 1);
    ASSERT_TRUE(slideOf(bottom));
    EXPECT_EQ(slideOf(bottom)->offset().y(), halfway);
    // A leaving pill takes no clicks.
    EXPECT_NE(stack.childAt(actionInStack), action);

    runSlides(stack, 1);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(stack.leavingCount(), 0);
    // Looks at the widgets themselves: the pill that left must be destroyed, not just hidden or
    // uncounted.
    EXPECT_EQ(stack.findChildren<QWidget *>(QStringLiteral("noticePill")).size(), 1);
    // The one left glided down to the bottom place and is at rest.
    EXPECT_FALSE(top->graphicsEffect());
    EXPECT_TRUE(top->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. In a
    // stack 260 high the edge lies at 250, which is 10 above the bottom.
    EXPECT_EQ(top->geometry().bottom() + 1, stack.height() - (18 - 8));
}

TEST_F(NoticeStackTest, ManyNoticesComingAndGoingAtOnceEndInQueueOrder)
{
    ui::setAnimationsEnabled(true);
    NoticeStack stack(notices);
    stack.setAnimationDuration(1000);
    show(stack, {620, 320});
    QList<QUuid> ids;
    for (const QString &text : {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres"),
                                QStringLiteral("cuatro")}) {
        Notice n;
        n.text = text;
        notices.post(n);
        ids.append(n.id);
        // Each new notice arrives while the earlier slides are held at 30 %, so positions have to
        // be worked out again from unfinished movements.
        runSlides(stack, 0.3);
    }
    // The queue keeps three plain notices, so posting "cuatro" has already pushed out "uno".
    // Dismissing "dos" and "cuatro" leaves "tres", and "cinco" then joins it; the later dismissal
    // of "uno" finds nothing in the queue.
    notices.dismiss(ids[1]);
    notices.dismiss(ids[3]);
    Notice late;
    late.text = QStringLiteral("cinco");
    notices.post(late);
    runSlides(stack, 0.6);
    notices.dismiss(ids[0]);
    runSlides(stack, 1);

    QStringList expected;
    // The expected texts are read from the queue, so the test compares the stack with its source
    // and does not fix the trimming rules a second time.
    for (const Notice &n : notices.items())
        expected.append(n.text);
    EXPECT_EQ(shownTexts(stack), expected);
    EXPECT_EQ(stack.leavingCount(), 0);
    EXPECT_EQ(stack.findChildren<QWidget *>(QStringLiteral("noticePill")).size(), expected.size());
    // Starting at -1 lets the first pill sit at y 0. After that each top must lie below the last
    // row of the pill before it, which rules out overlap as well as wrong order.
    int lastBottom = -1;
    for (const Notice &n : notices.items()) {
        QWidget *pill = stack.pillFor(n.id);
        ASSERT_TRUE(pill);
        EXPECT_FALSE(pill->graphicsEffect());
        EXPECT_TRUE(stack.rect().contains(pill->geometry()));
        EXPECT_GT(pill->y(), lastBottom);
        lastBottom = pill->geometry().bottom();
    }
}

class BannerTest : public ScreenTest {
protected:
    // A fixed UTC start at 10:00 lets the snooze end be written as an exact time, whatever the
    // machine's time zone.
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    ShellNavigation navigation;
};

TEST_F(BannerTest, ShowsWhileExpiredAndSnoozesForAnHour)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *banner = new SessionExpiredBanner(nullptr, &navigation, clock);
    // The layout belongs to window, so adding the banner makes window its parent, and window
    // deletes it at the end of the test.
    column->addWidget(banner);
    column->addStretch();
    show(window, {820, 200});
    EXPECT_FALSE(banner->isShowing());
    EXPECT_EQ(clock.pendingCount(), 0); // no ticks while the session is fine

    banner->setSessionExpired(true);
    EXPECT_TRUE(banner->isShowing());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->relinkButton()->text(), QStringLiteral("Volver a vincular…"));
    EXPECT_EQ(banner->laterButton()->text(), QStringLiteral("Más tarde"));
    // At most 752, so in a window 820 wide the banner must not stretch over the full width.
    EXPECT_LE(banner->width(), 720 + 32);
    snapshot(window, QStringLiteral("session-banner"));

    QTest::mouseClick(banner->laterButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isShowing());
    EXPECT_EQ(banner->hiddenUntil(), QDateTime(QDate(2026, 3, 2), QTime(11, 0), Qt::UTC));
    // Now 10:59, one minute short of hiddenUntil.
    clock.advance(59min);
    EXPECT_FALSE(banner->isShowing());
    // Ticks run every minute from 10:00; the one at 11:00 brings it back.
    clock.advance(1min);
    EXPECT_TRUE(banner->isShowing());

    banner->setSessionExpired(false);
    EXPECT_FALSE(banner->isShowing());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(BannerTest, SnoozeSurvivesTheSessionComingBackWithinTheHour)
{
    SessionExpiredBanner banner(nullptr, &navigation, clock);
    banner.setSessionExpired(true);
    // Moves the snooze to 10:00:30, so it ends at 11:00:30, between the whole-minute ticks of the
    // first schedule.
    clock.advance(30s);
    QTest::mouseClick(banner.laterButton(), Qt::LeftButton);
    banner.setSessionExpired(false);
    clock.advance(10min);
    banner.setSessionExpired(true);
    // It is 10:10:30. The session has recovered and expired again, yet the earlier snooze still
    // holds.
    EXPECT_FALSE(banner.isShowing());
    // The new schedule started at 10:10:30; its tick at 11:00:30 is the first after 11:00:30.
    clock.advance(49min);
    EXPECT_FALSE(banner.isShowing());
    clock.advance(1min);
    EXPECT_TRUE(banner.isShowing());
}

TEST_F(BannerTest, RelinkAsksForTheSettingsTab)
{
    SessionExpiredBanner banner(nullptr, &navigation, clock);
    show(banner, {760, 120});
    banner.setSessionExpired(true);
    QSignalSpy sections(&navigation, &ShellNavigation::sectionRequest);
    QSignalSpy relink(&banner, &SessionExpiredBanner::relinkRequested);
    QTest::mouseClick(banner.relinkButton(), Qt::LeftButton);
    // An assert, because the next line takes the first emission and would read from an empty list
    // if there were none.
    ASSERT_EQ(sections.count(), 1);
    EXPECT_EQ(sections.first().first().value<SidebarItem>(), SidebarItem::settings);
    EXPECT_EQ(relink.count(), 1);
    // The banner stays until the session is no longer expired.
    EXPECT_TRUE(banner.isShowing());
}

TEST_F(BannerTest, SlidesFromTheTopEdgeAndBackWithAFade)
{
    ui::setAnimationsEnabled(true);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *banner = new SessionExpiredBanner(nullptr, &navigation, clock);
    banner->setAnimationDuration(1000);
    column->addWidget(banner);
    column->addStretch();
    show(window, {820, 200});

    banner->setSessionExpired(true);
    EXPECT_TRUE(banner->isVisible());
    ASSERT_TRUE(slideOf(banner));
    // A negative offset draws the banner above its resting place, so it comes down from the top.
    EXPECT_LT(slideOf(banner)->offset().y(), 0);
    EXPECT_EQ(slideOf(banner)->opacity(), 0);
    runSlides(window, 1);
    EXPECT_FALSE(banner->graphicsEffect());
    EXPECT_TRUE(banner->isVisible());

    // Leaving: still drawn while it slides up, hidden at the end.
    banner->setSessionExpired(false);
    // The two differ during the exit: isShowing() already gives the wanted state, while
    // isVisible() stays true until the widget is really hidden.
    EXPECT_FALSE(banner->isShowing());
    EXPECT_TRUE(banner->isVisible());
    runSlides(window, 0.5);
    ASSERT_TRUE(slideOf(banner));
    const qreal opacity = slideOf(banner)->opacity();
    EXPECT_GT(opacity, 0);
    EXPECT_LT(opacity, 1);
    EXPECT_LT(slideOf(banner)->offset().y(), 0);
    snapshot(window, QStringLiteral("session-banner-leaving"));

    // Expired again mid-exit: it turns back from where it was and stays.
    banner->setSessionExpired(true);
    ASSERT_TRUE(slideOf(banner));
    // Equality works because runSlides left the exit paused at this opacity. An entry that started
    // afresh would show 0 here.
    EXPECT_EQ(slideOf(banner)->opacity(), opacity);
    runSlides(window, 1);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->graphicsEffect());

    // This time the exit starts from rest and runs to its end without a turn.
    banner->setSessionExpired(false);
    runSlides(window, 1);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(banner->graphicsEffect());

    // A zero length lands at once.
    banner->setAnimationDuration(0);
    banner->setSessionExpired(true);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->graphicsEffect());
    banner->setSessionExpired(false);
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
