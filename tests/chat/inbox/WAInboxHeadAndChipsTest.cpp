// The inbox screen's chips and the head of its list, over the seeded demo
// inbox: a chip turns selected with its animation, and the archive's entry
// is the list's first item, scrolling away with the rows.
#include "InboxScreenFixture.h"

#include "chat/views/inbox/WAFilterChips.h"
#include "support/Pictures.h"
#include "ui/Theme.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using inboxscreen::InboxScreenTest;
using wa::WAFilter;

namespace {

// A chip's press turns the chips over with an ease-in-out of 0.12 s: half
// way the fills lie between both looks, at the end the new chip is green
// and the old one grey; the list follows the filter at once.
TEST_F(InboxScreenTest, AChipTurnsSelectedOverAnEighthOfASecond)
{
    WAInboxView &view = screen();
    ui::setAnimationsEnabled(true);
    WAFilterChip *all = view.chips()->chip(WAFilter::all);
    WAFilterChip *mine = view.chips()->chip(WAFilter::mine);
    const QColor rest = ui::colorFromHex(u"F0F2F5");
    const QColor chosen = ui::colorFromHex(u"D9FDD3");
    // The fill where the capsule shows no text: its left end, in the middle.
    const auto fillOf = [](WAFilterChip *chip) {
        const QImage drawn = chip->grab().toImage();
        return pictures::dominantColour(drawn, QRect(4, chip->height() / 2 - 2, 5, 4));
    };
    const auto between = [](const QColor &c, const QColor &a, const QColor &b) {
        const auto inside = [](int v, int x, int y) { return v > std::min(x, y) + 2 && v < std::max(x, y) - 2; };
        return inside(c.red(), a.red(), b.red()) && inside(c.green(), a.green(), b.green())
            && inside(c.blue(), a.blue(), b.blue());
    };
    ASSERT_TRUE(pictures::near(fillOf(all), chosen, 1));
    ASSERT_TRUE(pictures::near(fillOf(mine), rest, 1));

    QTest::mouseClick(mine, Qt::LeftButton);
    EXPECT_EQ(view.filter(), WAFilter::mine);
    EXPECT_EQ(listedIds(), (QList<qint64>{2, 6, 8}));
    auto *turn = mine->findChild<QVariantAnimation *>();
    ASSERT_NE(turn, nullptr);
    ASSERT_EQ(turn->state(), QAbstractAnimation::Running);
    EXPECT_EQ(turn->duration(), 120);
    turn->pause();
    for (WAFilterChip *chip : {all, mine})
        chip->findChild<QVariantAnimation *>()->setCurrentTime(60);
    EXPECT_TRUE(between(fillOf(mine), rest, chosen)) << fillOf(mine).name().toStdString();
    EXPECT_TRUE(between(fillOf(all), rest, chosen)) << fillOf(all).name().toStdString();

    for (WAFilterChip *chip : {all, mine})
        chip->findChild<QVariantAnimation *>()->setCurrentTime(120);
    EXPECT_EQ(turn->state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(pictures::near(fillOf(mine), chosen, 1)) << fillOf(mine).name().toStdString();
    EXPECT_TRUE(pictures::near(fillOf(all), rest, 1)) << fillOf(all).name().toStdString();
    EXPECT_EQ(pictures::textColour(*mine, u"Míos"_s), ui::colorFromHex(u"15603E"));
    EXPECT_EQ(pictures::textColour(*all, u"Todos"_s), ui::colorFromHex(u"667781"));

    // Revealing a chat the filter hides brings "Todos" back at once.
    store().screen().setOpenRequest(1);
    EXPECT_EQ(view.filter(), WAFilter::all);
    EXPECT_NE(all->findChild<QVariantAnimation *>()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(pictures::near(fillOf(all), chosen, 1));
    EXPECT_TRUE(pictures::near(fillOf(mine), rest, 1));
}

// An inbox longer than its column: the archive's entry is the list's first
// item, above the rows, and scrolls away with them.
class InboxLongListTest : public InboxScreenTest {
protected:
    InboxLongListTest() { m_loadAtStart = false; }
};

TEST_F(InboxLongListTest, TheArchiveEntryScrollsWithTheRowsAndTheKeysStillReachThem)
{
    for (qint64 id = 500; id < 540; ++id) {
        WADemoData::Conv c;
        c.id = id;
        c.channel = u"whatsapp"_s;
        c.name = u"Cliente %1"_s.arg(id);
        c.phone = u"+34 600 100 %1"_s.arg(id);
        c.status = u"active"_s;
        c.operatorId = 2;
        c.operatorName = u"Diego"_s;
        c.lastMessage = u"¿Sigue en pie lo del jueves?"_s;
        c.lastAt = QDateTime::currentDateTime().addSecs(-600 * (id - 499));
        addConversation(c);
    }
    startAndLoad();
    WAInboxView &view = screen();
    const QList<qint64> ids = listedIds();
    ASSERT_GE(ids.size(), 40);
    WAInboxList *list = view.list();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    // At the top: the entry shows whole, above the first row, in the list.
    ASSERT_TRUE(view.archiveEntry()->isVisible());
    EXPECT_EQ(view.archiveEntry()->parentWidget(), list->viewport());
    EXPECT_TRUE(pictures::showsText(view, u"Archivados"_s));
    const QRect entry = pictures::inkOf(view, u"Archivados"_s);
    const QRect first = list->rowRect(ids.first()).translated(list->viewport()->mapTo(&view, QPoint()));
    EXPECT_LT(entry.bottom(), first.top());
    EXPECT_GE(entry.top(), pictures::areaOf(view, *list).top());

    // Five rows down the entry has gone up with them, out of sight.
    bar->setValue(5 * list->rowRect(ids.first()).height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::showsNoText(view, u"Archivados"_s));
    EXPECT_LT(list->rowRect(ids[3]).bottom(), 0) << "the rows went up with it";
    pictures::keep(view, u"chat"_s, u"inbox-scrolled"_s);
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::showsText(view, u"Archivados"_s));

    // A click where it shows opens the archive, whose note heads the list in its place.
    const QPoint at = view.archiveEntry()->mapTo(&view, view.archiveEntry()->rect().center());
    const int before = closedRefreshes();
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(view.showArchived());
    ASSERT_TRUE(closedLoaded(before));
    const QString note = u"Los chats cerrados en la centralita se guardan aquí. Si el cliente vuelve a escribir, el "
                         u"chat se reabre."_s;
    EXPECT_TRUE(pictures::showsText(view, note));
    EXPECT_FALSE(view.archiveEntry()->isVisible());
    EXPECT_LT(pictures::inkOf(view, note).bottom(),
              list->rowRect(listedIds().first()).translated(list->viewport()->mapTo(&view, QPoint())).top());
    // The archive's own Escape still leaves it, the entry back at the head.
    view.focusList();
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_FALSE(view.showArchived());
    EXPECT_TRUE(view.archiveEntry()->isVisible());
    EXPECT_TRUE(pictures::showsNoText(view, note));

    // Arrow down from the search field reaches the first row, the arrows walk
    // the rows (never the entry) and keep the selected one in sight.
    view.searchEdit()->setFocus();
    QTest::keyClick(view.searchEdit(), Qt::Key_Down);
    EXPECT_EQ(store().selectedConversationId(), ids.first());
    EXPECT_EQ(view.focus(), WAInboxView::WAFocus::list);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(store().selectedConversationId(), ids.first()) << "no step above the first row";
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(store().selectedConversationId(), ids[12]);
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(ids[12])));
    EXPECT_TRUE(pictures::showsNoText(view, u"Archivados"_s)) << "scrolled away with the rows";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(view.composerFocus(), 1);
}

} // namespace
