// One chat's pane against the backend stand-in: the composer and its draft,
// the 24-hour rule, the header's menus, the banners, the sheets and panel,
// the failed-send dialog, picked and dropped files, and pictures of each state.
#include "ConversationFixture.h"

#include "chat/WAChatPrefs.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/conversation/WAComposerBar.h"
#include "chat/views/conversation/WAConversationBanners.h"
#include "chat/views/conversation/WAConversationHeader.h"
#include "chat/views/conversation/WAEmojiPalette.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/sheets/WAContactInfoPanel.h"
#include "chat/views/sheets/WAMediaViewer.h"
#include "chat/views/sheets/WATemplatePicker.h"
#include "chat/views/sheets/WAToast.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "support/Pictures.h"
#include "ui/QtTranslations.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SheetKit.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace convtest;

namespace {

// Asks whether the widget would show if its root did, so it also answers for a pane whose window
// was never shown. A missing widget counts as not shown.
bool shown(const QWidget *w, const QWidget *root)
{
    return w && w->isVisibleTo(root);
}

QStringList buttonTexts(const QMessageBox &box)
{
    QStringList out;
    for (const QAbstractButton *b : box.buttons())
        out.append(b->text());
    // A message box orders its buttons by platform and style; sorted, the texts compare the same
    // everywhere.
    out.sort();
    return out;
}

// Returns nullptr when no button has that exact text. Texts must match the Spanish labels letter
// for letter.
QAbstractButton *button(const QMessageBox &box, const QString &text)
{
    for (QAbstractButton *b : box.buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class ConversationView : public ConversationTest {
protected:
    // Looked up on each call, because open() replaces the pane and its editor with it.
    WAComposerTextView *editor() { return m_view->composer()->editor(); }
    QMenu &menu()
    {
        // Built anew each time so it reflects the present state. The previous menu is destroyed
        // here, so an action or submenu taken from it is not to be used after the next call to
        // menu() or choose().
        m_menu = std::make_unique<QMenu>();
        m_view->header()->populateMenu(*m_menu);
        return *m_menu;
    }
    void choose(const QString &text)
    {
        QAction *a = entry(menu(), text);
        // A failed assertion leaves only this helper, and the test goes on after it.
        ASSERT_NE(a, nullptr) << text.toStdString();
        a->trigger();
        QCoreApplication::processEvents();
    }
    // The dialogs on screen, over any window.
    static QList<QDialog *> shownDialogs()
    {
        // Goes through the top-level windows of the whole process, so a dialog is found whatever
        // its parent, and one left behind by an earlier step shows up too.
        QList<QDialog *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                out.append(d);
        }
        return out;
    }
    template <typename T>
    static T *shownDialog()
    {
        // The first visible dialog of the wanted type, or nullptr; other dialogs that are up do
        // not get in the way.
        for (QDialog *d : shownDialogs()) {
            if (auto *found = qobject_cast<T *>(d))
                return found;
        }
        return nullptr;
    }
    // The window answers a click, given to it as the window system does (a
    // sheet on it keeps it back): the header's contact block opens the side
    // panel, and a second click closes it again.
    ::testing::AssertionResult takesAClick()
    {
        QAbstractButton *contact = m_view->header()->contactButton();
        // Worked out in window coordinates because the click goes to the window's handle. Sent
        // straight to the button it would skip the check for a modal sheet, which is what this
        // helper measures.
        const QPoint at = contact->mapTo(m_window.get(), contact->rect().center());
        const bool before = m_view->showInfo();
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        // A panel that did not change means the click was kept back. Returning here leaves out the
        // second click, which has nothing to undo.
        if (m_view->showInfo() == before)
            return ::testing::AssertionFailure() << "the click never reached the window";
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    }
    // Counts the requests that arrived on either upload route, whatever they were answered, so a
    // refused upload would count as well. The cast is there because the server's request log is
    // reached through sim() from a const method.
    int uploads() const
    {
        int n = 0;
        for (const auto &r : const_cast<BackendServer &>(m_server).sim().requests()) {
            if (r.method == "POST" && (r.route.contains(u"attachments"_s) || r.route == actionRoute("upload_media")))
                ++n;
        }
        return n;
    }
    std::unique_ptr<QMenu> m_menu;
};

// ---- composer ------------------------------------------------------------------------------

TEST_F(ConversationView, ComposerKeepsTheDraftSendsOnReturnAndEscapeKeepsTheText)
{
    // Stored before the pane exists, so the text can only have come from the store. The typing
    // below then continues at its end: "Hola " and "Javier" give "Hola Javier" in the editor and
    // in the store.
    store().screen().setDraft(2, u"Hola "_s);
    open(2);
    EXPECT_EQ(editor()->toPlainText(), u"Hola "_s);
    QTest::keyClicks(editor(), u"Javier"_s);
    EXPECT_EQ(store().drafts().value(2), u"Hola Javier"_s);
    EXPECT_TRUE(shown(m_view->composer()->sendButton(), m_view));
    // With Shift, Return breaks the line instead of sending. The count of zero after Escape covers
    // both keys.
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor(), u"que tal?"_s);
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(m_view->text(), u"Hola Javier\nque tal?"_s) << "Escape never throws typed text away";
    EXPECT_EQ(count("send"), 0);

    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(settled());
    EXPECT_EQ(count("send"), 1);
    // The line break typed with Shift reaches the server unchanged, so the body is compared whole.
    EXPECT_EQ(lastBody("send").value(u"content"_s).toString(), u"Hola Javier\nque tal?"_s);
    EXPECT_EQ(editor()->toPlainText(), QString());
    EXPECT_EQ(store().drafts().value(2), QString()) << "an emptied composer stores the empty text";
    EXPECT_FALSE(shown(m_view->composer()->sendButton(), m_view));

    // Blank text shows no send button and Return sends nothing.
    QTest::keyClicks(editor(), u"   "_s);
    EXPECT_FALSE(shown(m_view->composer()->sendButton(), m_view));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(count("send"), 1);

    // The send button goes the same way as Return.
    editor()->setPlainText(u"Con el botón"_s);
    // The count goes from 1 to 2: one message by key, one by button, and none for the blank text
    // in between.
    m_view->composer()->sendButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(count("send"), 2);

    // A new pane for the same conversation starts with the last text typed.
    QTest::keyClicks(editor(), u"borrador"_s);
    open(2);
    EXPECT_EQ(editor()->toPlainText(), u"borrador"_s);
}

// Conversation 6 is outside its 24 hours. A send has to be refused before any request leaves, with
// the text kept; whether templates are offered as well depends on the tools.
TEST_F(ConversationView, ClosedWindowRefusesTheSendAndOffersTemplates)
{
    open(6);
    // The store's answer may also be unknown; comparing it with true fails for unknown as well as
    // for false.
    ASSERT_EQ(store().supportsWhatsAppTools(), true);
    WAConversationBanners *banners = m_view->banners();
    EXPECT_EQ(banners->shownBanners(), QList<QWidget *>{banners->windowBanner()});
    EXPECT_EQ(editor()->placeholder(), u"Ventana de 24 h cerrada: elige una plantilla"_s);

    QTest::keyClicks(editor(), u"Sigues ahi?"_s);
    QTest::keyClick(editor(), Qt::Key_Return);
    // The refusal and the picker are separate results of the same Return key: the toast explains,
    // the sheet offers the way on.
    EXPECT_EQ(m_view->toasts().first()->text(),
              u"La ventana de 24 h está cerrada: no se ha enviado. Elige una plantilla."_s);
    EXPECT_TRUE(m_view->showTemplates());
    ASSERT_NE(m_view->templatePicker(), nullptr);
    EXPECT_TRUE(m_view->templatePicker()->isModal() || m_view->templatePicker()->windowModality() == Qt::WindowModal);
    EXPECT_EQ(m_view->text(), u"Sigues ahi?"_s) << "the text stays for a template";
    EXPECT_EQ(count("send"), 0);

    // The picker reports it is done: it closes.
    m_view->sheetActions().templatesDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_view->showTemplates());
    EXPECT_EQ(m_view->templatePicker(), nullptr);

    // The banner's button opens it again; closing the sheet clears the flag.
    banners->templateButton()->click();
    ASSERT_NE(m_view->templatePicker(), nullptr);
    // Rejecting the dialog is the other way out, taken without the pane's templatesDone action;
    // the flag has to follow here too, or the pane would go on believing the sheet is open.
    m_view->templatePicker()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_view->showTemplates());

    // Without the tools: the toast only, and no template button.
    store().setSupportsWhatsAppTools(false);
    // Emptied first, so that the text found after the next Return must come from that second
    // refusal.
    m_view->toasts().first()->setText(std::nullopt);
    EXPECT_FALSE(shown(banners->templateButton(), m_view));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(m_view->toasts().first()->text().has_value());
    EXPECT_FALSE(m_view->showTemplates());
    EXPECT_EQ(count("send"), 0);
}

// Opens the picker in four ways and leaves it in four ways. After each, no dialog may remain and
// the window has to answer clicks again; a sheet that vanished but kept its modality would pass
// the first check and fail the second.
TEST_F(ConversationView, TemplatePickerClosesOnEveryPathAndTheWindowTakesTheNextClick)
{
    open(6);
    // Shows that the click works with no sheet up; without it, a refused click further down would
    // prove nothing.
    ASSERT_TRUE(takesAClick());
    // The menu lives only for this call, so the entry is triggered before it goes.
    const auto attachEntry = [this] {
        QMenu attach;
        m_view->composer()->populateAttachMenu(attach);
        entry(attach, u"Plantilla…"_s)->trigger();
    };
    const struct {
        const char *path;
        std::function<void()> openIt;
        std::function<void(WATemplatePicker &)> finish;
        bool sends;
    } cases[] = {
        {"Cancelar",
         [this] {
             // Goes through the refused send: the text cannot leave outside the window, so Return
             // brings up the picker.
             m_view->setText(u"Sigues ahí?"_s);
             QTest::keyClick(editor(), Qt::Key_Return);
         },
         [](WATemplatePicker &p) { QTest::mouseClick(p.cancelButton(), Qt::LeftButton); }, false},
        {"Escape", [this] { m_view->banners()->templateButton()->click(); },
         [](WATemplatePicker &p) { QTest::keyClick(&p, Qt::Key_Escape); }, false},
        {"the window's close", attachEntry, [](WATemplatePicker &p) { p.close(); }, false},
        {"Enviar plantilla", [this] { choose(u"Enviar plantilla…"_s); },
         [](WATemplatePicker &p) {
             // The rows appear once the templates have been loaded, so the click has to wait. Rows
             // count from 0, so row 1 is the second template, the one the check after the loop
             // expects in the request.
             ASSERT_TRUE(eventwaits::runUntil([&] { return p.templateRow(1) != nullptr; }));
             QTest::mouseClick(p.templateRow(1), Qt::LeftButton);
             // The template's variable is filled in before its send button is clicked.
             QTest::keyClicks(p.variableField(u"1"_s), u"Lucia"_s);
             QTest::mouseClick(p.sendButton(), Qt::LeftButton);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Taken anew for each case, so a case answers only for its own requests: the first three
        // add 0, the last adds 1.
        const int sends = count("send");
        c.openIt();
        ASSERT_TRUE(eventwaits::runUntil([this] { return m_view->templatePicker() != nullptr; }));
        // Looked up among the dialogs on screen, not through the pane, so a picker that the pane
        // holds but never showed would fail here.
        WATemplatePicker *picker = shownDialog<WATemplatePicker>();
        ASSERT_NE(picker, nullptr);
        EXPECT_FALSE(takesAClick()) << "the sheet holds the window while it is up";
        c.finish(*picker);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(shownDialogs().isEmpty());
        EXPECT_FALSE(m_view->showTemplates());
        EXPECT_TRUE(takesAClick());
        EXPECT_EQ(count("send"), sends + (c.sends ? 1 : 0));
    }
    EXPECT_EQ(lastBody("send").value(u"content_sid"_s).toString(), u"HXdemo2"_s);
    // A picker opened again after all that works as the first did.
    m_view->banners()->templateButton()->click();
    // Also catches a pane that kept something of an earlier picker: four have come and gone before
    // this one.
    ASSERT_NE(shownDialog<WATemplatePicker>(), nullptr);
    QTest::mouseClick(shownDialog<WATemplatePicker>()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(shownDialogs().isEmpty());
}

// Runs the pane's other sheets through the same cycle: open, one dialog up, clicks held back,
// finish, clicks answered. Photo and failed message are built here and given to the pane by
// signal, so neither has to exist in the chat.
TEST_F(ConversationView, EverySheetOfThePaneClosesAndGivesTheWindowBack)
{
    ConversationMessage photo;
    photo.id = 77;
    photo.conversationId = 2;
    photo.messageType = ConversationMessageType::image;
    photo.senderName = u"Javier Ortega"_s;
    photo.createdAt = QDateTime::currentDateTime();
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The PNG is written straight into the message's own media bytes, so the viewer has its
    // picture in the message itself.
    QBuffer buffer(&photo.localMediaData.emplace());
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Has a server id and no local one, so its dialog has just the "Cancelar" button that the last
    // case clicks.
    ConversationMessage failed;
    failed.id = 78;
    failed.conversationId = 2;
    failed.errorMessage = u"Número no válido"_s;

    open(2);
    const struct {
        const char *sheet;
        std::function<void()> openIt;
        std::function<void(QDialog &)> finish;
    } cases[] = {
        {"transfer, Cancelar", [this] { choose(u"Transferir a un compañero…"_s); },
         [](QDialog &d) { QTest::mouseClick(static_cast<WATransferSheet &>(d).cancelButton(), Qt::LeftButton); }},
        {"transfer, a pick",
         [this] { choose(u"Transferir a un compañero…"_s); },
         [](QDialog &d) {
             // The cast is unchecked: each finish step relies on its own openIt having brought up
             // that kind of dialog.
             auto &sheet = static_cast<WATransferSheet &>(d);
             ASSERT_NE(sheet.aiEntry(), nullptr);
             QTest::mouseClick(sheet.aiEntry(), Qt::LeftButton);
         }},
        {"photo viewer, Cerrar", [&] { Q_EMIT m_view->messageList()->imageOpened(photo); },
         [](QDialog &d) { QTest::mouseClick(static_cast<WAMediaViewer &>(d).closeButton(), Qt::LeftButton); }},
        {"photo viewer, Escape", [&] { Q_EMIT m_view->messageList()->imageOpened(photo); },
         [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"failed message, Cancelar", [&] { Q_EMIT m_view->messageList()->failedMessageClicked(failed); },
         [](QDialog &d) { QTest::mouseClick(button(static_cast<QMessageBox &>(d), u"Cancelar"_s), Qt::LeftButton); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheet);
        c.openIt();
        QCoreApplication::processEvents();
        const QList<QDialog *> up = shownDialogs();
        // Exactly one, since the next steps take the first and cast it. A sheet left by the
        // previous case would make it two.
        ASSERT_EQ(up.size(), 1);
        EXPECT_FALSE(takesAClick());
        c.finish(*up.first());
        ASSERT_TRUE(settled());
        EXPECT_TRUE(shownDialogs().isEmpty());
        EXPECT_TRUE(takesAClick());
    }
    // With the dialogs gone the pane's own state has to be empty too, otherwise it would still
    // count a sheet as open.
    EXPECT_FALSE(m_view->showTransfer());
    EXPECT_EQ(m_view->viewerMessage(), std::nullopt);
    EXPECT_EQ(m_view->failedDetail(), std::nullopt);
    // Of the two transfer cases only the pick sends anything; cancelling must not hand the chat
    // over.
    EXPECT_EQ(count("transfer_to_ai"), 1);
}

// ---- header --------------------------------------------------------------------------------

TEST_F(ConversationView, HeaderMenuOffersWhatEachConversationAllows)
{
    const QString translation = u"▸ Traducción"_s;
    struct Case {
        const char *name;
        // A function, because the table is built before the refresh below: chat 90 is archived and
        // is not in the store until then, and reading it earlier would open an empty optional.
        std::function<Conversation()> conversation;
        // Without a value the store is left as it is. The case with unknown tools therefore has to
        // come first, as the answer set by a later case stays for those after it.
        std::optional<bool> tools;
        QStringList menu;
        bool call;
    };
    // Changes a copy and leaves the store alone. The id and the change are captured by value
    // because the returned function runs after this one has ended.
    const auto changed = [this](qint64 id, const std::function<void(Conversation &)> &change) {
        return [this, id, change] {
            Conversation c = *store().conversation(id);
            change(c);
            return c;
        };
    };
    const auto same = [this](qint64 id) { return [this, id] { return *store().conversation(id); }; };
    // The part that each menu shares; archiving is apart because an archived chat cannot be
    // archived again.
    const QStringList tail{u"—"_s, translation, u"—"_s, u"Silenciar"_s, u"Marcar como no leído"_s};
    const QStringList archive{u"—"_s, u"Archivar chat…"_s};
    // Each entry follows from the chat's state: chat 2 is already ours and has no "Atender este
    // chat", chat 3 is with the assistant and has no "Pasar al asistente IA", and templates need
    // both WhatsApp and the tools. The web chat has a number and still expects no call button.
    const Case cases[] = {
        {"waiting WhatsApp, tools unknown", same(1), std::nullopt,
         QStringList{u"Info. del contacto"_s, u"Transferir a un compañero…"_s, u"Pasar al asistente IA"_s} + tail
             + archive,
         true},
        {"waiting WhatsApp, tools on", same(1), true,
         QStringList{u"Info. del contacto"_s, u"Transferir a un compañero…"_s, u"Pasar al asistente IA"_s,
                     u"Atender este chat"_s, u"Enviar plantilla…"_s}
             + tail + archive,
         true},
        {"own WhatsApp chat", same(2), true,
         QStringList{u"Info. del contacto"_s, u"Transferir a un compañero…"_s, u"Pasar al asistente IA"_s,
                     u"Enviar plantilla…"_s}
             + tail + archive,
         true},
        {"archived WhatsApp chat", same(90), true, QStringList{u"Info. del contacto"_s} + tail, true},
        {"open unassigned voice", changed(1, [](Conversation &c) { c.channel = ConversationChannel::voice; }), true,
         QStringList{u"Info. del contacto"_s, u"Atender este chat"_s} + tail + archive, true},
        {"assistant's chat", same(3), true,
         QStringList{u"Info. del contacto"_s, u"Transferir a un compañero…"_s, u"Atender este chat"_s,
                     u"Enviar plantilla…"_s}
             + tail + archive,
         true},
        {"SMS", same(8), true,
         QStringList{u"Info. del contacto"_s, u"Transferir a un compañero…"_s, u"Pasar al asistente IA"_s} + tail
             + archive,
         true},
        {"web chat with a number",
         changed(4, [](Conversation &c) { c.contactPhone = u"+34 600 000 001"_s; }), true,
         QStringList{u"Info. del contacto"_s, u"Transferir a un compañero…"_s, u"Pasar al asistente IA"_s,
                     u"Atender este chat"_s}
             + tail + archive,
         false},
    };
    // The archived ones are listed once the closed lists were fetched.
    run(store().refresh(true));
    // A muted chat would read "Quitar silencio" where the table expects "Silenciar", so the chats
    // used here start unmuted.
    for (const qint64 id : {1, 2, 3, 4, 8, 90}) {
        if (m_prefs.muted().contains(id))
            m_prefs.toggleMute(id);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tools)
            store().setSupportsWhatsAppTools(*c.tools);
        // The pane is not shown, so nothing is loaded and the menu rests on the conversation
        // alone; the call button is asked with isVisibleTo for the same reason.
        open(c.conversation(), false);
        EXPECT_EQ(entries(menu()), c.menu);
        EXPECT_EQ(m_view->header()->callButton()->isVisibleTo(m_view), c.call);
    }
}

// Checks the header's second line in two states, the assistant answering and a plain number, by
// text and by colour, and then the path of the number from the store to the call.
TEST_F(ConversationView, HeaderShowsTheContactAndCallsTheNumber)
{
    open(3);
    EXPECT_TRUE(pictures::showsText(*m_view->header(), u"Lucas Navarro"_s));
    EXPECT_EQ(pictures::textColour(*m_view->header(), u"Asistente IA respondiendo"_s), ui::colorFromHex(u"7B61C9"));
    open(2);
    EXPECT_EQ(pictures::textColour(*m_view->header(), u"+34 622 518 904"_s), ui::colorFromHex(u"667781"));
    EXPECT_EQ(m_view->header()->callButton()->toolTip(), u"Llamar a +34 622 518 904"_s);
    m_view->header()->callButton()->click();
    EXPECT_EQ(m_calls, QStringList{u"+34 622 518 904 · Javier Ortega"_s});

    // However the number is written, the header, the call button and the
    // contact panel show it as stored, and the call dials that.
    for (const QString &stored : {u"+34612345999"_s, u"0034 622-518-904"_s}) {
        SCOPED_TRACE(stored.toStdString());
        {
            // The braces end the lock before the refresh, which has the simulated backend read the
            // same inbox.
            WADemoData &inbox = demo::installSimulatedBackends().inbox();
            std::lock_guard guard(inbox.lock());
            for (WADemoData::Conv &c : inbox.conversations) {
                if (c.id == 2) {
                    c.phone = stored;
                    c.updatedAt = QDateTime::currentDateTime().addSecs(3600);
                }
            }
        }
        run(store().refresh(true));
        // Makes sure the new spelling has reached the store; otherwise the checks below would be
        // reading the old number.
        ASSERT_EQ(store().conversation(2)->contactPhone, stored);
        open(2);
        EXPECT_TRUE(pictures::showsText(*m_view->header(), stored));
        EXPECT_EQ(m_view->header()->callButton()->toolTip(), u"Llamar a "_s + stored);
        // Emptied so that the single call expected below belongs to this round and not to the one
        // before.
        m_calls.clear();
        m_view->header()->callButton()->click();
        ASSERT_EQ(m_calls.size(), 1);
        EXPECT_TRUE(m_calls.first().startsWith(stored + u" · "_s)) << m_calls.first().toStdString();
        choose(u"Info. del contacto"_s);
        ASSERT_NE(m_view->infoPanel(), nullptr);
        EXPECT_TRUE(pictures::showsText(*m_view->infoPanel(), stored));
    }
}

// The panel has three controls with different rules: the menu entry only opens, while the info
// button and the contact block toggle. The header's icon and tooltip have to follow the panel's
// state.
TEST_F(ConversationView, InfoPanelOpensFromTheHeaderAndItsActionsCloseItOrTransfer)
{
    open(2);
    WAConversationHeader *header = m_view->header();
    EXPECT_EQ(header->infoButton()->symbolName(), u"info.circle"_s);
    choose(u"Info. del contacto"_s);
    ASSERT_TRUE(m_view->showInfo());
    ASSERT_NE(m_view->infoPanel(), nullptr);
    EXPECT_EQ(m_view->infoPanel()->width(), 300);
    // The panel is 300 wide, so its own x of 300 is its right edge. In a pane of 820 that edge has
    // to fall on 820, which puts the panel's left side at 520.
    EXPECT_EQ(m_view->infoPanel()->mapTo(m_view, QPoint(300, 0)).x(), m_view->width()) << "at the trailing edge";
    EXPECT_EQ(header->infoButton()->symbolName(), u"sidebar.right"_s);
    EXPECT_EQ(header->infoButton()->toolTip(), u"Ocultar info."_s);

    choose(u"Info. del contacto"_s);
    EXPECT_TRUE(m_view->showInfo()) << "the menu entry only opens";
    header->infoButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_view->showInfo());
    EXPECT_EQ(m_view->infoPanel(), nullptr);
    // The contact block opens, closes and opens again, so the panel is up for the next part.
    header->contactButton()->click();
    EXPECT_TRUE(m_view->showInfo());
    header->contactButton()->click();
    EXPECT_FALSE(m_view->showInfo());
    header->contactButton()->click();

    // The panel's transfer only opens the sheet; its close hides the panel.
    m_view->sheetActions().panelTransfer();
    EXPECT_TRUE(m_view->showTransfer());
    EXPECT_NE(m_view->transferSheet(), nullptr);
    EXPECT_TRUE(m_view->showInfo());
    m_view->sheetActions().panelClose();
    EXPECT_FALSE(m_view->showInfo());
}

TEST_F(ConversationView, TransferSheetHandsTheChatToAColleagueOrTheAssistant)
{
    open(2);
    choose(u"Transferir a un compañero…"_s);
    ASSERT_NE(m_view->transferSheet(), nullptr);
    EXPECT_EQ(m_view->transferSheet()->windowModality(), Qt::WindowModal);

    // Chosen through the pane's action, so the colleague does not have to be in the sheet's list;
    // only the id goes to the server.
    ChatOperator ines;
    ines.id = 3;
    ines.name = u"Inés"_s;
    m_view->sheetActions().transferPicked(WATransferTarget{ines});
    ASSERT_TRUE(settled());
    // Compares the whole body, so a further field would fail as well as a wrong id.
    EXPECT_EQ(lastBody("transfer"), (QJsonObject{{u"conversation_id"_s, 2}, {u"target_user_id"_s, 3}}));

    // A target without a colleague means the assistant, which has a route of its own.
    m_view->sheetActions().transferPicked(WATransferTarget{});
    ASSERT_TRUE(settled());
    EXPECT_EQ(count("transfer_to_ai"), 1);

    // The menu's own entry goes straight to the assistant.
    open(8);
    choose(u"Pasar al asistente IA"_s);
    ASSERT_TRUE(settled());
    // Two in all: one from the sheet in the first pane and one from the menu in the second. The
    // server's count carries on from pane to pane.
    EXPECT_EQ(count("transfer_to_ai"), 2);
}

// Goes from off to read, to read and write, then changes the agent's language to the customer's
// and switches off. At each step the header's menu, the strip and the view model have to agree.
TEST_F(ConversationView, TranslationMenusFollowTheModeAndTheLanguage)
{
    open(3);
    // The submenu belongs to the menu just built, so it is used up before menu() is called again
    // below.
    QMenu *modes = entry(menu(), u"Traducción"_s)->menu();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(entries(*modes), (QStringList{u"No traducir"_s, u"Leer traducido"_s, u"Leer y escribir (English)"_s}));
    EXPECT_FALSE(modes->actions().at(0)->icon().isNull()) << "the current mode is checked";
    EXPECT_TRUE(modes->actions().at(1)->icon().isNull());
    modes->actions().at(1)->trigger();
    EXPECT_EQ(m_view->vm().translationMode(), WATranslationMode::read);

    // A new menu, as the title now carries the mode: "Traducción" has become "Traducción: leer
    // traducido", and the entry for the agent's language has appeared.
    QMenu &now = menu();
    ASSERT_NE(entry(now, u"Traducción: leer traducido"_s), nullptr);
    QMenu *languages = entry(now, u"Mi idioma: Español"_s)->menu();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->actions().size(), 17);
    EXPECT_FALSE(languages->actions().at(0)->icon().isNull()) << "Español is checked";

    WAConversationBanners *banners = m_view->banners();
    ASSERT_TRUE(shown(banners->translationStrip(), m_view));
    EXPECT_EQ(banners->modeButton()->text(), u"Leer traducido"_s);
    EXPECT_EQ(banners->languageButton()->text(), u"Tú: Español"_s);
    EXPECT_TRUE(pictures::showsText(*banners, u"Cliente: English"_s));

    // The strip's mode menu: read and write, then the line about sending translated.
    banners->modeButton()->click();
    // The strip's menu is not kept by the test; it is found as the popup that is open after the
    // click.
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    popup->actions().at(2)->trigger();
    // Triggering an action from code does not close its menu as a click would. Left open, it would
    // still be the active popup when the language menu is looked for.
    popup->close();
    EXPECT_EQ(m_view->vm().translationMode(), WATranslationMode::readWrite);
    EXPECT_EQ(banners->modeButton()->text(), u"Leer y escribir"_s);
    EXPECT_TRUE(pictures::showsText(*banners, u"Lo que escribas se enviará traducido (English)"_s));
    // The line about sending translated takes the place of the customer's language; the two are
    // not shown together.
    EXPECT_TRUE(pictures::showsNoText(*banners, u"Cliente: English"_s));

    // The strip's language menu; the customer's own language needs no translation.
    banners->languageButton()->click();
    popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    popup->actions().at(1)->trigger();
    popup->close();
    EXPECT_EQ(m_view->vm().operatorLanguage(), u"en"_s);
    // Agent and customer now share English, so writing translated has no purpose: the mode falls
    // back from read and write to read, which the title shows, and the third entry is disabled.
    QMenu *after = entry(menu(), u"Traducción: leer traducido"_s)->menu();
    EXPECT_EQ(entries(*after), (QStringList{u"No traducir"_s, u"Leer traducido"_s, u"[Leer y escribir]"_s}));

    banners->translationOffButton()->click();
    EXPECT_EQ(m_view->vm().translationMode(), WATranslationMode::off);
    EXPECT_FALSE(shown(banners->translationStrip(), m_view));
    ASSERT_TRUE(settled());
}

TEST_F(ConversationView, MuteAndMarkUnreadFromTheMenu)
{
    open(2);
    // Starts from unmuted, or the first choice would find no "Silenciar" entry.
    if (m_prefs.muted().contains(2))
        m_prefs.toggleMute(2);
    choose(u"Silenciar"_s);
    EXPECT_TRUE(m_prefs.muted().contains(2));
    EXPECT_NE(entry(menu(), u"Quitar silencio"_s), nullptr);
    choose(u"Quitar silencio"_s);
    EXPECT_FALSE(m_prefs.muted().contains(2));

    // Marking as unread has to give up the selection, so the chat is selected first; with nothing
    // selected the check below would hold by itself.
    store().screen().setSelectedConversationId(2);
    choose(u"Marcar como no leído"_s);
    EXPECT_EQ(store().selectedConversationId(), std::nullopt);
    EXPECT_TRUE(m_prefs.markedUnread().contains(2));
}

// Choosing the entry clears the selection, and the listener answers by destroying the window, with
// the pane and the header whose menu is still dealing with the click. The pane must survive being
// deleted at that point.
TEST_F(ConversationView, MarkingUnreadLetsTheInboxDropThePaneSafely)
{
    open(2);
    store().screen().setSelectedConversationId(2);
    // As the inbox does: no selection, no pane.
    QObject::connect(&store().screen(), &WAChatScreenState::selectedConversationIdChanged, m_window.get(), [this] {
        if (!store().selectedConversationId()) {
            // Cleared before the window goes, so that neither the wait below nor TearDown touches
            // a deleted pane.
            m_view = nullptr;
            m_window.reset();
        }
    });
    m_view->header()->moreButton()->click();
    // Hides the fixture's open() for the rest of this test.
    QMenu *open = m_view->header()->openMenu();
    ASSERT_NE(open, nullptr);
    entry(*open, u"Marcar como no leído"_s)->trigger();
    ASSERT_TRUE(eventwaits::runUntil([this] { return m_view == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_prefs.markedUnread().contains(2));
}

// ---- banners -------------------------------------------------------------------------------

TEST_F(ConversationView, TakeBannerOffersTheChatAndTakesIt)
{
    open(1);
    WAConversationBanners *banners = m_view->banners();
    ASSERT_EQ(banners->shownBanners(), QList<QWidget *>{banners->takeBanner()});
    EXPECT_TRUE(pictures::showsText(*banners, u"Este chat espera a un agente"_s));
    banners->takeButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(count("take"), 1);
    EXPECT_TRUE(banners->shownBanners().isEmpty()) << "the chat is ours now";

    open(3);
    // Fetched again, because the earlier pointer went with the first pane.
    banners = m_view->banners();
    EXPECT_TRUE(pictures::showsText(*banners, u"La IA atiende este chat. Puedes tomar el control."_s));
    choose(u"Atender este chat"_s);
    ASSERT_TRUE(settled());
    // The count runs over both panes, so this second take makes it 2.
    EXPECT_EQ(count("take"), 2);
}

// Goes through the ways an armed close can end: Escape, time, the cancel button and the
// confirmation. The first three must close nothing, which the single request counted at the end
// proves for all of them.
TEST_F(ConversationView, ArchivingAsksForConfirmationInTheBanner)
{
    open(8);
    choose(u"Archivar chat…"_s);
    EXPECT_TRUE(pictures::showsText(
        *m_view->banners(), u"Pulsa «Confirmar cierre» para cerrarlo para todo el equipo (pasa a Archivados)."_s));

    open(2);
    // Chat 2 gets a longer text than chat 8: closing it also removes the contact's earlier
    // archived chats, and the agent has to be told before confirming.
    WAConversationBanners *banners = m_view->banners();
    QTest::keyClicks(editor(), u"Un momento"_s);
    choose(u"Archivar chat…"_s);
    ASSERT_EQ(banners->shownBanners(), QList<QWidget *>{banners->closeBanner()});
    EXPECT_TRUE(pictures::showsText(*banners, u"Pulsa «Confirmar cierre» para cerrarlo para todo el equipo (pasa a "
                                              u"Archivados). Atención: se borran los chats archivados anteriores de "
                                              u"este contacto."_s));
    // Escape cancels the close and keeps the text.
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(banners->shownBanners().isEmpty());
    // The armed state lives in the store as well as in the banner. Hiding only the banner would
    // leave the close ready to go off.
    EXPECT_FALSE(store().isCloseArmed(2));
    EXPECT_EQ(m_view->text(), u"Un momento"_s);

    // Left alone, the banner goes after 6 s, and says it closed nothing.
    choose(u"Archivar chat…"_s);
    // The clock is the test's own, so the 6 seconds pass at once and exactly.
    m_clock.advance(std::chrono::seconds(6));
    EXPECT_TRUE(banners->shownBanners().isEmpty());
    EXPECT_EQ(m_view->toasts().first()->text(), u"No se ha cerrado el chat: no se confirmó en 6 segundos"_s);
    m_view->toasts().first()->setText(std::nullopt);

    choose(u"Archivar chat…"_s);
    banners->cancelCloseButton()->click();
    EXPECT_TRUE(banners->shownBanners().isEmpty());

    choose(u"Archivar chat…"_s);
    // A confirmation is a second, deliberate click: not part of the arming one.
    m_clock.advance(std::chrono::seconds(1));
    banners->confirmCloseButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(count("close"), 1);
    EXPECT_EQ(m_view->vm().conversation().status, ConversationStatus::closed);
    // The strip replaces the close banner, and the composer goes with the open chat.
    EXPECT_EQ(banners->shownBanners(), QList<QWidget *>{banners->archivedStrip()});
    EXPECT_FALSE(shown(m_view->composer(), m_view));
    EXPECT_TRUE(pictures::showsText(*banners, u"Chat archivado. Si el cliente escribe, se reabrirá."_s));
}

// The banner used to go after 6 s whatever the agent was doing: one who read
// it and reached for "Confirmar cierre" clicked where it had been, and
// nothing was closed or said.
TEST_F(ConversationView, TheCloseBannerWaitsForTheAgentOnItAndItsConfirmationCloses)
{
    // Three chats, each with a pane of its own, so the wait does not hang on one chat's state or
    // channel. Each of them is closed for good, which accounts for the three requests counted at
    // the end.
    for (const qint64 id : {8, 4, 2}) {
        SCOPED_TRACE(id);
        open(id);
        WAConversationBanners *banners = m_view->banners();
        choose(u"Archivar chat…"_s);
        ASSERT_TRUE(shown(banners->closeBanner(), m_view));
        QAbstractButton *confirm = banners->confirmCloseButton();
        // The pointer reaches the button and the agent reads on.
        QTest::mouseMove(m_window->windowHandle(), QPoint(20, 200));
        // Comes from another point of the window, so the button receives an entry and not just a
        // pointer already resting on it.
        QTest::mouseMove(m_window->windowHandle(), confirm->mapTo(m_window.get(), confirm->rect().center()));
        ASSERT_TRUE(eventwaits::runUntil([&] { return confirm->underMouse(); }));
        // Delivers what the pointer's entry posted before time moves on; otherwise the banner
        // could lapse without having noticed the pointer.
        eventwaits::deliverPosted();
        // Well past the 6 seconds after which an unattended banner goes.
        m_clock.advance(std::chrono::seconds(15));
        EXPECT_TRUE(shown(banners->closeBanner(), m_view)) << "the banner stays under the agent's hand";
        EXPECT_TRUE(store().isCloseArmed(id));
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                          confirm->mapTo(m_window.get(), confirm->rect().center()));
        ASSERT_TRUE(settled());
        EXPECT_EQ(m_view->vm().conversation().status, ConversationStatus::closed);
        // Success is reported through the inbox's notice and the log, not only by the banner
        // disappearing.
        ASSERT_TRUE(lastNotice().has_value());
        EXPECT_EQ(lastNotice()->text, u"Chat cerrado: está en Archivados"_s);
        EXPECT_TRUE(logged(u"Conversación %1 cerrada"_s.arg(id), LogEntry::LogLevel::info));
    }

    // Moving away gives the agent 6 s more, then it lapses and says so.
    open(7);
    WAConversationBanners *banners = m_view->banners();
    choose(u"Archivar chat…"_s);
    QAbstractButton *confirm = banners->confirmCloseButton();
    QTest::mouseMove(m_window->windowHandle(), QPoint(20, 200));
    QTest::mouseMove(m_window->windowHandle(), confirm->mapTo(m_window.get(), confirm->rect().center()));
    ASSERT_TRUE(eventwaits::runUntil([&] { return confirm->underMouse(); }));
    eventwaits::deliverPosted();
    // Time under the pointer does not use up the delay. The count starts afresh on leaving: at 5
    // seconds the banner is still there, at 6 it is gone, 16 seconds after it was armed.
    m_clock.advance(std::chrono::seconds(10));
    QTest::mouseMove(m_window->windowHandle(), QPoint(20, 200));
    ASSERT_TRUE(eventwaits::runUntil([&] { return !confirm->underMouse(); }));
    eventwaits::deliverPosted();
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(shown(banners->closeBanner(), m_view));
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(shown(banners->closeBanner(), m_view));
    EXPECT_EQ(m_view->toasts().first()->text(), u"No se ha cerrado el chat: no se confirmó en 6 segundos"_s);
    // All three come from the loop above; the close that lapsed sent nothing.
    EXPECT_EQ(count("close"), 3);
}

// ---- failed sends --------------------------------------------------------------------------

TEST_F(ConversationView, FailedMessageDialogOffersWhatTheMessageAllows)
{
    open(2);
    // The forced answer serves two requests, one for each message below. A third, the retry, gets
    // the normal answer and so goes through.
    m_server.sim().forceStatus(u"/api/conversations.php?action=send"_s, 500,
                               R"({"success":false,"error":"Proveedor caído"})", 2);
    m_view->setText(u"uno"_s);
    m_view->send();
    m_view->setText(u"dos"_s);
    m_view->send();
    ASSERT_TRUE(settled());
    // The two failed messages are the last in the list, "uno" before "dos".
    const qsizetype n = m_view->vm().messages().size();
    const ConversationMessage first = m_view->vm().messages().at(n - 2);
    const ConversationMessage second = m_view->vm().messages().at(n - 1);
    ASSERT_EQ(second.deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_TRUE(logged(u"Conversación 2: no se pudo enviar el mensaje: Proveedor caído"_s, LogEntry::LogLevel::error));

    Q_EMIT m_view->messageList()->failedMessageClicked(second);
    QMessageBox *box = m_view->failedDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), u"Proveedor caído"_s);
    EXPECT_EQ(buttonTexts(*box), (QStringList{u"Cancelar"_s, u"Eliminar"_s, u"Reintentar"_s}));
    button(*box, u"Eliminar"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->failedDetail(), std::nullopt);
    // Deleting "dos" has to leave "uno", recognised by its local id, as neither message got one
    // from the server.
    EXPECT_EQ(m_view->vm().messages().last().localId, first.localId) << "only that message goes";

    Q_EMIT m_view->messageList()->failedMessageClicked(first);
    button(*m_view->failedDialog(), u"Reintentar"_s)->click();
    ASSERT_TRUE(settled());
    // After the retry the message is the server's own and no longer a local one, with the same
    // text.
    EXPECT_FALSE(m_view->vm().messages().last().isLocal());
    EXPECT_EQ(m_view->vm().messages().last().content, u"uno"_s);

    // A message that failed on the server offers only to close the dialog.
    ConversationMessage server;
    server.id = 999;
    server.conversationId = 2;
    server.errorMessage = u"Número no válido"_s;
    Q_EMIT m_view->messageList()->failedMessageClicked(server);
    EXPECT_EQ(m_view->failedDialog()->text(), u"Número no válido"_s);
    EXPECT_EQ(buttonTexts(*m_view->failedDialog()), QStringList{u"Cancelar"_s});
    button(*m_view->failedDialog(), u"Cancelar"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->failedDetail(), std::nullopt);
    // With no reason stored, the dialog falls back to a general sentence instead of showing an
    // empty one.
    server.errorMessage.reset();
    Q_EMIT m_view->messageList()->failedMessageClicked(server);
    EXPECT_EQ(m_view->failedDialog()->text(), u"No se pudo enviar"_s);
    m_view->failedDialog()->reject();

    // Outside the window, with the tools: a template instead; the message stays.
    open(6);
    // The whole list is kept for comparison: going to the templates must neither remove nor alter
    // a message.
    const QList<ConversationMessage> before = m_view->vm().messages();
    Q_EMIT m_view->messageList()->failedMessageClicked(server);
    EXPECT_EQ(buttonTexts(*m_view->failedDialog()), (QStringList{u"Cancelar"_s, u"Enviar una plantilla"_s}));
    button(*m_view->failedDialog(), u"Enviar una plantilla"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_view->showTemplates());
    EXPECT_EQ(m_view->vm().messages(), before);
}

// ---- files ---------------------------------------------------------------------------------

TEST_F(ConversationView, AttachMenuPicksFilesAndDropsSendThem)
{
    QTemporaryDir dir;
    QList<QUrl> files;
    for (const QString &name : {u"uno.jpg"_s, u"dos.jpg"_s, u"tres.jpg"_s}) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(dir.filePath(name)));
        files.append(QUrl::fromLocalFile(dir.filePath(name)));
    }
    open(2);
    m_view->composer()->attachButton()->click();
    QMenu *attach = m_view->composer()->attachMenu();
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(entries(*attach), (QStringList{u"Fotos y vídeos…"_s, u"Documento…"_s, u"—"_s, u"Plantilla…"_s, u"—"_s,
                                             u"[También puedes arrastrar archivos o pegar imágenes (Ctrl+V)]"_s}));

    m_chosenFiles = files;
    entry(*attach, u"Fotos y vídeos…"_s)->trigger();
    attach->close();
    ASSERT_EQ(m_fileRequests.size(), 1);
    EXPECT_TRUE(m_fileRequests[0].media);
    EXPECT_EQ(m_fileRequests[0].message, u"Elige fotos o vídeos para enviar a Javier Ortega"_s);
    EXPECT_EQ(m_fileRequests[0].prompt, u"Enviar"_s);
    // The count comes first, so settled() is only asked once all three uploads have been seen; a
    // quiet moment between two files does not end the wait.
    ASSERT_TRUE(eventwaits::runUntil([&] { return uploads() == 3 && settled(); }));

    // A cancelled picker sends nothing.
    m_chosenFiles.clear();
    QMenu documents;
    m_view->composer()->populateAttachMenu(documents);
    entry(documents, u"Documento…"_s)->trigger();
    ASSERT_EQ(m_fileRequests.size(), 2);
    EXPECT_FALSE(m_fileRequests[1].media);
    EXPECT_EQ(m_fileRequests[1].message, u"Elige documentos para enviar a Javier Ortega"_s);
    ASSERT_TRUE(settled());
    EXPECT_EQ(uploads(), 3);

    QMenu templates;
    m_view->composer()->populateAttachMenu(templates);
    entry(templates, u"Plantilla…"_s)->trigger();
    EXPECT_TRUE(m_view->showTemplates());
    m_view->sheetActions().templatesDone();

    // Files dropped on the list go the same way.
    Q_EMIT m_view->messageList()->dropTargetedChanged(true);
    EXPECT_TRUE(m_view->dropTargeted());
    // One file on top of the three picked before, hence the 4 uploads expected below.
    Q_EMIT m_view->messageList()->filesDropped({files.first()});
    Q_EMIT m_view->messageList()->dropTargetedChanged(false);
    EXPECT_FALSE(m_view->dropTargeted());
    ASSERT_TRUE(eventwaits::runUntil([&] { return uploads() == 4 && settled(); }));

    // No templates for SMS.
    open(8);
    QMenu sms;
    m_view->composer()->populateAttachMenu(sms);
    EXPECT_EQ(entry(sms, u"Plantilla…"_s), nullptr);
}

// Takes real files through the file dialog itself, by the buttons an agent would use, to WhatsApp
// and to SMS. The same text file is refused by the first and accepted by the second, so the
// channel decides and not the file.
TEST_F(ConversationView, DocumentsAndPicturesChosenInTheFileDialogAreSentAndArrive)
{
    QTemporaryDir dir;
    // The file is closed when the function returns, so its bytes are on disk before the dialog
    // looks for it.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    // The marker inside the text is looked for in the upload later, which shows that this file's
    // content went out and not just some file.
    const QString pdf = write(u"presupuesto.pdf"_s, "%PDF-1.4\n% presupuesto-marca\n%%EOF\n");
    const QString text = write(u"notas.txt"_s, "Notas de la visita: texto-marca\n");
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(dir.filePath(u"foto.png"_s)));
    const QString png = dir.filePath(u"foto.png"_s);

    m_realFileDialog = true;
    const QString refusedByWhatsApp = u"WhatsApp no admite este tipo de archivo. Se pueden enviar fotos JPG o PNG, "
                                      u"audio, vídeo MP4, PDF y documentos de Office."_s;
    const struct {
        const char *kind;
        qint64 conversation;
        QString entryText;
        QString file;
        ConversationMessageType arrives;
        // Left empty for the pictures, whose bytes are then not looked up in the request.
        QByteArray marker;
        // Empty when the file is to be accepted; otherwise the text the agent has to see.
        QString refusal;
    } cases[] = {
        {"PDF to WhatsApp", 2, u"Documento…"_s, pdf, ConversationMessageType::document, "presupuesto-marca", {}},
        {"picture to WhatsApp", 2, u"Fotos y vídeos…"_s, png, ConversationMessageType::image, {}, {}},
        // WhatsApp takes no plain text file: the agent is told, and it is logged.
        {"text to WhatsApp", 2, u"Documento…"_s, text, ConversationMessageType::document, {}, refusedByWhatsApp},
        {"PDF by SMS", 8, u"Documento…"_s, pdf, ConversationMessageType::document, "presupuesto-marca", {}},
        {"text by SMS", 8, u"Documento…"_s, text, ConversationMessageType::document, "texto-marca", {}},
        {"picture by SMS", 8, u"Fotos y vídeos…"_s, png, ConversationMessageType::image, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The pane is kept while the chat stays the same, so the first three cases share one and
        // the SMS cases another. This also shows that a pane can send again after a refusal.
        if (!m_view || m_view->vm().conversation().id != c.conversation)
            open(c.conversation);
        const int before = uploads();
        // The attach button's menu, as the agent opens it.
        m_view->composer()->attachButton()->click();
        QMenu *attach = m_view->composer()->attachMenu();
        ASSERT_NE(attach, nullptr);
        entry(*attach, c.entryText)->trigger();
        attach->close();
        QFileDialog *dialog = nullptr;
        // The dialog opens without blocking, so the test waits for it to appear.
        ASSERT_TRUE(eventwaits::runUntil([&] { return (dialog = shownDialog<QFileDialog>()) != nullptr; }));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->setDirectory(dir.path());
        dialog->selectFile(QFileInfo(c.file).fileName());
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        // The standard open button, which carries the pane's own word, "Enviar".
        QAbstractButton *send = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->text(), u"Enviar"_s);
        ASSERT_TRUE(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        if (!c.refusal.isEmpty()) {
            ASSERT_TRUE(eventwaits::runUntil([&] { return m_view->toasts().first()->text().has_value(); }));
            EXPECT_EQ(m_view->toasts().first()->text(), c.refusal);
            EXPECT_TRUE(logged(u"Conversación 2: no se pudo enviar «notas.txt»: "_s + c.refusal,
                               LogEntry::LogLevel::error));
            ASSERT_TRUE(settled());
            // The refusal comes before any request: the toast and the log have the reason, and the
            // server has seen nothing.
            EXPECT_EQ(uploads(), before);
            EXPECT_TRUE(shownDialogs().isEmpty());
            // Cleared so that this text cannot be taken for one from a later case.
            m_view->toasts().first()->setText(std::nullopt);
            continue;
        }
        ASSERT_TRUE(eventwaits::runUntil([&] { return uploads() == before + 1 && settled(); }));
        EXPECT_TRUE(shownDialogs().isEmpty());
        // What went out is the file, and the chat shows it sent, not failed.
        if (!c.marker.isEmpty()) {
            QByteArray sent;
            for (const auto &r : m_server.sim().requests()) {
                if (r.method == "POST"
                    && (r.route.contains(u"attachments"_s) || r.route == actionRoute("upload_media")))
                    sent = r.body;
            }
            EXPECT_TRUE(sent.contains(c.marker));
        }
        // The newest message has to be the one just sent: of the expected type, with the server's
        // id in place of a local one, and not failed.
        const ConversationMessage last = m_view->vm().messages().last();
        EXPECT_EQ(last.messageType, c.arrives);
        EXPECT_FALSE(last.isLocal());
        EXPECT_NE(last.deliveryStatus, MessageDeliveryStatus::failed);
        EXPECT_TRUE(takesAClick());
    }
}

// Qt's own file dialogs, as the application starts them: in Spanish, in the
// agent's home (or downloads) folder, not in the process's working folder.
TEST_F(ConversationView, FileDialogsSpeakSpanishAndStartAtHome)
{
    ASSERT_TRUE(ui::installQtTranslations(*QCoreApplication::instance()))
        << "Qt's Spanish translations (qt6-translations-l10n) are not installed";
    // Its destructor takes the translations out on every way out of the test, a failed assertion
    // included, so later tests find Qt's own texts.
    struct Untranslate {
        ~Untranslate() { ui::removeQtTranslations(); }
    } untranslate;
    open(2);
    // Puts back the picker that open() had replaced.
    m_view->setFileChooser(m_desktopFileChooser);
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The second case relies on this folder being absent. It also makes the removal at the end
    // harmless, as it can only take away what this test created.
    ASSERT_FALSE(QFileInfo::exists(downloads));

    // What the dialog that is up shows, then it is cancelled.
    struct Seen {
        QString folder;
        QStringList missing;
    };
    // Reads the folder and the labels, keeps a picture and then cancels. The cancelling is needed:
    // a save dialog blocks its caller until it is closed.
    const auto look = [](QFileDialog &dialog, const QString &name) {
        Seen seen;
        seen.folder = QDir::cleanPath(dialog.directory().absolutePath());
        for (const QString &text : {u"Ver en:"_s, u"Nombre de fichero:"_s, u"Cancelar"_s}) {
            if (!pictures::showsText(dialog, text))
                seen.missing.append(text);
        }
        pictures::keep(dialog, u"chat-conversation"_s, name);
        dialog.reject();
        return seen;
    };
    const auto saveDialog = [&](const QString &name) {
        Seen seen;
        // Queued before the chooser is called, because that call runs its own event loop and
        // returns only once the dialog is closed. The timer fires inside that loop, while the
        // captured locals are still alive.
        QTimer::singleShot(0, m_view, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                seen = look(*dialog, name);
        });
        // A cancelled save gives an empty path, so nothing would be written.
        EXPECT_EQ(m_view->messageList()->savePathChooser()(u"factura.pdf"_s), QString()) << "cancelled";
        return seen;
    };

    struct Case {
        const char *what;
        std::function<Seen()> open;
        QString folder;
    };
    // The order matters: the second case runs before the downloads folder exists and expects home,
    // and the third creates the folder and expects to start there.
    const Case cases[] = {
        {"attaching a document", [&] {
             m_view->pickFiles(false);
             QFileDialog *dialog = m_window->findChild<QFileDialog *>();
             if (!dialog || !eventwaits::runUntil([&] { return dialog->isVisible(); }))
                 return Seen{{}, {u"no dialog"_s}};
             return look(*dialog, u"file-dialog-attach"_s);
         }, home},
        {"saving a copy without a downloads folder", [&] { return saveDialog(u"file-dialog-save"_s); }, home},
        {"saving a copy with a downloads folder", [&] {
             QDir().mkpath(downloads);
             return saveDialog(u"file-dialog-save-downloads"_s);
         }, QDir::cleanPath(downloads)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = c.open();
        EXPECT_EQ(seen.folder, c.folder);
        EXPECT_EQ(seen.missing, QStringList());
    }
    QDir(downloads).removeRecursively();
}

TEST_F(ConversationView, LostAccessAndOtherFailuresReachTheToast)
{
    // Set before the pane opens, so its very first load is the one refused. The load still has to
    // report that it finished, as open() waits for that.
    m_server.sim().forceStatus(actionRoute("messages"), 403, R"({"success":false,"error":"Prohibido"})");
    open(7);
    ASSERT_TRUE(m_view->vm().lostAccess());
    ASSERT_TRUE(m_view->vm().toast().has_value());
    EXPECT_EQ(m_view->toasts().first()->text(), m_view->vm().toast());
    // The toast clears itself, and with it the view model's text.
    m_view->toasts().first()->setText(std::nullopt);
    // The link runs both ways: the view model's text shows in the toast, and emptying the toast
    // empties the view model.
    EXPECT_EQ(m_view->vm().toast(), std::nullopt);
}

// ---- focus, list overlays -------------------------------------------------------------------

TEST_F(ConversationView, ComposerTakesTheFocusOnlyForItsOwnRequest)
{
    store().screen().setPendingComposerFocus(2);
    open(2);
    EXPECT_EQ(store().pendingComposerFocus(), std::nullopt);
    EXPECT_TRUE(eventwaits::runUntil([this] { return editor()->hasFocus(); }));
    // The token counts the requests this pane has honoured, so it stays the same for chat 7 and
    // grows by one for chat 2.
    const int token = m_view->focusToken();

    store().screen().setPendingComposerFocus(7);
    EXPECT_EQ(store().pendingComposerFocus(), 7) << "another chat's request stays";
    EXPECT_EQ(m_view->focusToken(), token);
    // Focus is moved away first; with the editor still holding it, the check below would pass
    // without anything having happened.
    m_view->header()->moreButton()->setFocus();
    store().screen().setPendingComposerFocus(2);
    EXPECT_EQ(store().pendingComposerFocus(), std::nullopt);
    EXPECT_EQ(m_view->focusToken(), token + 1);
    EXPECT_TRUE(eventwaits::runUntil([this] { return editor()->hasFocus(); }));

    // The inbox's token moves the focus too; the emoji button focuses the editor first.
    m_view->header()->moreButton()->setFocus();
    m_view->setComposerFocus(5);
    EXPECT_TRUE(eventwaits::runUntil([this] { return editor()->hasFocus(); }));
    m_view->header()->moreButton()->setFocus();
    m_view->composer()->emojiButton()->click();
    // Either sign will do, since the palette may already be up by the time focus is looked at. The
    // next wait then insists on the palette.
    EXPECT_TRUE(eventwaits::runUntil([this] { return editor()->hasFocus() || m_view->composer()->emojiPalette(); }));
    ASSERT_TRUE(eventwaits::runUntil([this] { return m_view->composer()->emojiPalette() != nullptr; }));
    m_view->composer()->emojiPalette()->close();
}

// ---- pictures ------------------------------------------------------------------------------

TEST_F(ConversationView, PicturesOfThePaneInItsMainStates)
{
    const QString folder = u"chat-conversation"_s;
    store().screen().setDraft(2, u"Te confirmo la reserva para el sábado a las 21:00 😊"_s);
    open(2);
    auto shot = pictures::keep(*m_window, folder, u"open-chat"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shot));
    EXPECT_TRUE(pictures::readable(*m_view, {}, {u"Javier Ortega"_s}));
    // The header and the bottom bar on their grey, the list area on the wallpaper.
    EXPECT_TRUE(pictures::dominantIs(shot.one, QRect(300, 10, 200, 40), ui::colorFromHex(u"F0F2F5")));

    m_view->setShowInfo(true);
    shot = pictures::keep(*m_window, folder, u"info-panel"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shot));
    EXPECT_TRUE(pictures::noOverlaps(*m_view));

    open(6);
    shot = pictures::keep(*m_window, folder, u"closed-window"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shot));
    EXPECT_TRUE(pictures::readable(*m_view));
    // The area is taken from the banner itself, so the check follows the banner if the layout
    // moves it.
    EXPECT_TRUE(pictures::dominantIs(shot.one, pictures::areaOf(*m_window, *m_view->banners()->windowBanner()),
                                     ui::colorFromHex(u"FFF7E0")));

    open(3);
    m_view->vm().setTranslationMode(WATranslationMode::read);
    // The change of mode may start requests; the picture waits until they are done.
    ASSERT_TRUE(settled());
    shot = pictures::keep(*m_window, folder, u"take-and-translation"_s);
    EXPECT_TRUE(pictures::readable(*m_view));

    open(2);
    m_view->header()->moreButton()->click();
    ASSERT_NE(m_view->header()->openMenu(), nullptr);
    // Closed before the close is armed, so the menu is not over the banner in the picture.
    m_view->header()->openMenu()->close();
    choose(u"Archivar chat…"_s);
    shot = pictures::keep(*m_window, folder, u"close-confirmation"_s);
    EXPECT_TRUE(pictures::readable(*m_view));

    // Brings in the archived chats; without it chat 90 would not be in the store and open() would
    // fail.
    run(store().refresh(true));
    open(90);
    shot = pictures::keep(*m_window, folder, u"archived-chat"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shot));
    EXPECT_TRUE(pictures::readable(*m_view));

    // The narrowest pane the inbox leaves (window 900, list 360), with the panel open.
    open(1, true, QSize(540, 600));
    // Of the 540 that remain (900 less 360), the panel takes 300 and leaves 240 for the chat, the
    // tightest layout checked here.
    m_view->setShowInfo(true);
    shot = pictures::keep(*m_window, folder, u"narrow-with-panel"_s);
    EXPECT_TRUE(pictures::readable(*m_view, {}, {u"Marta Iglesias"_s, u"Sin asignar · haz clic para ver la info."_s,
                                                 u"Escribe un mensaje"_s}));
}
