// The new-chat sheet over the real inbox store and the backend stand-in:
// the number as the backend gets it, when "Enviar" may be pressed, the start
// with its failures, and a "Cancelar" that closes it while a chat it
// started still opens.
#include "SheetsFixture.h"

#include "chat/views/sheets/WANewChatSheet.h"
#include "model/PhoneNumber.h"
#include "ui/views/PillButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;
using namespace sheetstest;

namespace {

// Drives the sheet as a user would, by filling its fields and pressing buttons or keys. The
// results are then read from the sheet's own state, from the request recorded for startRoute and
// from m_opened, which collects the ids given to the opener. Replies come in through the event
// loop, so a test waits on a condition before it reads an outcome. Tests of a late reply hold it
// back first, close the sheet, then release it. The conversion of the typed number is tested on
// its own, without a sheet.
const QString startRoute = u"/api/conversations.php?action=start_whatsapp"_s;

class NewChat : public SheetsTest {
protected:
    // The opener given here only records the id and leaves the sheet alone, so a successful start
    // leaves it visible in these tests. The lambda captures the fixture, so the sheet must not
    // outlive it; each test keeps the pointer in a local, which is gone before the fixture is.
    std::unique_ptr<WANewChatSheet> sheet()
    {
        auto made = std::make_unique<WANewChatSheet>(services(), [this](qint64 id) { m_opened.append(id); });
        present(*made);
        return made;
    }
    // Replaces all three fields at once, so leaving out the name also clears one set earlier, and
    // a sheet can be filled again without traces of the previous case.
    static void fill(WANewChatSheet &s, const QString &phone, const QString &message, const QString &name = {})
    {
        s.phoneField()->setText(phone);
        s.nameField()->setText(name);
        s.messageField()->setPlainText(message);
    }
    // A list, not a single id, so that a second call of the opener would show as a size above 1.
    // Empty means the opener was never called.
    QList<qint64> m_opened;
};

} // namespace

// A leading + is kept and the separators are dropped. Without a +, a leading 00 turns into one,
// and any other number gets +34 in front: "600 111 222" becomes "+34600111222", while "0034 600
// 111 222" gives the same result and not a doubled 34.
TEST(NewChatNumber, LeadingDoubleZeroIsTheInternationalPrefixAndEveryNumeralCounts)
{
    struct Case {
        QString typed;
        QString sent;
    };
    const Case cases[] = {
        {u"600 111 222"_s, u"+34600111222"_s},
        {u"+44 20 7946 0958"_s, u"+442079460958"_s},
        {u"+34 (600) 11-12-22"_s, u"+34600111222"_s},
        // 00 is the international prefix, not part of a Spanish number.
        {u"0044 20 7946 0958"_s, u"+442079460958"_s},
        {u"0034 600 111 222"_s, u"+34600111222"_s},
        // Digits of other scripts, and other numerals, are kept as written.
        {u"٦٠٠ 111 222 333"_s, u"+34٦٠٠111222333"_s},
        {u"６００１１１２２２"_s, u"+34６００１１１２２２"_s},
        {u"+٣٤ ٦٠٠ ١١١ ٢٢٢"_s, u"+٣٤٦٠٠١١١٢٢٢"_s},
        {u"600 111 22½"_s, u"+3460011122½"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WANewChatSheet::normalisedPhone(c.typed), c.sent) << c.typed.toStdString();
    // The same rule asked of PhoneNumber directly, with the default country code passed in. The 00
    // already announces a country, so the 34 is not used and 44 stays in front.
    EXPECT_EQ(PhoneNumber(u"0044 20 7946 0958"_s).internationalForm(u"34"), u"+442079460958"_s);
}

// The rows stand on both sides of the limit, eight numerals and nine. Digits of a country code
// count too: "+34 (600)-11" has seven numerals, and its signs add none. In "600 111 22½" the
// fraction is the ninth.
TEST_F(NewChat, SendIsOfferedForNineNumeralsAndAMessageThatIsNotBlank)
{
    auto s = sheet();
    struct Case {
        QString phone;
        QString message;
        bool canSend;
    };
    // The two blank-looking messages differ on purpose: spaces and a tab count as nothing, but a
    // lone line break is enough to send.
    const Case cases[] = {
        {u"600 111 2"_s, u"Hola"_s, false},        // seven digits
        {u"600 111 22"_s, u"Hola"_s, false},       // eight
        {u"600 111 222"_s, u"Hola"_s, true},       // nine
        {u"+34 (600)-11"_s, u"Hola"_s, false},     // signs do not count
        {u"٦٠٠١١١٢٢٢"_s, u"Hola"_s, true},         // nine Arabic-Indic digits
        {u"٦٠٠١١١٢٢"_s, u"Hola"_s, false},         // eight
        {u"６００１１１２２２"_s, u"Hola"_s, true},  // nine fullwidth digits
        {u"600 111 22½"_s, u"Hola"_s, true},       // a fraction is a numeral too
        {u"600 111 222"_s, u"  \t "_s, false},     // blank message
        {u"600 111 222"_s, u"\n"_s, true},         // a line break is content
        {u"600 111 222"_s, QString(), false},
    };
    // One sheet serves all the rows, so the button must also go off again when a row that cannot
    // be sent follows one that can, as the fourth follows the third.
    for (const Case &c : cases) {
        fill(*s, c.phone, c.message);
        EXPECT_EQ(s->canSend(), c.canSend) << c.phone.toStdString() << " / " << c.message.toStdString();
        EXPECT_EQ(s->sendButton()->isEnabled(), c.canSend) << c.phone.toStdString();
    }
    // Return while disabled neither sends nor closes; what was typed stays.
    fill(*s, u"600 111"_s, u"Hola"_s);
    pressKey(s->phoneField(), Qt::Key_Return);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->phoneField()->text(), u"600 111"_s);
    // Return on the focused "Cancelar" presses it, even with a number that could be sent.
    fill(*s, u"600 111 222"_s, u"Hola"_s);
    // Number and message are both valid at this point, so a Return that reached "Enviar" instead
    // of the focused button would start a chat.
    s->cancelButton()->setFocus();
    pressKey(s->cancelButton(), Qt::Key_Return);
    EXPECT_FALSE(s->isVisible());
    // Covers the whole test: neither the Return with a short number nor the one on "Cancelar"
    // produced a request.
    EXPECT_TRUE(requestsTo(startRoute).isEmpty());
}

// The input is chosen so that any tidying would show: a 00 prefix that must be converted, a
// message ending in a line break and a name of two spaces, both of which must arrive untouched.
TEST_F(NewChat, EnviarStartsTheChatOnceAndHandsItsIdToTheOpener)
{
    auto s = sheet();
    fill(*s, u"0044 20 7946 0958"_s, u"Hola, ¿podemos hablar?\n"_s, u"  "_s);
    s->sendButton()->click();
    // Read straight after the click, before any wait: the sheet enters the sending state within
    // the click itself, not when the reply comes.
    EXPECT_TRUE(s->isSending());
    EXPECT_FALSE(s->sendButton()->isEnabled()) << "a second click starts nothing";
    // Qt ignores click() on a disabled button; the count of one request further down confirms it.
    s->sendButton()->click();
    // Must stop the test on failure, because first() on an empty list is not allowed.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !m_opened.isEmpty(); }));
    EXPECT_FALSE(s->isSending());
    ASSERT_EQ(requestsTo(startRoute).size(), 1);
    const QJsonObject body = jsonBody(requestsTo(startRoute).first());
    EXPECT_EQ(body.value(u"phone"_s).toString(), u"+442079460958"_s);
    EXPECT_EQ(body.value(u"body"_s).toString(), u"Hola, ¿podemos hablar?\n"_s) << "sent as typed";
    EXPECT_EQ(body.value(u"contact_name"_s).toString(), u"  "_s) << "a name of spaces goes as typed";
    EXPECT_TRUE(store().conversation(m_opened.first()).has_value()) << "the inbox holds it when it opens";
    EXPECT_TRUE(s->isVisible()) << "the opener closes the sheet";
    EXPECT_TRUE(quiet());
}

TEST_F(NewChat, ReturnInAFieldSendsAndAnEmptyNameIsLeftOut)
{
    auto s = sheet();
    fill(*s, u"611 204 318"_s, u"Buenos días"_s);
    // Pressed in the name field, which has no part in deciding whether the form can be sent.
    pressKey(s->nameField(), Qt::Key_Return);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !m_opened.isEmpty(); }));
    const QJsonObject body = jsonBody(requestsTo(startRoute).first());
    EXPECT_EQ(body.value(u"phone"_s).toString(), u"+34611204318"_s);
    // The key is missing altogether, not present with an empty value. Only a truly empty name is
    // left out; the two spaces of the previous test are sent.
    EXPECT_FALSE(body.contains(u"contact_name"_s));
    // The opener receives just an id, so an existing chat and a new one reach it in the same way.
    EXPECT_EQ(m_opened.first(), 1) << "Marta's chat already existed";
    EXPECT_TRUE(quiet());
}

// Two kinds of failure: a reply with an error text of its own, which is shown word for word, and
// one whose body is not JSON, where the sheet falls back to a general sentence with the status in
// brackets.
TEST_F(NewChat, FailuresAreShownUnderTheFormAndTheFieldsStay)
{
    auto s = sheet();
    fill(*s, u"600 111 222"_s, u"Hola"_s);
    m_server.sim().forceStatus(startRoute, 422, R"({"success":false,"error":"Número bloqueado"})", 1);
    s->sendButton()->click();
    // A failed start does not call the opener, so the end of the sending state is what the test
    // waits for.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !s->isSending(); }));
    EXPECT_EQ(s->error(), u"Número bloqueado"_s);
    EXPECT_TRUE(pictures::showsText(*s, u"Número bloqueado"_s));
    EXPECT_EQ(s->phoneField()->text(), u"600 111 222"_s);
    EXPECT_TRUE(s->sendButton()->isEnabled()) << "it can be sent again";
    pictures::keep(*s, picturesFolder, u"new-chat-error"_s);

    m_server.sim().forceStatus(startRoute, 500, "<html>", 1);
    s->sendButton()->click();
    // Checked before the second reply is awaited, so it is the click that clears the old text, not
    // the new result.
    EXPECT_FALSE(s->error().has_value()) << "a new send clears the last failure";
    ASSERT_TRUE(eventwaits::runUntil([&] { return !s->isSending(); }));
    EXPECT_EQ(s->error(), u"No se pudo iniciar el chat (500)"_s);
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(quiet());
}

// Swaps the fixture's store for one whose client points at a closed local port, so no HTTP reply
// ever comes and the sheet has to report a failure without a status.
TEST_F(NewChat, NetworkFailureSaysSinConexion)
{
    WAChatScreenServices s = services();
    APIClient::Config c;
    c.token = [] { return std::optional(u"x"_s); };
    c.baseURL = [] { return u"https://127.0.0.1:%1"_s.arg(closedLoopbackPort()); };
    c.demoActive = [] { return false; };
    c.timeout = std::chrono::milliseconds(3000);
    // Client, store and sheet are declared in the order in which they depend on each other. Locals
    // are destroyed in reverse, so the sheet goes before the store it uses, and the store before
    // the client whose address it was given.
    APIClient offline(c);
    WAInboxStore::Collaborators w;
    w.api = &offline;
    w.clock = &m_clock;
    w.log = &m_log;
    w.notices = &m_notices;
    w.prefs = &m_prefs;
    w.unread = &m_unread;
    w.keychain = &m_keychain;
    w.conversationsCache = &m_cache;
    WAInboxStore unreachable(w);
    s.store = &unreachable;
    WANewChatSheet sheet(s, [this](qint64 id) { m_opened.append(id); });
    present(sheet);
    fill(sheet, u"600 111 222"_s, u"Hola"_s);
    sheet.sendButton()->click();
    ASSERT_TRUE(eventwaits::runUntil([&] { return !sheet.isSending(); }));
    ASSERT_TRUE(sheet.error().has_value());
    // Only the start of the text is fixed here; what follows the colon is left open.
    EXPECT_TRUE(sheet.error()->startsWith(u"Sin conexión: "_s)) << sheet.error()->toStdString();
    EXPECT_TRUE(m_opened.isEmpty());
    // The client is a local of this test, so its requests are allowed to finish before it is
    // destroyed.
    EXPECT_TRUE(eventwaits::runUntil([&] { return offline.requestsInFlight() == 0; }));
}

TEST_F(NewChat, CancelarDuringAStartClosesAndTheChatItStartedStillReachesTheOpener)
{
    auto s = sheet();
    // Counts rejected() to show that "Cancelar" ends the dialog as a rejection, and exactly once.
    QSignalSpy rejected(s.get(), &QDialog::rejected);
    fill(*s, u"699 000 111"_s, u"Hola"_s);
    // Has to come before the click; otherwise the reply could arrive before "Cancelar" is pressed.
    m_server.sim().holdReplies(startRoute);
    s->sendButton()->click();
    // Waits until the backend has the request, so that the cancel falls after the start went out
    // and not before it.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !requestsTo(startRoute).isEmpty(); }));
    EXPECT_TRUE(s->cancelButton()->isEnabled()) << "Cancelar stays active while a start is on its way";
    s->cancelButton()->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(s->isVisible());
    EXPECT_FALSE(s->isSending());

    // The backend answers after all: the chat was made and its first message
    // sent, so the opener hears of it and shows it.
    const int cycles = m_cycles;
    // The cycle count was read before this release, so cycles completed while the reply was held
    // do not satisfy the wait below.
    m_server.sim().releaseHeld();
    ASSERT_TRUE(waitCycles(cycles + 1));
    EXPECT_TRUE(quiet());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(store().conversation(m_opened.first()).has_value());
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->error(), std::nullopt) << "the closed sheet shows nothing of it";
}

// Starts with Return in one field and cancels with Escape in another, so the key has to work from
// inside the message editor and not just on the sheet.
TEST_F(NewChat, EscapeCancelsEvenWhileSending)
{
    auto s = sheet();
    fill(*s, u"699 000 112"_s, u"Hola"_s);
    m_server.sim().holdReplies(startRoute);
    pressKey(s->phoneField(), Qt::Key_Return);
    ASSERT_TRUE(s->isSending());
    ASSERT_TRUE(eventwaits::runUntil([&] { return !requestsTo(startRoute).isEmpty(); }));
    pressKey(s->messageField(), Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible());
    const int cycles = m_cycles;
    m_server.sim().releaseHeld();
    ASSERT_TRUE(waitCycles(cycles + 1));
    EXPECT_TRUE(quiet());
    EXPECT_EQ(m_opened.size(), 1);
}

TEST_F(NewChat, AStartRefusedAfterCancelarOpensNothing)
{
    auto s = sheet();
    fill(*s, u"699 000 113"_s, u"Hola"_s);
    // Two settings work together here: this one decides what the reply will be, the hold below
    // decides when it arrives.
    m_server.sim().forceStatus(startRoute, 422, R"({"success":false,"error":"Número no válido"})");
    m_server.sim().holdReplies(startRoute);
    s->sendButton()->click();
    ASSERT_TRUE(eventwaits::runUntil([&] { return !requestsTo(startRoute).isEmpty(); }));
    s->cancelButton()->click();
    m_server.sim().releaseHeld();
    EXPECT_TRUE(quiet());
    // Closing the sheet does not silence the opener by itself, as the earlier tests show; here it
    // stays silent because the start was refused.
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_FALSE(s->isVisible());
}

// Return (or the keypad's Enter) is "Enviar" in the message too; Shift or
// Alt with it writes the line break a first message may hold.
TEST_F(NewChat, ReturnInTheMessageSendsAndShiftOrAltReturnBreaksTheLine)
{
    auto s = sheet();
    fill(*s, u"611 204 318"_s, u"Hola"_s);
    s->messageField()->setFocus();
    // setPlainText leaves the cursor at the start of the text. Without this move the line breaks
    // would land before "Hola" and the comparisons below would fail.
    s->messageField()->moveCursor(QTextCursor::End);
    // Qt reports the keypad's Enter as a key of its own, Key_Enter with KeypadModifier, so it
    // needs a row beside Return.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *what;
    } breaks[] = {
        {Qt::Key_Return, Qt::ShiftModifier, "Shift+Return"},
        {Qt::Key_Return, Qt::AltModifier, "Alt+Return"},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, "Shift+Enter on the keypad"},
    };
    // Mirrors what the editor should hold. After the three passes it is "Hola" with three line
    // breaks, which the request at the end must carry.
    QString typed = u"Hola"_s;
    for (const auto &b : breaks) {
        pressKey(s->messageField(), b.key, b.mods);
        typed += u'\n';
        EXPECT_EQ(s->messageField()->toPlainText(), typed) << b.what;
        EXPECT_FALSE(s->isSending()) << b.what << " sends nothing";
        EXPECT_TRUE(s->isVisible());
    }
    QTest::keyClicks(s->messageField(), u"¿Sigue en pie lo del jueves?"_s);
    typed += u"¿Sigue en pie lo del jueves?"_s;

    // With "Enviar" off (a number too short) Return does nothing at all.
    s->phoneField()->setText(u"611 204"_s);
    ASSERT_FALSE(s->sendButton()->isEnabled());
    // A plain text editor would normally write a line break on either key, so unchanged text shows
    // that the sheet takes the key even when it cannot send.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        pressKey(s->messageField(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(s->isSending());
        EXPECT_EQ(s->messageField()->toPlainText(), typed) << "no line break, nothing lost";
        EXPECT_EQ(s->phoneField()->text(), u"611 204"_s);
        EXPECT_TRUE(s->isVisible());
    }

    // With it on, Return in the message starts the chat with the message as written.
    s->phoneField()->setText(u"611 204 318"_s);
    pressKey(s->messageField(), Qt::Key_Return);
    EXPECT_TRUE(s->isSending());
    EXPECT_EQ(s->messageField()->toPlainText(), typed) << "Return wrote no line of its own";
    ASSERT_TRUE(eventwaits::runUntil([&] { return !m_opened.isEmpty(); }));
    ASSERT_EQ(requestsTo(startRoute).size(), 1) << "the keys before sent nothing";
    const QJsonObject body = jsonBody(requestsTo(startRoute).first());
    EXPECT_EQ(body.value(u"phone"_s).toString(), u"+34611204318"_s);
    EXPECT_EQ(body.value(u"body"_s).toString(), u"Hola\n\n\n¿Sigue en pie lo del jueves?"_s);
    EXPECT_TRUE(quiet());
}

TEST_F(NewChat, Pictures)
{
    auto s = sheet();
    // Taken before anything is typed, so this is the sheet as it first opens.
    pictures::Shots empty = pictures::keep(*s, picturesFolder, u"new-chat"_s);
    // The sheet keeps its width; only its height follows the content.
    EXPECT_EQ(s->width(), WANewChatSheet::sheetWidth);
    EXPECT_TRUE(pictures::sameAtBothScales(empty));
    EXPECT_TRUE(pictures::readable(*s));
    for (const QString &text : {u"Nuevo chat de WhatsApp"_s, u"Teléfono"_s, u"Nombre"_s, u"Primer mensaje"_s,
                                u"Cancelar"_s, u"Enviar"_s})
        EXPECT_TRUE(pictures::showsText(*s, text)) << text.toStdString();
    fill(*s, u"+34 600 111 222"_s, u"Hola, te escribo por tu reserva del jueves."_s, u"Lucía"_s);
    s->phoneField()->setFocus();
    pictures::keep(*s, picturesFolder, u"new-chat-filled"_s);
    EXPECT_TRUE(pictures::readable(*s));
}
