// One frame of an open chat of 5,000 messages after scrolling by a page: the
// message list (wallpaper, pinned day, bubbles of every kind, the voice
// notes on screen) drawn offscreen at 900 × 700. The mix: customer and agent
// text of every length, pictures with their bytes, documents, voice notes,
// locations, templates, a system line now and then, failed and pending sends.
// Target: median under 8 ms.
#include "BenchSmoke.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/views/WAChatScreenServices.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/UnreadCountManager.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <memory>

namespace {

// Chosen with i % 5, so five entries are needed. They run from a single word to a text of several
// lines, which gives bubbles of very different heights.
const QString phrases[] = {
    QStringLiteral("Hola, buenas tardes. Quería saber si el pedido 4521 ya ha salido del almacén."),
    QStringLiteral("Sí, salió ayer por la tarde; le llegará mañana antes de las 14:00."),
    QStringLiteral("Perfecto, ¡muchas gracias por la rapidez! 😊"),
    QStringLiteral("Ok"),
    QStringLiteral("Le cuento: el martes recibí la caja pero venía abierta, faltaban dos de los cuatro "
                   "cargadores y el manual estaba mojado. Ya escribí la semana pasada y nadie me contestó, "
                   "así que les agradecería que me dijeran cómo hacer la devolución o si me envían lo que falta."),
};

// Encodes one 800 × 600 picture as JPEG in memory, so the benchmark needs no file on disk.
QByteArray photoBytes()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(0x5B, 0x8D, 0xB8));
    QPainter p(&image);
    p.setBrush(QColor(0x2E, 0x4A, 0x66));
    p.drawEllipse(200, 150, 400, 300);
    // The painter has to let go of the image before it is saved; otherwise it would still be
    // active on it while the bytes are written.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Builds messages with ids 1 to count in time order. Each starts as a plain text with a phrase, a
// sender and a date, and the switch then turns some of them into other kinds by overwriting those
// fields.
QList<ConversationMessage> history(int count)
{
    // Encoded once; QByteArray shares its data, so every picture message refers to the same bytes
    // instead of holding a copy.
    const QByteArray photo = photoBytes();
    const QDateTime start = QDateTime::currentDateTime().addDays(-100);
    QList<ConversationMessage> out;
    out.reserve(count);
    for (int i = 1; i <= count; ++i) {
        ConversationMessage m;
        m.id = i;
        m.conversationId = 7;
        // Whole division by 3 makes runs of three: 3, 4 and 5 are outgoing, 6, 7 and 8 incoming,
        // and so on.
        const bool outgoing = (i / 3) % 2 == 1;
        m.direction = outgoing ? MessageDirection::outbound : MessageDirection::inbound;
        m.senderType = outgoing ? QStringLiteral("operator") : QStringLiteral("customer");
        m.senderName = outgoing ? std::optional(QStringLiteral("Agente %1").arg(i % 3)) : std::nullopt;
        m.content = phrases[i % 5];
        // About 29 minutes apart, so some 50 messages fall on each day and the chat runs over many
        // days.
        m.createdAt = start.addSecs(qint64(i) * 1730);
        m.deliveryStatus = outgoing ? std::optional(MessageDeliveryStatus::read) : std::nullopt;
        // 23 shares no factor with the 6-message cycle of directions or the 5 phrases, so each
        // kind turns up on both sides: picture 3 is outgoing, picture 26 incoming.
        switch (i % 23) {
        case 3:
            m.messageType = ConversationMessageType::image;
            // Drops the phrase set above, which would otherwise stay with the picture as its text.
            m.content.reset();
            m.localMediaData = photo;
            break;
        case 7:
            m.messageType = ConversationMessageType::document;
            m.content.reset();
            m.localFileName = QStringLiteral("presupuesto-%1.pdf").arg(i);
            m.localMediaData = QByteArray("%PDF-1.4\n");
            break;
        case 11:
            m.messageType = ConversationMessageType::audio;
            m.content.reset();
            // Only a four-byte marker with no sound behind it; the benchmark draws voice notes and
            // never starts one.
            m.localMediaData = QByteArray("OggS");
            break;
        case 13:
            m.messageType = ConversationMessageType::location;
            m.content = QStringLiteral("Calle Mayor 12, 28013 Madrid");
            break;
        case 17:
            m.messageType = ConversationMessageType::template_;
            break;
        case 19:
            m.senderType = QStringLiteral("system");
            m.content = QStringLiteral("Conversación transferida a Agente 2");
            break;
        case 21:
            // An incoming message has no delivery status, so only outgoing ones can fail: 21 is
            // outgoing and fails, 44 is incoming and stays as it was.
            if (outgoing)
                m.deliveryStatus = MessageDeliveryStatus::failed;
            break;
        default:
            if (outgoing && i % 4 == 0)
                m.deliveryStatus = MessageDeliveryStatus::delivered;
            break;
        }
        out.append(m);
    }
    return out;
}

// An open chat with all it depends on. Members are destroyed in reverse order, so the list goes
// before the chat and the playback it was given, and those go before the store and the attachments
// they point to.
struct OpenChat {
    MemorySecretStore secrets;
    KeychainManager keychain{secrets};
    WAChatPrefs prefs{keychain};
    UnreadCountManager unread;
    ChatAttachmentsService attachments;
    std::unique_ptr<WAInboxStore> store;
    std::unique_ptr<WAAudioPlayback> playback;
    std::unique_ptr<WAChatViewModel> chat;
    std::unique_ptr<WAMessageList> list;

    OpenChat()
    {
        WAInboxStore::Collaborators w;
        w.prefs = &prefs;
        w.unread = &unread;
        w.clock = &Clock::system();
        store = std::make_unique<WAInboxStore>(w);
        WAAudioPlayback::Collaborators p;
        p.attachments = &attachments;
        playback = std::make_unique<WAAudioPlayback>(p);
        Conversation c;
        c.id = 7;
        c.channel = ConversationChannel::whatsapp;
        c.operatorId = 3;
        WAChatViewModel::Collaborators v;
        v.store = store.get();
        v.clock = &Clock::system();
        v.attachments = &attachments;
        chat = std::make_unique<WAChatViewModel>(c, v);
        // The history is merged before the list is created, so the list starts out with the whole
        // chat. Its messages carry conversation id 7, the same as the conversation above.
        chat->mergeFetched(history(5000));
        WAChatScreenServices services;
        services.attachments = &attachments;
        services.playback = playback.get();
        list = std::make_unique<WAMessageList>(*chat, services);
        list->resize(900, 700);
        list->show();
        // Lets the events posted by show() and the resize run, so that the scroll bar's range and
        // page are settled before the benchmark reads them.
        QCoreApplication::processEvents();
    }
};

void BM_MessageListScrollFrame(benchmark::State &state)
{
    OpenChat open;
    QScrollBar *bar = open.list->view().verticalScrollBar();
    QPixmap frame(open.list->size());
    const int page = bar->pageStep();
    // The first pass over every page lays each bubble out once, as a first scroll through the chat does.
    for (int at = bar->maximum(); at > 0; at -= page) {
        // render() paints at once into the pixmap, so no paint event has to be waited for after
        // the bar moves.
        bar->setValue(at);
        open.list->render(&frame);
        // Objects given to deleteLater() go only when control returns to an event loop, which
        // never happens in here. Without this call they would pile up from page to page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int at = bar->maximum();
    for (auto _ : state) {
        // Goes up a page at a time and back to the bottom once past the top: with a maximum of
        // 1000 and a page of 700, the bar stands at 300, then 1000 again. These are the offsets of
        // the first pass, so the bubbles met here have been laid out before.
        at -= page;
        if (at < 0)
            at = bar->maximum();
        bar->setValue(at);
        open.list->render(&frame);
        // What the event loop does between frames: voice notes scrolled away go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.counters["rows"] = double(open.list->model().rowCount());
}
// The library calls the function anew for each repetition, so each one builds its own chat and
// makes its own first pass, both outside the timed loop.
BENCHMARK(BM_MessageListScrollFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::repetitions(9))
    ->ReportAggregatesOnly(true);

} // namespace
