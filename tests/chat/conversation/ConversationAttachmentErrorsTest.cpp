// Attachments whose download the service stops (the server sends far more
// than the record announced) in a real chat pane, through the attachment
// service against the backend stand-in: the document's card and the voice
// note both say why, whole, and their bubbles grow to hold it, at scale 1
// and 2.
#include "ConversationFixture.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "chat/views/messages/WAMessageRows.h"
#include "support/Pictures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace convtest;

namespace {

const QString kOversize = u"El archivo es más grande de lo anunciado: se detuvo la descarga"_s;

class ConversationAttachmentErrors : public ConversationTest {
protected:
    // A customer's attachment, the chat's newest message, announced at 2 KB;
    // the server then answers with far more than that and its slack.
    qint64 addOversized(qint64 conversation, const QString &kind, const QString &mime, const QString &name)
    {
        const qint64 id = addCustomersAttachment(conversation, kind, mime, name, QByteArray(2048, 'a'));
        BackendSim::Reply reply{200, QByteArray(2048 + ChatAttachmentsService::downloadSlack + 64 * 1024, 'z'),
                                QByteArrayLiteral("application/octet-stream")};
        reply.headers.append(qMakePair(QByteArray("X-ZQ-API"), QByteArray("2")));
        m_server.sim().setReply(u"/api/v2/attachments/"_s + QString::number(id), reply);
        return id;
    }

    WAMessageList &list() { return *m_view->messageList(); }

    // The row that carries the attachment.
    QString rowOf(qint64 attachmentId)
    {
        for (int i = 0; i < list().model().rowCount(); ++i) {
            const WAMessageRow &r = list().model().row(i);
            for (const ChatAttachment &a : r.item.attachments)
                if (a.id == attachmentId)
                    return r.id;
        }
        return {};
    }

    QTemporaryDir m_playable;
    std::unique_ptr<WAAudioPlayback> m_player;
};

} // namespace

TEST_F(ConversationAttachmentErrors, ADownloadStoppedForItsSizeSaysWhyWholeOnTheCardAndUnderTheNote)
{
    WAAudioPlayback::Collaborators pc;
    pc.attachments = m_attachments.get();
    pc.log = &m_log;
    pc.folder = m_playable.path();
    m_player = std::make_unique<WAAudioPlayback>(pc);
    m_playback = m_player.get();
    const qint64 pdf = addOversized(7, u"document"_s, u"application/pdf"_s, u"Presupuesto-reforma-cocina.pdf"_s);
    const qint64 voice = addOversized(7, u"audio"_s, u"audio/ogg"_s, u"nota.ogg"_s);
    open(7, true, {820, 620});
    ASSERT_TRUE(settled());

    // The note, shown, asks for its audio at once; the download is stopped.
    WAVoiceNoteView *note = nullptr;
    ASSERT_TRUE(eventwaits::runUntil([&] {
        note = list().voiceNote(rowOf(voice), 0);
        return note && note->isVisible() && note->failureText().has_value();
    })) << (note ? note->timeText().toStdString() : "no voice note shown");
    EXPECT_EQ(note->timeText(), u"Audio no disponible"_s);
    EXPECT_EQ(note->failureText(), kOversize) << "as the document's card says it";
    ASSERT_TRUE(eventwaits::runUntil([&] {
        return list().cellRect(rowOf(voice), WABubbleRow::CellKind::voice, 0).height() == note->height()
            && note->height() > WAVoiceNoteView::plainHeight();
    })) << "the bubble grows to hold the reason";

    // The document's card, clicked: the same reason, whole, the card taller.
    const QString pdfRow = rowOf(pdf);
    const int before = list().cellRect(pdfRow, WABubbleRow::CellKind::document, 0).height();
    ASSERT_GT(before, 0);
    list().scrollToBottom(false);
    QTest::mouseClick(list().view().viewport(), Qt::LeftButton, {},
                      list().cellRect(pdfRow, WABubbleRow::CellKind::document, 0).center());
    ASSERT_TRUE(eventwaits::runUntil([&] { return list().openError(pdf).has_value(); }));
    EXPECT_EQ(list().openError(pdf), kOversize);
    ASSERT_TRUE(settled());
    list().scrollToBottom(false);
    QCoreApplication::processEvents();
    EXPECT_GT(list().cellRect(pdfRow, WABubbleRow::CellKind::document, 0).height(), before);

    const auto whole = [&] {
        // On the card, its lines in the error's colour make the whole sentence.
        const QRect card = list().cellRect(pdfRow, WABubbleRow::CellKind::document, 0)
                               .translated(list().view().viewport()->mapTo(m_window.get(), QPoint()));
        QStringList lines;
        for (const pictures::DrawnText &t : pictures::drawnTexts(*m_window))
            if (t.legible() && card.contains(t.ink.toAlignedRect()) && t.colour.rgb() == ui::Color::alert().rgb())
                lines.append(t.text);
        EXPECT_EQ(lines.join(u' '), kOversize);
        EXPECT_GE(lines.size(), 2);
        // Under the note, whole too.
        EXPECT_TRUE(pictures::showsText(*note, kOversize));
        EXPECT_TRUE(pictures::showsText(*note, u"Audio no disponible"_s));
        EXPECT_EQ(pictures::textColour(*note, kOversize).rgb(), ui::Color::alert().rgb()) << "in the card's error colour";
        EXPECT_EQ(pictures::textColour(*note, u"Audio no disponible"_s).rgb(), ui::colorFromHex(u"667781").rgb());
        EXPECT_TRUE(pictures::textsFit(list(), {u"Descargando de WhatsApp…"_s}));
    };
    whole();
    pictures::atScaleTwo(*m_window, whole);
    const pictures::Shots shots = pictures::keep(*m_window, u"chat-conversation"_s, u"attachment-too-large"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
}
