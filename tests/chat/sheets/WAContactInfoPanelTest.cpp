// The contact panel over a real chat, the marks and the inbox: what it
// shows per channel and status, and what each of its buttons does.
#include "SheetsFixture.h"

#include "chat/WAChatPrefs.h"
#include "chat/data/WAWindowStatus.h"
#include "chat/views/sheets/WAContactInfoPanel.h"

#include <QHBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace sheetstest;

namespace {

// The address that closes a conversation on the server. The archive test counts the requests made
// to it.
const QString closeRoute = u"/api/conversations.php?action=close"_s;

// Opens panels over the fixture's chats and counts the two callbacks a panel is given. The panels
// hold references to this object, so each test keeps its own in a local variable, which goes
// first.
class Panel : public SheetsTest {
protected:
    std::unique_ptr<WAContactInfoPanel> panel(WAChatViewModel &vm)
    {
        auto made = std::make_unique<WAContactInfoPanel>(vm, services(), [this] { ++m_transfers; },
                                                         [this] { ++m_closes; });
        made->resize(WAContactInfoPanel::panelWidth, 720);
        present(*made);
        return made;
    }
    // Lists the visible buttons in the fixed order of the names below, not in their order on
    // screen, so the expected lists must follow it too. A button that does not exist and one that
    // is hidden are both left out.
    static QStringList buttons(WAContactInfoPanel &p)
    {
        QStringList out;
        for (const QString &name : {u"call"_s, u"transfer"_s, u"mute"_s, u"archive"_s}) {
            if (auto *b = p.findChild<QAbstractButton *>(name); b && b->isVisible())
                out.append(name);
        }
        return out;
    }
    // Finds a row by its label. The marker for a missing row differs from an empty string, so a
    // row shown with an empty value can be told from no row at all.
    static QString value(WAContactInfoPanel &p, const QString &label)
    {
        for (const auto &[l, v] : p.detailRows()) {
            if (l == label)
                return v;
        }
        return u"<none>"_s;
    }
    // The panel redraws itself through posted events. After calling this, look a button up again
    // by name instead of using an earlier pointer, since the redraw may have replaced it.
    static bool redrawn() { return eventwaits::deliverPosted(); }

    int m_transfers = 0;
    int m_closes = 0;
};

// Created two days ago, so it lies outside a 24 h window as well as being closed. Email and
// language are left unset, unlike in voiceCall().
Conversation closedWhatsApp()
{
    Conversation c;
    c.id = 90;
    c.channel = ConversationChannel::whatsapp;
    c.contactName = u"Rosa Delgado"_s;
    c.contactPhone = u"+34 688 407 253"_s;
    c.status = ConversationStatus::closed;
    c.operatorId = 1;
    c.operatorName = u"Lucía Ferrer"_s;
    c.createdAt = QDateTime::currentDateTime().addDays(-2);
    return c;
}

// The same person in an active call. Email and language are set but empty, the case in which the
// panel hides one row and keeps the other.
Conversation voiceCall()
{
    Conversation c = closedWhatsApp();
    c.id = 5;
    c.channel = ConversationChannel::voice;
    c.status = ConversationStatus::active;
    c.contactEmail = u""_s;
    c.detectedLanguage = u""_s;
    return c;
}

} // namespace

// Only open windows are tried. Seconds are cut down to whole minutes: 12000 is 3 h and 1200 s,
// hence 20 min, and 59 gives 0 min. The hours appear from 3600 on, with their minutes even at 0.
// No figure, or a figure of 0, leaves the remainder out.
TEST(PanelWindow, WindowTextTable)
{
    const std::pair<std::optional<qint64>, QString> cases[] = {
        {std::nullopt, u"Abierta"_s},
        {0, u"Abierta"_s},
        {12000, u"Abierta · quedan 3 h 20 min"_s},
        {2700, u"Abierta · quedan 45 min"_s},
        {59, u"Abierta · quedan 0 min"_s},
        {30, u"Abierta · quedan 0 min"_s},
        {3600, u"Abierta · quedan 1 h 0 min"_s},
    };
    for (const auto &[seconds, text] : cases) {
        WAWindowStatus w;
        w.open = true;
        w.secondsRemaining = seconds;
        EXPECT_EQ(WAContactInfoPanel::windowStateText(w), text);
    }
}

TEST_F(Panel, RowsAndButtonsFollowChannelAndStatus)
{
    struct Case {
        // Each case sets either an id, for a chat the fixture knows, or a conversation built here.
        // With no id the loop reads built without a check, so a case with neither would be
        // undefined behaviour.
        std::optional<qint64> id;
        std::optional<Conversation> built;
        QStringList buttons;
        QString channel, status, handler;
        bool phoneLine;
    };
    // What the cases pin down: web chat has no call button and no phone line, a voice call cannot
    // be transferred, and a closed chat loses both transfer and archive. Muting is offered in all
    // of them.
    const Case cases[] = {
        {2, {}, {u"call"_s, u"transfer"_s, u"mute"_s, u"archive"_s}, u"WhatsApp"_s, u"Activa"_s, u"Lucía Ferrer"_s,
         true},
        {3, {}, {u"call"_s, u"transfer"_s, u"mute"_s, u"archive"_s}, u"WhatsApp"_s, u"IA"_s, u"Asistente IA"_s, true},
        {4, {}, {u"transfer"_s, u"mute"_s, u"archive"_s}, u"Chat web"_s, u"En espera"_s, u"Sin asignar"_s, false},
        {8, {}, {u"call"_s, u"transfer"_s, u"mute"_s, u"archive"_s}, u"SMS"_s, u"Activa"_s, u"Lucía Ferrer"_s, true},
        {{}, voiceCall(), {u"call"_s, u"mute"_s, u"archive"_s}, u"Llamada"_s, u"Activa"_s, u"Lucía Ferrer"_s, true},
        {{}, closedWhatsApp(), {u"call"_s, u"mute"_s}, u"WhatsApp"_s, u"Cerrada"_s, u"Lucía Ferrer"_s, true},
    };
    for (const Case &c : cases) {
        WAChatViewModel &vm = c.id ? chat(*c.id) : chatOf(*c.built);
        auto p = panel(vm);
        const std::string at = std::to_string(vm.conversation().id);
        EXPECT_EQ(buttons(*p), c.buttons) << at;
        EXPECT_EQ(value(*p, u"Canal"_s), c.channel) << at;
        EXPECT_EQ(value(*p, u"Estado"_s), c.status) << at;
        EXPECT_EQ(value(*p, u"Atiende"_s), c.handler) << at;
        EXPECT_EQ(value(*p, u"Ventana 24 h"_s), u"<none>"_s) << at << ": not fetched yet";
        EXPECT_EQ(p->findChild<QWidget *>(u"phone"_s) != nullptr, c.phoneLine) << at;
        // The display name is passed as a text that may not fit whole; the rest of the panel has
        // to be readable.
        EXPECT_TRUE(pictures::readable(*p, {}, {p->displayName()})) << at;
    }
    // Languages: English for the assistant's chat; an empty code still shows the row.
    EXPECT_EQ(value(*panel(chat(3)), u"Idioma"_s), u"English"_s);
    auto voice = panel(chatOf(voiceCall()));
    EXPECT_EQ(value(*voice, u"Idioma"_s), QString());
    EXPECT_EQ(value(*voice, u"Email"_s), u"<none>"_s) << "an empty email hides its row";
}

TEST_F(Panel, WindowRowOnlyForWhatsAppOnceKnown)
{
    // The true asks for the chat with its window status known; the table test above opens the same
    // chat without it and finds no row. Only the start of the text is compared, because the time
    // left depends on when the test runs.
    auto open2 = panel(chat(2, true));
    const QString window = value(*open2, u"Ventana 24 h"_s);
    EXPECT_TRUE(window.startsWith(u"Abierta · quedan "_s)) << window.toStdString();
    auto closed6 = panel(chat(6, true));
    EXPECT_EQ(value(*closed6, u"Ventana 24 h"_s), u"Cerrada"_s);
    // Opened in the same way as the two WhatsApp chats, so the missing row comes from the channel.
    auto sms = panel(chat(8, true));
    EXPECT_EQ(value(*sms, u"Ventana 24 h"_s), u"<none>"_s);
}

TEST_F(Panel, LlamarTransferirCerrarAndTheMuteToggle)
{
    // The name goes in before the chat is opened. It then has to win over the conversation's own
    // name, both in the panel and in the call that is placed.
    m_addressBook.insert(2, u"Javier (El Olivo)"_s);
    WAChatViewModel &vm = chat(2);
    auto p = panel(vm);
    EXPECT_TRUE(pictures::showsText(*p, u"Javier (El Olivo)"_s)) << "the address book's name first";
    p->findChild<QAbstractButton *>(u"call"_s)->click();
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls.first(), (QPair<QString, QString>{u"+34 622 518 904"_s, u"Javier (El Olivo)"_s}));
    p->findChild<QAbstractButton *>(u"transfer"_s)->click();
    EXPECT_EQ(m_transfers, 1);
    p->findChild<QAbstractButton *>(u"close"_s)->click();
    EXPECT_EQ(m_closes, 1);

    QSignalSpy changed(&store(), &WAInboxStore::changed);
    auto *mute = p->findChild<QAbstractButton *>(u"mute"_s);
    // Works the toggle from the keyboard, Space first and Return later, so both keys are covered
    // as well as the focus they need.
    mute->setFocus();
    pressKey(mute, Qt::Key_Space);
    EXPECT_TRUE(m_prefs.muted().contains(2));
    EXPECT_GE(changed.count(), 1) << "the inbox redraws its rows";
    ASSERT_TRUE(redrawn());
    // The label names what the next press will do: Activar while the chat is muted, Silenciar once
    // it is not.
    EXPECT_EQ(p->findChild<QAbstractButton *>(u"mute"_s)->accessibleName(), u"Activar"_s);
    EXPECT_TRUE(p->findChild<QAbstractButton *>(u"mute"_s)->hasFocus()) << "the focus stays on the toggle";
    pictures::Shots muted = pictures::keep(*p, picturesFolder, u"contact-panel-muted"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(muted));
    pressKey(p->findChild<QAbstractButton *>(u"mute"_s), Qt::Key_Return);
    ASSERT_TRUE(redrawn());
    EXPECT_FALSE(m_prefs.muted().contains(2));
    EXPECT_EQ(p->findChild<QAbstractButton *>(u"mute"_s)->accessibleName(), u"Silenciar"_s);
}

TEST_F(Panel, ArchiveArmsThenClosesOnASecondClick)
{
    WAChatViewModel &vm = chat(2);
    auto p = panel(vm);
    // Looks the button up at every use, because the redraw after each step may put another in its
    // place, and once the chat is closed there is none.
    const auto archive = [&] { return p->findChild<QAbstractButton *>(u"archive"_s); };
    archive()->click();
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(archive()->accessibleName(), u"Confirmar cierre"_s);
    EXPECT_TRUE(pictures::showsText(*p, u"Confirmar cierre"_s));
    pictures::keep(*p, picturesFolder, u"contact-panel-armed"_s);
    archive()->click(); // the same double click
    // The clock has not moved since the first click, so this one counts as part of it: no request
    // goes out and the button stays armed. After the 1000 ms below, a click is taken as the
    // confirmation.
    ASSERT_TRUE(redrawn());
    EXPECT_TRUE(requestsTo(closeRoute).isEmpty());
    EXPECT_EQ(archive()->accessibleName(), u"Confirmar cierre"_s);

    m_clock.advance(std::chrono::milliseconds(1000));
    archive()->click();
    // The status changes only when the server's answer arrives, so the test waits for it before
    // letting the panel redraw.
    ASSERT_TRUE(eventwaits::runUntil([&] { return vm.conversation().status == ConversationStatus::closed; }));
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(requestsTo(closeRoute).size(), 1);
    EXPECT_EQ(archive(), nullptr) << "a closed chat has no archive button";
    EXPECT_EQ(value(*p, u"Estado"_s), u"Cerrada"_s);
    EXPECT_EQ(p->findChild<QAbstractButton *>(u"transfer"_s), nullptr);
    EXPECT_TRUE(quiet());
}

TEST_F(Panel, ArmingLapsesAfterSixSeconds)
{
    WAChatViewModel &vm = chat(2);
    auto p = panel(vm);
    // Arms the chat through the store and not through the panel's button. The armed state lives in
    // the store, so the panel has to follow it whichever place it was set from.
    store().armClose(2);
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(p->findChild<QAbstractButton *>(u"archive"_s)->accessibleName(), u"Confirmar cierre"_s)
        << "armed from the header menu";
    m_clock.advance(std::chrono::seconds(6));
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(p->findChild<QAbstractButton *>(u"archive"_s)->accessibleName(), u"Archivar chat"_s);
}

TEST_F(Panel, Pictures)
{
    WAChatViewModel &vm = chat(3, true);
    // The panel is laid out inside a plain parent here, while the other tests show it as a window
    // of its own. Its two callbacks do nothing, as no button is pressed.
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    layout->setContentsMargins({});
    auto *p = new WAContactInfoPanel(vm, services(), [] {}, [] {}, &host);
    layout->addWidget(p);
    host.resize(WAContactInfoPanel::panelWidth, 760);
    present(host);
    ASSERT_TRUE(redrawn());
    pictures::Shots shots = pictures::keep(host, picturesFolder, u"contact-panel"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(host));
    for (const QString &t : {u"Info. del contacto"_s, u"Lucas Navarro"_s, u"+34 655 871 032"_s, u"Llamar"_s,
                             u"Transferir"_s, u"Silenciar"_s, u"Canal"_s, u"Asistente IA"_s, u"Archivar chat"_s})
        EXPECT_TRUE(pictures::showsText(host, t)) << t.toStdString();
    // The sections are white on the panel's grey.
    EXPECT_TRUE(pictures::dominantIs(shots.one, QRect(0, 70, 300, 20), Qt::white));
}
