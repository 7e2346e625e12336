// The template picker over a real chat and the backend stand-in: list,
// form, live preview, the send that reaches the backend, cancel and Escape,
// the loading and empty states and the closed-window notice.
#include "SheetsFixture.h"

#include "chat/views/sheets/WATemplatePicker.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SymbolView.h"

#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace sheetstest;

namespace {

// Opens the picker on a chat and follows it from loading to the list, the form or the empty state.
// The templates come from templatesRoute, and some tests replace that reply before opening,
// because opening is what asks for it. A send puts the message into the chat's view model, which
// delivers it through sendRoute. Sending and cancelling both call the same callback, counted in
// m_done, so the tests also look at the recorded requests to tell one from the other.
const QString templatesRoute = u"/api/conversations.php?action=templates_list"_s;
const QString sendRoute = u"/api/conversations.php?action=send"_s;

class Picker : public SheetsTest {
protected:
    // The picker is given the view model by the caller, so a test can open a second picker on the
    // same chat and see what the chat kept from the first. The callback only counts.
    std::unique_ptr<WATemplatePicker> open(WAChatViewModel &vm)
    {
        auto made = std::make_unique<WATemplatePicker>(vm, services(), [this] { ++m_done; });
        present(*made);
        return made;
    }
    // Waits for the loading state to end, whatever follows it. A failed load counts as loaded too,
    // so callers check content() next.
    static bool loaded(WATemplatePicker &p)
    {
        return eventwaits::runUntil([&] { return p.content() != WATemplatePicker::Content::loading; });
    }
    // Adds up over all the pickers a test opens, which is why a second close is expected to make
    // it 2.
    int m_done = 0;
};

} // namespace

TEST_F(Picker, ListFormVariablesAndEnviarSendsTheFilledTemplate)
{
    // Entered under the id of the chat opened below and before the picker exists, so that the
    // subtitle can show this name.
    m_addressBook.insert(6, u"Andrés (taller)"_s);
    WAChatViewModel &vm = chat(6);
    auto p = open(vm);
    // No wait has run since the picker was shown, so the reply cannot have been handled yet.
    EXPECT_EQ(p->content(), WATemplatePicker::Content::loading);
    ASSERT_TRUE(loaded(*p));
    ASSERT_EQ(p->content(), WATemplatePicker::Content::list);
    EXPECT_TRUE(pictures::showsText(*p, u"Enviar una plantilla"_s));
    EXPECT_TRUE(pictures::showsText(*p, u"Plantillas aprobadas por WhatsApp para Andrés (taller)"_s));
    EXPECT_TRUE(pictures::showsText(*p, u"Recordatorio Cita"_s));
    EXPECT_TRUE(pictures::showsText(*p, u"2 variables"_s));
    EXPECT_TRUE(pictures::showsText(*p, u"1 variable"_s));
    EXPECT_TRUE(pictures::showsText(*p, u"ES"_s));
    EXPECT_FALSE(p->sendButton()->isVisible()) << "no send button in the list";
    EXPECT_FALSE(p->backButton()->isVisible());
    pictures::Shots list = pictures::keep(*p, picturesFolder, u"template-list"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(list));
    EXPECT_TRUE(pictures::readable(*p, {}, {u"Plantillas aprobadas por WhatsApp para Andrés (taller)"_s}));

    // Return on the focused first row opens its form.
    p->templateRow(0)->setFocus();
    pressKey(p->templateRow(0), Qt::Key_Return);
    ASSERT_EQ(p->content(), WATemplatePicker::Content::form);
    EXPECT_TRUE(pictures::showsText(*p, u"Recordatorio Cita"_s));
    EXPECT_TRUE(pictures::showsText(*p, u"Rellena las variables y revisa la vista previa"_s));
    // Fields are looked up by the name inside the placeholder, so "1" is the field for {{1}}.
    QLineEdit *first = p->variableField(u"1"_s);
    QLineEdit *second = p->variableField(u"2"_s);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->hasFocus()) << "the first field takes the focus";
    EXPECT_EQ(first->placeholderText(), u"Valor de {{1}}"_s);
    EXPECT_FALSE(p->sendButton()->isEnabled());

    QTest::keyClicks(first, u"Ana"_s);
    EXPECT_EQ(p->filledBody(),
              u"Hola Ana, te recordamos tu cita el {{2}}. Responde a este mensaje si necesitas cambiarla."_s)
        << "an empty value keeps its placeholder";
    EXPECT_FALSE(p->sendButton()->isEnabled());
    // With the second value still missing, Return must neither send nor close; m_done staying at 0
    // shows both.
    pressKey(first, Qt::Key_Return);
    EXPECT_EQ(m_done, 0) << "Return does nothing while a value is missing";
    // The button and the preview judge the same value differently. Two spaces do not count as a
    // value for sending, yet the preview puts them in: the space after "el" plus these two gives
    // the three before the full stop.
    QTest::keyClicks(second, u"  "_s);
    EXPECT_FALSE(p->sendButton()->isEnabled()) << "spaces are no value";
    EXPECT_TRUE(p->filledBody().contains(u"cita el   ."_s)) << "but the preview shows them";
    // Removes the two spaces, so that the value is exactly " lunes 9". Its own leading space is
    // kept on purpose, to show that a value is not trimmed.
    second->clear();
    QTest::keyClicks(second, u" lunes 9"_s);
    EXPECT_TRUE(p->sendButton()->isEnabled());
    pictures::Shots form = pictures::keep(*p, picturesFolder, u"template-form"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(form));
    EXPECT_TRUE(pictures::readable(*p));
    EXPECT_TRUE(pictures::showsText(*p, u"VISTA PREVIA"_s));
    // Both values are filled in, so the preview no longer holds this placeholder; the one still
    // drawn belongs to the rest of the form.
    EXPECT_TRUE(pictures::showsText(*p, u"{{2}}"_s));

    pressKey(second, Qt::Key_Return);
    // Already 1 before the delivery is awaited: the picker finishes as soon as the message is in
    // the chat and does not wait for the backend.
    EXPECT_EQ(m_done, 1);
    // The two spaces before "lunes" are the template's own and the one typed.
    EXPECT_EQ(vm.messages().last().content,
              u"Hola Ana, te recordamos tu cita el  lunes 9. Responde a este mensaje si necesitas cambiarla."_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return vm.deliveriesInFlight() == 0; }));
    ASSERT_EQ(requestsTo(sendRoute).size(), 1);
    const QJsonObject body = jsonBody(requestsTo(sendRoute).first());
    EXPECT_EQ(body.value(u"content_sid"_s), u"HXdemo1"_s);
    // The variables travel as JSON text inside a JSON string, so they are parsed a second time.
    // Comparing objects keeps the order of the keys out of it.
    EXPECT_EQ(QJsonDocument::fromJson(body.value(u"content_variables"_s).toString().toUtf8()).object(),
              (QJsonObject{{u"1"_s, u"Ana"_s}, {u"2"_s, u" lunes 9"_s}}))
        << "values as typed";
}

// Uses one chat for two pickers: the first goes back from the form and is cancelled there, the
// second is closed from the list with Escape.
TEST_F(Picker, BackStartsAfreshAndCancelOrEscapeOnlyClose)
{
    WAChatViewModel &vm = chat(2);
    auto p = open(vm);
    ASSERT_TRUE(loaded(*p));
    p->templateRow(1)->click();
    QTest::keyClicks(p->variableField(u"1"_s), u"Luis"_s);
    p->backButton()->click();
    EXPECT_EQ(p->content(), WATemplatePicker::Content::list);
    EXPECT_TRUE(pictures::showsText(*p, u"Enviar una plantilla"_s));
    p->templateRow(1)->click();
    // Same row as before, so "Luis" would still be here if going back kept the values.
    EXPECT_EQ(p->variableField(u"1"_s)->text(), QString()) << "a new selection starts empty";
    EXPECT_TRUE(p->variableField(u"1"_s)->hasFocus());

    p->cancelButton()->click();
    EXPECT_EQ(m_done, 1);
    auto again = open(vm);
    // Read without waiting: the second picker finds the templates already held for this chat. The
    // single request counted below confirms it.
    EXPECT_EQ(again->content(), WATemplatePicker::Content::list) << "loaded once per chat: no spinner";
    pressKey(again.get(), Qt::Key_Escape);
    EXPECT_EQ(m_done, 2);
    EXPECT_EQ(requestsTo(templatesRoute).size(), 1);
    EXPECT_TRUE(requestsTo(sendRoute).isEmpty());
}

// The body holds {{9}} but the variables map is empty. Fields come from the map and not from the
// text, so there is nothing to fill in and the send button is on at once.
TEST_F(Picker, TemplateWithoutVariablesSendsAtOnce)
{
    const QByteArray reply = R"({"success":true,"contents":[{"sid":"HXbye","friendly_name":"DESPEDIDA_corta",
        "language":"","variables":{},"types":{"twilio/text":{"body":"Gracias por escribirnos. {{9}}"}},
        "_whatsapp_approval":{"status":"APPROVED"}}]})";
    m_server.sim().setReply(templatesRoute, {200, reply});
    WAChatViewModel &vm = chat(2);
    auto p = open(vm);
    ASSERT_TRUE(loaded(*p));
    // On failure the chat's toast is printed, since a failed load is reported there.
    ASSERT_EQ(p->content(), WATemplatePicker::Content::list) << vm.toast().value_or(QString()).toStdString();
    EXPECT_TRUE(pictures::showsNoText(*p, u"variables"_s));
    ASSERT_TRUE(p->templateRow(0));
    p->templateRow(0)->click();
    // The title is made from "DESPEDIDA_corta": the underscore becomes a space and each word gets
    // one capital, whatever its case was.
    EXPECT_TRUE(pictures::showsText(*p, u"Despedida Corta"_s));
    EXPECT_TRUE(pictures::showsNoText(*p, u"VARIABLES"_s));
    EXPECT_EQ(p->filledBody(), u"Gracias por escribirnos. {{9}}"_s) << "an unknown placeholder stays";
    EXPECT_TRUE(p->sendButton()->isEnabled());
    p->sendButton()->click();
    EXPECT_EQ(m_done, 1);
    ASSERT_TRUE(eventwaits::runUntil([&] { return vm.deliveriesInFlight() == 0; }));
    const QJsonObject body = jsonBody(requestsTo(sendRoute).last());
    EXPECT_EQ(body.value(u"content_sid"_s), u"HXbye"_s);
    EXPECT_FALSE(body.contains(u"content_variables"_s)) << "an empty map is not sent";
}

// Four templates with the same text, one for each shape of the approval data: missing, null,
// without a status, and rejected. Only an explicit refusal hides a template.
TEST_F(Picker, TemplatesWithoutApprovalDataAreOfferedAndRejectedOnesAreNot)
{
    // A backend that leaves the approval out (or its status) still has its
    // templates approved: without them a closed window could not be written to.
    const QByteArray reply = R"({"success":true,"contents":[
        {"sid":"HXa","friendly_name":"sin_aprobacion","language":"es","types":{"twilio/text":{"body":"Hola"}}},
        {"sid":"HXb","friendly_name":"aprobacion_nula","language":"es","types":{"twilio/text":{"body":"Hola"}},
         "_whatsapp_approval":null},
        {"sid":"HXc","friendly_name":"sin_estado","language":"es","types":{"twilio/text":{"body":"Hola"}},
         "_whatsapp_approval":{"name":"sin_estado"}},
        {"sid":"HXd","friendly_name":"rechazada","language":"es","types":{"twilio/text":{"body":"Hola"}},
         "_whatsapp_approval":{"status":"rejected"}}]})";
    m_server.sim().setReply(templatesRoute, {200, reply});
    WAChatViewModel &vm = chat(6, true);
    auto p = open(vm);
    ASSERT_TRUE(loaded(*p));
    ASSERT_EQ(p->content(), WATemplatePicker::Content::list);
    for (const QString &offered : {u"Sin Aprobacion"_s, u"Aprobacion Nula"_s, u"Sin Estado"_s})
        EXPECT_TRUE(pictures::showsText(*p, offered));
    EXPECT_TRUE(pictures::showsNoText(*p, u"Rechazada"_s));
    // The first row is the first template of the reply, "HXa". It lists no variables at all, which
    // works like an empty map, so it can be sent without filling anything in.
    p->templateRow(0)->click();
    p->sendButton()->click();
    ASSERT_TRUE(eventwaits::runUntil([&] { return vm.deliveriesInFlight() == 0; }));
    ASSERT_EQ(requestsTo(sendRoute).size(), 1);
    EXPECT_EQ(jsonBody(requestsTo(sendRoute).first()).value(u"content_sid"_s), u"HXa"_s);
}

// A failed load and its retry on the same view model. The picker itself shows just the empty
// state; that the load failed is told by the chat's toast.
TEST_F(Picker, FailedLoadShowsTheEmptyStateAndTheNextOpeningAsksAgain)
{
    m_server.sim().forceStatus(templatesRoute, 500, R"({"success":false})", 1);
    WAChatViewModel &vm = chat(2);
    auto p = open(vm);
    ASSERT_TRUE(loaded(*p));
    EXPECT_EQ(p->content(), WATemplatePicker::Content::empty);
    EXPECT_TRUE(pictures::showsText(*p, u"No hay plantillas aprobadas"_s));
    EXPECT_EQ(vm.toast(), u"No se pudieron cargar las plantillas"_s);
    pictures::Shots empty = pictures::keep(*p, picturesFolder, u"template-empty"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(empty));
    EXPECT_TRUE(pictures::readable(*p));

    // The text bubble at 34 in the chat's light grey, the two lines under it
    // in its secondary grey: the title in the default size, the hint at 12.
    auto *symbol = p->findChild<SymbolView *>(u"emptySymbol"_s);
    ASSERT_TRUE(symbol && symbol->isVisible());
    EXPECT_EQ(symbol->symbol(), u"text.bubble"_s);
    EXPECT_EQ(symbol->size(), QSize(34, 34));
    // Smoothed edges blend into the background, so the darkest pixel comes closest to the real
    // ink; the tolerance covers what is left of the blending.
    EXPECT_TRUE(pictures::near(pictures::darkestColour(empty.two, pictures::areaOf(*p, *symbol)),
                               ui::colorFromHex(u"8696A0"), 8));
    const struct {
        QString text;
        int pixelSize;
    } lines[] = {{u"No hay plantillas aprobadas"_s, 13},
                 {u"Créalas en el panel de administración → WhatsApp → Plantillas."_s, 12}};
    const QList<pictures::DrawnText> texts = pictures::drawnTexts(*p);
    for (const auto &line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        EXPECT_TRUE(pictures::showsText(texts, line.text));
        // The colour is checked twice, first as the text was drawn and then, two lines down, in
        // the pixels of the picture, where a small tolerance is needed.
        EXPECT_EQ(pictures::textColour(texts, line.text), ui::colorFromHex(u"667781"));
        const QRect ink = pictures::inkOf(*p, line.text);
        EXPECT_TRUE(pictures::near(pictures::darkestColour(empty.two, ink), ui::colorFromHex(u"667781"), 12));
        EXPECT_GT(ink.top(), pictures::areaOf(*p, *symbol).bottom()) << "under the symbol";
        for (const pictures::DrawnText &t : texts) {
            if (t.text == line.text) {
                EXPECT_EQ(t.font.pixelSize(), line.pixelSize);
            }
        }
    }
    // The first picker is destroyed but the view model stays, so the second request shows that the
    // chat does not keep a failed load, unlike the successful one that is asked for only once.
    p.reset();
    auto again = open(vm);
    ASSERT_TRUE(loaded(*again));
    EXPECT_EQ(again->content(), WATemplatePicker::Content::list);
    EXPECT_EQ(requestsTo(templatesRoute).size(), 2);
}

// The notice must show in the list and in the form for a chat whose window is closed, and be
// absent for another chat opened in the same way.
TEST_F(Picker, ClosedWindowNoticeFollowsTheChat)
{
    WAChatViewModel &open6 = chat(6, true);
    ASSERT_TRUE(open6.isWindowClosed());
    auto p = open(open6);
    ASSERT_TRUE(loaded(*p));
    EXPECT_TRUE(pictures::showsText(*p, u"Ventana de 24 h cerrada"_s));
    p->templateRow(2)->click();
    EXPECT_TRUE(pictures::showsText(*p, u"Ventana de 24 h cerrada"_s)) << "in form mode too";
    const auto &fields = p->findChildren<QLineEdit *>();
    // One field for each variable of the third template, and no other line edit in the picker.
    EXPECT_EQ(fields.size(), 3);
    pictures::Shots closed = pictures::keep(*p, picturesFolder, u"template-form-window-closed"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(closed));
    EXPECT_TRUE(pictures::readable(*p));
    p->cancelButton()->click();
    p.reset();

    // Gets the same second argument as chat 6, so the missing notice comes from the chat itself
    // and not from how it was opened.
    WAChatViewModel &open2 = chat(2, true);
    auto q = open(open2);
    ASSERT_TRUE(loaded(*q));
    EXPECT_TRUE(pictures::showsNoText(*q, u"Ventana de 24 h cerrada"_s));
}
