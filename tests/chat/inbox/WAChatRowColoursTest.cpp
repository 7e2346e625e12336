// The inbox rows draw in the chat's own palette, not in the main window's
// lighter greys: the name in its primary text, the time and the preview in
// its secondary text, and the small marks (pin, mute, a muted chat's badge)
// in its tertiary grey, which reads on white.
#include "chat/data/WAChatDisplay.h"
#include "chat/views/inbox/WAChatRow.h"
#include "chat/views/inbox/WAInboxList.h"
#include "support/Pictures.h"
#include "ui/Theme.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC);

WAChatRowData row(qint64 id, bool pinned, bool muted, qint64 unread)
{
    WAChatRowData r;
    r.conversation.id = id;
    r.conversation.channel = ConversationChannel::whatsapp;
    r.conversation.contactName = u"Cliente %1"_s.arg(id);
    r.conversation.lastMessage = u"Hola"_s;
    r.conversation.lastMessageAt = kNow.addSecs(-60 * id);
    r.conversation.unreadCount = unread;
    r.conversation.operatorId = 1;
    r.mine = true;
    r.unread = unread > 0;
    r.pinned = pinned;
    r.muted = muted;
    r.name = *r.conversation.contactName;
    return r;
}

} // namespace

TEST(ChatRowColours, TextsAndSmallMarksInTheChatPalette)
{
    WAInboxList list(new WAInboxListModel, [] { return kNow; }, {});
    list.resize(360, 3 * WAChatRow::rowHeight());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.listModel()->setRows({row(1, true, false, 0), row(2, false, true, 0), row(3, false, true, 4)});
    QCoreApplication::processEvents();

    const QList<pictures::DrawnText> texts = pictures::drawnTexts(list);
    EXPECT_EQ(pictures::textColour(texts, u"Cliente 1"_s), ui::colorFromHex(u"111B21"));
    EXPECT_EQ(pictures::textColour(texts, u"Hola"_s), ui::colorFromHex(u"667781"));
    EXPECT_EQ(pictures::textColour(texts, wa::listTimestamp(kNow.addSecs(-60), kNow)), ui::colorFromHex(u"667781"));

    const QColor tertiary = ui::colorFromHex(u"8696A0");
    const struct {
        qint64 id;
        const char *mark;
    } cases[] = {{1, "pin"}, {2, "mute"}, {3, "muted badge"}};
    for (const auto &c : cases) {
        const QImage picture = list.viewport()->grab().toImage();
        // The marks sit at the end of the preview line, right of its short text.
        const QRect r = list.rowRect(c.id);
        const QRect marks(r.right() - 70, r.center().y(), 60, r.bottom() - r.center().y() - 2);
        const QColor shown = pictures::darkestColour(picture, marks);
        EXPECT_TRUE(pictures::near(shown, tertiary, 6)) << c.mark;
    }
}
