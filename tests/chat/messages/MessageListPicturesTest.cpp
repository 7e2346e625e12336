// The message list as an agent sees it: a conversation with every kind of
// message and every delivery state on the wallpaper, kept as pictures at
// both scales and checked for what must show.
#include "MessageListFixture.h"

#include "chat/WAAudioPlayback.h"
#include "model/ActivityLogManager.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/messages/WAJumpButton.h"
#include "chat/views/messages/WAMessageListView.h"
#include "chat/views/messages/WAMessageRows.h"
#include "support/Pictures.h"
#include "ui/RemoteImages.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ScaleFade.h"

#include <QAbstractButton>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace msgtest;

namespace {

// message() marks an outgoing text as read; here `status` takes its place, and nullopt leaves the
// message without a state.
ConversationMessage outgoing(qint64 id, const QString &text, std::optional<MessageDeliveryStatus> status, QTime at)
{
    ConversationMessage m = message(id, true, text, 0, at);
    m.deliveryStatus = status;
    return m;
}

// The mime type follows from `kind` alone: "document" gives application/pdf, any other kind
// image/jpeg, the video's record included. A `status` other than the default "stored" stands for a
// file that the backend does not have yet.
ChatAttachment record(qint64 id, qint64 messageId, const QString &kind, const QString &name, qint64 size,
                      const QString &status = u"stored"_s)
{
    ChatAttachment a;
    a.id = id;
    a.messageId = messageId;
    a.kind = kind;
    a.name = name;
    a.size = size;
    a.status = status;
    a.mime = kind == u"document"_s ? u"application/pdf"_s : u"image/jpeg"_s;
    return a;
}

} // namespace

// Adds what pictures and voice notes need, an image loader and a playback object. Both go into
// `services` before open() builds the list from it. The playback has a clock and a log of its own,
// because the fixture's are private.
class MessageListPictures : public MessageListTest {
protected:
    // `ownPending`: with the agent's messages still being sent (they keep the list at its end).
    void openEverything(QSize size, bool ownPending = true)
    {
        QList<ConversationMessage> all;
        all.append(message(1, false, u"Hola, buenas tardes. ¿Me podéis enviar la factura de marzo? La necesito para "
                                     u"la declaración trimestral y no la encuentro en el área de clientes."_s,
                           1, QTime(17, 2)));
        all.append(message(2, true, u"¡Claro! Te la envío en un momento."_s, 1, QTime(17, 5)));
        // message() makes it a customer's text; the sender type set next turns it into a notice of
        // the system, which the first test looks for by its text.
        ConversationMessage system = message(3, false, u"Lucía Ferrer se ha asignado la conversación"_s, 1,
                                             QTime(17, 6));
        system.senderType = u"system"_s;
        all.append(system);
        ConversationMessage templ = message(4, true, u"Hola Marta, tu pedido 4521 ha salido del almacén y te "
                                                     u"llegará mañana antes de las 14:00."_s,
                                            1, QTime(17, 30));
        templ.messageType = ConversationMessageType::template_;
        templ.deliveryStatus = MessageDeliveryStatus::delivered;
        all.append(templ);

        // This text merely names the kind of message, and the list must hide it; the video's text
        // further down is a real caption and must show. The first test checks both.
        ConversationMessage photo = message(10, false, u"📷 Foto"_s, 0, QTime(9, 12));
        photo.messageType = ConversationMessageType::image;
        all.append(photo);
        ConversationMessage video = message(11, false, u"Así llegó la caja"_s, 0, QTime(9, 13));
        video.messageType = ConversationMessageType::video;
        all.append(video);
        ConversationMessage doc = message(12, false, u"📎 factura-marzo.pdf"_s, 0, QTime(9, 14));
        doc.messageType = ConversationMessageType::document;
        all.append(doc);
        ConversationMessage voice = message(13, false, QString(), 0, QTime(9, 15));
        // message() always sets a text, so it is taken out again to get a voice note without one.
        // No attachment record belongs to message 13, which leaves the media address as its one
        // source.
        voice.content.reset();
        voice.messageType = ConversationMessageType::audio;
        voice.mediaURL = u"https://127.0.0.1:9/notas/13.ogg"_s;
        all.append(voice);
        ConversationMessage place = message(14, false, u"Calle Mayor 12, 28013 Madrid"_s, 0, QTime(9, 16));
        place.messageType = ConversationMessageType::location;
        all.append(place);
        ConversationMessage bot = message(15, false, u"He encontrado tu pedido: está en reparto."_s, 0,
                                          QTime(9, 17));
        bot.senderType = u"ai"_s;
        bot.senderName.reset();
        all.append(bot);
        // One bubble for each delivery state: read, delivered and sent here, queued and failed
        // below.
        all.append(outgoing(20, u"Te la adjunto enseguida."_s, MessageDeliveryStatus::read, QTime(9, 20)));
        all.append(outgoing(21, u"Enviada por correo también."_s, MessageDeliveryStatus::delivered, QTime(9, 21)));
        all.append(outgoing(22, u"¿La has recibido?"_s, MessageDeliveryStatus::sent, QTime(9, 22)));
        ConversationMessage queued = outgoing(0, u"Un momento, por favor"_s, MessageDeliveryStatus::queued,
                                              QTime(9, 23));
        // The id 0 passed above is a filler: a message not yet sent gets its id from echoId(),
        // worked out from the local id. The local id is fixed so that the row is the same in each
        // run.
        queued.localId = QUuid::fromString(u"{6a1f0000-0000-4000-8000-000000000001}"_s);
        queued.id = WAChatSending::echoId(*queued.localId);
        if (ownPending)
            all.append(queued);
        ConversationMessage failed = outgoing(0, u"No se pudo enviar este mensaje"_s, MessageDeliveryStatus::failed,
                                              QTime(9, 24));
        // The first test finds this row's red mark by this local id, written in capitals, whereas
        // stored messages go by names such as "m20".
        failed.localId = QUuid::fromString(u"{6a1f0000-0000-4000-8000-000000000002}"_s);
        failed.id = WAChatSending::echoId(*failed.localId);
        failed.localError = u"Sin conexión con el servidor"_s;
        if (ownPending)
            all.append(failed);

        // Each record names its message: 100 belongs to photo 10, 101 to video 11, 102 to document
        // 12. Bytes follow for 100 and 102 but not for the video. All this has to be in place
        // before open(), which fetches the attachments when there are records.
        files().records = {record(100, 10, u"image"_s, u"foto.jpg"_s, 182000),
                           record(101, 11, u"video"_s, u"caja.mp4"_s, 3400000),
                           record(102, 12, u"document"_s, u"factura-marzo.pdf"_s, 2000000)};
        files().bytes.insert(100, picture(QColor(0x5B, 0x8D, 0xB8)));
        files().bytes.insert(102, "%PDF-1.4\n");

        WAAudioPlayback::Collaborators p;
        p.attachments = services.attachments;
        p.log = &m_playbackLog;
        p.remote = &m_images;
        services.images = &m_images;
        m_playback = std::make_unique<WAAudioPlayback>(p);
        services.playback = m_playback.get();
        // Six unread are as many as the customer side's messages of today, 10 to 15, and give the
        // line "6 mensajes no leídos" that the first test expects.
        open(all, 6, ConversationChannel::whatsapp, size);
        // The thumbnail arrives from the attachment service.
        eventwaits::runUntil([this] { return services.attachments->inFlight() == 0; });
        QCoreApplication::processEvents();
    }

    QNetworkAccessManager m_network;
    RemoteImages m_images{m_network};
    ManualClock m_playbackClock;
    ActivityLogManager m_playbackLog{ActivityLogManager::defaultLogFilePath(), m_playbackClock};
    std::unique_ptr<WAAudioPlayback> m_playback;
};

TEST_F(MessageListPictures, EveryKindAndStateOnTheWallpaper)
{
    // Tall enough for the rows checked below to be on screen together once the list is scrolled to
    // its top.
    openEverything({760, 1560});
    list().view().verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    // The colour checks below read shots.one, because its pixels can be addressed with the list's
    // own coordinates.
    const pictures::Shots shots = pictures::keep(list(), u"chat"_s, u"message-list"_s);

    for (const QString &text :
         {u"Ayer"_s, u"Hoy"_s, u"Plantilla"_s, u"Ubicación"_s, u"factura-marzo.pdf"_s,
          u"Lucía Ferrer se ha asignado la conversación"_s, wa::businessLineText, u"6 mensajes no leídos"_s,
          u"Calle Mayor 12, 28013 Madrid"_s, u"Así llegó la caja"_s})
        EXPECT_TRUE(pictures::showsText(list(), text)) << text.toStdString();
    // The caption that stands for the picture is not shown.
    EXPECT_TRUE(pictures::showsNoText(list(), u"📷 Foto"_s));
    EXPECT_TRUE(pictures::textsFit(list()));

    // Outgoing bubbles in their green, the ground in the wallpaper's colour.
    const QString readId = u"m20"_s;
    const QRect read = list().cellRect(readId, WABubbleRow::CellKind::text);
    ASSERT_FALSE(read.isEmpty());
    // The text's cell is widened by 6 and 4 to take in the bubble's padding, so that the green
    // outweighs the letters.
    EXPECT_TRUE(pictures::dominantIs(shots.one, read.adjusted(-6, -4, 6, 4), ui::WAPalette::outgoingBubble()));
    // A strip 12 wide at the left edge, where bubbles do not reach: even in the narrow pane their
    // text starts at 23 or later.
    EXPECT_TRUE(pictures::dominantIs(shots.one, QRect(2, 300, 12, 400), ui::WAPalette::wallpaper(), 12));
    // The failed message's red mark sits left of its bubble; the voice note plays in place.
    const QRect failed = list().failedButtonRect(u"6A1F0000-0000-4000-8000-000000000002"_s);
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_TRUE(pictures::dominantIs(shots.one, failed.adjusted(4, 4, -4, -4), ui::colorFromHex(u"EA0038"), 40));
    EXPECT_NE(list().voiceNote(u"m13"_s), nullptr);
}

TEST_F(MessageListPictures, ScrolledUpShowsThePinnedDayAndTheJumpButton)
{
    // The agent's pending messages are left out, as they would hold the list at its end and the
    // button would not come.
    openEverything({560, 520}, false);
    QScrollBar *bar = list().view().verticalScrollBar();
    // Half way and 120 more: with a maximum of 1000 that is 620. It is off the end, yet far enough
    // down for the pinned day to be today, which the last check relies on.
    bar->setValue(bar->maximum() / 2 + 120);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !list().atBottom(); }));
    // Merged only once the list has left its end, so that both count as new while scrolled and the
    // counter reads 2.
    vm().mergeFetched({message(30, false, u"¿Hola?"_s, 0, QTime(9, 40)),
                       message(31, false, u"¿Sigues ahí?"_s, 0, QTime(9, 41))});
    auto *jump = static_cast<WAJumpButton *>(list().jumpButton());
    // The button grows as it appears; a picture taken before it has its full size would differ
    // from run to run.
    ASSERT_TRUE(eventwaits::runUntil([&] { return jump->scale() == 1.0; }));
    pictures::keep(list(), u"chat"_s, u"message-list-scrolled"_s);
    EXPECT_TRUE(list().jumpButton()->isVisible());
    EXPECT_EQ(list().newWhileScrolled(), 2);
    EXPECT_TRUE(pictures::showsText(list(), u"Hoy"_s));
}

namespace {

// The opacity of the jump button's own picture at a distance from its
// circle's centre (0 nothing drawn there, 255 drawn whole).
int alphaAt(WAJumpButton &jump, qreal fromCentre)
{
    const QImage picture = jump.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // The circle lies s6 in from the button's top and left, so its centre is s6 plus the radius on
    // both axes. Multiplying by the ratio turns this into picture pixels: at ratio 2, a point at
    // 30 is pixel 60.
    const qreal centre = ui::Space::s6 + WAJumpButton::diameter / 2.0;
    // Straight down from the centre: clear of the chevron and of the badge.
    return qAlpha(picture.pixel(QPointF(centre * ratio, (centre + fromCentre) * ratio).toPoint()));
}

// Holds the button's coming or going at `ms` from its start; at its length it ends.
void holdJumpAt(WAJumpButton &jump, int ms)
{
    // The effect is there while the button is coming or going, so finding none means that no
    // change has begun.
    auto *look = qobject_cast<ui::ScaleFadeEffect *>(jump.graphicsEffect());
    ASSERT_NE(look, nullptr) << "the button is not on its way";
    auto *change = look->findChild<QVariantAnimation *>();
    ASSERT_NE(change, nullptr);
    // Paused first, or the events run below would move the animation on from `ms`.
    change->pause();
    change->setCurrentTime(ms);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

// Scrolled away from the end the jump button grows from its circle's centre
// as it fades in, and back at the end it shrinks to it as it fades out.
TEST_F(MessageListPictures, JumpButtonGrowsFromItsCentreAndShrinksBack)
{
    // Forty messages a minute apart, from 15:01 to 15:40, every third one the agent's: far more
    // than a pane 520 high can hold, so there is an end to scroll away from.
    QList<ConversationMessage> chat;
    for (int i = 1; i <= 40; ++i)
        chat.append(message(i, i % 3 == 0, u"Mensaje %1 de la tarde"_s.arg(i), 0, QTime(15, 0).addSecs(60 * i)));
    open(chat, 0, ConversationChannel::whatsapp, {560, 520});
    auto &jump = *static_cast<WAJumpButton *>(list().jumpButton());
    QScrollBar *bar = list().view().verticalScrollBar();
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().atBottom(); }));
    ASSERT_FALSE(jump.isVisible());
    // Three inside the circle's edge: covered at full size, bare as soon as the circle has shrunk
    // by a little more than that.
    const qreal rim = WAJumpButton::diameter / 2.0 - 3;

    bar->setValue(0);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !list().atBottom(); }));
    // A quarter of the way in, the middle is partly opaque and the circle still too small to reach
    // `rim`. The limits 40 and 215 leave room for the course of the animation and rule out both
    // ends, 0 and 255.
    holdJumpAt(jump, WAJumpButton::transitionMs / 4);
    EXPECT_TRUE(jump.isVisible());
    EXPECT_GT(alphaAt(jump, 0), 40);
    EXPECT_LT(alphaAt(jump, 0), 215) << "its middle fades in";
    EXPECT_EQ(alphaAt(jump, rim), 0) << "its edge is not reached yet";
    pictures::keep(list(), u"chat"_s, u"jump-button-growing"_s);
    holdJumpAt(jump, WAJumpButton::transitionMs);
    EXPECT_EQ(alphaAt(jump, 0), 255);
    EXPECT_EQ(alphaAt(jump, rim), 255) << "whole";

    // The bar is set again on each try, because its maximum can change while rows are laid out; a
    // single jump could stop short of the new end.
    ASSERT_TRUE(eventwaits::runUntil([&] {
        bar->setValue(bar->maximum());
        return list().atBottom();
    }));
    // The same moment on the way out: the middle is still partly there, but the circle has already
    // drawn back from `rim`.
    holdJumpAt(jump, WAJumpButton::transitionMs / 4);
    EXPECT_TRUE(jump.isVisible());
    EXPECT_GT(alphaAt(jump, 0), 40);
    EXPECT_LT(alphaAt(jump, 0), 215) << "its middle fades out";
    EXPECT_EQ(alphaAt(jump, rim), 0) << "its edge already gone";
    holdJumpAt(jump, WAJumpButton::transitionMs);
    // Waited for, since the button may be hidden an event later than the animation ends.
    EXPECT_TRUE(eventwaits::runUntil([&] { return !jump.isVisible(); }));
}

TEST_F(MessageListPictures, NarrowPaneKeepsEverythingInside)
{
    // In a narrow pane the texts wrap into more lines, so the height grows to 1900 to keep the
    // rows laid out.
    openEverything({320, 1900});
    list().view().verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    pictures::keep(list(), u"chat"_s, u"message-list-narrow"_s);
    EXPECT_TRUE(pictures::textsFit(list()));
    // Every bubble stays inside the list, its tail included.
    const int width = list().view().viewport()->width();
    for (int row = 0; row < list().model().rowCount(); ++row) {
        const WAMessageRow &r = list().model().row(row);
        // Rows of other kinds, such as the day lines, have no bubble to measure.
        if (r.kind != WAMessageRow::Kind::bubble)
            continue;
        const QRect bubble = list().cellRect(r.id, WABubbleRow::CellKind::text);
        // An empty rectangle means that the row has no such cell, as with the voice note without
        // text, and is not a failure. For the others the text must clear 16 plus 7 on the left and
        // 16 on the right: in a viewport 320 wide, from 23 to 304.
        if (!bubble.isEmpty()) {
            EXPECT_GE(bubble.left(), 16 + 7) << r.id.toStdString();
            EXPECT_LE(bubble.right(), width - 16) << r.id.toStdString();
        }
        const QRect thumb = list().cellRect(r.id, WABubbleRow::CellKind::thumb, 0);
        if (!thumb.isEmpty()) {
            EXPECT_LE(thumb.right(), width - 16) << r.id.toStdString();
        }
    }
}

TEST_F(MessageListPictures, PendingPictureShowsItsStateUntilStoredThenItsThumbnail)
{
    ConversationMessage photo = message(10, false, u"📷 Foto"_s, 0, QTime(9, 12));
    photo.messageType = ConversationMessageType::image;
    // The bytes are in the store from the start, so it is the status "pending" alone that keeps
    // the picture from showing.
    files().records = {record(100, 10, u"image"_s, u"foto.jpg"_s, 182000, u"pending"_s)};
    files().bytes.insert(100, picture(QColor(0xC0, 0x39, 0x2B)));
    open({message(9, false, u"Te mando una foto"_s, 0, QTime(9, 11)), photo}, 0, ConversationChannel::whatsapp,
         {560, 520});
    const QRect cell = list().cellRect(u"m10"_s, WABubbleRow::CellKind::thumb, 0);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_TRUE(pictures::showsText(list(), u"Descargando de WhatsApp…"_s));
    // A patch near the cell's left edge, where the picture is mostly its plain colour: its darker
    // ellipse begins a quarter of the width in. The same patch is read before and after, so the
    // cell must keep its place when the state changes.
    const QRect middle(cell.left() + 10, cell.top() + 60, 60, 40);
    QImage before = list().grab().toImage();
    EXPECT_TRUE(pictures::dominantIs(before, middle, ui::WAPalette::mediaPlaceholder()));

    // The backend stored it: the same cell asks for the thumbnail and shows it.
    files().records[0].status = u"stored"_s;
    // Changing the record does not reach the list by itself; the refresh reads the records again.
    QCoro::waitFor(vm().refreshAttachments());
    // The thumbnail comes some time after the refresh has ended, so the list is grabbed anew on
    // each try until the patch has the picture's colour.
    ASSERT_TRUE(eventwaits::runUntil([&] {
        return pictures::dominantIs(list().grab().toImage(), middle, QColor(0xC0, 0x39, 0x2B), 10);
    }));
    EXPECT_TRUE(pictures::showsNoText(list(), u"Descargando de WhatsApp…"_s));
}
