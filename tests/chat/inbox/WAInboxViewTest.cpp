// The inbox screen over the seeded demo inbox, served by the backend
// stand-in: chips and their counts, rows, pins, the archive, search, the row
// menu, the keys, the pane for the selection, and pictures at both scales.
#include "InboxScreenFixture.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/conversation/WAComposerBar.h"
#include "chat/views/conversation/WAConversationBanners.h"
#include "chat/views/conversation/WAConversationHeader.h"
#include "chat/views/conversation/WAEmojiPalette.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/inbox/WAChatPane.h"
#include "chat/views/inbox/WAChatRow.h"
#include "chat/views/inbox/WAInboxList.h"
#include "chat/views/inbox/WAEmptyConversation.h"
#include "chat/views/inbox/WAFilterChips.h"
#include "chat/views/inbox/WAInboxView.h"
#include "chat/views/inbox/WAResizeHandle.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/messages/WAMessageListView.h"
#include "chat/views/WAConversationActions.h"
#include "chat/views/sheets/WAContactInfoPanel.h"
#include "chat/views/sheets/WANewChatSheet.h"
#include "chat/views/sheets/WAToast.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "model/PhoneNumber.h"
#include "support/PhoneSearchCases.h"
#include "support/Pictures.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SearchField.h"
#include "ui/views/SheetHeader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using inboxscreen::InboxScreenTest;
using wa::WAFilter;

namespace {

// ---------------------------------------------------------------- pure rules

Conversation conv(qint64 id, qint64 minutesAgo, std::optional<qint64> op = std::nullopt,
                  ConversationStatus status = ConversationStatus::active)
{
    // The last message is counted back from 10:00 on 2 March, so fewer minutes means more recent:
    // conv(4, 500) was last active at 01:40 that day. Creation is the same for all, 08:00 on 1
    // March, earlier than any activity the tests here give.
    Conversation c;
    c.id = id;
    c.channel = ConversationChannel::whatsapp;
    c.status = status;
    c.operatorId = op;
    c.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    c.lastMessageAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return c;
}

// Order has three levels: pinned chats in the order of the pin list, then the latest activity,
// then the order in which the conversations came in.
TEST(InboxRules, OrderPinsFirstThenLatestActivityStably)
{
    // 1 and 3 have the same time, so their order in the results shows whether the sort is stable.
    QList<Conversation> all{conv(1, 5), conv(2, 50), conv(3, 5), conv(4, 500)};
    all[3].lastMessageAt.reset(); // placed by its creation, a day earlier
    wa::ListQuery q;
    EXPECT_EQ(wa::visibleConversations(all, q).size(), 4);
    const auto ids = [](const QList<Conversation> &l) {
        QList<qint64> out;
        for (const auto &c : l)
            out.append(c.id);
        return out;
    };
    // 1 and 3 (five minutes ago) stay as they came, 2 (fifty minutes) follows, and 4 is last
    // because without a message time it counts from its creation.
    EXPECT_EQ(ids(wa::visibleConversations(all, q)), (QList<qint64>{1, 3, 2, 4}));
    q.pinned = {4};
    EXPECT_EQ(ids(wa::visibleConversations(all, q)), (QList<qint64>{4, 1, 3, 2}));
    // Among pins activity has no say: 3 is more recent than 2 and 4 but stays third, as in the pin
    // list. The unpinned 1 comes after them all.
    q.pinned = {2, 4, 3};
    EXPECT_EQ(ids(wa::visibleConversations(all, q)), (QList<qint64>{2, 4, 3, 1}));
}

// Covers the filters one conversation at a time, then the search through the whole list query,
// then the texts and names that go with them.
TEST(InboxRules, FiltersAndSearchFollowTheirRules)
{
    Conversation mine = conv(1, 1, 7);
    Conversation waiting = conv(2, 2, std::nullopt, ConversationStatus::waiting);
    Conversation bot = conv(3, 3, std::nullopt, ConversationStatus::bot);
    Conversation marked = conv(4, 4, 9);
    const QSet<qint64> markedUnread{4};
    EXPECT_TRUE(wa::matches(mine, WAFilter::mine, {}, 7));
    // Without a signed-in user nothing is "mine", even a conversation that has an operator.
    EXPECT_FALSE(wa::matches(mine, WAFilter::mine, {}, std::nullopt));
    EXPECT_TRUE(wa::matches(waiting, WAFilter::unassigned, {}, 7));
    // The bot's conversation has no operator either, so a missing operator is not enough for
    // "unassigned": the status counts too, and this one falls under the assistant's filter.
    EXPECT_FALSE(wa::matches(bot, WAFilter::unassigned, {}, 7));
    EXPECT_TRUE(wa::matches(bot, WAFilter::ai, {}, 7));
    // The mark is kept outside the conversation, in the set passed in. The same conversation with
    // an empty set is not unread.
    EXPECT_TRUE(wa::matches(marked, WAFilter::unread, markedUnread, 7));
    EXPECT_FALSE(wa::matches(marked, WAFilter::unread, {}, 7));

    struct Case {
        QString query;
        bool found;
    };
    Conversation phone = conv(5, 1);
    phone.contactName = u"Café Central"_s;
    phone.contactPhone = u"+34 600 123 456"_s;
    phone.lastMessage = u"Reserva para el viernes"_s;
    // Phone numbers match by their digits: "600 12" and "600-12" are both 60012, which is found
    // inside 34600123456. Text matches without regard to case and without the spaces around it. A
    // search of spaces alone finds nothing, whereas an empty search, as in the test above, lists
    // everything.
    for (const Case &c : {Case{u"600 12"_s, true}, Case{u"600-12"_s, true}, Case{u"CAFÉ"_s, true},
                          Case{u"  viernes "_s, true}, Case{u"   "_s, false}, Case{u"lunes"_s, false}}) {
        wa::ListQuery q;
        q.search = c.query;
        EXPECT_EQ(wa::visibleConversations({phone}, q).size(), c.found ? 1 : 0) << c.query.toStdString();
    }
    // The message quotes the search as it was typed, leading spaces included, although matching
    // drops them.
    EXPECT_EQ(wa::emptyMessage(u"  abc"_s, false, WAFilter::all), u"Sin resultados para «  abc»"_s);
    EXPECT_EQ(wa::unreadSubtitle(0), QString());
    EXPECT_EQ(wa::unreadSubtitle(1), u"1 chat sin leer"_s);
    EXPECT_EQ(wa::unreadSubtitle(5), u"5 chats sin leer"_s);
    EXPECT_EQ(wa::filterFromString(u"Míos"_s), WAFilter::mine);
    // Names are matched exactly: without its capital and accent the word is no filter, and the
    // caller gets nullopt instead of a default.
    EXPECT_EQ(wa::filterFromString(u"mios"_s), std::nullopt);
}

// The inbox finds a conversation by its phone as the operator's palette finds
// a contact.
TEST(InboxRules, ConversationsAreFoundByThePhoneAsThePaletteFindsThem)
{
    QList<Conversation> all;
    for (qsizetype i = 0; i < phonesearch::people.size(); ++i) {
        Conversation c = conv(i + 1, 10 * i); // listed in the table's order
        c.contactName = QString::fromUtf8(phonesearch::people[i].name);
        c.contactPhone = QString::fromUtf8(phonesearch::people[i].phone);
        all.append(c);
    }
    // Each person in the table was active ten minutes before the one above, so the results come in
    // the table's order and can be compared as a list, not just as a set.
    for (const phonesearch::Case &c : phonesearch::cases) {
        wa::ListQuery q;
        q.search = QString::fromUtf8(c.query);
        QStringList found;
        for (const Conversation &conversation : wa::visibleConversations(all, q))
            found << *conversation.contactPhone;
        EXPECT_EQ(found, c.found) << c.query;
    }
}

// Two separate steps: shownListWidth fits a wanted width to the room there is, and storedListWidth
// turns whatever the settings hold into a usable number.
TEST(InboxRules, ListWidthStaysWithinItsBounds)
{
    // The first number is the wanted width, the second the room. 360 gives way to 300 when there
    // are 600, 900 stops at 520 however much room there is, and 100 rises to 280.
    EXPECT_EQ(wa::shownListWidth(360, 600), 300);
    EXPECT_EQ(wa::shownListWidth(900, 2000), 520);
    EXPECT_EQ(wa::shownListWidth(100, 1100), 280);
    // A stored width that is not a number, or out of every bound, is not used as it is.
    struct Case {
        QVariant stored;
        double width;
    };
    // What is no finite number falls back to 360: infinity does too, instead of going to the upper
    // bound as 1e9 does. A finite number outside the bounds moves to the nearest one, 280 or 520.
    // Text that reads as a number is accepted, and fractions are kept.
    for (const Case &c : {Case{QVariant(), 360}, Case{QVariant(u"ancho"_s), 360}, Case{QVariant(u"nan"_s), 360},
                          Case{QVariant(qInf()), 360}, Case{QVariant(-40.0), 280}, Case{QVariant(1e9), 520},
                          Case{QVariant(u"400"_s), 400}, Case{QVariant(333.5), 333.5}})
        EXPECT_EQ(wa::storedListWidth(c.stored), c.width) << c.stored.toString().toStdString();
}

// One row is changed step by step, so each expectation builds on the fields set before it: the
// operator and `mine` stay in force while the status changes.
TEST(InboxRules, RowMarksAndBadges)
{
    WAChatRowData r;
    r.conversation = conv(1, 1, 7);
    r.conversation.operatorName = u"Pablo"_s;
    EXPECT_EQ(WAChatRow::handlerText(r), u"Atiende Pablo"_s);
    r.mine = true;
    EXPECT_EQ(WAChatRow::handlerText(r), std::nullopt);
    r.conversation.status = ConversationStatus::ai;
    // The assistant's mark wins over `mine`, which is still true here.
    EXPECT_EQ(WAChatRow::handlerText(r), u"Asistente IA"_s);
    r.conversation.status = ConversationStatus::closed;
    EXPECT_EQ(WAChatRow::handlerText(r), std::nullopt);
    r.conversation.status = ConversationStatus::waiting;
    r.conversation.operatorId.reset();
    // `mine` is still true here as well: a waiting conversation without an operator is shown as
    // unassigned all the same.
    EXPECT_EQ(WAChatRow::handlerText(r), u"Sin asignar"_s);
    EXPECT_EQ(WAChatRow::badgeText(0), QString());
    EXPECT_EQ(WAChatRow::badgeText(5), u"5"_s);
    EXPECT_EQ(WAChatRow::badgeText(99), u"99"_s);
    // 99 is the last number written out; from 100 on the badge stays at the same width.
    EXPECT_EQ(WAChatRow::badgeText(100), u"99+"_s);
    EXPECT_EQ(ui::WAPalette::rowSelected(), ui::colorFromHex(u"F0F2F5"));
    EXPECT_EQ(ui::WAPalette::rowHover(), ui::colorFromHex(u"F5F6F6"));
    EXPECT_EQ(ui::WAPalette::brandGreen(), ui::colorFromHex(u"25D366"));
}

// ---------------------------------------------------------------- screen

TEST_F(InboxScreenTest, ChipsCountRowsAndPinsOrderTheList)
{
    WAInboxView &view = screen();
    // Open: 1 (waiting, unread), 2, 6 (unread), 8 mine; 3 with the assistant; 4 web chat waiting; 7, 10.
    EXPECT_EQ(view.chips()->chip(WAFilter::all)->shownCount(), std::nullopt);
    EXPECT_EQ(view.chips()->chip(WAFilter::unread)->shownCount(), 4);
    EXPECT_EQ(view.chips()->chip(WAFilter::mine)->shownCount(), 3);
    EXPECT_EQ(view.chips()->chip(WAFilter::unassigned)->shownCount(), 2);
    EXPECT_EQ(view.chips()->chip(WAFilter::ai)->shownCount(), 1);
    // Taken before any pin, so its last entry is the conversation with the oldest activity, the
    // one a pin has to lift the furthest.
    const QList<qint64> byActivity = listedIds();
    EXPECT_EQ(byActivity.size(), 8);
    EXPECT_EQ(byActivity.first(), 1);
    EXPECT_EQ(view.unreadSubtitle(), u"4 chats sin leer"_s);

    QTest::mouseClick(view.chips()->chip(WAFilter::mine), Qt::LeftButton);
    EXPECT_EQ(view.filter(), WAFilter::mine);
    EXPECT_EQ(listedIds(), (QList<qint64>{2, 6, 8}));
    EXPECT_TRUE(view.chips()->chip(WAFilter::mine)->isSelected());
    EXPECT_FALSE(view.archiveEntry()->isVisible());
    // The pins are checked against the whole list, so the filter goes back first; under "mine" the
    // oldest conversation might not be listed.
    QTest::mouseClick(view.chips()->chip(WAFilter::all), Qt::LeftButton);

    // The oldest conversation pinned goes first; the newest pin above older pins.
    const Conversation oldest = *store().conversation(byActivity.last());
    choose(oldest, u"Fijar chat"_s);
    EXPECT_EQ(listedIds().first(), oldest.id);
    EXPECT_TRUE(row(oldest.id)->pinned);
    // Pins go in front of earlier ones: after the oldest, then 7, the list starts with 7 and the
    // oldest.
    choose(*store().conversation(7), u"Fijar chat"_s);
    EXPECT_EQ(listedIds().mid(0, 2), (QList<qint64>{7, oldest.id}));
    // The third pin fills the limit. The fourth, on 2, is refused with a toast and leaves the
    // stored pins as they were: 8, 7, oldest.
    choose(*store().conversation(8), u"Fijar chat"_s);
    choose(*store().conversation(2), u"Fijar chat"_s);
    EXPECT_EQ(view.toast(), u"Solo puedes fijar 3 chats"_s);
    EXPECT_EQ(m_prefs.pinned(), (QList<qint64>{8, 7, oldest.id}));
    // Taking 7 out frees a place, so the pin on 2 that was refused a moment ago now succeeds and
    // goes on top.
    choose(*store().conversation(7), u"Dejar de fijar"_s);
    choose(*store().conversation(2), u"Fijar chat"_s);
    EXPECT_EQ(listedIds().first(), 2);

    // A filter that lists nothing says so and offers the way back.
    m_user.reset();
    store().noteCurrentUser();
    view.chooseFilter(WAFilter::unread);
    view.chooseFilter(WAFilter::mine);
    // With no user id nothing can be "mine", so the list is empty whatever the store holds. The
    // check depends on the store having no other user to fall back on.
    if (!store().effectiveUserId()) {
        EXPECT_TRUE(listedIds().isEmpty());
        EXPECT_TRUE(pictures::showsText(view, u"No tienes chats asignados"_s));
        auto *showAll = view.emptyState()->findChild<PlainButton *>();
        ASSERT_NE(showAll, nullptr);
        QTest::mouseClick(showAll, Qt::LeftButton);
        EXPECT_EQ(view.filter(), WAFilter::all);
    }
}

// Goes through the row menu entry by entry and follows each one to where it ends: the store, the
// stored preferences, the telephone line, the clipboard or the server.
TEST_F(InboxScreenTest, RowMenuActionsReachTheStoreThePrefsAndTheLine)
{
    WAInboxView &view = screen();
    // A copy from before any change. Menus built from it later in the test show this state, so
    // steps that depend on a change read the conversation from the store again.
    const Conversation read = *store().conversation(2);
    // The menu has the view as parent but is deleted by the unique_ptr. Qt then takes it off the
    // parent's list, so it is not deleted a second time.
    std::unique_ptr<QMenu> menu(view.rowMenu(read, &view));
    // The comparison is exact, order included; the dashes stand for the separators between groups.
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{u"Marcar como no leído"_s, u"Fijar chat"_s, u"Silenciar"_s, u"—"_s, u"Llamar"_s,
                           u"Copiar número"_s, u"Transferir a un compañero…"_s, u"Pasar al asistente IA"_s, u"—"_s,
                           u"Archivar chat…"_s}));
    // Marking unread by hand, then read again.
    menuEntry(menu.get(), u"Marcar como no leído"_s)->trigger();
    EXPECT_TRUE(row(2)->unread);
    choose(*store().conversation(2), u"Marcar como leído"_s);
    EXPECT_FALSE(row(2)->unread);

    // Muting an unread conversation takes it out of the pending count at once.
    const int pending = m_unread.chatsPending();
    choose(*store().conversation(6), u"Silenciar"_s);
    EXPECT_TRUE(row(6)->muted);
    // Muting has to lower the count at once, without waiting for a refresh. Lifting the mute must
    // bring back exactly the number from before.
    EXPECT_LT(m_unread.chatsPending(), pending);
    choose(*store().conversation(6), u"Quitar silencio"_s);
    EXPECT_EQ(m_unread.chatsPending(), pending);

    // Calling uses the contact's name; the number goes as stored.
    m_names.insert(read.contactPhone.value(), u"Javier (proveedor)"_s);
    choose(read, u"Llamar"_s);
    ASSERT_EQ(m_calls.size(), 1);
    // The name is looked up by the number exactly as stored, so the entry in m_names uses the same
    // text as its key. The name found there is the one passed to the call.
    EXPECT_EQ(m_calls[0].first, read.contactPhone.value());
    EXPECT_EQ(m_calls[0].second, u"Javier (proveedor)"_s);
    choose(read, u"Copiar número"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), read.contactPhone.value());

    // Archiving only arms the close and opens the chat.
    choose(read, u"Archivar chat…"_s);
    EXPECT_EQ(store().selectedConversationId(), 2);
    // Nothing is closed yet: the conversation closes when the banner in the chat is confirmed,
    // which ArchivingFromTheRowMenuMovesTheChatToTheArchive goes through.
    EXPECT_TRUE(store().isCloseArmed(2));
    ASSERT_NE(view.pane(), nullptr);
    EXPECT_EQ(view.pane()->conversationId(), 2);

    // The transfer sheet for that conversation; a pick goes to the store.
    choose(read, u"Transferir a un compañero…"_s);
    ASSERT_NE(view.transferSheet(), nullptr);
    EXPECT_EQ(view.transferring(), read);
    ChatOperator colleague;
    colleague.id = 2;
    colleague.name = u"Diego Martín"_s;
    // The pick is handed to the view directly, not clicked in the sheet. What is checked is that
    // it ends in a transfer request to the server.
    view.startTransfer(WATransferTarget{colleague}, read);
    const QString transferRoute = u"/api/conversations.php?action=transfer"_s;
    // The request leaves some time after the call, so the server's record is polled until the
    // route turns up.
    EXPECT_TRUE(eventwaits::runUntil([&] {
        for (const auto &r : m_server.sim().requests()) {
            if (r.route == transferRoute)
                return true;
        }
        return false;
    }));

    // Web chat offers no call; the assistant's chat no hand-over; a closed one no transfer.
    std::unique_ptr<QMenu> web(view.rowMenu(*store().conversation(4), &view));
    EXPECT_EQ(menuEntry(web.get(), u"Llamar"_s), nullptr);
    EXPECT_EQ(menuEntry(web.get(), u"Copiar número"_s), nullptr);
    std::unique_ptr<QMenu> ai(view.rowMenu(*store().conversation(3), &view));
    EXPECT_NE(menuEntry(ai.get(), u"Transferir a un compañero…"_s), nullptr);
    EXPECT_EQ(menuEntry(ai.get(), u"Pasar al asistente IA"_s), nullptr);
    // The menu is built from the conversation it is given, so a copy with another status is enough
    // and the store need not change.
    Conversation closed = read;
    closed.status = ConversationStatus::closed;
    std::unique_ptr<QMenu> archived(view.rowMenu(closed, &view));
    EXPECT_EQ(menuEntry(archived.get(), u"Archivar chat…"_s), nullptr);
    EXPECT_EQ(menuEntry(archived.get(), u"Transferir a un compañero…"_s), nullptr);
}

// ---------------------------------------------------------------- one action, every entry point

// The chat of a conversation opened in the pane, its first page in, with
// the side panel shown.
WhatsAppConversationView *openWithPanel(WAInboxView &view, WAInboxStore &store, qint64 id)
{
    // Selecting creates the pane, but its chat and the first page come later. Returns null when
    // they do not arrive in time, so callers have to assert on the result before using it.
    store.screen().setSelectedConversationId(id);
    if (!eventwaits::runUntil([&] {
            // Both can be null on the way: there may be no pane yet, or a pane still without a
            // chat.
            const WhatsAppConversationView *chat = view.pane() ? view.pane()->conversationView() : nullptr;
            return chat && !chat->vm().isLoadingInitial();
        }))
        return nullptr;
    WhatsAppConversationView *chat = view.pane()->conversationView();
    chat->setShowInfo(true);
    return chat;
}

// What the three places show for a conversation's mute, read fresh: the
// row menu's entry, the header menu's entry and the panel's tile.
struct MuteFaces {
    bool rowSaysUnmute = false;
    bool headerSaysUnmute = false;
    // The tile is named after what a press would do, not after the state: "Activar" while muted,
    // "Silenciar" otherwise.
    QString panelTile;
};

// Muting can be done from three places that each draw their own state. Every one is pressed in
// turn, and after each press all three, the row, the pending count and the badge have to agree.
TEST_F(InboxScreenTest, MuteFromEveryEntryPointMarksTheRowAndCountsTheSame)
{
    WAInboxView &view = screen();
    // Waiting: it stays in the pending count while it is open.
    const qint64 id = 1;
    WhatsAppConversationView *chat = openWithPanel(view, store(), id);
    ASSERT_NE(chat, nullptr);
    // The starting count is read once no request is in flight, so that an answer still on its way
    // cannot change it between two presses.
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_api->requestsInFlight() == 0; }));
    const int pending = m_unread.chatsPending();
    const std::optional<QString> label = store().badgeLabel();
    // Muting has to take one off the count, which cannot be seen if it starts at zero.
    ASSERT_GE(pending, 1);

    // Opens the header's menu and leaves it open, because the returned action belongs to it.
    // Whoever calls this closes the menu afterwards.
    const auto headerEntry = [&](const QString &text) -> QAction * {
        chat->header()->moreButton()->click();
        QMenu *menu = chat->header()->openMenu();
        return menu ? menuEntry(menu, text) : nullptr;
    };
    const auto panelTile = [&]() -> QAbstractButton * {
        // The panel redraws a turn after a change.
        QCoreApplication::processEvents();
        // Looked up again on each call, as a redraw of the panel may replace the tile.
        return chat->infoPanel()->findChild<QAbstractButton *>(u"mute"_s);
    };
    const auto faces = [&] {
        MuteFaces f;
        std::unique_ptr<QMenu> rowMenu(view.rowMenu(*store().conversation(id), &view));
        f.rowSaysUnmute = menuEntry(rowMenu.get(), u"Quitar silencio"_s) != nullptr;
        QAction *unmute = headerEntry(u"Quitar silencio"_s);
        f.headerSaysUnmute = unmute != nullptr;
        chat->header()->openMenu()->close();
        f.panelTile = panelTile()->accessibleName();
        return f;
    };
    struct Case {
        const char *entry;
        // `mute` says which way to switch. The menus have a separate entry for each direction,
        // while the panel's single tile toggles and ignores it.
        std::function<void(bool mute)> press;
    };
    const Case cases[] = {
        {"row menu", [&](bool mute) { choose(*store().conversation(id), mute ? u"Silenciar"_s : u"Quitar silencio"_s); }},
        {"chat header",
         [&](bool mute) {
             QAction *a = headerEntry(mute ? u"Silenciar"_s : u"Quitar silencio"_s);
             // A fatal assertion in a lambda leaves the lambda alone, so the test goes on to the
             // expectations after the press.
             ASSERT_NE(a, nullptr);
             a->trigger();
             chat->header()->openMenu()->close();
         }},
        {"contact panel", [&](bool) { panelTile()->click(); }},
    };
    // Each entry point mutes and then unmutes, so the next one starts from the same count and
    // label.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        c.press(true);
        EXPECT_TRUE(row(id)->muted);
        EXPECT_EQ(m_unread.chatsPending(), pending - 1);
        // The label is worked out from the expected count, so the badge is checked against the
        // number and not against a fixed text.
        EXPECT_EQ(store().badgeLabel(), WAInboxAnnouncer::badgeLabelFor(pending - 1));
        const MuteFaces muted = faces();
        EXPECT_TRUE(muted.rowSaysUnmute);
        EXPECT_TRUE(muted.headerSaysUnmute);
        EXPECT_EQ(muted.panelTile, u"Activar"_s);

        c.press(false);
        EXPECT_FALSE(row(id)->muted);
        EXPECT_EQ(m_unread.chatsPending(), pending);
        EXPECT_EQ(store().badgeLabel(), label);
        const MuteFaces heard = faces();
        EXPECT_FALSE(heard.rowSaysUnmute);
        EXPECT_FALSE(heard.headerSaysUnmute);
        EXPECT_EQ(heard.panelTile, u"Silenciar"_s);
    }
}

// The same call from the row menu, the chat's header and the contact panel, once with a number
// that can be dialled and once with one that cannot. The outcome must not depend on where it was
// pressed.
TEST_F(InboxScreenTest, LlamarFromEveryEntryPointCallsOrRefusesTheSameWay)
{
    // A customer whose stored number holds nothing to dial.
    WADemoData::Conv blank;
    blank.id = 41;
    blank.channel = u"whatsapp"_s;
    blank.name = u"Rocío Pastor"_s;
    // Not empty, so the conversation does have a phone and "Llamar" is offered, but without a
    // single digit. The refusal has to come when the call is placed.
    blank.phone = u" - "_s;
    blank.status = u"active"_s;
    blank.lastMessage = u"Hola"_s;
    addConversation(blank);
    WAInboxView &view = screen();
    // The added conversation reaches the store with a refresh, so a whole cycle has to pass before
    // it can be looked up.
    ASSERT_TRUE(cycleAfter([&] { view.refresh(); }));
    ASSERT_TRUE(store().conversation(41).has_value());
    const Conversation two = *store().conversation(2);
    m_names.insert(two.contactPhone.value(), u"Javier (proveedor)"_s);

    // Each entry point, and where it shows what it has to say.
    WhatsAppConversationView *chat = nullptr;
    struct Entry {
        const char *name;
        std::function<void(const Conversation &)> press;
        // Where the refusal appears: the screen's own toast for the row menu, a toast inside the
        // open chat for the other two.
        std::function<std::optional<QString>()> said;
    };
    // Like the entries below, this holds `chat` by reference. The loop assigns it for each case
    // before pressing, so they act on the chat open at that moment.
    const auto paneToast = [&]() -> std::optional<QString> {
        for (WAToast *t : chat->toasts()) {
            if (t->text())
                return t->text();
        }
        return std::nullopt;
    };
    const Entry entries[] = {
        {"row menu", [&](const Conversation &on) { choose(on, u"Llamar"_s); }, [&] { return view.toast(); }},
        {"chat header", [&](const Conversation &) { chat->header()->callButton()->click(); }, paneToast},
        {"contact panel",
         [&](const Conversation &) {
             // The panel redraws a turn after it opens.
             QCoreApplication::processEvents();
             auto *tile = chat->infoPanel()->findChild<QAbstractButton *>(u"call"_s);
             ASSERT_NE(tile, nullptr);
             tile->click();
         },
         paneToast},
    };
    struct Case {
        qint64 id;
        // Whether the press should place a call; otherwise it should show the refusal.
        bool places;
    };
    for (const Case &c : {Case{2, true}, Case{41, false}}) {
        chat = openWithPanel(view, store(), c.id);
        ASSERT_NE(chat, nullptr);
        const Conversation on = *store().conversation(c.id);
        for (const Entry &e : entries) {
            SCOPED_TRACE(std::string(e.name) + " on " + std::to_string(c.id));
            m_calls.clear();
            // Messages left by the entry before are cleared first; otherwise a toast still
            // standing could pass for the answer to this press.
            view.setToast(std::nullopt);
            for (WAToast *t : chat->toasts())
                t->setText(std::nullopt);
            e.press(on);
            if (c.places) {
                // Fatal, because the next lines read the first call.
                ASSERT_EQ(m_calls.size(), 1);
                EXPECT_EQ(m_calls[0].first, two.contactPhone.value());
                EXPECT_EQ(m_calls[0].second, u"Javier (proveedor)"_s);
                EXPECT_EQ(e.said(), std::nullopt);
            } else {
                EXPECT_TRUE(m_calls.isEmpty());
                EXPECT_EQ(e.said(), u"No se pudo llamar: el número no tiene cifras que marcar"_s);
            }
        }
    }
}

TEST_F(InboxScreenTest, HandingToTheAssistantFromTheRowMenuUpdatesTheOpenChat)
{
    WAInboxView &view = screen();
    // From the row menu, then from the chat's own header: the pane reads the same.
    struct Case {
        const char *entry;
        qint64 id;
    };
    // Two conversations, since one already handed over no longer offers the entry. 2 goes by the
    // row menu and 7 by the header.
    for (const Case &c : {Case{"row menu", 2}, Case{"chat header", 7}}) {
        SCOPED_TRACE(c.entry);
        WhatsAppConversationView *chat = openWithPanel(view, store(), c.id);
        ASSERT_NE(chat, nullptr);
        if (c.id == 2) {
            choose(*store().conversation(c.id), u"Pasar al asistente IA"_s);
        } else {
            chat->header()->moreButton()->click();
            QAction *a = menuEntry(chat->header()->openMenu(), u"Pasar al asistente IA"_s);
            ASSERT_NE(a, nullptr);
            a->trigger();
            chat->header()->openMenu()->close();
        }
        ASSERT_TRUE(eventwaits::runUntil([&] { return m_api->requestsInFlight() == 0; }));
        // The header is repainted after the answer arrives, so its text is waited for instead of
        // read once.
        ASSERT_TRUE(eventwaits::runUntil(
            [&] { return pictures::showsText(*chat->header(), u"Asistente IA respondiendo"_s); }));
        chat->header()->moreButton()->click();
        // Whichever way the hand-over went, the open chat must know of it: its header no longer
        // offers what has been done.
        EXPECT_EQ(menuEntry(chat->header()->openMenu(), u"Pasar al asistente IA"_s), nullptr);
        chat->header()->openMenu()->close();
        EXPECT_EQ(store().conversation(c.id)->status, ConversationStatus::ai);
    }
}

// Follows the keyboard through a search: typing, Return on a result, Down without one, Escape, and
// a second search. The count of refreshes that ask for the closed lists runs along with it.
TEST_F(InboxScreenTest, SearchFindsClosedChatsAndKeysMoveBetweenFieldAndList)
{
    WAInboxView &view = screen();
    const int before = closedRefreshes();
    view.focusSearch();
    ASSERT_TRUE(view.searchEdit()->hasFocus());
    QTest::keyClicks(view.searchEdit(), u"gon"_s);
    EXPECT_EQ(view.search(), u"gon"_s);
    // One refresh with the closed lists for the first character, none after.
    ASSERT_TRUE(closedLoaded(before));
    EXPECT_EQ(closedRefreshes(), before + 1);
    // 92 is a closed conversation, one of those the archive lists, so the search reaches beyond
    // the open chats.
    EXPECT_EQ(listedIds(), (QList<qint64>{92}));
    EXPECT_FALSE(view.chips()->isVisible());

    // Return picks the first result and hands the keys to the list.
    QTest::keyClick(view.searchEdit(), Qt::Key_Return);
    EXPECT_EQ(store().selectedConversationId(), 92);
    EXPECT_EQ(view.focus(), WAInboxView::WAFocus::list);

    // No result: the field keeps the keys.
    view.focusSearch();
    // Selecting the text first makes the new one replace "gon" instead of adding to it.
    view.searchEdit()->selectAll();
    QTest::keyClicks(view.searchEdit(), u"  zzz"_s);
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(view.emptyMessage(), u"Sin resultados para «  zzz»"_s);
    EXPECT_NE(view.emptyState()->findChild<QLabel *>(u"magnifyingglass"_s), nullptr);
    EXPECT_TRUE(view.emptyState()->isVisible());
    QTest::keyClick(view.searchEdit(), Qt::Key_Down);
    EXPECT_EQ(view.focus(), WAInboxView::WAFocus::search);
    // A search without results leaves the selection alone: the chat picked before stays open.
    EXPECT_EQ(store().selectedConversationId(), 92);

    // Escape empties it and moves to the list; the chips come back.
    QTest::keyClick(view.searchEdit(), Qt::Key_Escape);
    EXPECT_TRUE(view.search().isEmpty());
    EXPECT_EQ(view.focus(), WAInboxView::WAFocus::list);
    EXPECT_TRUE(view.chips()->isVisible());

    // A phone number with spaces, typed again: another refresh.
    view.focusSearch();
    QTest::keyClicks(view.searchEdit(), u"611 20"_s);
    EXPECT_EQ(listedIds(), (QList<qint64>{1}));
    // Escape had emptied the field, so this counts as a new search and asks once more, making two
    // in all however many characters were typed.
    EXPECT_TRUE(eventwaits::runUntil([&] { return closedRefreshes() == before + 2; }));
}

// Goes into the archive and out again by Escape, then lets requests to open a conversation choose
// the place that shows it: the archive for a closed one, the full list for one the filter hides.
TEST_F(InboxScreenTest, ArchiveListsClosedChatsAndEscapeLeavesIt)
{
    WAInboxView &view = screen();
    view.chooseFilter(WAFilter::unread);
    view.chooseFilter(WAFilter::all);
    const int before = closedRefreshes();
    QTest::mouseClick(view.archiveEntry(), Qt::LeftButton);
    EXPECT_TRUE(view.showArchived());
    EXPECT_TRUE(store().isArchivedVisible());
    ASSERT_TRUE(closedLoaded(before));
    EXPECT_EQ(listedIds(), (QList<qint64>{90, 91, 92}));
    // A closed conversation shows no unread mark in the archive.
    EXPECT_FALSE(row(92)->unread);
    EXPECT_TRUE(pictures::showsText(view, u"Archivados"_s));
    EXPECT_FALSE(view.searchField()->isVisible());
    EXPECT_TRUE(view.backButton()->isVisible());

    // The back button holds the keys here, so Escape is shown to work without the list having the
    // focus.
    view.backButton()->setFocus();
    QTest::keyClick(view.backButton(), Qt::Key_Escape);
    EXPECT_FALSE(view.showArchived());
    EXPECT_FALSE(store().isArchivedVisible());
    EXPECT_EQ(view.filter(), WAFilter::all);
    // The entry now counts the closed conversations it found.
    EXPECT_EQ(view.closedCount(), 3);
    // The three are 90, 91 and 92. The accessible name has to end with the number too, so that it
    // is also read out.
    EXPECT_TRUE(view.archiveEntry()->accessibleName().endsWith(u"3"_s));

    // A request to open a closed conversation shows it in the archive.
    view.chooseFilter(WAFilter::mine);
    store().screen().setOpenRequest(91);
    // The request is used up as soon as it is handled; left standing, it could open the
    // conversation again later.
    EXPECT_EQ(store().openRequest(), std::nullopt);
    EXPECT_TRUE(view.showArchived());
    EXPECT_EQ(store().selectedConversationId(), 91);
    // The chat it opens takes the composer's focus request.
    ASSERT_TRUE(view.pane() && view.pane()->conversationView());
    EXPECT_EQ(view.pane()->conversationId(), 91);
    EXPECT_EQ(store().pendingComposerFocus(), std::nullopt);
    // An open one that the filter hides brings "Todos" back.
    view.setShowArchived(false);
    view.chooseFilter(WAFilter::ai);
    store().screen().setOpenRequest(2);
    // 2 is not with the assistant, so that filter would hide the chat just opened. Dropping the
    // filter keeps the selected row in the list.
    EXPECT_EQ(view.filter(), WAFilter::all);
    EXPECT_EQ(store().selectedConversationId(), 2);
}

// Escape cancels an offered close wherever the keys are (in the list, as
// after the row menu), closes the side panel as it closes every sheet, and
// only then leaves the archive.
TEST_F(InboxScreenTest, EscapeCancelsTheCloseAndClosesThePanelWhereverTheKeysAre)
{
    WAInboxView &view = screen();
    choose(*store().conversation(2), u"Archivar chat…"_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane() && view.pane()->conversationView(); }));
    WhatsAppConversationView *chat = view.pane()->conversationView();
    ASSERT_TRUE(eventwaits::deliverPosted());
    ASSERT_TRUE(chat->banners()->closeBanner()->isVisible());
    view.list()->setFocus();
    ASSERT_TRUE(view.list()->hasFocus());
    QTest::keyClick(view.list(), Qt::Key_Escape);
    EXPECT_FALSE(store().isCloseArmed(2));
    EXPECT_FALSE(chat->banners()->closeBanner()->isVisible()) << "the banner goes";
    EXPECT_TRUE(view.list()->hasFocus()) << "the keys stay in the list";

    // Opens a chat's side panel and presses Escape with the keys on its
    // close button or in the list; false when they could not be put there.
    const auto escapeWithThePanelOpen = [&](WhatsAppConversationView *c, bool inPanel) {
        c->setShowInfo(true);
        // A hidden widget cannot take the focus, so the panel has to be visible before its button
        // is given the keys.
        if (!eventwaits::runUntil([&] { return c->infoPanel() && c->infoPanel()->isVisible(); }))
            return false;
        // The two branches are pointers to different classes; the cast gives the conditional a
        // common type.
        QWidget *keys = inPanel ? static_cast<QWidget *>(c->infoPanel()->header()->closeButton()) : view.list();
        keys->setFocus();
        if (!keys->hasFocus())
            return false;
        QTest::keyClick(keys, Qt::Key_Escape);
        return true;
    };

    // The side panel, the keys on its close button or in the list.
    for (bool inPanel : {true, false}) {
        SCOPED_TRACE(inPanel ? "keys in the panel" : "keys in the list");
        ASSERT_TRUE(escapeWithThePanelOpen(chat, inPanel));
        EXPECT_FALSE(chat->showInfo());
        // The panel may be hidden or deleted when it closes, and may take a moment, so either end
        // is accepted.
        EXPECT_TRUE(eventwaits::runUntil([&] { return !chat->infoPanel() || !chat->infoPanel()->isVisible(); }));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Hiding a widget that has the focus can leave the keys on something unseen. They must end
        // up on a visible control, and in the composer when they were in the panel.
        EXPECT_TRUE(focus->isVisible()) << "the keys are on a control in sight";
        if (inPanel) {
            EXPECT_EQ(focus, chat->composer()->editor()) << "back in the composer";
        }
    }

    // Escape in the search field is the field's: the keys go to the list,
    // the panel stays.
    chat->setShowInfo(true);
    view.searchEdit()->setFocus();
    ASSERT_TRUE(view.searchEdit()->hasFocus());
    QTest::keyClick(view.searchEdit(), Qt::Key_Escape);
    EXPECT_TRUE(view.list()->hasFocus());
    EXPECT_TRUE(chat->showInfo());
    chat->setShowInfo(false);

    // In the archive Escape is the way back, also with an archived chat's
    // panel open and the keys in it; back among the chats, Escape closes the
    // panel again.
    for (bool inPanel : {false, true}) {
        SCOPED_TRACE(inPanel ? "archive, keys in the panel" : "archive, keys in the list");
        // Read anew on each pass, because each one opens the archive again and waits for a refresh
        // later than this count.
        const int before = closedRefreshes();
        QTest::mouseClick(view.archiveEntry(), Qt::LeftButton);
        ASSERT_TRUE(view.showArchived());
        ASSERT_TRUE(closedLoaded(before));
        store().screen().setSelectedConversationId(91);
        ASSERT_TRUE(eventwaits::runUntil([&] {
            return view.pane() && view.pane()->conversationId() == 91 && view.pane()->conversationView();
        }));
        WhatsAppConversationView *archived = view.pane()->conversationView();
        ASSERT_TRUE(escapeWithThePanelOpen(archived, inPanel));
        EXPECT_FALSE(view.showArchived()) << "Escape left the archive";
        EXPECT_TRUE(view.archiveEntry()->isVisible()) << "the chats are back";
        // Leaving the archive keeps the selection, so the same chat object is still in the pane
        // with its panel open. This is why it takes a second Escape: the first left the archive,
        // the next closes the panel.
        ASSERT_TRUE(view.pane() && view.pane()->conversationView() == archived);
        ASSERT_TRUE(archived->showInfo()) << "the panel is still open";
        view.list()->setFocus();
        QTest::keyClick(view.list(), Qt::Key_Escape);
        EXPECT_FALSE(archived->showInfo()) << "among the chats Escape closes the panel";
    }
}

// Pointer, arrows and shortcuts all end in the store's selection, and the pane follows that. The
// steps build on one another: each starts from the selection the last one left.
TEST_F(InboxScreenTest, SelectionKeysAndShortcutsDriveThePane)
{
    WAInboxView &view = screen();
    EXPECT_EQ(view.pane(), nullptr);
    EXPECT_TRUE(view.placeholder()->isVisible());
    const QList<qint64> ids = listedIds();

    // A click selects and opens the chat made for that conversation.
    const QRect second = view.list()->rowRect(ids[1]);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, second.center() - QPoint(60, 0));
    EXPECT_EQ(store().selectedConversationId(), ids[1]);
    EXPECT_EQ(view.focus(), WAInboxView::WAFocus::list);
    ASSERT_NE(view.pane(), nullptr);
    ASSERT_NE(view.pane()->conversationView(), nullptr);
    // One chat was made, for the clicked conversation and for no other row.
    EXPECT_EQ(m_madeChats, (QList<qint64>{ids[1]}));
    EXPECT_TRUE(row(ids[1])->selected && view.list()->rowDelegate()->showsMenu(*row(ids[1])));

    // The pointer's row shows its menu button, which opens the row's menu.
    const QRect third = view.list()->rowRect(ids[3]);
    // From somewhere else first: a move to where the pointer already is
    // (an earlier test left it there) is no move at all.
    QTest::mouseMove(view.list()->viewport(), third.center() - QPoint(0, 4));
    QTest::mouseMove(view.list()->viewport(), third.center());
    EXPECT_TRUE(eventwaits::runUntil([&] { return view.hovered() == ids[3]; }));
    EXPECT_TRUE(view.list()->rowDelegate()->showsMenu(*row(ids[3])));
    EXPECT_FALSE(view.list()->rowDelegate()->showsMenu(*row(ids[2])));
    // The delegate paints the button, so there is no widget to click: its place is computed from
    // the row's rectangle and data.
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, WAChatRow::menuButtonRect(third, *row(ids[3])).center());
    QMenu *rowMenu = view.findChild<QMenu *>(u"inbox-row-menu"_s);
    ASSERT_NE(rowMenu, nullptr);
    EXPECT_TRUE(rowMenu->isVisible());
    EXPECT_NE(menuEntry(rowMenu, u"Fijar chat"_s), nullptr);
    rowMenu->close();
    EXPECT_EQ(store().selectedConversationId(), ids[1]) << "the menu button does not select";

    // Arrows step without wrapping; Return hands the keys to the composer.
    QTest::keyClick(view.list(), Qt::Key_Down);
    EXPECT_EQ(store().selectedConversationId(), ids[2]);
    QTest::keyClick(view.list(), Qt::Key_Up);
    QTest::keyClick(view.list(), Qt::Key_Up);
    QTest::keyClick(view.list(), Qt::Key_Up);
    // From the third row, three steps up would pass the top: they go to the second, then the
    // first, and the last step stays there.
    EXPECT_EQ(store().selectedConversationId(), ids[0]);
    WAChatPane *pane = view.pane();
    QTest::keyClick(view.list(), Qt::Key_Return);
    // A count, not a flag, so that each Return is a new request, even for a chat that has had one
    // before. The pane receives the same number and is not rebuilt.
    EXPECT_EQ(view.composerFocus(), 1);
    EXPECT_EQ(view.pane(), pane);
    EXPECT_EQ(pane->composerFocus(), 1);

    // Ctrl+Tab and Ctrl+Shift+Tab, with nothing selected: first and last.
    store().screen().setSelectedConversationId(std::nullopt);
    EXPECT_EQ(view.pane(), nullptr);
    EXPECT_TRUE(view.placeholder()->isVisible());
    QTest::keyClick(view.list(), Qt::Key_Return);
    // With nothing selected there is no composer to go to, so Return leaves the count at 1.
    EXPECT_EQ(view.composerFocus(), 1);
    QTest::keyClick(view.list(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(store().selectedConversationId(), ids.first());
    store().screen().setSelectedConversationId(std::nullopt);
    // Qt reports Tab pressed with Shift as Key_Backtab, so the event is sent that way.
    QTest::keyClick(view.list(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(store().selectedConversationId(), ids.last());
    QTest::keyClick(view.list(), Qt::Key_Tab, Qt::ControlModifier);
    // Already on the last row, so one step further stays there instead of wrapping to the first.
    EXPECT_EQ(store().selectedConversationId(), ids.last());

    // Ctrl+R refreshes with the closed lists; Ctrl+N opens the new chat sheet,
    // unless the tenant has no WhatsApp tools.
    const int before = closedRefreshes();
    QTest::keyClick(view.list(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(closedLoaded(before));
    store().setSupportsWhatsAppTools(false);
    EXPECT_FALSE(view.newChatButton()->isVisible());
    // Hiding the button is not enough: the shortcut has to respect the setting as well.
    QTest::keyClick(view.list(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(view.newChatSheet(), nullptr);
    store().setSupportsWhatsAppTools(true);
    QTest::mouseClick(view.newChatButton(), Qt::LeftButton);
    EXPECT_NE(view.newChatSheet(), nullptr);
    EXPECT_TRUE(view.showNewChat());
}

// Follows a close from the row menu to the confirmation in the chat, the server's answer, the
// notice, the log and the archive, then does the same with a close that the server refuses.
TEST_F(InboxScreenTest, ArchivingFromTheRowMenuMovesTheChatToTheArchive)
{
    WAInboxView &view = screen();
    // SMS, web chat and WhatsApp alike.
    for (const qint64 id : {8, 4, 2}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(listedIds().contains(id));
        choose(*store().conversation(id), u"Archivar chat…"_s);
        ASSERT_NE(view.pane(), nullptr);
        ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane()->conversationView() != nullptr; }));
        WhatsAppConversationView *chat = view.pane()->conversationView();
        QAbstractButton *confirm = chat->banners()->confirmCloseButton();
        ASSERT_TRUE(eventwaits::runUntil([&] { return confirm->isVisible(); }));
        // The agent reads the banner before confirming.
        m_clock.advance(std::chrono::seconds(2));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Waits for the row to go, and also for the store and the requests to settle, so that the
        // next conversation does not start in the middle of a refresh.
        ASSERT_TRUE(eventwaits::runUntil([&] {
            return !listedIds().contains(id) && !store().isLoading() && m_api->requestsInFlight() == 0;
        }));
        ASSERT_TRUE(lastNotice().has_value());
        EXPECT_EQ(lastNotice()->text, u"Chat cerrado: está en Archivados"_s);
        EXPECT_TRUE(logged(u"Conversación %1 cerrada"_s.arg(id), LogEntry::LogLevel::info));
        const int before = closedRefreshes();
        view.setShowArchived(true);
        ASSERT_TRUE(closedLoaded(before));
        EXPECT_TRUE(listedIds().contains(id)) << "in Archivados";
        // Back among the open chats, where the next conversation of the loop has to be listed.
        view.setShowArchived(false);
    }

    // A refusal says so, in the notice and the log; the chat stays where it was.
    m_server.sim().forceStatus(u"/api/conversations.php?action=close"_s, 409,
                               R"({"success":false,"error":"La conversación tiene una llamada en curso"})");
    choose(*store().conversation(7), u"Archivar chat…"_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane() && view.pane()->conversationView(); }));
    QAbstractButton *confirm = view.pane()->conversationView()->banners()->confirmCloseButton();
    ASSERT_TRUE(eventwaits::runUntil([&] { return confirm->isVisible(); }));
    m_clock.advance(std::chrono::seconds(2));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(eventwaits::runUntil([&] { return lastNotice() && lastNotice()->kind == Notice::Kind::error; }));
    // The server's own reason is added to the notice. The log line also has the conversation's
    // number and the HTTP status, which the agent is not shown.
    EXPECT_EQ(lastNotice()->text, u"No se pudo cerrar el chat: La conversación tiene una llamada en curso"_s);
    EXPECT_TRUE(logged(u"No se pudo cerrar la conversación 7: HTTP 409: La conversación tiene una llamada en curso"_s,
                       LogEntry::LogLevel::error));
    EXPECT_TRUE(listedIds().contains(7));
}

// Starts a chat twice: first undisturbed, then cancelled while the server is still working on it.
// After that, the toast left by the second is used to check where toasts stand and that clicks
// pass through them.
TEST_F(InboxScreenTest, NewChatSheetClosesWhenItsChatOpens)
{
    const QString startRoute = u"/api/conversations.php?action=start_whatsapp"_s;
    const auto starts = [&] {
        int n = 0;
        // The comparison counts as 1 or 0, so this adds up the start requests the server has
        // received.
        for (const auto &r : m_server.sim().requests())
            n += r.route == startRoute;
        return n;
    };
    WAInboxView &view = screen();
    view.focusList();
    QTest::keyClick(view.list(), Qt::Key_N, Qt::ControlModifier);
    // The sheet may be deleted when it closes. QPointer then turns null, which lets the checks
    // below ask whether it is gone or just hidden.
    QPointer<WANewChatSheet> sheet = view.newChatSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClicks(sheet->phoneField(), u"612 345 999"_s);
    QTest::keyClicks(sheet->messageField(), u"Hola, te escribimos de la clinica"_s);
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane() && view.pane()->conversationView(); }));
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet goes when its chat opens";
    EXPECT_FALSE(view.showNewChat());
    EXPECT_EQ(starts(), 1);
    // The new chat's number shows as it is stored.
    WhatsAppConversationView *chat = view.pane()->conversationView();
    // Typed as "612 345 999": the stored number has the country's prefix and no spaces.
    ASSERT_EQ(chat->vm().conversation().contactPhone, u"+34612345999"_s);
    EXPECT_TRUE(pictures::showsText(*chat->header(), u"+34612345999"_s));
    // The window takes the next click, as the window system gives it: a row of the list.
    const qint64 other = listedIds().at(listedIds().constFirst() == store().selectedConversationId() ? 1 : 0);
    const QPoint rowAt = view.list()->rowRect(other).center() - QPoint(60, 0);
    // The click goes to the window and not to the list's viewport, so it lands on whatever is on
    // top at that point. A sheet still covering the list would take it.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, view.list()->viewport()->mapTo(&view, rowAt));
    EXPECT_EQ(store().selectedConversationId(), other);

    // "Cancelar" while the start is on its way: the chat it made still opens, and the agent is told.
    view.requestNewChat();
    sheet = view.newChatSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->phoneField(), u"622 000 111"_s);
    QTest::keyClicks(sheet->messageField(), u"Hola"_s);
    // The reply has to be held before the click on send, or it could arrive before the cancel.
    m_server.sim().holdReplies(startRoute);
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    // The server has the request by now, so cancelling can no longer prevent the chat, only close
    // the sheet.
    ASSERT_TRUE(eventwaits::runUntil([&] { return starts() == 2; }));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    m_server.sim().releaseHeld();
    ASSERT_TRUE(eventwaits::runUntil([&] {
        const auto c = store().selectedConversationId() ? store().conversation(*store().selectedConversationId())
                                                        : std::nullopt;
        // Compared by digits, so that the way the number is written does not matter.
        return c && c->contactPhone && PhoneNumber(*c->contactPhone).digits() == u"34622000111"_s;
    }));
    EXPECT_EQ(view.toast(), u"El chat se inició aunque cancelaste: ya está abierto"_s);
    // Still two: the cancel neither repeated the request nor sent another.
    EXPECT_EQ(starts(), 2);
    // The toast stands at the foot of the screen, in its middle, 24 points
    // up, over the open chat's composer too: a click on it reaches the
    // button beneath.
    ASSERT_TRUE(view.pane() && view.pane()->conversationView());
    QCoreApplication::processEvents();
    WAToast *toast = view.toastView();
    ASSERT_TRUE(toast->isVisible());
    const auto atTheFoot = [&] {
        const QRect at = toast->geometry();
        // QRect::bottom() is the last pixel line inside, so the real edge is one further: in a
        // view 720 high, a bottom() of 695 leaves 720 - 696 = 24. The centre may be one pixel off,
        // from halving odd widths.
        return view.height() - (at.bottom() + 1) == 24 && std::abs(at.center().x() - view.rect().center().x()) <= 1;
    };
    EXPECT_TRUE(atTheFoot()) << toast->y() << " of " << view.height();
    ASSERT_TRUE(eventwaits::runUntil([&] {
        return !view.pane()->conversationView()->vm().isLoadingInitial() && m_api->requestsInFlight() == 0;
    }));
    pictures::keep(view, u"chat"_s, u"inbox-toast-over-a-chat"_s);
    EXPECT_TRUE(pictures::showsText(view, *view.toast()));
    WAComposerBar *composer = view.pane()->conversationView()->composer();
    const QRect emojiAt(composer->emojiButton()->mapTo(&view, QPoint(0, 0)), composer->emojiButton()->size());
    // The area shared by the toast and the button, both in the view's coordinates. The click has
    // to fall here to show that it passes through the toast.
    const QRect covered = toast->geometry() & emojiAt;
    // If the layout moved the button from under the toast, the click below would show nothing, so
    // the test stops here.
    ASSERT_FALSE(covered.isEmpty()) << "at this size the toast lies over the emoji button";
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, covered.center());
    ASSERT_TRUE(eventwaits::runUntil([&] { return composer->emojiPalette() != nullptr; }))
        << "the click went through the toast to the button";
    composer->emojiPalette()->close();

    // With no chat open, the same place.
    store().screen().setSelectedConversationId(std::nullopt);
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane() == nullptr; }));
    view.setToast(u"Enlace copiado"_s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(toast->isVisible());
    EXPECT_TRUE(atTheFoot()) << toast->y() << " of " << view.height();
    pictures::keep(view, u"chat"_s, u"inbox-toast"_s);
    EXPECT_TRUE(pictures::showsText(view, u"Enlace copiado"_s));
}

namespace {

// The controls a user can act on, shown and enabled under `root`.
QList<QWidget *> controls(QWidget &root)
{
    QList<QWidget *> out;
    for (QWidget *w : root.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QAbstractItemView *>(w) || qobject_cast<QPlainTextEdit *>(w);
        // Visibility is asked relative to `root`. Widgets with a focus proxy are left out because
        // the focus goes to the proxy, so they would never turn up as the focused widget.
        if (control && w->isVisibleTo(&root) && w->isEnabled() && !w->focusProxy())
            out.append(w);
    }
    return out;
}

// A name for failure messages, from the most telling to the least: the button's text, the
// accessible name, the tooltip, and finally the class with the object name.
QString describe(const QWidget *w)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return b->text();
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (!w->toolTip().isEmpty())
        return w->toolTip();
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

} // namespace

TEST_F(InboxScreenTest, KeysReachEveryControlAndTheScreenKeysWorkFromAnywhereInIt)
{
    WAInboxView &view = screen();
    // Arriving, the list has the keys: Space is no new chat.
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.list()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view.newChatSheet(), nullptr);

    // Return on a row hands the keys to its chat's composer.
    QTest::keyClick(view.list(), Qt::Key_Down);
    const auto selected = store().selectedConversationId();
    ASSERT_TRUE(selected.has_value());
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane() && view.pane()->conversationView(); }));
    WhatsAppConversationView *chat = view.pane()->conversationView();
    // The chat settles before Return is pressed, so that a late answer cannot disturb where the
    // keys go.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !chat->vm().isLoadingInitial() && m_api->requestsInFlight() == 0; }));
    QTest::keyClick(view.list(), Qt::Key_Return);
    QWidget *composer = chat->composer()->editor();
    ASSERT_TRUE(eventwaits::runUntil([&] { return composer->hasFocus(); }));

    // Tab leaves the composer; a message holds no tab character.
    QTest::keyClicks(composer, u"Hola"_s);
    QTest::keyClick(composer, Qt::Key_Tab);
    EXPECT_FALSE(composer->hasFocus());
    // The text is unchanged: Tab moved the focus and wrote nothing.
    EXPECT_EQ(chat->text(), u"Hola"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(composer->hasFocus());

    // A pass with Tab alone reaches every control of the list column and of the chat.
    view.focusList();
    QList<QWidget *> reached;
    // The pass ends when the focus comes back to a widget already seen. The limit of 200 stops the
    // loop if that never happens.
    for (int i = 0; i < 200; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (reached.contains(focus))
            break;
        reached.append(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget *control : controls(view))
        EXPECT_TRUE(reached.contains(control)) << describe(control).toStdString() << " is never reached by Tab";
    // Where the keys are shows: the message list reached with Tab wears the ring.
    QWidget *messages = &chat->messageList()->view();
    view.focusList();
    // The picture without the ring is taken with the keys in the list, to be compared with the one
    // where the messages have them.
    const QImage without = view.grab().toImage();
    // The reason is given as Tab because a widget can tell keyboard focus from a click, and the
    // ring is expected for the keyboard.
    messages->setFocus(Qt::TabFocusReason);
    const pictures::Shots ring = pictures::keep(view, u"chat"_s, u"inbox-keys-on-the-messages"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(ring));
    const QRect area = pictures::areaOf(view, *messages);
    // A strip 5 pixels wide down the left edge, 40 pixels short of each end. There the ring should
    // be the difference between the two pictures, away from the messages themselves.
    const QRect leftEdge(area.left(), area.top() + 40, 5, area.height() - 80);
    EXPECT_GT(pictures::difference(without, ring.one, leftEdge), 20.0);

    // The screen's keys work from the composer too.
    composer->setFocus();
    QTest::keyClick(composer, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(store().selectedConversationId(), selected) << "Ctrl+Tab from the composer";
    ASSERT_TRUE(eventwaits::runUntil([&] { return view.pane() && view.pane()->conversationView(); }));
    QWidget *next = view.pane()->conversationView()->composer()->editor();
    next->setFocus();
    QTest::keyClick(next, Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(view.newChatSheet(), nullptr) << "Ctrl+N from the composer";
    EXPECT_TRUE(view.newChatSheet()->isVisible());
    view.newChatSheet()->reject();
}

// The window's other controls (the top bar's search, the sidebar) hold the
// keys as often as the inbox does: its keys work from them while it shows,
// and not while another screen does.
TEST_F(InboxScreenTest, TheScreenKeysWorkFromTheRestOfItsWindowWhileItShows)
{
    // Built by hand and not with screen(): the inbox has to be one page of a larger window, next
    // to a control that is not its own.
    QWidget window;
    window.resize(1100, 760);
    auto *column = new QVBoxLayout(&window);
    auto *topBarSearch = new QLineEdit(&window);
    column->addWidget(topBarSearch);
    auto *stack = new QStackedWidget(&window);
    column->addWidget(stack, 1);
    auto *inbox = new WAInboxView(m_services, stack);
    auto *otherScreen = new QWidget(stack);
    stack->addWidget(inbox);
    stack->addWidget(otherScreen);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<Conversation> rows = inbox->visibleConversations();
    ASSERT_GE(rows.size(), 2);

    const struct {
        const char *keys;
        QKeyCombination key;
        std::function<bool()> done;
    } cases[] = {
        {"Ctrl+Tab", Qt::CTRL | Qt::Key_Tab, [&] { return store().selectedConversationId() == rows.first().id; }},
        {"Ctrl+Shift+Tab", Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab,
         [&] { return store().selectedConversationId() == rows.last().id; }},
        {"Ctrl+N", Qt::CTRL | Qt::Key_N, [&] { return inbox->newChatSheet() && inbox->newChatSheet()->isVisible(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        // Cleared on every pass, or the selection made by the case before could pass for the
        // effect of this one.
        store().screen().setSelectedConversationId(std::nullopt);
        // Another screen in front: the inbox's keys are off.
        stack->setCurrentWidget(otherScreen);
        topBarSearch->setFocus();
        // The same key is sent to the same field twice, first with the other page in front and
        // then with the inbox. The page on show is the one thing that differs.
        QTest::keyClick(topBarSearch, c.key.key(), c.key.keyboardModifiers());
        EXPECT_FALSE(c.done());
        EXPECT_EQ(store().selectedConversationId(), std::nullopt);
        stack->setCurrentWidget(inbox);
        topBarSearch->setFocus();
        QTest::keyClick(topBarSearch, c.key.key(), c.key.keyboardModifiers());
        EXPECT_TRUE(c.done());
    }
    // The last case leaves the sheet open; it is closed before the window goes.
    inbox->newChatSheet()->reject();
}

// What the menu offers depends on the state of the inbox, so it is asked for again after each
// change instead of being kept.
TEST_F(InboxScreenTest, MoreMenuMarksEverythingRead)
{
    WAInboxView &view = screen();
    QMenu *menu = view.moreMenu();
    EXPECT_EQ(menuTexts(menu).mid(0, 1), QStringList{u"Archivados"_s});
    QAction *all = menuEntry(menu, u"Marcar todo como leído"_s);
    ASSERT_NE(all, nullptr);
    all->trigger();
    EXPECT_EQ(store().unreadChatCount(), 0);
    EXPECT_EQ(view.unreadSubtitle(), QString());
    // With nothing unread the entry has no purpose and is left out.
    EXPECT_EQ(menuEntry(view.moreMenu(), u"Marcar todo como leído"_s), nullptr);

    // "Actualizar" asks for the closed lists as Ctrl+R does; "Archivados" opens the archive.
    const int before = closedRefreshes();
    // The entry's text contains the shortcut as the platform writes it, so the expected text is
    // built from the same key sequence and not spelled out.
    const QString refresh = u"Actualizar ("_s + QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)
        + u")"_s;
    ASSERT_NE(menuEntry(view.moreMenu(), refresh), nullptr);
    menuEntry(view.moreMenu(), refresh)->trigger();
    EXPECT_TRUE(closedLoaded(before));
    menuEntry(view.moreMenu(), u"Archivados"_s)->trigger();
    EXPECT_TRUE(view.showArchived());
}

// A selected conversation may be too new for the store to know. The pane refreshes and waits a
// fixed number of times, and then says that the chat is not available.
TEST_F(InboxScreenTest, PaneWaitsForAnUnknownChatThenGivesUp)
{
    WAInboxView &view = screen();
    const int before = closedRefreshes();
    store().screen().setSelectedConversationId(4242);
    WAChatPane *pane = view.pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->state(), WAChatPane::State::waiting);
    // Each attempt: a refresh with the closed lists, then 1.5 s on the clock.
    for (int attempt = 1; attempt <= WAChatPane::attempts; ++attempt) {
        ASSERT_TRUE(eventwaits::runUntil([&] { return closedRefreshes() == before + attempt && !store().isLoading(); }))
            << attempt;
        EXPECT_TRUE(eventwaits::deliverPosted());
        EXPECT_EQ(pane->state(), WAChatPane::State::waiting);
        // One millisecond short of the wait nothing may happen. The last millisecond, added below,
        // starts the next attempt or, after the final one, ends the lookup. Time moves on the
        // test's clock, so nothing really waits.
        m_clock.advance(WAChatPane::attemptWait - std::chrono::milliseconds(1));
        EXPECT_TRUE(eventwaits::deliverPosted());
        EXPECT_EQ(closedRefreshes(), before + attempt) << "no refresh before the wait is over";
        m_clock.advance(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(eventwaits::runUntil([&] { return pane->state() == WAChatPane::State::gone; }));
    // Giving up adds no refresh of its own: the total is one for each attempt.
    EXPECT_EQ(closedRefreshes(), before + WAChatPane::attempts);
    EXPECT_TRUE(pictures::showsText(*pane, u"Este chat ya no está disponible"_s));
    // No chat is made for a conversation that was never found.
    EXPECT_TRUE(m_madeChats.isEmpty());
}

// The lookup used to go on after its pane was gone: it refreshed for a
// selection nobody looked at and touched the deleted pane.
TEST_F(InboxScreenTest, PaneLookupStopsWithItsPane)
{
    WAInboxView &view = screen();
    const int before = closedRefreshes();
    store().screen().setSelectedConversationId(4242);
    ASSERT_NE(view.pane(), nullptr);
    // The pane is deleted during the test, and QPointer lets the test see that without touching
    // it.
    QPointer<WAChatPane> old = view.pane();
    ASSERT_TRUE(eventwaits::runUntil([&] { return closedRefreshes() == before + 1 && !store().isLoading(); }));
    EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
    // Another selection ends the waiting pane during its wait.
    store().screen().setSelectedConversationId(2);
    EXPECT_TRUE(eventwaits::runUntil([&] { return old.isNull(); }));
    // Lets as much time pass as a full lookup would need, so a lookup that was still running would
    // show up as further refreshes.
    for (int i = 0; i < WAChatPane::attempts; ++i) {
        m_clock.advance(WAChatPane::attemptWait);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0 && !store().isLoading(); }));
    // The one refresh from before the new selection is all there was: changing the selection ended
    // the lookup.
    EXPECT_EQ(closedRefreshes(), before + 1);
    EXPECT_EQ(view.pane()->state(), WAChatPane::State::showing);
}

// An open chat must not vanish or be rebuilt because its conversation left the list, or what the
// agent was doing in it would be lost. The pane goes on with the last data it had.
TEST_F(InboxScreenTest, PaneKeepsTheChatItShowedAndItsIdentity)
{
    WAInboxView &view = screen();
    store().screen().setSelectedConversationId(7);
    WAChatPane *pane = view.pane();
    WhatsAppConversationView *chat = pane->conversationView();
    ASSERT_NE(chat, nullptr);
    // The conversation leaves the list: the pane keeps it.
    store().removeConversation(7);
    EXPECT_EQ(view.pane(), pane);
    EXPECT_EQ(pane->state(), WAChatPane::State::showing);
    EXPECT_EQ(pane->conversationView(), chat);
    EXPECT_EQ(pane->lastKnown()->id, 7);
    // One entry: the chat was not made a second time after the removal.
    EXPECT_EQ(m_madeChats, (QList<qint64>{7}));
}

// The width goes from the settings to the view, from the handle back to the settings, and from
// there to the layout of the chips.
TEST_F(InboxScreenTest, ResizeHandleSetsAndKeepsTheListWidth)
{
    // Not a number in the settings: the default, not the text.
    QSettings().setValue(WAInboxView::listWidthKey(), u"ancho"_s);
    WAInboxView &view = screen({1100, 720});
    EXPECT_EQ(view.listWidth(), 360);
    EXPECT_EQ(view.listColumn()->width(), 360);
    WAResizeHandle *handle = view.resizeHandle();
    // The handle's upper limit follows the window: 0.45 of 1100 is 495.
    EXPECT_EQ(handle->highest(), 0.45 * 1100);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(60, 0));
    // 360 plus the 60 dragged. The settings already have it before the button is released.
    EXPECT_EQ(view.listWidth(), 420);
    EXPECT_EQ(QSettings().value(WAInboxView::listWidthKey()).toDouble(), 420);
    QTest::mouseMove(handle, start + QPoint(-400, 0));
    // 360 - 400 would be negative, so the width stops at the lowest bound.
    EXPECT_EQ(view.listWidth(), 280);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-400, 0));
    EXPECT_FALSE(handle->isDragging());
    EXPECT_EQ(view.listColumn()->width(), 280);

    // Narrow columns switch the chips to the compact look, then to a second
    // line: every chip stays whole.
    view.setListWidth(280);
    view.resize(640, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.chips()->currentLayout(), WAFilterChips::Layout::wrapped);
    for (wa::WAFilter f : wa::allFilters) {
        WAFilterChip *chip = view.chips()->chip(f);
        // The visible region shrinks when a parent or sibling covers part of a widget. Equal to
        // the whole rectangle, it shows that the chip is not cut.
        EXPECT_EQ(chip->visibleRegion().boundingRect(), chip->rect()) << wa::title(f).toStdString();
    }
}

// Takes the pictures of the three looks of the screen: nothing selected, a chat open, and the
// archive. Each is saved and then checked for the texts or colours it has to show.
TEST_F(InboxScreenTest, PicturesOfTheSection)
{
    // The pin and the mute are set before the screen is made, so the first picture already has
    // both marks.
    m_prefs.togglePin(7);
    m_prefs.toggleMute(6);
    WAInboxView &view = screen({1100, 720});
    view.focusList();
    const auto shots = pictures::keep(view, u"chat"_s, u"inbox"_s);
    EXPECT_TRUE(pictures::showsText(view, u"Chats"_s));
    EXPECT_TRUE(pictures::showsText(view, u"Conversaciones de tu centralita"_s));
    EXPECT_TRUE(pictures::showsText(view, u"Marta Iglesias"_s));
    EXPECT_TRUE(pictures::showsText(view, u"Sin asignar"_s));
    EXPECT_TRUE(pictures::showsText(view, u"Asistente IA"_s));
    for (const auto &[key, label] : WAEmptyConversation::legend())
        EXPECT_TRUE(pictures::showsText(view, label)) << label.toStdString();
    // Names and previews are cut to one line on purpose.
    QStringList mayElide;
    // The names and previews of the rows are exempt from the check that texts fit; any other text
    // that is cut makes it fail.
    for (const WAChatRowData &r : view.list()->listModel()->rows())
        mayElide << r.name << wa::messagePreview(r.conversation.lastMessage, r.conversation.channel).label;
    EXPECT_TRUE(pictures::textsFit(view, {}, mayElide));
    // A patch of 40 by 40 near the right edge, in the empty pane's background, away from its
    // texts.
    EXPECT_TRUE(pictures::dominantIs(shots.one, QRect(view.width() - 60, 100, 40, 40), ui::colorFromHex(u"F0F2F5")));

    store().screen().setSelectedConversationId(2);
    view.list()->setFocus();
    // The chat's first page is in before the picture is taken.
    ASSERT_TRUE(eventwaits::runUntil([&] {
        const WhatsAppConversationView *chat = view.pane() ? view.pane()->conversationView() : nullptr;
        return chat && !chat->vm().isLoadingInitial() && m_api->requestsInFlight() == 0
            && m_attachments->inFlight() == 0;
    }));
    const auto selected = pictures::keep(view, u"chat"_s, u"inbox-selected"_s);
    // rowRect is in the viewport's coordinates and the picture is of the whole view, so the row is
    // moved by the viewport's place in it.
    const QRect rowRect = view.list()->rowRect(2).translated(view.list()->viewport()->mapTo(&view, QPoint()));
    EXPECT_TRUE(pictures::dominantIs(selected.one, rowRect.adjusted(70, 4, -80, -4), ui::WAPalette::rowSelected()));

    const int before = closedRefreshes();
    view.setShowArchived(true);
    ASSERT_TRUE(closedLoaded(before));
    pictures::keep(view, u"chat"_s, u"inbox-archive"_s);
    EXPECT_TRUE(pictures::showsText(view, u"Gonzalo Ibáñez"_s));
    EXPECT_TRUE(pictures::showsText(view, u"Archivados"_s));
}

// Before any answer, after a failed first answer, and after the retry.
class InboxStatesTest : public InboxScreenTest {
protected:
    // Stops the fixture from loading the list, so the test sees the screen before any answer and
    // starts the store itself.
    InboxStatesTest() { m_loadAtStart = false; }
};

// Three states that exclude one another: the spinner before the first answer, the error after a
// failed one, and the list after the retry.
TEST_F(InboxStatesTest, SpinnerThenLoadErrorThenTheRetriedList)
{
    m_server.sim().forceStatus(inboxtest::listRoute, 500);
    WAInboxView &view = screen();
    EXPECT_TRUE(view.spinner()->isVisible());
    // With no answer yet it is not known whether there are chats, so the screen must not say that
    // there are none.
    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_FALSE(view.loadError()->isVisible());

    // Read before the start, so that the wait below is for the cycle this start causes.
    const int cycles = m_cycles;
    store().start();
    ASSERT_TRUE(waitCycles(cycles + 1));
    ASSERT_TRUE(store().loadFailed());
    EXPECT_FALSE(view.spinner()->isVisible());
    EXPECT_TRUE(view.loadError()->isVisible());
    EXPECT_TRUE(pictures::showsText(view, u"No se pudieron cargar los chats"_s));

    // The server has to answer normally again before the click, or the retry would fail like the
    // first attempt.
    m_server.sim().clearForcedStatus(inboxtest::listRoute);
    auto *retry = view.loadError()->findChild<QAbstractButton *>(u"inbox-retry"_s);
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !store().conversations().isEmpty(); }));
    EXPECT_FALSE(view.loadError()->isVisible());
    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_EQ(listedIds().size(), 8);
}

} // namespace
