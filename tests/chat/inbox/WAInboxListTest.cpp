// The inbox list's model and its pointer: a new list reaches the view as
// moves, insertions, removals and changed rows (never a reset that loses the
// current row), and the pointer's row repaints without touching the model.
#include "chat/views/inbox/WAChatRow.h"
#include "chat/views/inbox/WAInboxList.h"
#include "support/EventWaits.h"
#include "support/Pictures.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed "now". ListHost gives it to the list as its clock and rowFor counts message times back
// from it, so what a row draws does not depend on the day the test runs.
const QDateTime kNow = QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC);

// The message time goes back one minute per id: id 1 is at 11:59, id 5 at 11:55, id 300 at 07:00.
// Ascending ids are therefore newest first. The row is the signed-in user's own, so it carries no
// handler mark unless a test changes it.
WAChatRowData rowFor(qint64 id, const QString &lastMessage = u"Hola"_s)
{
    WAChatRowData r;
    r.conversation.id = id;
    r.conversation.channel = ConversationChannel::whatsapp;
    r.conversation.contactName = u"Cliente %1"_s.arg(id);
    r.conversation.lastMessage = lastMessage;
    r.conversation.lastMessageAt = kNow.addSecs(-60 * id);
    r.conversation.operatorId = 1;
    r.mine = true;
    r.name = *r.conversation.contactName;
    return r;
}

QList<WAChatRowData> rowsFor(const QList<qint64> &ids)
{
    QList<WAChatRowData> out;
    for (qint64 id : ids)
        out.append(rowFor(id));
    return out;
}

// Reads the conversations alone: under a head the result is still compared with the bare list of
// ids, although the head takes up a model row.
QList<qint64> idsOf(const WAInboxListModel &model)
{
    QList<qint64> out;
    for (const WAChatRowData &r : model.rows())
        out.append(r.conversation.id);
    return out;
}

// A real window is needed, since the checks read painted pixels and the pointer's position. It is
// six rows high: five conversations and a head fit, while of a long list only the first rows are
// in sight.
struct ListHost {
    ListHost()
    {
        list = new WAInboxList(new WAInboxListModel, [] { return kNow; }, {});
        list->resize(360, 6 * WAChatRow::rowHeight());
        list->show();
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which GoogleTest
        // does not allow in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list));
    }
    ~ListHost() { delete list; }
    WAInboxListModel &model() const { return *list->listModel(); }
    // The list's background where a row shows no text.
    ::testing::AssertionResult rowShows(qint64 id, const QColor &background) const
    {
        // The strip leaves out 70 pixels at the left, 80 at the right and 4 above and below. Both
        // the grab and rowRect use the viewport's coordinates, so nothing has to be mapped.
        return pictures::dominantIs(list->viewport()->grab().toImage(), list->rowRect(id).adjusted(70, 4, -80, -4),
                                    background, 0);
    }
    WAInboxList *list;
};

// The spies listen from construction on. Build it after the first setRows, or the signals of
// filling the model are counted with those of the change under test.
struct Counts {
    QSignalSpy reset, moved, inserted, removed, changed;
    explicit Counts(WAInboxListModel &m)
        : reset(&m, &QAbstractItemModel::modelReset)
        , moved(&m, &QAbstractItemModel::rowsMoved)
        , inserted(&m, &QAbstractItemModel::rowsInserted)
        , removed(&m, &QAbstractItemModel::rowsRemoved)
        , changed(&m, &QAbstractItemModel::dataChanged)
    {
    }
    // The signals for inserted and removed rows carry the parent, the first row and the last, both
    // included: first 1 and last 2 are 2 rows. Summing makes the total the same whether neighbours
    // go in one signal or in several.
    static int rows(const QSignalSpy &spy)
    {
        int n = 0;
        for (const QList<QVariant> &s : spy)
            n += s.at(2).toInt() - s.at(1).toInt() + 1;
        return n;
    }
    // Takes the first row of each dataChanged and looks it up in the model as it is now. The id is
    // right only if no row moved after the signal, so a model that announces changes before its
    // moves would fail here.
    QList<qint64> changedIds(const WAInboxListModel &m) const
    {
        QList<qint64> out;
        for (const QList<QVariant> &s : changed)
            out.append(m.rowAt(s.at(0).toModelIndex().row())->conversation.id);
        return out;
    }
};

} // namespace

TEST(InboxList, NewListsMoveInsertRemoveAndChangeRowsKeepingTheCurrentOne)
{
    struct Case {
        const char *what;
        QList<qint64> before;
        QList<qint64> after;
        // The conversation whose last message changes with the new list.
        std::optional<qint64> newMessage;
        // Counts move signals, while the next two count rows, however many signals bring them.
        int moved = 0;
        int inserted = 0;
        int removed = 0;
    };
    // The counts are the fewest steps that lead from one list to the other. {1,2,3,4,5} to
    // {5,1,2,3,4} is one move of 5, not four shifts; to {3,7,1,2,4,5} it is one move of 3 and one
    // insertion of 7, as 1, 2, 4 and 5 keep their order.
    const Case cases[] = {
        {"a chat with a new message moves to the top", {1, 2, 3, 4, 5}, {4, 1, 2, 3, 5}, 4, 1, 0, 0},
        {"the bottom chat moves to the top", {1, 2, 3, 4, 5}, {5, 1, 2, 3, 4}, 5, 1, 0, 0},
        {"a new chat arrives on top", {1, 2, 3, 4, 5}, {6, 1, 2, 3, 4, 5}, {}, 0, 1, 0},
        {"a chat leaves", {1, 2, 3, 4, 5}, {1, 3, 4, 5}, {}, 0, 0, 1},
        {"a message changes a row in place", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 2, 0, 0, 0},
        {"a filter narrows the list", {1, 2, 3, 4, 5}, {2, 3, 4}, {}, 0, 0, 2},
        {"the filter widens it again", {2, 3, 4}, {1, 2, 3, 4, 5}, {}, 0, 2, 0},
        {"a chat arrives while another moves up", {1, 2, 3, 4, 5}, {3, 7, 1, 2, 4, 5}, 3, 1, 1, 0},
    };
    // With a head above the rows too: it shifts every row by one.
    for (const bool withHead : {false, true})
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(withHead ? "under a head" : "alone");
        ListHost host;
        if (withHead)
            host.list->setHead(new QLabel(u"Cabecera de la lista"_s));
        QList<WAChatRowData> before = rowsFor(c.before);
        // Conversation 3 is in both lists of every case, so indexOf finds it: position 2 in
        // {1,2,3,4,5}, position 1 in {2,3,4}.
        before[c.before.indexOf(3)].selected = true;
        host.model().setRows(before);
        // The keyboard's place is on conversation 3, which every new list keeps.
        host.list->setCurrentIndex(host.model().index(host.model().rowOf(3)));
        host.list->update();
        ASSERT_TRUE(eventwaits::deliverPosted());
        // Checked before the change as well, so that the same check at the end compares with a row
        // known to have been painted as selected.
        ASSERT_TRUE(host.rowShows(3, ui::WAPalette::rowSelected()));

        Counts counts(host.model());
        QList<WAChatRowData> after = rowsFor(c.after);
        // rowsFor builds unselected rows. Without this line row 3 would lose its selection in the
        // new list and count as a changed row.
        after[c.after.indexOf(3)].selected = true;
        if (c.newMessage)
            after[c.after.indexOf(*c.newMessage)].conversation.lastMessage = u"¿Sigue en pie lo del jueves?"_s;
        host.model().setRows(after);

        EXPECT_EQ(idsOf(host.model()), c.after);
        EXPECT_EQ(counts.reset.count(), 0);
        EXPECT_EQ(counts.moved.count(), c.moved);
        EXPECT_EQ(Counts::rows(counts.inserted), c.inserted);
        EXPECT_EQ(Counts::rows(counts.removed), c.removed);
        // A move says nothing about a row's content, so a chat that moves up with a new message
        // must also announce a change, once. A row that merely moved must not.
        EXPECT_EQ(counts.changedIds(host.model()),
                  c.newMessage ? QList<qint64>{*c.newMessage} : QList<qint64>{});
        // The view's current index has to follow its conversation through moves and insertions.
        // UserRole holds the conversation id.
        EXPECT_EQ(host.list->currentIndex().data(Qt::UserRole).toLongLong(), 3);
        ASSERT_TRUE(eventwaits::deliverPosted());
        EXPECT_TRUE(host.rowShows(3, ui::WAPalette::rowSelected()));
        if (c.newMessage) {
            EXPECT_TRUE(pictures::showsText(*host.list, u"¿Sigue en pie lo del jueves?"_s));
        }
        if (withHead) {
            EXPECT_TRUE(pictures::showsText(*host.list, u"Cabecera de la lista"_s));
            EXPECT_LT(pictures::inkOf(*host.list, u"Cabecera de la lista"_s).bottom(),
                      host.list->rowRect(c.after.first()).top());
            // The head is a model row without a conversation, so rowAt gives null for it. Code
            // that walks the model's rows has to expect that.
            EXPECT_EQ(host.model().rowAt(host.model().headIndex().row()), nullptr);
        }
    }
}

// In a full reversal no two rows keep their order, so moving them one by one would take 299 moves.
// How the model gets there is left open: the test looks at the final order and at what is painted.
TEST(InboxList, AReorderTooLargeForMovesStillEndsInTheNewOrder)
{
    ListHost host;
    QList<qint64> ids;
    for (qint64 id = 1; id <= 300; ++id)
        ids.append(id);
    host.model().setRows(rowsFor(ids));
    std::reverse(ids.begin(), ids.end());
    host.model().setRows(rowsFor(ids));
    EXPECT_EQ(idsOf(host.model()), ids);
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_TRUE(pictures::showsText(*host.list, u"Cliente 300"_s));
}

// Hover belongs to the view. Were it model data, each pointer step would send change signals to
// everything that listens to the model.
TEST(InboxList, ThePointersRowRepaintsWithoutTouchingTheModel)
{
    ListHost host;
    host.model().setRows(rowsFor({1, 2, 3, 4}));
    host.list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.list));
    Counts counts(host.model());
    QSignalSpy layout(&host.model(), &QAbstractItemModel::layoutChanged);

    // Two moves, because a move to where the pointer already stands is no move at all. The first
    // goes 4 pixels above the centre, so the second counts.
    QTest::mouseMove(host.list->viewport(), host.list->rowRect(3).center() - QPoint(0, 4));
    QTest::mouseMove(host.list->viewport(), host.list->rowRect(3).center());
    ASSERT_TRUE(eventwaits::runUntil([&] { return host.list->hovered() == 3; }));
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_TRUE(host.rowShows(3, ui::WAPalette::rowHover()));
    EXPECT_TRUE(host.rowShows(2, ui::Color::surface()));
    // rowAt takes a position, not an id: without a head, position 2 is conversation 3.
    EXPECT_TRUE(host.list->rowDelegate()->showsMenu(*host.model().rowAt(2)));

    QTest::mouseMove(host.list->viewport(), host.list->rowRect(1).center());
    ASSERT_TRUE(eventwaits::runUntil([&] { return host.list->hovered() == 1; }));
    ASSERT_TRUE(eventwaits::deliverPosted());
    // Leaving a row must repaint it too; otherwise two rows would look hovered.
    EXPECT_TRUE(host.rowShows(3, ui::Color::surface()));
    EXPECT_TRUE(host.rowShows(1, ui::WAPalette::rowHover()));

    // Counts cannot be negative, so a sum of zero means that none of the four signals came.
    EXPECT_EQ(counts.changed.count() + counts.reset.count() + counts.moved.count() + layout.count(), 0);
}

// A row is as tall as its lines need: the handler mark is a third line
// only where there is one. Without it the name and the preview sit in the
// middle of the row, with the hairline right under them; with it the three
// lines fill the row, the hairline at its foot. Every line reads whole.
TEST(InboxList, RowsWithoutAHandlerMarkCentreTheirTwoLines)
{
    ListHost host;
    WAChatRowData mine = rowFor(1, u"Hola"_s); // handled by the signed-in user
    WAChatRowData waiting = rowFor(2, u"Buenas"_s);
    waiting.mine = false;
    waiting.conversation.operatorId.reset();
    WAChatRowData colleague = rowFor(3, u"Vale"_s);
    // operatorId stays 1 from rowFor. With mine off, that operator is someone else, and the mark
    // names them.
    colleague.mine = false;
    colleague.conversation.operatorName = u"Lucía"_s;
    host.model().setRows({mine, waiting, colleague});
    ASSERT_TRUE(eventwaits::deliverPosted());
    const QImage drawn = host.list->viewport()->grab().toImage();
    const QList<pictures::DrawnText> texts = pictures::drawnTexts(*host.list);
    // inkOf measures in the list's coordinates, while rowRect and the grabbed picture use the
    // viewport's. Shifting by this offset makes them comparable.
    const QPoint viewport = host.list->viewport()->mapTo(host.list, QPoint());
    // The first pixel under the preview that is no longer white, at the
    // column's right end (clear of every text): the hairline.
    const auto hairlineUnder = [&](const QRect &row, int from) {
        // Stops at the row's last pixel line, so a hairline of the next row is not taken for this
        // one's; -1 means that none was found.
        for (int y = from; y <= row.bottom(); ++y) {
            if (drawn.pixelColor(row.right() - 20, y) != ui::Color::surface())
                return y;
        }
        return -1;
    };
    const struct {
        qint64 id;
        QString preview;
        std::optional<QString> handler;
    } rows[] = {{1, u"Hola"_s, {}}, {2, u"Buenas"_s, u"Sin asignar"_s}, {3, u"Vale"_s, u"Atiende Lucía"_s}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.preview.toStdString());
        const QRect row = host.list->rowRect(r.id);
        EXPECT_GE(row.height(), 70);
        const QString name = u"Cliente %1"_s.arg(r.id);
        for (const QString &t : {name, r.preview})
            EXPECT_TRUE(pictures::showsText(texts, t)) << t.toStdString();
        const QRect nameInk = pictures::inkOf(*host.list, name).translated(-viewport);
        const QRect previewInk = pictures::inkOf(*host.list, r.preview).translated(-viewport);
        ASSERT_TRUE(row.contains(nameInk) && row.contains(previewInk));
        // Starting 2 pixels under the ink keeps the preview's own lower edge out of the scan.
        const int hairline = hairlineUnder(row, previewInk.bottom() + 2);
        ASSERT_GE(hairline, 0) << "a hairline under the text";
        if (!r.handler) {
            const int above = nameInk.top() - row.top();
            // QRect::bottom() is the last pixel line inside the rectangle. In a row from 0 to 69
            // with ink from 18 to 51, both margins come out as 18. Three pixels of difference are
            // allowed.
            const int below = row.bottom() - previewInk.bottom();
            EXPECT_LE(std::abs(above - below), 3) << "above " << above << ", below " << below;
            EXPECT_LE(hairline, row.bottom() - 4) << "under the column, not at the row's foot";
            continue;
        }
        EXPECT_TRUE(pictures::showsText(texts, *r.handler));
        const QRect handlerInk = pictures::inkOf(*host.list, *r.handler).translated(-viewport);
        EXPECT_TRUE(row.contains(handlerInk));
        EXPECT_GT(handlerInk.top(), previewInk.bottom()) << "a line of its own under the preview";
        EXPECT_GE(hairline, row.bottom() - 1);
    }
    pictures::keep(*host.list, u"chat"_s, u"inbox-rows-with-and-without-a-handler"_s);
}

// A new list whose rows carry new data reaches the view whole, whatever
// way it gets there: by moves, or by a reset once moves no longer pay or a
// conversation comes twice. No row keeps its old message, none shows blank.
TEST(InboxList, EveryRowShowsItsNewDataHoweverTheListArrives)
{
    struct Case {
        const char *what;
        int rows;
        bool reversed;
        bool duplicate;
    };
    const Case cases[] = {
        {"a few rows reordered by moves", 10, true, false},
        {"300 rows reversed, past what moves are worth", 300, true, false},
        {"a conversation listed twice", 40, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListHost host;
        QList<qint64> ids;
        for (qint64 id = 1; id <= c.rows; ++id)
            ids.append(id);
        host.model().setRows(rowsFor(ids));

        if (c.reversed)
            std::reverse(ids.begin(), ids.end());
        ids.prepend(1000); // a conversation new to the list
        // With 1000 in front, position 9 holds id 9, which is inserted again at position 5: 1000,
        // 1, 2, 3, 4, 9, 5, 6, 7, 8, 9 and so on. The model has to keep both rows.
        if (c.duplicate)
            ids.insert(5, ids.at(9));
        QList<WAChatRowData> after;
        for (qint64 id : ids) {
            WAChatRowData r = rowFor(id, u"Mensaje nuevo %1"_s.arg(id));
            // Seconds instead of rowFor's minutes, so the time changes along with the message and
            // the unread mark, and an old row left in place shows up in the checks below.
            r.conversation.lastMessageAt = kNow.addSecs(-id);
            r.unread = true;
            after.append(r);
        }
        host.model().setRows(after);

        ASSERT_EQ(host.model().rowCount(), after.size());
        // Goes through the model's rows one by one, also those out of sight, which the painted
        // checks further down cannot reach.
        for (int i = 0; i < after.size(); ++i) {
            const QModelIndex at = host.model().index(i);
            const WAChatRowData *shown = host.model().rowAt(i);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(at.data(Qt::DisplayRole).toString(), after[i].name) << "row " << i;
            EXPECT_EQ(at.data(Qt::UserRole).toLongLong(), after[i].conversation.id) << "row " << i;
            EXPECT_EQ(shown->conversation.lastMessage, after[i].conversation.lastMessage) << "row " << i;
            EXPECT_EQ(shown->conversation.lastMessageAt, after[i].conversation.lastMessageAt) << "row " << i;
            EXPECT_TRUE(shown->unread) << "row " << i;
        }
        // What the rows in sight paint: the new conversation and its message on top.
        host.list->scrollToTop();
        ASSERT_TRUE(eventwaits::deliverPosted());
        EXPECT_TRUE(pictures::showsText(*host.list, u"Cliente 1000"_s));
        EXPECT_TRUE(pictures::showsText(*host.list, u"Mensaje nuevo 1000"_s));
        EXPECT_TRUE(pictures::showsText(*host.list, u"Mensaje nuevo %1"_s.arg(ids.at(1))));
        // "Hola" is rowFor's default message, which every row of the first list carried.
        EXPECT_FALSE(pictures::showsText(*host.list, u"Hola"_s)) << "no row keeps its old message";
    }
}
