// The message list of one chat: its rows and their updates, what a bubble
// shows for each kind and state, clicks and menus, files handed to the
// desktop, following the end and the first positioning.
#include "MessageListFixture.h"

#include "support/Pictures.h"

#include "chat/WATempFiles.h"
#include "chat/views/messages/WABubbleRow.h"
#include "chat/views/messages/WAChatPills.h"
#include "chat/views/messages/WABubbleShape.h"
#include "chat/views/messages/WADropOverlay.h"
#include "chat/views/messages/WAFileOpening.h"
#include "chat/views/messages/WAMessageDelegate.h"
#include "chat/views/messages/WAMessageListView.h"
#include "chat/views/messages/WAMessageRows.h"
#include "chat/views/messages/WAMeta.h"
#include "chat/views/messages/WAScrollToBottom.h"
#include "chat/views/messages/WAWallpaper.h"
#include "chat/views/sheets/WAMediaViewer.h"
#include "platform/BackgroundJobs.h"
#include "ui/Metrics.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::Literals::StringLiterals;
using namespace msgtest;
using Kind = WAMessageRow::Kind;

namespace {

// Builds a plain conversation with ids counting up from firstId and one message a minute from
// 08:00. Two of three are incoming: with firstId 1 the indexes 2, 5, 8 give the outgoing ids 3, 6,
// 9. All fall on the same day, so tests that append a later message get no extra day pill.
QList<ConversationMessage> history(int count, qint64 firstId = 1)
{
    QList<ConversationMessage> out;
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        out.append(message(id, i % 3 == 2, u"Mensaje número %1 de la conversación"_s.arg(id), 0,
                           QTime(8, 0).addSecs(i * 60)));
    }
    return out;
}

// Returns just the row ids. They are enough to check the order and the kind of row together,
// because notices, day pills, the divider and the end marker each have their own id form, while
// messages are "m" plus their id.
QStringList kindsAndIds(const QList<WAMessageRow> &rows)
{
    QStringList out;
    for (const WAMessageRow &r : rows)
        out.append(r.id);
    return out;
}

// Creates the folder when needed and returns the full path of the written file. A failed open is
// recorded as a test failure but does not stop the caller. The file closes as f goes out of scope,
// so the bytes are on disk once the path is returned.
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

} // namespace

// ---- rows ----

TEST(MessageRows, DayPillsUnreadDividerAndNoticesInPlace)
{
    // The last argument of message() counts days back, so these two belong to yesterday. The
    // builder does not group by it here: the sections are given ready made below.
    WAMessageItem a{message(1, false, u"Hola"_s, 1), true, false, {}};
    WAMessageItem b{message(2, true, u"Buenas"_s, 1), true, false, {}};
    ConversationMessage sys = message(3, false, u"Chat asignado a Lucía"_s);
    // A message becomes a system pill by either of two routes, the sender type here or the message
    // type in the next one. Both are needed, as each message sets only one of them.
    sys.senderType = u"system"_s;
    ConversationMessage typed = message(4, false, u"Conversación reabierta"_s);
    typed.messageType = ConversationMessageType::system;
    WAMessageItem c{sys, true, false, {}};
    WAMessageItem d{typed, true, false, {}};
    WAMessageItem e{message(5, false, u"¿Sigue ahí?"_s), true, false, {}};

    wa::MessageListInput in;
    in.sections = {WADaySection{u"100"_s, u"Ayer"_s, {a, b}}, WADaySection{u"200"_s, u"Hoy"_s, {c, d, e}}};
    in.messagesEmpty = false;
    in.firstUnreadId = 5;
    // The divider shows the count taken when the chat was opened and not the number of rows after
    // it: here it must say 2 although only m5 follows.
    in.unreadAtOpen = 2;
    const QList<WAMessageRow> rows = wa::buildMessageRows(in);
    // System messages keep ordinary "m" ids, so the id alone does not tell a pill from a bubble
    // and the kinds are checked separately below. The divider stands directly before the message
    // named by firstUnreadId, inside its day, and the end marker closes the list.
    EXPECT_EQ(kindsAndIds(rows), (QStringList{u"notice-business"_s, u"day-100"_s, u"m1"_s, u"m2"_s, u"day-200"_s,
                                              u"m3"_s, u"m4"_s, u"unread"_s, u"m5"_s, u"bottom"_s}));
    EXPECT_EQ(rows.at(0).text, wa::businessLineText);
    EXPECT_EQ(rows.at(0).icon, u"lock.fill"_s);
    EXPECT_EQ(rows.at(5).kind, Kind::systemPill);
    EXPECT_EQ(rows.at(6).kind, Kind::systemPill);
    EXPECT_EQ(rows.at(7).unreadCount, 2);
    EXPECT_EQ(rows.at(8).kind, Kind::bubble);
    // A bubble carries the title of its own section, so the day of any message row can be known
    // without searching back for its pill.
    EXPECT_EQ(rows.at(8).dayTitle, u"Hoy"_s);

    // Loading: no business line; a failed load with nothing shows its error; other channels say nothing.
    in.sections.clear();
    // The same input is reused from here on, each step changing a few fields. The end marker must
    // remain in every case, even when there is nothing else to show.
    in.messagesEmpty = true;
    in.isLoadingInitial = true;
    EXPECT_EQ(kindsAndIds(wa::buildMessageRows(in)), QStringList{u"bottom"_s});
    in.isLoadingInitial = false;
    in.loadError = u"Sin conexión"_s;
    EXPECT_EQ(kindsAndIds(wa::buildMessageRows(in)),
              (QStringList{u"notice-error"_s, u"notice-business"_s, u"bottom"_s}));
    // With the error cleared and loading over, only the channel differs from a case that would
    // show the business notice, so its absence here is due to the channel.
    in.channel = ConversationChannel::sms;
    in.loadError.reset();
    EXPECT_EQ(kindsAndIds(wa::buildMessageRows(in)), QStringList{u"bottom"_s});
}

TEST(MessageRows, MarginsWidthsAndUnreadText)
{
    // The figures fit a margin of 5% of the width held between 16 and 64, and a bubble of 68% held
    // between 260 and 620. For 500 that is 25 and 340, neither limit reached; for 300 the 15 and
    // 204 rise to 16 and 260; for 2000 the 100 and 1360 drop to 64 and 620.
    const struct {
        qreal width, padding, bubble;
    } cases[] = {{300, 16, 260}, {1000, 50, 620}, {2000, 64, 620}, {500, 25, 340}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(wa::listPadding(c.width), c.padding) << c.width;
        EXPECT_DOUBLE_EQ(wa::maxBubbleWidth(c.width), c.bubble) << c.width;
    }
    EXPECT_EQ(wa::unreadText(1), u"1 mensaje no leído"_s);
    EXPECT_EQ(wa::unreadText(2), u"2 mensajes no leídos"_s);
    // Zero takes the plural, so the singular form belongs to exactly one.
    EXPECT_EQ(wa::unreadText(0), u"0 mensajes no leídos"_s);
}

// Drives setRows with successive whole lists and checks that the model works out the smallest
// change by itself. A reset would make a view drop its scroll position and selection, which is why
// the count of resets must still be zero at the end.
TEST(MessageListModelUpdates, SmallChangesAreInsertsRemovalsAndChangesNotResets)
{
    WAMessageListModel model;
    // The id is also used as the content, so two rows with the same id compare as unchanged and a
    // row with another id differs in its text too.
    const auto rows = [](const QStringList &ids) {
        QList<WAMessageRow> out;
        for (const QString &id : ids) {
            WAMessageRow r;
            r.id = id;
            r.item.message.content = id;
            out.append(r);
        }
        return out;
    };
    model.setRows(rows({u"day"_s, u"m1"_s, u"m2"_s, u"bottom"_s}));
    // The spies are created after the first fill, so whatever that fill emits is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // An appended message: one row inserted before the end marker.
    model.setRows(rows({u"day"_s, u"m1"_s, u"m2"_s, u"ECHO"_s, u"bottom"_s}));
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of rowsInserted are parent, first and last. Both being 3 means a single row,
    // placed where "bottom" stood before it moved to 4.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 3);

    // The local echo confirmed by the server: the same place, changed in place.
    QList<WAMessageRow> confirmed = rows({u"day"_s, u"m1"_s, u"m2"_s, u"m3"_s, u"bottom"_s});
    model.setRows(confirmed);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 0);
    // This count runs from the start of the spies, so it also shows that the insertion before it
    // reported no changed rows.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 3);
    // The row must answer to its new id at once: ECHO and m3 are the same place in the list under
    // two names.
    EXPECT_EQ(model.row(3).id, u"m3"_s);

    // A delivery state changing: one change, nothing moves.
    confirmed[2].item.message.deliveryStatus = MessageDeliveryStatus::read;
    model.setRows(confirmed);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);

    // A removed message: one removal.
    model.setRows(rows({u"day"_s, u"m1"_s, u"m3"_s, u"bottom"_s}));
    // Five rows become four by taking out m2 from the middle; m3 moves up without being removed
    // and inserted again.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(resets.size(), 0);
}

// Follows a message from the view model to the rows: merging it must reach the list's model within
// the same call, since nothing here waits for the event loop.
TEST_F(MessageListTest, MessagesArrivingReachTheModelAsInsertsWithoutReset)
{
    open(history(20));
    QSignalSpy resets(&list().model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list().model(), &QAbstractItemModel::rowsInserted);
    const int before = list().model().rowCount();
    vm().mergeFetched({message(21, false, u"Otra pregunta"_s, 0, QTime(9, 0))});
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(inserted.size(), 1);
    // Exactly one row more: the message is from the same day as the history, so it brings no day
    // pill with it.
    EXPECT_EQ(list().model().rowCount(), before + 1);
    // The end marker is always the last row, so the newest message is the one before it.
    EXPECT_EQ(list().model().row(list().model().rowCount() - 2).id, u"m21"_s);
}

// ---- what a bubble shows ----

TEST(BubbleChrome, DeliveryMarkForEachState)
{
    // Three cases are less obvious. An outgoing message with no status is marked like a sent one,
    // a local error wins over whatever status is stored, even read, and an incoming message has no
    // mark whatever its status says.
    const struct {
        bool outgoing;
        std::optional<MessageDeliveryStatus> status;
        bool localError;
        WAMeta::Mark mark;
    } cases[] = {
        {true, MessageDeliveryStatus::queued, false, WAMeta::Mark::clock},
        {true, MessageDeliveryStatus::sent, false, WAMeta::Mark::single},
        {true, std::nullopt, false, WAMeta::Mark::single},
        {true, MessageDeliveryStatus::delivered, false, WAMeta::Mark::twice},
        {true, MessageDeliveryStatus::read, false, WAMeta::Mark::read},
        {true, MessageDeliveryStatus::failed, false, WAMeta::Mark::failed},
        {true, MessageDeliveryStatus::read, true, WAMeta::Mark::failed},
        {false, MessageDeliveryStatus::read, false, WAMeta::Mark::none},
    };
    for (const auto &c : cases) {
        ConversationMessage m = message(1, c.outgoing, u"x"_s);
        m.deliveryStatus = c.status;
        if (c.localError)
            m.localError = u"Sin conexión"_s;
        EXPECT_EQ(WAMeta::markFor(m), c.mark) << int(c.mark);
    }
}

TEST(BubbleChrome, ShapeOutlineAndTail)
{
    // The tail adds 7 px outside the given rectangle, on the side of the sender. From x 10 to 110
    // the outline reaches 117 when outbound and starts at 3 when inbound, and is 107 wide in both
    // cases.
    const QRectF r(10, 20, 100, 40);
    for (bool outbound : {false, true}) {
        const QPainterPath plain = WABubbleShape{outbound, false}.path(r);
        // Without a tail the outline must fill the rectangle exactly, rounded corners included, so
        // that a layout can use the rectangle as the size of the bubble.
        EXPECT_EQ(plain.boundingRect(), r);
        EXPECT_FALSE(plain.contains(QPointF(10.5, 20.5))); // rounded corner
        const QRectF tailed = WABubbleShape{outbound, true}.path(r).boundingRect();
        EXPECT_DOUBLE_EQ(tailed.width(), 107);
        EXPECT_DOUBLE_EQ(outbound ? tailed.right() : tailed.left(), outbound ? 117 : 3);
    }
}

// Pins the positions, symbols and angles of the pattern, which must come out the same on each
// paint; anything random would make the wallpaper jump when it is redrawn.
TEST(BubbleChrome, WallpaperTilesAreFixed)
{
    QList<WAWallpaper::Tile> tiles;
    WAWallpaper::forEachTile(QSizeF(100, 50), [&](const WAWallpaper::Tile &t) { tiles.append(t); });
    // Tiles come row by row, three to a row here. Two tiles along is 104 px, and the second row
    // starts 26 px to the right and 52 px lower. The pattern runs past the 100 by 50 area, as the
    // last centre at 140, 62 shows, so the edges are covered too.
    ASSERT_EQ(tiles.size(), 6);
    EXPECT_EQ(tiles.at(0).centre, QPointF(10, 10));
    EXPECT_EQ(tiles.at(2).centre, QPointF(114, 10));
    EXPECT_EQ(tiles.at(3).centre, QPointF(36, 62));
    EXPECT_EQ(tiles.at(5).centre, QPointF(140, 62));
    EXPECT_EQ(tiles.at(0).symbol, u"phone"_s);
    EXPECT_EQ(tiles.at(0).degrees, -25);
    EXPECT_EQ(tiles.at(1).symbol, u"message"_s);
    EXPECT_EQ(tiles.at(1).degrees, 12);
}

// Checks which texts count as a real caption and how the answer changes the layout: a picture
// whose text is only a placeholder is drawn alone, with narrow insets.
TEST(BubbleRowContent, CaptionsSendersAndInsets)
{
    ChatAttachment image;
    image.id = 1;
    image.kind = u"image"_s;
    image.name = u"foto.jpg"_s;
    ChatAttachment pdf;
    pdf.id = 2;
    pdf.kind = u"document"_s;
    pdf.name = u"informe.pdf"_s;
    pdf.mime = u"application/pdf"_s;

    // This text is the label that stands for a picture without words. It must not be taken for a
    // caption, or each plain photo would repeat it under the image.
    WAMessageItem photo{message(1, true, u"📷 Foto"_s), true, false, {image}};
    EXPECT_FALSE(WABubbleRow::caption(photo, false));
    EXPECT_TRUE(WABubbleRow::isMediaOnly(photo));
    photo.message.content = u"Mira esto"_s;
    EXPECT_EQ(WABubbleRow::caption(photo, false), u"Mira esto"_s);
    EXPECT_FALSE(WABubbleRow::isMediaOnly(photo));

    // Files have two placeholder forms, one with the file name and one with the type in brackets.
    // Both must be recognised, as the card already shows the file.
    WAMessageItem file{message(2, false, u"📎 informe.pdf"_s), true, false, {pdf}};
    EXPECT_FALSE(WABubbleRow::caption(file, false));
    file.message.content = u"📎 [Archivo adjunto: application/pdf]"_s;
    EXPECT_FALSE(WABubbleRow::caption(file, false));

    ConversationMessage bot = message(3, false, u"Hola"_s);
    bot.senderType = u"ai"_s;
    // With no name on the message the label falls back to a fixed one for this sender type.
    bot.senderName.reset();
    EXPECT_EQ(WABubbleRow::senderLabel(bot), u"Asistente IA"_s);

    // A picture alone is inset by 3 on every side; with a caption 9 and 6.
    WABubbleRow::Context context;
    context.rowWidth = 1000;
    // The placeholder is put back so that the first layout is that of a picture alone; the second
    // changes nothing but the text, so every difference between the two comes from the caption.
    photo.message.content = u"📷 Foto"_s;
    const WABubbleRow::Layout alone = WABubbleRow::layout(photo, context);
    ASSERT_EQ(alone.cells.size(), 1);
    EXPECT_EQ(alone.cells.at(0).rect.left() - alone.bubble.left(), 3);
    EXPECT_EQ(alone.cells.at(0).rect.top() - alone.bubble.top(), 3);
    // The attachment gives no dimensions, so this is the size the layout uses when it knows
    // nothing about the picture.
    EXPECT_EQ(alone.cells.at(0).rect.size(), QSizeF(300, 225));
    photo.message.content = u"Mira esto"_s;
    const WABubbleRow::Layout captioned = WABubbleRow::layout(photo, context);
    EXPECT_EQ(captioned.cells.at(0).rect.top() - captioned.bubble.top(), 6);
    EXPECT_EQ(captioned.bubble.right() - captioned.cells.at(0).rect.right(), 9);
    // Outgoing bubbles sit on the right, 7 px of tail room inside the margin.
    EXPECT_EQ(captioned.bubble.right(), 1000 - 50 - 7);
}

// The two directions are mirrored. An incoming message shows its translation as the main text and
// the original on the second line, while an outgoing one keeps what was written and puts the
// translation on that line with a prefix.
TEST(BubbleRowContent, TranslationLineAndCopies)
{
    ConversationMessage in = message(1, false, u"Hello, is my order ready?"_s);
    in.bodyTranslated = u"Hola, ¿está listo mi pedido?"_s;
    WAMessageItem item{in, true, false, {}};
    EXPECT_EQ(WABubbleRow::displayText(item, true), u"Hola, ¿está listo mi pedido?"_s);
    EXPECT_EQ(WABubbleRow::translationLine(in, true), u"Hello, is my order ready?"_s);
    // With the flag off there is no second line, although the message still carries its
    // translation.
    EXPECT_FALSE(WABubbleRow::translationLine(in, false));
    QStringList texts;
    for (const auto &e : WABubbleRow::contextMenu(item, true, std::nullopt))
        texts.append(e.text);
    // Since the bubble shows the translation, a second entry is needed to get at the text as it
    // was received.
    EXPECT_EQ(texts, (QStringList{u"Copiar"_s, u"Copiar original"_s}));

    ConversationMessage out = message(2, true, u"Sí, sale hoy"_s);
    out.bodyTranslated = u"Yes, it ships today"_s;
    EXPECT_EQ(WABubbleRow::translationLine(out, true), u"Traducción: Yes, it ships today"_s);
}

// Checks that the menu is put together from what the message really has: text, files that are
// ready, a delivery state, a media address.
TEST(BubbleRowContent, MenuEntriesForAttachmentsAndStates)
{
    ChatAttachment a;
    a.id = 1;
    a.kind = u"image"_s;
    a.name = u"a.jpg"_s;
    ChatAttachment b;
    b.id = 2;
    b.kind = u"document"_s;
    b.name = u"b.pdf"_s;
    ChatAttachment pending = b;
    pending.id = 3;
    // A file still pending must give no entries, so the menu below lists two files and not three.
    pending.status = u"pending"_s;
    const auto texts = [](const QList<WABubbleRow::MenuEntry> &entries) {
        QStringList out;
        for (const auto &e : entries)
            out.append(e.text);
        return out;
    };
    WAMessageItem two{message(1, false, QString()), true, false, {a, b, pending}};
    // A null text leaves out "Copiar". With more than one file each entry names its own; a message
    // with a single file gets the short "Guardar…" and "Vista rápida" used in the last test.
    two.message.content.reset();
    EXPECT_EQ(texts(WABubbleRow::contextMenu(two, false, std::nullopt)),
              (QStringList{u"Vista rápida de «a.jpg»"_s, u"Guardar «a.jpg»…"_s, u"Vista rápida de «b.pdf»"_s,
                           u"Guardar «b.pdf»…"_s}));

    // This failure was reported by the server and the message has no local id, so the menu offers
    // the error and the state but neither a retry nor a removal. Those two belong to a local echo,
    // as the next test shows.
    ConversationMessage serverFailed = message(2, true, u"Hola"_s);
    serverFailed.deliveryStatus = MessageDeliveryStatus::failed;
    EXPECT_EQ(texts(WABubbleRow::contextMenu({serverFailed, true, false, {}}, false, std::nullopt)),
              (QStringList{u"Copiar"_s, u"Ver error"_s, u"Estado: no entregado"_s}));

    ConversationMessage noStatus = message(3, true, u"Hola"_s);
    // Without a status there is no state line at all, not even an unknown one.
    noStatus.deliveryStatus.reset();
    EXPECT_EQ(texts(WABubbleRow::contextMenu({noStatus, true, false, {}}, false, std::nullopt)),
              QStringList{u"Copiar"_s});

    ConversationMessage doc = message(4, false, QString());
    doc.messageType = ConversationMessageType::document;
    doc.content.reset();
    // A document with no attachment record can still be reached through its media address, and the
    // entries then act on the link instead of on a file.
    EXPECT_EQ(texts(WABubbleRow::contextMenu({doc, true, false, {}}, false, QUrl(u"https://cdn.example.com/f.pdf"_s))),
              (QStringList{u"Abrir"_s, u"Copiar enlace"_s, u"Compartir…"_s}));
}

// Exercises the two ways to the same signals, the button beside the bubble and the menu entries,
// on an echo that never reached the server.
TEST_F(MessageListTest, FailedMessageButtonAndMenuCallTheirSignals)
{
    ConversationMessage failed = message(0, true, u"No llegó"_s);
    failed.localId = QUuid::createUuid();
    // The id of an echo is derived from its local id, so both must be set together for the row to
    // be recognised as one that can be retried or discarded.
    failed.id = WAChatSending::echoId(*failed.localId);
    failed.deliveryStatus = MessageDeliveryStatus::failed;
    failed.localError = u"Sin conexión con el servidor"_s;
    QList<ConversationMessage> all = history(5);
    all.append(failed);
    open(all);
    // Builds the row id by the same rule the model uses, instead of repeating how an echo's id is
    // written.
    const QString id = WAMessageItem{failed, true, false, {}}.id();

    QSignalSpy clicked(&list(), &WAMessageList::failedMessageClicked);
    QSignalSpy retried(&list(), &WAMessageList::retryRequested);
    QSignalSpy discarded(&list(), &WAMessageList::discardRequested);
    const QRect button = list().failedButtonRect(id);
    ASSERT_FALSE(button.isEmpty());
    // The click is sent to the viewport in its own coordinates. A button scrolled out of sight
    // would simply never be hit, so the position is checked first and printed if it is wrong.
    ASSERT_TRUE(list().view().viewport()->rect().contains(button))
        << button.x() << "," << button.y() << " " << list().view().viewport()->width() << "x"
        << list().view().viewport()->height();
    QTest::mouseClick(list().view().viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<ConversationMessage>().localError, failed.localError);

    QStringList texts;
    for (const auto &entry : list().menuFor(id)) {
        // Every entry is both recorded and triggered. "Ver error" raises the same signal as the
        // button, which is why clicked goes from 1 to 2 while retry and discard each fire once.
        texts.append(entry.text);
        list().trigger(id, entry);
    }
    EXPECT_EQ(texts, (QStringList{u"Copiar"_s, u"Ver error"_s, u"Reintentar"_s, u"Eliminar"_s}));
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(retried.size(), 1);
    EXPECT_EQ(discarded.size(), 1);
    EXPECT_EQ(WABubbleRow::failureText(failed), u"Sin conexión con el servidor"_s);
}

TEST_F(MessageListTest, ClickOnAPictureOpensTheViewer)
{
    ConversationMessage photo = message(2, false, QString());
    photo.content.reset();
    photo.messageType = ConversationMessageType::image;
    photo.localMediaData = picture(Qt::darkCyan);
    open({message(1, false, u"Te mando la foto"_s), photo});
    QSignalSpy viewer(&list(), &WAMessageList::imageOpened);
    // Called without an attachment index, this looks for the message's own media, here the bytes
    // held locally. Attachments are addressed by their index instead.
    const QRect cell = list().cellRect(u"m2"_s, WABubbleRow::CellKind::thumb);
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(list().view().viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(viewer.size(), 1);
    EXPECT_EQ(viewer.at(0).at(0).value<ConversationMessage>().id, 2);
    // The picture is shown inside the chat, so no address may have been handed to the desktop.
    EXPECT_TRUE(opened.isEmpty());
}

// ---- files handed to the desktop ----

TEST(FileHandOff, OnlyViewableFilesOfThePrivateFolderOpen)
{
    // The files go into a subfolder, so the rule has to accept anything below the private folder
    // and not only its direct children.
    const QString folder = wa::privateFolder(u"wa-att"_s) + u"/41"_s;
    QTemporaryDir outside;
    // Name and contents both count: a script named as a PDF is offered for saving, and the upper
    // case JPG still opens. The folder comes first, since the same PDF elsewhere is refused
    // altogether. The ELF bytes are written as two literals because the E would otherwise be read
    // as another digit of the hex escape.
    const struct {
        QString folder;
        QString name;
        QByteArray bytes;
        wa::FileHandOff expected;
    } cases[] = {
        {folder, u"informe.pdf"_s, "%PDF-1.4\n", wa::FileHandOff::open},
        {folder, u"foto.JPG"_s, picture(Qt::red, {8, 8}), wa::FileHandOff::open},
        {folder, u"instalar.sh"_s, "#!/bin/sh\necho hola\n", wa::FileHandOff::save},
        {folder, u"factura.exe"_s, "MZ\x90\x00", wa::FileHandOff::save},
        {folder, u"abrir.desktop"_s, "[Desktop Entry]\nExec=sh -c x\n", wa::FileHandOff::save},
        {folder, u"script.py"_s, "print('hola')\n", wa::FileHandOff::save},
        {folder, u"sinextension"_s, "\x7f" "ELF\x02", wa::FileHandOff::save},
        {folder, u"disfrazado.pdf"_s, "#!/bin/sh\nrm -rf ~\n", wa::FileHandOff::save},
        {outside.path(), u"informe.pdf"_s, "%PDF-1.4\n", wa::FileHandOff::refuse},
    };
    for (const auto &c : cases) {
        const QString path = writeFile(c.folder, c.name, c.bytes);
        EXPECT_EQ(wa::fileHandOff(path), c.expected) << c.name.toStdString() << " in " << c.folder.toStdString();
    }
    // Folder and extension are both right here, so the refusal comes from the file not being
    // there.
    EXPECT_EQ(wa::fileHandOff(folder + u"/no-existe.pdf"_s), wa::FileHandOff::refuse);
}

// Checks addresses that arrive with a message. A remote one needs the https scheme and a host,
// while a local one has to lie in the private folder, whatever its type.
TEST(FileHandOff, MediaAddressesOpenOnlyOverHttpsOrFromThePrivateFolder)
{
    const QString pdf = writeFile(wa::privateFolder(u"wa-files"_s), u"menu.pdf"_s, "%PDF-1.4\n");
    QTemporaryDir outside;
    // Same name and same bytes as the first file, so only the folder can explain the different
    // answer.
    const QString elsewhere = writeFile(outside.path(), u"menu.pdf"_s, "%PDF-1.4\n");
    const struct {
        QString url;
        bool opens;
    } cases[] = {
        {u"https://cdn.example.com/media/nota.pdf"_s, true},
        {u"http://cdn.example.com/media/nota.pdf"_s, false},
        {u"ftp://cdn.example.com/nota.pdf"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"smb://servidor/compartido/x.pdf"_s, false},
        {u"https:///sin-host"_s, false},
        {QUrl::fromLocalFile(pdf).toString(), true},
        {QUrl::fromLocalFile(elsewhere).toString(), false},
        {u"file:///etc/passwd"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wa::mayOpenMediaAddress(QUrl(c.url)), c.opens) << c.url.toStdString();
}

// Takes each file the whole way from the backend's record to its end: either the desktop gets an
// address or the agent gets a copy, never both.
TEST_F(MessageListTest, ReceivedDocumentsOpenAndProgramsAreOfferedAsACopy)
{
    const struct {
        QString name;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {u"informe.pdf"_s, "%PDF-1.4\nInforme\n", true},
        {u"instalar.sh"_s, "#!/bin/sh\necho hola\n", false},
        {u"programa.exe"_s, "MZ\x90", false},
        {u"acceso.desktop"_s, "[Desktop Entry]\nExec=x\n", false},
        {u"script.py"_s, "print(1)\n", false},
        {u"sinextension"_s, "datos", false},
    };
    QList<ConversationMessage> all;
    // Message and attachment share one id, so case i is row "m" plus 100 + i, which the second
    // loop relies on.
    qint64 id = 100;
    for (const auto &c : cases) {
        ChatAttachment a;
        a.id = id;
        a.messageId = id;
        a.kind = u"document"_s;
        a.name = c.name;
        a.size = c.bytes.size();
        // A received file has two halves, the record that describes it and the bytes fetched by
        // its id. Both are filled in before the chat opens, as the row must already have its
        // attachment afterwards.
        files().records.append(a);
        files().bytes.insert(id, c.bytes);
        ConversationMessage m = message(id, false, QString());
        m.content.reset();
        m.messageType = ConversationMessageType::document;
        all.append(m);
        ++id;
    }
    open(all);
    // Checks that record and message were joined through messageId. Without it the loop below
    // would be asking for attachments the rows do not have.
    ASSERT_EQ(list().model().row(list().model().indexOf(u"m100"_s)).item.attachments.size(), 1);
    QTemporaryDir saved;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        opened.clear();
        offeredNames.clear();
        // This is the answer to the question where to save, a different path for each case so that
        // no copy can be mistaken for an earlier one.
        savePath = saved.filePath(u"copia-%1"_s.arg(i));
        // The spy has to exist before the action starts, and a new one for each case makes the
        // expected count 1 every time.
        QSignalSpy done(&list(), &WAMessageList::fileActionFinished);
        list().openAttachment(u"m%1"_s.arg(100 + i), 0);
        ASSERT_TRUE(eventwaits::runUntil([&] { return done.size() == 1; })) << c.name.toStdString();
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1) << c.name.toStdString();
            EXPECT_TRUE(opened.at(0).isLocalFile());
            // Applies the rule to the file that was actually handed over, which also proves that
            // it lies in the private folder.
            EXPECT_EQ(wa::fileHandOff(opened.at(0).toLocalFile()), wa::FileHandOff::open);
            EXPECT_TRUE(offeredNames.isEmpty());
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.name.toStdString();
            ASSERT_EQ(offeredNames.size(), 1) << c.name.toStdString();
            QFile copy(savePath);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.name.toStdString();
            EXPECT_EQ(copy.readAll(), c.bytes);
            // The copy must not be executable for anyone, so saving a program does not make it
            // ready to run.
            EXPECT_FALSE(copy.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        }
    }
}

// Covers the two sources of a picture, a received attachment that has to be fetched and a sent one
// whose bytes are in the message. Both must end in the viewer.
TEST_F(MessageListTest, PicturesOpenInTheViewerWhateverTheDesktopHas)
{
    ChatAttachment received;
    received.id = 200;
    received.messageId = 20;
    received.kind = u"image"_s;
    received.mime = u"image/png"_s;
    received.name = u"foto.png"_s;
    files().records = {received};
    files().bytes.insert(200, picture(Qt::darkMagenta));
    ConversationMessage incoming = message(20, false, QString());
    incoming.content.reset();
    incoming.messageType = ConversationMessageType::image;
    ConversationMessage sent = message(21, true, u"La fachada"_s);
    sent.messageType = ConversationMessageType::image;
    sent.localMediaData = picture(Qt::darkGreen);
    open({incoming, sent});
    // The desktop has nothing for pictures: the chat does not need it.
    list().setDesktopOpener([this](const QUrl &url) {
        opened.append(url);
        return false;
    });
    QSignalSpy viewer(&list(), &WAMessageList::imageOpened);
    for (const QString &rowId : {u"m20"_s, u"m21"_s}) {
        SCOPED_TRACE(rowId.toStdString());
        const qsizetype before = viewer.size();
        // The received picture is a cell of attachment 0, the sent one is the message's own media
        // and has no index. The empty rectangle tells them apart, so one loop serves both rows.
        QRect cell = list().cellRect(rowId, WABubbleRow::CellKind::thumb, 0);
        if (cell.isEmpty())
            cell = list().cellRect(rowId, WABubbleRow::CellKind::thumb);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(list().view().viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(eventwaits::runUntil([&] { return viewer.size() == before + 1; }));
        // The viewer the pane opens for it shows the picture itself.
        WAMediaViewer shown(viewer.last().at(0).value<ConversationMessage>(), services);
        // The viewer starts out loading, so its state is only compared once that is over; then it
        // must hold a decoded picture and not just report one.
        ASSERT_TRUE(eventwaits::runUntil([&] { return shown.shown() != WAMediaViewer::Shown::loading; }));
        EXPECT_EQ(shown.shown(), WAMediaViewer::Shown::localImage);
        EXPECT_FALSE(shown.localImage().isNull());
    }
    EXPECT_TRUE(opened.isEmpty()) << "no picture goes to the desktop";
}

TEST_F(MessageListTest, AFileNothingOnTheDesktopOpensIsOfferedAsACopy)
{
    ChatAttachment pdf;
    pdf.id = 310;
    pdf.messageId = 40;
    pdf.kind = u"document"_s;
    pdf.name = u"informe.pdf"_s;
    // The size matches the 9 bytes of "%PDF-1.4" plus its line break.
    pdf.size = 9;
    files().records = {pdf};
    files().bytes.insert(310, "%PDF-1.4\n");
    ConversationMessage m = message(40, false, QString());
    m.content.reset();
    m.messageType = ConversationMessageType::document;
    open({m});
    // The opener notes the address and reports failure. That result, and not the type of the file,
    // leads to the offer here, because a PDF would normally just open.
    list().setDesktopOpener([this](const QUrl &url) {
        opened.append(url);
        return false;
    });
    QTemporaryDir saved;
    // Cancelling comes first on purpose: both passes use the same path, so the check that no file
    // exists would fail if the saved copy were already there.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Guardar…" : "Cancelar");
        offeredNames.clear();
        savePath = saved.filePath(u"informe.pdf"_s);
        QSignalSpy done(&list(), &WAMessageList::fileActionFinished);
        const QRect card = list().cellRect(u"m40"_s, WABubbleRow::CellKind::document, 0);
        QTest::mouseClick(list().view().viewport(), Qt::LeftButton, {}, card.center());
        ASSERT_TRUE(eventwaits::runUntil([&] { return list().copyOffer() && list().copyOffer()->isVisible(); }));
        // The box may be deleted once it is answered, so it is held by a pointer that turns null
        // by itself; the check after the click accepts either a deleted or a hidden box.
        const QPointer<QMessageBox> offer = list().copyOffer();
        EXPECT_EQ(offer->text(), u"Ninguna aplicación de este equipo abre «informe.pdf»."_s);
        EXPECT_TRUE(logged(u"ninguna aplicación de este equipo abre «informe.pdf»"_s));
        EXPECT_EQ(offer->windowModality(), Qt::WindowModal);
        // The box looks the same in both passes, so it is pictured once.
        if (!save) {
            const pictures::Shots shots = pictures::keep(*offer, u"chat-messages"_s, u"copy-offer"_s);
            EXPECT_TRUE(pictures::sameAtBothScales(shots));
            EXPECT_TRUE(pictures::readable(*offer));
        }
        QAbstractButton *choice = nullptr;
        // The button is found by its visible text, which checks the wording as well. If neither
        // text matches, choice stays null and the test stops before clicking.
        for (QAbstractButton *b : offer->buttons()) {
            if (b->text() == (save ? u"Guardar…"_s : u"Cancelar"_s))
                choice = b;
        }
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton);
        // The action also reports its end after a cancel; otherwise whoever waits for it would
        // never hear back.
        ASSERT_TRUE(eventwaits::runUntil([&] { return done.size() == 1; }));
        EXPECT_TRUE(!offer || !offer->isVisible());
        EXPECT_EQ(offeredNames, save ? QStringList{u"informe.pdf"_s} : QStringList{});
        EXPECT_EQ(QFile::exists(savePath), save);
    }
    // One try per pass: the list of addresses is not cleared between them, and the first failure
    // does not keep the second pass from asking the desktop again.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(MessageListTest, OwnMediaBytesAreWrittenPrivatelyAndHandedOnByTheSameRule)
{
    ConversationMessage pdf = message(1, true, QString());
    pdf.content.reset();
    pdf.messageType = ConversationMessageType::document;
    pdf.localMediaData = QByteArray("%PDF-1.4\n");
    // The name tries to climb out of its folder. Only its last part may be used, so the file must
    // end up as presupuesto.pdf inside the private folder.
    pdf.localFileName = u"../../presupuesto.pdf"_s;
    // Copied from the PDF so that type and direction stay equal and only id, bytes and name
    // differ.
    ConversationMessage script = pdf;
    script.id = 2;
    script.localMediaData = QByteArray("#!/bin/sh\n");
    script.localFileName = u"arreglo.sh"_s;
    open({pdf, script});
    savePath.clear(); // the agent cancels the copy
    list().openMedia(pdf);
    ASSERT_TRUE(eventwaits::runUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0).fileName(), u"presupuesto.pdf"_s);
    EXPECT_TRUE(opened.at(0).toLocalFile().startsWith(wa::privateFolder(u"wa-files"_s)));
    QSignalSpy done(&list(), &WAMessageList::fileActionFinished);
    list().openMedia(script);
    ASSERT_TRUE(eventwaits::runUntil([&] { return done.size() == 1; }));
    // Still the PDF from before: the script was offered as a copy and, although that was
    // cancelled, it did not fall back to opening.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(offeredNames, QStringList{u"arreglo.sh"_s});
}

namespace {

// Holds every thread of the background jobs until released: work queued
// meanwhile waits for them while the window's thread goes on.
class HeldJobs {
public:
    // Starts as many jobs as the pool has threads, and each reports in before it blocks. Waiting
    // for all the reports matters: until then a thread could still be free and pick up the work
    // under test. Two holders at once would wait forever, as the second could never get its
    // threads.
    HeldJobs()
    {
        for (int i = 0; i < m_threads; ++i) {
            background::jobs().start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
        m_started.acquire(m_threads);
    }
    // Releases on the way out too, so a failed assertion that leaves the test early does not keep
    // the pool blocked for the tests after it.
    ~HeldJobs() { release(); }
    void release()
    {
        // The flag is taken and cleared in one step, so calling release by hand and again from the
        // destructor opens the gate once. It hands out one permit per blocked job.
        if (std::exchange(m_held, false))
            m_gate.release(m_threads);
    }

private:
    // Read once, so that the number of jobs started, reports awaited and permits given back is the
    // same.
    const int m_threads = background::jobs().maxThreadCount();
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_held = true;
};

// The head stays in front, so the file is still judged by its first bytes. The rest counts from 0
// to 250 by position. As 1 MiB is 4177 times 251 plus 149, each chunk begins 149 further on in the
// pattern, and a chunk repeated, lost or swapped would show in a comparison. The 17 extra bytes
// leave a short last chunk.
QByteArray fileBytes(const QByteArray &head)
{
    // Past three of the copy's 1 MiB chunks.
    QByteArray bytes = head;
    while (bytes.size() < 3 * 1024 * 1024 + 17)
        bytes.append(char(bytes.size() % 251));
    return bytes;
}

} // namespace

// Holds the pool at three moments, opening, saving and closing the chat, to show that the files
// are written there and that the result comes back only after the writing is done.
TEST_F(MessageListTest, FilesAreWrittenOffTheWindowThreadAndReachTheListWhole)
{
    const auto document = [this](qint64 id, const QByteArray &bytes, const QString &name) {
        ConversationMessage m = message(id, true, QString());
        m.content.reset();
        m.messageType = ConversationMessageType::document;
        m.localMediaData = bytes;
        m.localFileName = name;
        return m;
    };
    const QByteArray pdfBytes = fileBytes("%PDF-1.4\n");
    const QByteArray scriptBytes = fileBytes("#!/bin/sh\n");
    // The name is not used by another test here, because the check below expects no such file
    // before the pool is released.
    const ConversationMessage pdf = document(1, pdfBytes, u"informe-anual.pdf"_s);
    const ConversationMessage script = document(2, scriptBytes, u"instalar.sh"_s);
    const ConversationMessage last = document(3, pdfBytes, u"ultimo.pdf"_s);
    open({pdf, script, last});
    const QDir folder(wa::privateFolder(u"wa-files"_s));
    // Gives empty bytes when the file cannot be read, which never equals the several megabytes
    // expected, so a missing file fails the comparison.
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    {
        HeldJobs held;
        list().openMedia(pdf);
        // The window goes on while the file waits to be written.
        ASSERT_TRUE(eventwaits::deliverPosted());
        // The posted events have been delivered and the file is still absent, so the writing
        // neither happened in the call nor was put off to a later turn of the window's thread.
        EXPECT_FALSE(folder.exists(u"informe-anual.pdf"_s));
        EXPECT_TRUE(opened.isEmpty());
        held.release();
        ASSERT_TRUE(eventwaits::runUntil([&] { return opened.size() == 1; }));
    }
    EXPECT_EQ(opened.at(0).toLocalFile(), folder.filePath(u"informe-anual.pdf"_s));
    EXPECT_EQ(contents(opened.at(0).toLocalFile()), pdfBytes);

    // A program is offered as a copy, written whole where the agent says and nothing else left there.
    QTemporaryDir saved;
    savePath = saved.filePath(u"copia.sh"_s);
    QSignalSpy done(&list(), &WAMessageList::fileActionFinished);
    {
        // This can only follow the release of the first holder, since its constructor waits until
        // it has every thread.
        HeldJobs held;
        list().openMedia(script);
        ASSERT_TRUE(eventwaits::deliverPosted());
        EXPECT_TRUE(offeredNames.isEmpty());
        held.release();
        ASSERT_TRUE(eventwaits::runUntil([&] { return done.size() == 1; }));
    }
    EXPECT_EQ(offeredNames, QStringList{u"instalar.sh"_s});
    EXPECT_EQ(contents(savePath), scriptBytes);
    EXPECT_FALSE(QFile(savePath).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    // Hidden files are listed too, so a temporary file left beside the copy would be found.
    EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"copia.sh"_s});

    // The chat closed while its file was being written: the file still ends
    // whole, and nothing reaches the list that is gone.
    {
        HeldJobs held;
        list().openMedia(last);
        // The list goes away while the job is still queued, and only then may the job run. The
        // order makes sure that its result arrives after the list has gone.
        closeList();
        held.release();
        // First the job has to finish, then anything it posted is delivered; checking in between
        // could miss a late call to the closed list.
        background::jobs().waitForDone();
        ASSERT_TRUE(eventwaits::deliverPosted());
    }
    EXPECT_EQ(contents(folder.filePath(u"ultimo.pdf"_s)), pdfBytes);
    // The one address is that of the first PDF, so the last file was written but never handed to
    // the desktop.
    EXPECT_EQ(opened.size(), 1);
}

// ---- following the end ----

TEST_F(MessageListTest, MessagesWhileScrolledUpAreCountedAndAtTheEndFollowed)
{
    open(history(80), 0, ConversationChannel::whatsapp, {560, 420});
    QScrollBar *bar = list().view().verticalScrollBar();
    // The test only means something if the history is taller than the window; otherwise the top
    // and the end would be the same place.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().atBottom() && bar->value() == bar->maximum(); }));
    EXPECT_FALSE(list().jumpButton()->isVisible());

    // At the end, a new message is followed.
    vm().mergeFetched({message(81, false, u"¿Hola?"_s, 0, QTime(20, 0))});
    // Both the bar and the list's own idea of being at the end are awaited, as the range grows
    // with the new row and the two could disagree for a moment.
    ASSERT_TRUE(eventwaits::runUntil([&] { return bar->value() == bar->maximum() && list().atBottom(); }));
    EXPECT_EQ(list().newWhileScrolled(), 0);

    // Reading older messages: what arrives is counted, not followed.
    QSignalSpy counts(&list(), &WAMessageList::newWhileScrolledChanged);
    bar->setValue(0);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !list().atBottom(); }));
    EXPECT_TRUE(list().jumpButton()->isVisible());
    vm().mergeFetched({message(82, false, u"Uno"_s, 0, QTime(20, 1)), message(83, false, u"Dos"_s, 0, QTime(20, 2)),
                       message(84, false, u"Tres"_s, 0, QTime(20, 3))});
    // All three arrive in one merge and count one by one, not as a single update.
    EXPECT_EQ(list().newWhileScrolled(), 3);
    // The messages are added below, so the place being read must not move at all.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(list().atBottom());

    // Scrolling back by hand clears the count and the button.
    ASSERT_TRUE(eventwaits::runUntil([&] {
        // The maximum is read anew on each attempt, so the scroll still ends at the end if the
        // range changes in the meantime.
        bar->setValue(bar->maximum());
        return list().atBottom();
    }));
    EXPECT_EQ(list().newWhileScrolled(), 0);
    EXPECT_TRUE(eventwaits::runUntil([&] { return !list().jumpButton()->isVisible(); }));

    // The jump button posts the request; the list scrolls to its end.
    bar->setValue(0);
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().jumpButton()->isVisible(); }));
    // After the click the bar is left alone, so reaching the end here is the work of the button
    // and not of the test.
    QTest::mouseClick(list().jumpButton(), Qt::LeftButton);
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().atBottom() && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(eventwaits::runUntil([&] { return !list().jumpButton()->isVisible(); }));
}

// The day's pill while its row crosses the list's top: one pill, where the
// pinned one stands, never the row's own beside it.
TEST_F(MessageListTest, TheDayPillIsDrawnOnceWhileItsRowCrossesTheTop)
{
    // Two days of 24 messages, oldest first, with ids from 200 and from 100, so that they cannot
    // collide. Both days are taller than the window, which leaves room to scroll the second pill
    // past the top.
    QList<ConversationMessage> messages;
    for (const int daysAgo : {2, 1}) {
        for (int i = 0; i < 24; ++i)
            messages.append(message(100 * daysAgo + i, i % 3 == 2, u"Mensaje %1 de hace %2 días"_s.arg(i).arg(daysAgo),
                                    daysAgo, QTime(9, 0).addSecs(i * 60)));
    }
    open(messages, 0, ConversationChannel::whatsapp, {560, 420});
    WAMessageListView &view = list().view();
    QScrollBar *bar = view.verticalScrollBar();
    int dayRow = -1;
    // The row is found by kind and title together, as another day has a pill too and message rows
    // also carry day titles.
    for (int r = 0; r < list().model().rowCount(); ++r) {
        if (list().model().row(r).kind == Kind::dayPill && list().model().row(r).text == u"Ayer"_s)
            dayRow = r;
    }
    ASSERT_GE(dayRow, 0);
    // The first positioning must be over before the bar is moved, or it could scroll the list away
    // from the place being tested.
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().didInitialScroll(); }));
    const qreal padding = WADatePill::rowPadding;
    // Reads the texts actually painted and returns where their ink lies, leaving out any that
    // cannot be read. Two results would mean that the row's pill and the pinned one are both
    // visible.
    const auto pillsIn = [&](const QString &title) {
        QList<QRectF> out;
        for (const pictures::DrawnText &t : pictures::drawnTexts(*view.viewport())) {
            if (t.text == title && t.legible())
                out.append(t.ink);
        }
        return out;
    };
    // From resting at the top to gone above it, a pixel or several at a time.
    for (const int above : {0, 1, 3, 8, int(WADatePill::rowHeight()) - 2, int(WADatePill::rowHeight()) + 12}) {
        SCOPED_TRACE(above);
        const QModelIndex index = list().model().index(dayRow);
        // The row's top is measured from the viewport, so adding it brings the row to the top edge
        // and adding above pushes it past. With the bar at 500, the row at 120 and above 3, the
        // bar goes to 623 and the row ends at -3.
        bar->setValue(bar->value() + view.visualRect(index).top() + above);
        QCoreApplication::processEvents();
        // Confirms that the position was reached to the pixel; a bar stopped by its limits would
        // otherwise test another position than the one traced.
        ASSERT_EQ(view.visualRect(index).top(), -above);
        const QList<QRectF> pills = pillsIn(u"Ayer"_s);
        ASSERT_EQ(pills.size(), 1) << "the day's title is drawn once";
        // Where the pinned pill stands, or the row's own still in place.
        EXPECT_GE(pills.first().top(), padding - 0.5);
        EXPECT_LT(pills.first().top(), padding + WADatePill::pillSize(u"Ayer"_s).height());
        // And the white of one capsule only: a second, offset, would show
        // its own edge above the first (while the day's row fills the band).
        if (above == 0 || above > 8)
            continue;
        // The text check cannot see an empty capsule edge behind the first pill, so the offsets of
        // 1, 3 and 8 are also checked in the picture itself.
        const QImage shot = view.viewport()->grab().toImage();
        // Down the capsule's plain white, left of its text.
        const QSizeF pill = WADatePill::pillSize(u"Ayer"_s);
        // Starts from the left edge of the centred pill, rounded up to a whole pixel, and goes in
        // far enough to pass the rounded end while staying clear of the title.
        const int x = int(std::ceil(view.viewport()->width() / 2.0 - pill.width() / 2)) + ui::Space::s5;
        int edges = 0;
        bool inPill = false;
        for (int y = 0; y < int(padding + pill.height()); ++y) {
            // The picture is in device pixels while x and y are in the widget's units, so both are
            // scaled by the ratio.
            const QColor c = shot.pixelColor(x * int(shot.devicePixelRatio()), y * int(shot.devicePixelRatio()));
            const bool white = c.red() > 240 && c.green() > 240 && c.blue() > 240;
            // Counts each step from another colour into white on the way down. One capsule gives
            // one step; a second one shifted against it would give two.
            edges += white && !inPill ? 1 : 0;
            inPill = white;
        }
        EXPECT_LE(edges, 1);
    }
    pictures::keep(list(), u"chat"_s, u"day-pill-crossing"_s);
}

// Sending differs from receiving: the list goes to the end even when the agent was reading further
// up, and the echo keeps one row through sending and failing.
TEST_F(MessageListTest, OwnMessageWhileScrolledUpScrollsToTheEndAndKeepsItsRow)
{
    open(history(80), 0, ConversationChannel::webchat, {560, 420});
    QScrollBar *bar = list().view().verticalScrollBar();
    bar->setValue(0);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !list().atBottom(); }));
    // Created after the scroll and before the sending, so the counts at the end belong to this one
    // message.
    QSignalSpy resets(&list().model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list().model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list().model(), &QAbstractItemModel::rowsRemoved);
    vm().sendText(u"Ahora mismo lo miro"_s);
    ASSERT_TRUE(vm().messages().constLast().isLocal());
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().atBottom() && bar->value() == bar->maximum(); }));
    EXPECT_EQ(list().newWhileScrolled(), 0);
    // The backend is not there: the echo fails where it stands.
    ASSERT_TRUE(eventwaits::runUntil([&] { return vm().messages().constLast().localError.has_value(); }));
    // Asked again after the failure, because the id of the row is compared with the message as it
    // is now.
    const QString id = WAMessageItem{vm().messages().constLast(), true, false, {}}.id();
    EXPECT_EQ(list().model().row(list().model().rowCount() - 2).id, id);
    EXPECT_FALSE(list().failedButtonRect(id).isEmpty());
    // One insertion for the echo and no removal: the failure changed the row in place, so the
    // bubble does not jump or flicker.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(MessageListTest, FirstPositioningPutsTheUnreadDividerAtTheTop)
{
    // 40 unread messages are more than the window can show, so the divider can really reach the
    // top edge with messages below it.
    open(history(90), 40, ConversationChannel::whatsapp, {560, 420});
    const int unread = list().model().indexOf(wa::unreadRowId);
    ASSERT_GE(unread, 0);
    ASSERT_TRUE(vm().firstUnreadId().has_value());
    // Ties the divider to the view model's own first unread id instead of to a fixed number, so
    // the test holds whatever way that id is chosen.
    EXPECT_EQ(list().model().row(unread + 1).item.message.id, *vm().firstUnreadId());
    ASSERT_TRUE(eventwaits::runUntil(
        [&] { return list().view().visualRect(list().model().index(unread)).top() == 0; }));
    EXPECT_FALSE(list().atBottom());
}

TEST_F(MessageListTest, FirstPositioningWithoutUnreadShowsTheEnd)
{
    open(history(90), 0, ConversationChannel::whatsapp, {560, 420});
    QScrollBar *bar = list().view().verticalScrollBar();
    // The maximum has to be above zero as well, since before the rows are laid out both values are
    // 0 and the comparison would pass at once.
    ASSERT_TRUE(eventwaits::runUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(list().atBottom());
    EXPECT_TRUE(list().didInitialScroll());
}

// ---- drops ----

TEST_F(MessageListTest, DroppedFilesGoToThePaneAndOtherContentIsRefused)
{
    open(history(5));
    QSignalSpy dropped(&list(), &WAMessageList::filesDropped);
    QSignalSpy targeted(&list(), &WAMessageList::dropTargetedChanged);
    // Sends the two events a real drag brings, straight to the list, and returns the answer to the
    // drop. Both share the same data, which must outlive the call.
    const auto drop = [&](QMimeData &data) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&list(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&list(), &event);
        return event.isAccepted();
    };

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(u"/home/agente/a.pdf"_s), QUrl::fromLocalFile(u"/home/agente/b.jpg"_s),
                   QUrl::fromLocalFile(u"/home/agente/c.mp4"_s)});
    EXPECT_TRUE(drop(files));
    ASSERT_EQ(dropped.size(), 1);
    // The three files arrive in one signal, so the pane can treat them as a single drop. Only
    // their addresses matter here.
    EXPECT_EQ(dropped.at(0).at(0).value<QList<QUrl>>().size(), 3);
    // The highlight came with the drag and went with the drop.
    ASSERT_EQ(targeted.size(), 2);
    EXPECT_TRUE(targeted.at(0).at(0).toBool());
    // With two changes in all and the first one true, this completes the pair: the state must not
    // stay on after the drop.
    EXPECT_FALSE(list().dropTargeted());

    QMimeData text;
    text.setText(u"solo texto"_s);
    EXPECT_FALSE(drop(text));
    // Still the one drop from before: refusing the text must also mean that nothing was passed on.
    EXPECT_EQ(dropped.size(), 1);
}

TEST_F(MessageListTest, DropsOnAnArchivedChatAreRefused)
{
    // Has to be set before the chat opens, since open() builds the list for the conversation as it
    // is then.
    status = ConversationStatus::closed;
    open(history(5));
    QSignalSpy dropped(&list(), &WAMessageList::filesDropped);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(u"/home/agente/a.pdf"_s)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&list(), &enter);
    const auto *overlay = list().findChild<WADropOverlay *>();
    ASSERT_NE(overlay, nullptr);
    // The overlay does appear during the drag although the drop will be refused, because its title
    // is what tells the agent why.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title(), u"El chat está archivado"_s);
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&list(), &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(dropped.isEmpty());
    // The overlay must go away after a refused drop as well as after an accepted one.
    EXPECT_FALSE(overlay->isVisible());
}

// Sends the same document through the menu and through a click, and then a second one that cannot
// be downloaded.
TEST_F(MessageListTest, MenuSavesCopiesAndClicksOpenTheSameWay)
{
    ChatAttachment pdf;
    pdf.id = 300;
    pdf.messageId = 30;
    pdf.kind = u"document"_s;
    pdf.name = u"contrato.pdf"_s;
    pdf.size = 9;
    // Gets a record but no bytes below, so the row and its menu look normal and the failure
    // appears only when the file is asked for.
    ChatAttachment gone = pdf;
    gone.id = 301;
    gone.messageId = 31;
    gone.name = u"antiguo.pdf"_s;
    files().records = {pdf, gone};
    files().bytes.insert(300, "%PDF-1.4\n");
    ConversationMessage first = message(30, false, u"Aquí tiene el contrato"_s);
    ConversationMessage second = message(31, false, QString());
    second.content.reset();
    second.messageType = ConversationMessageType::document;
    open({first, second});

    // Looks an entry up by its visible text. If it is missing the failure is recorded with the
    // text that was sought, and an empty entry is returned so that the lambda always has a result.
    const auto entry = [&](const QString &rowId, const QString &text) {
        for (const auto &e : list().menuFor(rowId)) {
            if (e.text == text)
                return e;
        }
        ADD_FAILURE() << text.toStdString();
        return WABubbleRow::MenuEntry{};
    };

    // "Guardar…" downloads and copies where the agent says.
    QTemporaryDir saved;
    savePath = saved.filePath(u"mi-contrato.pdf"_s);
    QSignalSpy done(&list(), &WAMessageList::fileActionFinished);
    list().trigger(u"m30"_s, entry(u"m30"_s, u"Guardar…"_s));
    ASSERT_TRUE(eventwaits::runUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(offeredNames, QStringList{u"contrato.pdf"_s});
    QFile copy(savePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4\n"));

    // A file the backend cannot give says why.
    list().trigger(u"m31"_s, entry(u"m31"_s, u"Guardar…"_s));
    // A failed download also reports its end, so the count goes to 2 and the wait does not hang.
    ASSERT_TRUE(eventwaits::runUntil([&] { return done.size() == 2; }));
    // The reason is kept by attachment id, so an error on one file does not appear on another.
    EXPECT_EQ(list().openError(301), u"No se pudo descargar"_s);

    // A click on the card opens it as "Vista rápida" does.
    const QRect card = list().cellRect(u"m30"_s, WABubbleRow::CellKind::document, 0);
    ASSERT_FALSE(card.isEmpty());
    QTest::mouseClick(list().view().viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_TRUE(eventwaits::runUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0).fileName(), u"contrato.pdf"_s);
    // The second address has to come from the menu, as the count was already 1 after the click.
    list().trigger(u"m30"_s, entry(u"m30"_s, u"Vista rápida"_s));
    ASSERT_TRUE(eventwaits::runUntil([&] { return opened.size() == 2; }));

    // "Copiar" puts the text on the clipboard.
    list().trigger(u"m30"_s, entry(u"m30"_s, u"Copiar"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Aquí tiene el contrato"_s);
}
