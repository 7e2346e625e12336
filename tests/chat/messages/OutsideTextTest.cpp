// Names, messages and error texts from customers and the server, where the
// chat shows them: as written, markup and all, never rendered.
#include "MessageListFixture.h"

#include "support/NotificationServer.h"
#include "support/OutsideText.h"
#include "support/Pictures.h"
#include "support/TestPaths.h"

#include "chat/platform/WANotifications.h"
#include "chat/views/conversation/WAPaneLabel.h"
#include "chat/views/messages/WABubbleRow.h"
#include "chat/views/messages/WAMessageListView.h"
#include "platform/DesktopNotifications.h"
#include "ui/Theme.h"

#include <QDir>
#include <QLabel>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;
using namespace msgtest;

// One markup string goes into a document's name, a failed send's error, the header label and a
// notification body, and each place is then probed for the text a user would see. The list and the
// header are set up first, since the probes run only in the loop at the end.
TEST_F(MessageListTest, MarkupFromOutsideShowsAsWrittenInEverySinkOfTheChat)
{
    const QString &markup = outsidetext::markup;
    ChatAttachment document;
    document.id = 400;
    document.messageId = 40;
    document.kind = u"document"_s;
    document.name = markup;
    document.size = 9;
    files().records = {document};
    ConversationMessage sent = message(40, false, QString());
    // The content is cleared instead of left as an empty string, so the document message carries
    // no text at all.
    sent.content.reset();
    sent.messageType = ConversationMessageType::document;
    ConversationMessage refused = message(41, true, u"¿Me confirmas la cita?"_s);
    refused.deliveryStatus = MessageDeliveryStatus::failed;
    refused.errorMessage = markup;
    open({sent, refused});
    const QString refusedRow = WAMessageItem{refused, true, false, {}}.id();
    // Checked before any tooltip is opened: if the row gave other words for the error, the later
    // mismatch would look like a rendering fault.
    ASSERT_EQ(WABubbleRow::failureText(refused), markup);

    WAPaneLabel header(ui::systemFont(15), Qt::black);
    header.resize(400, 24);
    header.setText(markup);
    header.show();

    NotificationServer server;
    ASSERT_TRUE(server.start());
    // A server that renders markup in bodies, as most desktops' do.
    server.setCapabilities({u"actions"_s, u"body"_s, u"body-markup"_s});
    // The capabilities are set before this client exists, so whatever it asks of the server finds
    // body-markup there. Locals are destroyed in reverse order, so chat goes before center, and
    // center before server.
    DesktopNotifications center(server.clientBus());
    WANotifications chat(center);

    // Numbers the saved pictures and rises only when a tooltip was found. With all tips present
    // they are 1 for the document, 2 for the failed mark and 3 for the header; if the document's
    // tip is missing, the failed mark's picture becomes 1.
    int tips = 0;
    const auto tipOf = [&tips](QWidget &widget, QPoint at, const QString &text) -> ::testing::AssertionResult {
        QLabel *tip = outsidetext::toolTipAt(widget, at);
        if (!tip)
            return ::testing::AssertionFailure() << "no tooltip";
        // Qt's tip does not survive a visit to the scale-2 screen: a plain grab.
        QDir().mkpath(testpaths::artifactsDir() + u"/chat-messages"_s);
        tip->grab().save(testpaths::artifactsDir() + u"/chat-messages/markup-tooltip-%1.png"_s.arg(++tips));
        // Whole, on one line as any other tooltip.
        ::testing::AssertionResult shown = pictures::showsText(*tip, text);
        // Hidden only after the text was read from the live label; the verdict is already kept in
        // shown.
        QToolTip::hideText();
        return shown;
    };
    // Each probe is held as a function, so it does its work when the loop calls it, in the order
    // listed, and not while the array is built.
    struct Sink {
        const char *what;
        std::function<::testing::AssertionResult()> shows;
    };
    const Sink sinks[] = {
        {"a document's name in its card's tooltip", [&]() -> ::testing::AssertionResult {
             const QRect card = list().cellRect(u"m40"_s, WABubbleRow::CellKind::document, 0);
             // An empty rectangle still has a centre, so without this check a missing card would
             // be reported as a missing tooltip.
             if (card.isEmpty())
                 return ::testing::AssertionFailure() << "no document card";
             return tipOf(*list().view().viewport(), card.center(),
                          u"Vista rápida de «"_s + markup + u"» (clic derecho: Guardar…)"_s);
         }},
        {"the server's error of a failed send in its mark's tooltip", [&]() -> ::testing::AssertionResult {
             const QRect mark = list().failedButtonRect(refusedRow);
             if (mark.isEmpty())
                 return ::testing::AssertionFailure() << "no failed mark";
             return tipOf(*list().view().viewport(), mark.center(), markup);
         }},
        {"the customer's name in the header's tooltip", [&] { return tipOf(header, QPoint(10, 10), markup); }},
        {"the customer's message in the desktop notification", [&]() -> ::testing::AssertionResult {
             // The server's capabilities are in before the first post.
             if (!eventwaits::runUntil([&] { return center.bodyIsMarkup(); }))
                 return ::testing::AssertionFailure() << "no capabilities";
             Conversation c;
             c.id = 7;
             c.channel = ConversationChannel::whatsapp;
             chat.post(c, u"Ana"_s, markup);
             if (!eventwaits::runUntil([&] { return !server.posted().isEmpty(); }))
                 return ::testing::AssertionFailure() << "nothing posted";
             // The posted body is expected to differ from the original, so it is compared only
             // after being turned into what a markup server would display. An escaped "&lt;b&gt;"
             // comes back as "<b>", while a raw tag would not survive.
             const QString shown = outsidetext::asMarkupServerShows(server.posted().last().body);
             if (shown != markup)
                 return ::testing::AssertionFailure() << "shows \"" << shown.toStdString() << "\"";
             return ::testing::AssertionSuccess();
         }},
    };
    // A failing sink does not stop the others, and its description is printed with the failure.
    for (const Sink &sink : sinks)
        EXPECT_TRUE(sink.shows()) << sink.what;
}

// A server without markup in bodies shows them as sent: nothing is escaped
// for it, or "&lt;" would show.
TEST(ChatNotificationBody, GoesAsWrittenToAServerWithoutMarkup)
{
    NotificationServer server;
    ASSERT_TRUE(server.start());
    DesktopNotifications center(server.clientBus());
    ASSERT_TRUE(eventwaits::runUntil([&] { return !center.bodyIsMarkup(); }));
    WANotifications chat(center);
    Conversation c;
    c.id = 7;
    c.channel = ConversationChannel::whatsapp;
    chat.post(c, u"Ana"_s, u"Tú & yo <3"_s);
    // Posting is asynchronous, and last() needs a list that is not empty, so the test stops here
    // if nothing arrives.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !server.posted().isEmpty(); }));
    // Compared directly, with no conversion in between. Both "&" and "<" are characters that
    // escaping would change: the ampersand alone would arrive as "&amp;".
    EXPECT_EQ(server.posted().last().body, u"Tú & yo <3"_s);
}
