// A bubble's text is picked with the mouse as in a text view and copied
// exactly; the bubble's own clicks (pictures, documents and their links)
// still open what they opened.
#include "MessageListFixture.h"

#include "support/Pictures.h"
#include "support/TextPicking.h"

#include "chat/views/messages/WABubbleRow.h"
#include "chat/views/messages/WAMessageListView.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace msgtest;

namespace {

using textpicking::drag;
using textpicking::shareOf;
using textpicking::spanOf;

void click(QWidget *to, QPointF at, quint64 time, Qt::KeyboardModifiers modifiers = {})
{
    textpicking::send(to, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, time, modifiers);
    textpicking::send(to, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, time + 40, modifiers);
}

// Just inside the first and the last letter of a drawn part.
QPointF inFirst(const textpicking::DrawnSpan &span)
{
    return span.start + QPointF(2, 0);
}
QPointF inLast(const textpicking::DrawnSpan &span)
{
    return span.end - QPointF(2, 0);
}

ConversationMessage translated(qint64 id, const QString &original, const QString &translation)
{
    ConversationMessage m = message(id, false, original);
    m.bodyTranslated = translation;
    return m;
}

} // namespace

class BubbleTextSelection : public MessageListTest {
protected:
    QWidget *viewport() { return list().view().viewport(); }
    // The selection's colours, those of the application's text fields.
    static QColor fill() { return ui::Color::brand(); }
    static QColor ink() { return ui::Color::surface(); }
    // The list's window holds the keys, as the application's does.
    void activate()
    {
        QApplication::setActiveWindow(&list());
        ASSERT_TRUE(eventwaits::runUntil([this] { return QApplication::activeWindow() == &list(); }));
    }
};

// A drag over words of a bubble picks exactly them, whichever way it went
// and across a wrapped line, in the main text or in the translation line;
// what it went over is drawn in the selection's colours, the words beside
// it are not, and Ctrl+C puts exactly that on the clipboard.
TEST_F(BubbleTextSelection, DraggingOverWordsCopiesExactlyThem)
{
    const QString request = u"Buenos días, quería cambiar mañana la cita"_s;
    const QString answer = u"Perfecto, le confirmo viernes tarde"_s;
    const QString longText =
        u"Le escribo porque el pedido que hice la semana pasada todavía no ha llegado y el seguimiento "
        "dice que está en reparto desde el lunes, así que no sé si se ha perdido o si sigue de camino"_s;
    const struct {
        const char *what;
        QList<ConversationMessage> messages;
        bool translate;
        QString from; // the drag starts at this word
        QString till; // and ends at this one
        bool backwards;
        QString copied;
    } cases[] = {
        {"two words of a customer's line", {message(1, false, request), message(2, true, answer)}, false,
         u"quería"_s, u"cambiar"_s, false, u"quería cambiar"_s},
        {"from right to left", {message(1, false, request), message(2, true, answer)}, false, u"quería"_s,
         u"cambiar"_s, true, u"quería cambiar"_s},
        {"two words of the agent's own bubble", {message(1, false, request), message(2, true, answer)}, false,
         u"confirmo"_s, u"viernes"_s, false, u"confirmo viernes"_s},
        {"over a wrap", {message(1, false, longText)}, false, u"seguimiento"_s, u"reparto"_s, false,
         longText.mid(longText.indexOf(u"seguimiento"),
                      longText.indexOf(u"reparto") + 7 - longText.indexOf(u"seguimiento"))},
        {"in the translation line", {translated(1, u"Hello, is my order ready?"_s, u"Hola, ¿está listo mi pedido?"_s)},
         true, u"my"_s, u"order"_s, false, u"my order"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.messages, 0, ConversationChannel::whatsapp, {560, 480});
        if (c.translate) {
            vm().setTranslationMode(WATranslationMode::read);
            ASSERT_TRUE(eventwaits::runUntil([this] { return pictures::showsText(list(), u"Hola, ¿está listo mi pedido?"_s); }));
        }
        activate();
        const auto from = spanOf(*viewport(), c.from);
        const auto till = spanOf(*viewport(), c.till);
        ASSERT_TRUE(from && till);
        const QPointF end = inLast(*till);
        if (c.what == std::string_view("over a wrap")) {
            ASSERT_LT(from->start.y() + 4, end.y()) << "the words lie on two lines";
        }
        if (c.backwards)
            drag(viewport(), end, inFirst(*from));
        else
            drag(viewport(), inFirst(*from), end);

        EXPECT_EQ(list().view().selectedText(), c.copied);
        EXPECT_EQ(QApplication::focusWidget(), &list().view()) << "picked text takes the keys";
        QGuiApplication::clipboard()->setText(u"antes"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);

        // Drawn on the selection's fill, its letters in the selection's ink;
        // the word before it on the same line stays as it was.
        const QImage picture = viewport()->grab().toImage();
        EXPECT_GT(shareOf(picture, from->box, fill()), 0.3);
        const QRectF before(from->box.left() - 2.5 * from->box.height(), from->box.top(), 2 * from->box.height(),
                            from->box.height());
        EXPECT_EQ(shareOf(picture, before, fill()), 0.0);
        bool inked = false;
        for (const pictures::DrawnText &t : pictures::drawnTexts(*viewport()))
            inked = inked || (t.colour.rgb() == ink().rgb() && t.text.contains(c.from) && t.shownPart > 0);
        EXPECT_TRUE(inked) << "the picked letters in the selection's ink";
        if (c.translate)
            pictures::keep(list(), u"chat"_s, u"bubble-translation-selected"_s);
        else if (!c.backwards && c.from == u"quería"_s)
            pictures::keep(list(), u"chat"_s, u"bubble-text-selected"_s);
    }
}

// A double click picks the word under the pointer and a third click the
// whole text; Shift extends from where the selection began. A plain click
// picks nothing and leaves the keys where they were.
TEST_F(BubbleTextSelection, ClicksPickAWordThenTheWholeText)
{
    const QString text = u"Necesito la factura de marzo para mañana"_s;
    open({message(1, false, u"Hola"_s), message(2, false, text)}, 0, ConversationChannel::whatsapp, {560, 480});
    // A field of the window holds the keys, as the composer does.
    QLineEdit field(&list());
    field.setGeometry(4, list().height() - 30, 120, 26);
    field.show();
    activate();
    field.setFocus();
    const auto word = spanOf(*viewport(), u"factura"_s);
    ASSERT_TRUE(word);
    const QPointF inside = (word->start + word->end) / 2;

    click(viewport(), inside, 1000);
    EXPECT_EQ(list().view().selectedText(), QString());
    EXPECT_EQ(QApplication::focusWidget(), &field) << "a click leaves the keys where they were";

    textpicking::send(viewport(), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, 5000);
    textpicking::send(viewport(), QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, 5040);
    textpicking::send(viewport(), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, 5100);
    textpicking::send(viewport(), QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton, 5100);
    textpicking::send(viewport(), QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, 5140);
    EXPECT_EQ(list().view().selectedText(), u"factura"_s);
    EXPECT_EQ(QApplication::focusWidget(), &list().view());

    click(viewport(), inside, 5200);
    EXPECT_EQ(list().view().selectedText(), text);

    // Long after: a click puts the caret back, Shift+click extends from it.
    const auto month = spanOf(*viewport(), u"marzo"_s);
    ASSERT_TRUE(month);
    click(viewport(), word->start, 9000);
    EXPECT_EQ(list().view().selectedText(), QString());
    click(viewport(), month->end, 12'000, Qt::ShiftModifier);
    EXPECT_EQ(list().view().selectedText(), u"factura de marzo"_s);
    QTest::keyClick(&list().view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"factura de marzo"_s);

    // The menu's "Copiar" still copies the whole text.
    for (const auto &entry : list().menuFor(u"m2"_s)) {
        if (entry.text == u"Copiar"_s)
            list().trigger(u"m2"_s, entry);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // A press outside any text drops the selection.
    click(viewport(), QPointF(viewport()->width() / 2.0, 4), 20'000);
    EXPECT_EQ(list().view().selectedText(), QString());
}

// Pictures and documents open on a plain click as before, a document's link
// included; a drag that starts on a caption picks text and opens nothing,
// wherever it is let go.
TEST_F(BubbleTextSelection, PlainClicksOnPicturesAndLinksStillOpenThem)
{
    ConversationMessage photo = message(2, false, u"La caja llegó así"_s);
    photo.messageType = ConversationMessageType::image;
    photo.localMediaData = picture(Qt::darkCyan);
    ConversationMessage link = message(3, false, u"Le dejo el albarán"_s);
    link.messageType = ConversationMessageType::document;
    link.mediaURL = u"https://cdn.example.com/media/albaran.pdf"_s;
    open({message(1, false, u"Buenas"_s), photo, link}, 0, ConversationChannel::whatsapp, {560, 640});
    activate();
    QSignalSpy viewer(&list(), &WAMessageList::imageOpened);

    const QRect thumb = list().cellRect(u"m2"_s, WABubbleRow::CellKind::thumb);
    const QRect card = list().cellRect(u"m3"_s, WABubbleRow::CellKind::document);
    ASSERT_FALSE(thumb.isEmpty());
    ASSERT_FALSE(card.isEmpty());
    ASSERT_TRUE(viewport()->rect().contains(thumb) && viewport()->rect().contains(card));

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_TRUE(eventwaits::runUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0), QUrl(u"https://cdn.example.com/media/albaran.pdf"_s));

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, thumb.center());
    ASSERT_EQ(viewer.size(), 1);
    EXPECT_EQ(viewer.at(0).at(0).value<ConversationMessage>().id, 2);

    // From the caption up over the picture: text, not a click on the picture.
    const auto caption = spanOf(*viewport(), u"caja"_s);
    ASSERT_TRUE(caption);
    drag(viewport(), inFirst(*caption), thumb.center(), 30'000);
    EXPECT_EQ(viewer.size(), 1);
    EXPECT_EQ(list().view().selectedText(), u"La "_s) << "above the text the selection runs to its start";

    // A click on the text itself opens nothing either.
    click(viewport(), caption->end, 40'000);
    EXPECT_EQ(viewer.size(), 1);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(list().view().selectedText(), QString());
}
