/*
 * Checks the notice queue without any widgets: how long notices live, which ones give way when
 * more arrive, and what running an action or dismissing does. Tests build notices with plain or
 * undoable, post them, move the ManualClock and compare the texts left in the queue. Two rules run
 * through the cases: an undo offer needs both a label and an action, and such offers outlive and
 * outrank plain notices.
 */
#include "ui/Notices.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

Notice plain(const QString &text, Notice::Kind kind = Notice::Kind::info)
{
    Notice n;
    n.text = text;
    n.kind = kind;
    n.icon = QStringLiteral("info.circle");
    return n;
}

// The default action does nothing but is still a callable, so together with the label it makes the
// notice count as one with an action.
Notice undoable(const QString &text, std::function<void()> action = [] {})
{
    Notice n = plain(text, Notice::Kind::success);
    n.actionLabel = QStringLiteral("Deshacer");
    n.action = std::move(action);
    return n;
}

QStringList texts(const Notices &notices)
{
    QStringList out;
    for (const Notice &n : notices.items())
        out.append(n.text);
    return out;
}

class NoticesTest : public ::testing::Test {
protected:
    ManualClock clock;
    Notices notices{clock};
};

// A label together with an action gives 10 s whatever the kind. With just one of them the kind
// decides, so labelOnly keeps the 8 s of an error and closureOnly the 4 s of an info.
TEST_F(NoticesTest, LifetimesByKindAndAction)
{
    struct Case {
        Notice notice;
        std::chrono::milliseconds lifetime;
    };
    Notice labelOnly = plain(QStringLiteral("solo etiqueta"), Notice::Kind::error);
    labelOnly.actionLabel = QStringLiteral("Deshacer");
    Notice closureOnly = plain(QStringLiteral("solo acción"));
    closureOnly.action = [] {};
    Notice errorWithAction = undoable(QStringLiteral("error con acción"));
    errorWithAction.kind = Notice::Kind::error;
    const Case cases[] = {
        {plain(QStringLiteral("info")), 4s},
        {plain(QStringLiteral("hecho"), Notice::Kind::success), 4s},
        {plain(QStringLiteral("falló"), Notice::Kind::error), 8s},
        {undoable(QStringLiteral("con deshacer")), 10s},
        {errorWithAction, 10s},
        {labelOnly, 8s},
        {closureOnly, 4s},
    };
    for (const Case &c : cases) {
        // A fresh queue per case keeps earlier notices out of the count. The clock is shared and
        // runs on from case to case, so lifetimes have to count from the moment of posting.
        Notices own(clock);
        own.post(c.notice);
        // For a 4 s notice this is 3999 ms, when it must still be there; the next millisecond must
        // remove it.
        clock.advance(c.lifetime - 1ms);
        EXPECT_EQ(own.items().size(), 1) << c.notice.text.toStdString();
        clock.advance(1ms);
        EXPECT_TRUE(own.items().isEmpty()) << c.notice.text.toStdString();
    }
}

TEST_F(NoticesTest, SameTextReplacesThePlainOneAndItsTimerFindsNothing)
{
    notices.post(plain(QStringLiteral("Copiado")));
    clock.advance(2s);
    const Notice second = plain(QStringLiteral("Copiado"));
    notices.post(second);
    ASSERT_EQ(notices.items().size(), 1);
    // The id shows that the new notice took the place of the old one, rather than the old one
    // being kept with a longer life.
    EXPECT_EQ(notices.items().first().id, second.id);
    clock.advance(2s); // the first one's timer fires here
    EXPECT_EQ(notices.items().size(), 1);
    // Six seconds after the start, which is 4 s after the second post: the replacement gets a full
    // lifetime of its own.
    clock.advance(2s);
    EXPECT_TRUE(notices.items().isEmpty());
}

// Replacing the first one would take away its undo offer, so equal text alone is not enough to
// drop it.
TEST_F(NoticesTest, SameTextAsAnUndoNoticeKeepsBoth)
{
    notices.post(undoable(QStringLiteral("Transferida")));
    notices.post(plain(QStringLiteral("Transferida")));
    EXPECT_EQ(texts(notices), (QStringList{QStringLiteral("Transferida"), QStringLiteral("Transferida")}));
}

// Above three notices the oldest plain one goes: u1, p, u2 plus q makes four, so p is dropped.
// Undo offers may grow to six before the oldest of them goes. The notice just posted stays even
// when it is the only plain one, as in the last case, where u1 goes and p remains.
TEST_F(NoticesTest, Trimming)
{
    struct Step {
        const char *text;
        bool undo;
    };
    struct Case {
        const char *name;
        std::vector<Step> before;
        Step posted;
        QStringList after;
    };
    const auto L = [](const char *s) { return QString::fromUtf8(s); };
    const Case cases[] = {
        {"fourth plain drops the oldest",
         {{"a", false}, {"b", false}, {"c", false}},
         {"d", false},
         {L("b"), L("c"), L("d")}},
        {"plain goes before undo offers",
         {{"u1", true}, {"p", false}, {"u2", true}},
         {"q", false},
         {L("u1"), L("u2"), L("q")}},
        {"five undo offers and a sixth stay",
         {{"u1", true}, {"u2", true}, {"u3", true}, {"u4", true}, {"u5", true}},
         {"u6", true},
         {L("u1"), L("u2"), L("u3"), L("u4"), L("u5"), L("u6")}},
        {"a seventh drops the oldest undo offer",
         {{"u1", true}, {"u2", true}, {"u3", true}, {"u4", true}, {"u5", true}, {"u6", true}},
         {"u7", true},
         {L("u2"), L("u3"), L("u4"), L("u5"), L("u6"), L("u7")}},
        {"plain posted onto six undo offers",
         {{"u1", true}, {"u2", true}, {"u3", true}, {"u4", true}, {"u5", true}, {"u6", true}},
         {"p", false},
         {L("u2"), L("u3"), L("u4"), L("u5"), L("u6"), L("p")}},
    };
    for (const Case &c : cases) {
        Notices own(clock);
        for (const Step &s : c.before)
            own.post(s.undo ? undoable(L(s.text)) : plain(L(s.text)));
        own.post(c.posted.undo ? undoable(L(c.posted.text)) : plain(L(c.posted.text)));
        EXPECT_EQ(texts(own), c.after) << c.name;
    }
}

TEST_F(NoticesTest, SuccessHelper)
{
    notices.success(QStringLiteral("Historial borrado"));
    ASSERT_EQ(notices.items().size(), 1);
    const Notice n = notices.items().first();
    EXPECT_EQ(n.kind, Notice::Kind::success);
    EXPECT_EQ(n.icon, QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(n.hasAction());
    EXPECT_FALSE(n.actionLabel);

    int undone = 0;
    notices.success(QStringLiteral("Llamada eliminada"), QStringLiteral("trash"), [&undone] { ++undone; });
    // Copied out of the queue, so it stays usable after the clock has removed the original.
    const Notice u = notices.items().last();
    EXPECT_EQ(u.icon, QStringLiteral("trash"));
    EXPECT_EQ(u.actionLabel, QStringLiteral("Deshacer"));
    // Both were posted at time zero: the plain one ends at 4 s and the undo offer at 4 + 6 = 10 s.
    // Expiring must not run the undo, so the counter stays at 0.
    clock.advance(4s);
    EXPECT_EQ(texts(notices), QStringList{QStringLiteral("Llamada eliminada")});
    clock.advance(6s);
    EXPECT_TRUE(notices.items().isEmpty());
    EXPECT_EQ(undone, 0);
}

TEST_F(NoticesTest, ActionRemovesTheNoticeFirstThenRuns)
{
    QStringList seenByAction;
    const Notice keep = plain(QStringLiteral("otro"));
    notices.post(keep);
    const Notice u = undoable(QStringLiteral("Aparcada"), [&] {
        // Records the queue as the action sees it. If the action ran before the removal,
        // "Aparcada" would be in this list too.
        seenByAction = texts(notices);
        // An undo that reports its own result shows it without the old one.
        notices.post(plain(QStringLiteral("Deshecho")));
    });
    notices.post(u);
    notices.runAction(u.id);
    EXPECT_EQ(seenByAction, QStringList{QStringLiteral("otro")});
    EXPECT_EQ(texts(notices), (QStringList{QStringLiteral("otro"), QStringLiteral("Deshecho")}));
    // Running it again finds nothing.
    seenByAction.clear();
    // The queue still holds two notices, so a second run of the action would fill the cleared list
    // again; it stays empty because the id is no longer found.
    notices.runAction(u.id);
    EXPECT_TRUE(seenByAction.isEmpty());
}

TEST_F(NoticesTest, DismissOnlyThatNoticeAndPublishOnlyChanges)
{
    const Notice a = plain(QStringLiteral("a"));
    const Notice b = plain(QStringLiteral("b"));
    notices.post(a);
    notices.post(b);
    // Attached after both posts, so it counts dismissals alone. Of the three below, just the first
    // changes the queue and may emit.
    QSignalSpy spy(&notices, &Notices::itemsChanged);
    notices.dismiss(a.id);
    EXPECT_EQ(texts(notices), QStringList{QStringLiteral("b")});
    notices.dismiss(a.id);
    notices.dismiss(QUuid::createUuid());
    EXPECT_EQ(spy.count(), 1);
}

TEST(NoticesLifetime, TimersDieWithTheObject)
{
    // Outside the inner block, so the clock outlives the queue and can be asked afterwards whether
    // a timer is left.
    ManualClock clock;
    {
        Notices notices(clock);
        notices.post(plain(QStringLiteral("x")));
        EXPECT_EQ(clock.pendingCount(), 1);
    }
    EXPECT_EQ(clock.pendingCount(), 0);
    // Well past the 4 s lifetime, so a timer left behind would fire here into a destroyed object.
    clock.advance(10s); // nothing to call into
}

} // namespace
