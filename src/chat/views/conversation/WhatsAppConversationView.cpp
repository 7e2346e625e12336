/*
 * Joins one chat's view model to its widgets: header, message list, banners, composer, side panel,
 * toasts and sheets. The child widgets call back into the view, which passes requests on to the
 * view model, to WAConversationActions or to the store's screen state, and hears of changes
 * through signals. Sheets and the panel are opened and closed through setters that keep a flag or
 * message in step with the widget. Showing the pane activates the view model; hiding it or
 * destroying it deactivates it, with m_active keeping the two calls paired. The draft and the
 * armed close live in the shared screen state, outside the pane.
 */
#include "chat/views/conversation/WhatsAppConversationView.h"

#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/WAConversationActions.h"
#include "chat/views/conversation/WAComposerBar.h"
#include "chat/views/conversation/WAConversationBanners.h"
#include "chat/views/conversation/WAConversationHeader.h"
#include "chat/views/conversation/WAConversationStyle.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/sheets/WAContactInfoPanel.h"
#include "chat/views/sheets/WAMediaViewer.h"
#include "chat/views/sheets/WATemplatePicker.h"
#include "chat/views/sheets/WAToast.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "chat/voice/WAVoiceRecorder.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QFocusEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The bottom area's ground.
class Ground final : public QWidget {
public:
    explicit Ground(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::WAPalette::panelFill());
    }
};

const QString kMediaFilter = QStringLiteral(
    "Fotos y vídeos (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif *.bmp *.tif *.tiff *.mp4 *.mov *.m4v *.avi *.mkv "
    "*.webm *.3gp)");

// The desktop's file dialog, as a sheet of the pane's window.
void chooseWithDialog(QWidget *owner, const WhatsAppConversationView::FileRequest &request,
                      std::function<void(const QList<QUrl> &)> done)
{
    // The dialog belongs to the window, not to the pane. The connection below has the pane as its
    // context, so a choice made after the pane has gone is dropped.
    auto *dialog = new QFileDialog(owner->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(request.message);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Not the process's working folder, which means nothing to the agent.
    dialog->setDirectory(QDir::homePath());
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (request.media)
        dialog->setNameFilter(kMediaFilter);
    // Read on acceptance: the dialog drawn by Qt itself (no desktop portal
    // or theme plugin) announces its choice as file names only, never as
    // addresses.
    QObject::connect(dialog, &QDialog::accepted, owner, [dialog, done] { done(dialog->selectedUrls()); });
    // Returns at once; the choice arrives later through `done`.
    dialog->open();
}

// Shows a sheet over the pane: window-modal, and gone once closed.
void present(QDialog *sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// Closes a sheet the pane no longer shows. The pointer is cleared first, so
// whatever the closing sheet reports finds nothing left to undo. done()
// hides it whatever the sheet would answer to a close request: a sheet that
// reported it is finished must not stay on screen, modal over the window.
template <typename Sheet>
void dismiss(QPointer<Sheet> &sheet)
{
    // A guarded copy, since the sheet may already have been deleted.
    const QPointer<Sheet> closing = sheet;
    sheet = nullptr;
    if (closing)
        closing->done(QDialog::Rejected);
}

} // namespace

// makeChat must be set, while makeRecorder may be empty: m_recorder is then null, and each use of
// it here is checked.
WhatsAppConversationView::WhatsAppConversationView(const Conversation &conversation, int composerFocus,
                                                   const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_vm(services.makeChat(conversation))
    , m_recorder(services.makeRecorder ? services.makeRecorder() : nullptr)
    , m_composerFocus(composerFocus)
{
    // The draft is restored before buildBody hands this view to the composer.
    m_text = store().screen().draft(conversation.id);
    // pickFiles goes through this function instead of opening the dialog itself, so the way files
    // are chosen can change without touching the sending.
    m_fileChooser = [this](const FileRequest &request, std::function<void(const QList<QUrl> &)> done) {
        chooseWithDialog(this, request, std::move(done));
    };
    // Sheets and panel get these functions to report back with. They lead to the same setters the
    // view itself uses, so flags and widgets change together.
    m_sheetActions.templatesDone = [this] { setShowTemplates(false); };
    m_sheetActions.transferPicked = [this](const WATransferTarget &target) { pickTransfer(target); };
    m_sheetActions.panelTransfer = [this] { setShowTransfer(true); };
    m_sheetActions.panelClose = [this] { setShowInfo(false); };
    buildBody();
    bindToasts();

    // The screen state is shared, so the id tells whether the lapse concerns this chat.
    connect(&store().screen(), &WAChatScreenState::closeArmingLapsed, this, [this](qint64 id) {
        // The banner went by itself: nothing was closed, and the agent is told so.
        if (id == m_vm->conversation().id && m_active)
            m_vmToast->setText(QStringLiteral("No se ha cerrado el chat: no se confirmó en 6 segundos"));
    });
    // A hidden pane leaves the request pending; showEvent checks again when the pane appears.
    connect(&store().screen(), &WAChatScreenState::pendingComposerFocusChanged, this, [this] {
        if (m_active)
            focusCheck();
    });
    // The signal marks the start of loading as well as its end; the scroll belongs to the end.
    connect(m_vm.get(), &WAChatViewModel::isLoadingInitialChanged, this, [this] {
        if (!m_vm->isLoadingInitial())
            m_list->initialScroll();
    });
    connect(m_vm.get(), &WAChatViewModel::conversationChanged, this, [this] {
        m_composer->setVisible(m_vm->conversation().status != ConversationStatus::closed);
        Q_EMIT stateChanged();
    });
    // The handler above runs on later changes only, so a chat that is already closed needs this
    // first setting.
    m_composer->setVisible(m_vm->conversation().status != ConversationStatus::closed);

    // The window's, not the pane's: after the row menu the keys are in the list.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, &WhatsAppConversationView::escape);
    // updateEscape reads the armed close, the chat's status, the panel and the recorder. Each has
    // a connection here, and anything new it reads needs one too, or the shortcut keeps a stale
    // state.
    connect(&store().screen(), &WAChatScreenState::closeArmingChanged, this, &WhatsAppConversationView::updateEscape);
    connect(m_vm.get(), &WAChatViewModel::conversationChanged, this, &WhatsAppConversationView::updateEscape);
    connect(this, &WhatsAppConversationView::showInfoChanged, this, &WhatsAppConversationView::updateEscape);
    if (m_recorder)
        connect(m_recorder.get(), &WAVoiceRecorder::changed, this, &WhatsAppConversationView::updateEscape);
    // A new QShortcut is enabled, so without this call it would take Escape before there is
    // anything to cancel.
    updateEscape();

    auto *emoji = new QShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_Space), this);
    // Unlike Escape, this works only while the focus is inside the pane.
    emoji->setContext(Qt::WidgetWithChildrenShortcut);
    connect(emoji, &QShortcut::activated, this, [this] {
        if (m_composer->isVisible() && m_composer->emojiButton()->isVisible())
            m_composer->openEmojiPalette();
    });
}

// Stops the chat and any recording, then deletes the sheets by hand. C++ destroys the members,
// with the view's hold on the view model, before the QWidget base deletes its children, so sheets
// left to the base would outlive what they refer to.
WhatsAppConversationView::~WhatsAppConversationView()
{
    // Skipped if hideEvent has already deactivated the view model.
    if (m_active) {
        m_active = false;
        m_vm->deactivate();
    }
    if (m_recorder) {
        m_recorder->isPressing = false;
        if (m_recorder->state() != WAVoiceRecorder::State::idle)
            m_recorder->cancel();
    }
    // The sheets and dialogs act on the view model: they go first.
    for (QWidget *w : std::initializer_list<QWidget *>{m_templatePicker, m_transferSheet, m_mediaViewer,
                                                        m_failedDialog, m_infoPanel})
        delete w;
}

// Lays the pane out as a row: the chat column, which takes the spare width, and the panel's slot.
// In the column the message area takes the spare height. The toasts are in no layout and are
// positioned by placeMessageOverlays.
void WhatsAppConversationView::buildBody()
{
    auto *pane = new QHBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new WAConversationHeader(*this, this);
    column->addWidget(m_header);
    column->addWidget(ui::hairline(Qt::Horizontal, ui::WAPalette::divider(), this));
    column->addWidget(buildMessageArea(), 1);
    auto *bottom = new Ground(this);
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(0);
    m_banners = new WAConversationBanners(*this, bottom);
    bottomColumn->addWidget(m_banners);
    m_composer = new WAComposerBar(*this, this, bottom);
    bottomColumn->addWidget(m_composer);
    column->addWidget(bottom);
    pane->addLayout(column, 1);

    m_infoSlot = new QWidget(this);
    auto *slot = new QHBoxLayout(m_infoSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    slot->addWidget(ui::hairline(Qt::Vertical, ui::WAPalette::divider(), m_infoSlot));
    // The slot's fixed width is what opens and closes the panel; the panel inside keeps its full
    // width throughout.
    m_infoSlot->setFixedWidth(0);
    m_infoSlot->hide();
    pane->addWidget(m_infoSlot);
    m_infoAnimation = new QVariantAnimation(this);
    m_infoAnimation->setDuration(wa::pane::infoPanelMs);
    m_infoAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // The place is worked out after the width, because a slot lying over the chat is positioned
    // from its own width.
    connect(m_infoAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_infoSlot->setFixedWidth(value.toInt());
        placeInfoSlot();
    });
    // Runs after opening as well as after closing, hence the check. The panel is deleted at the
    // end of the closing so that it stays visible while the slot narrows.
    connect(m_infoAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_showInfo) {
            m_infoSlot->hide();
            delete m_infoPanel;
        }
    });

    // Lies over the messages, so it must let clicks through to them.
    m_toastStack = new QWidget(this);
    m_toastStack->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *toasts = new QVBoxLayout(m_toastStack);
    toasts->setContentsMargins(0, 0, 0, 0);
    toasts->setSpacing(wa::pane::toastGap);
    // One toast for each source, so a message from the recorder or the player does not replace one
    // from the view model.
    m_vmToast = new WAToast(m_toastStack);
    m_recorderToast = new WAToast(m_toastStack);
    m_playerToast = new WAToast(m_toastStack);
    for (WAToast *t : {m_vmToast, m_recorderToast, m_playerToast}) {
        t->setClock(m_services.clock);
        toasts->addWidget(t, 0, Qt::AlignHCenter);
        // A new text changes the stack's size, so it has to be centred again.
        connect(t, &WAToast::textChanged, this, [this] { placeOverlays(); });
    }
}

QWidget *WhatsAppConversationView::buildMessageArea()
{
    // Has no layout: placeMessageOverlays gives the list its size, and the event filter calls it
    // whenever the area is resized.
    m_messageArea = new QWidget(this);
    m_messageArea->installEventFilter(this);
    // The list draws the wallpaper, the jump to the latest message and the
    // drop overlay itself.
    m_list = new WAMessageList(*m_vm, m_services, m_messageArea);
    connect(m_list, &WAMessageList::failedMessageClicked, this,
            [this](const ConversationMessage &message) { setFailedDetail(message); });
    connect(m_list, &WAMessageList::retryRequested, this, &WhatsAppConversationView::retryFailed);
    connect(m_list, &WAMessageList::discardRequested, this, &WhatsAppConversationView::discardFailed);
    connect(m_list, &WAMessageList::imageOpened, this,
            [this](const ConversationMessage &message) { setViewerMessage(message); });
    connect(m_list, &WAMessageList::filesDropped, this, [this](const QList<QUrl> &urls) {
        // An archived chat takes nothing; the list refuses such drops too.
        if (m_vm->conversation().status != ConversationStatus::closed && !urls.isEmpty())
            m_vm->sendFiles(urls);
    });
    connect(m_list, &WAMessageList::dropTargetedChanged, this, [this](bool targeted) { m_dropTargeted = targeted; });
    return m_messageArea;
}

// Ties each toast to its source in both directions: a message fills the toast, and the end of the
// toast clears the message at the view model or the player. Each handler ignores the empty value
// that the other direction produces, so the two do not chase each other.
void WhatsAppConversationView::bindToasts()
{
    connect(m_vm.get(), &WAChatViewModel::toastChanged, this, [this] {
        if (m_vm->toast())
            m_vmToast->setText(m_vm->toast());
    });
    connect(m_vmToast, &WAToast::textChanged, this, [this](const std::optional<QString> &text) {
        if (!text && m_vm->toast())
            m_vm->clearToast();
    });
    if (m_recorder) {
        connect(m_recorder.get(), &WAVoiceRecorder::changed, this, [this] {
            const std::optional<QString> hint = m_recorder->hint();
            // The recorder reports changes of many kinds. Without the remembered hint, each of
            // them would set the same text again and bring back a toast that had already gone.
            if (hint == m_shownHint)
                return;
            m_shownHint = hint;
            if (hint)
                m_recorderToast->setText(hint);
        });
    }
    if (WAAudioPlayback *player = m_services.playback) {
        connect(player, &WAAudioPlayback::changed, this, [this, player] {
            const std::optional<QString> error = player->errorMessage();
            // While the toast shows this error, further player changes leave it alone. Once it
            // ends, the handler below clears the error, or the next change would show it again.
            if (error && error != m_playerToast->text())
                m_playerToast->setText(error);
        });
        connect(m_playerToast, &WAToast::textChanged, this, [player](const std::optional<QString> &text) {
            if (!text && player->errorMessage())
                player->clearErrorMessage();
        });
    }
}

WAContactInfoPanel *WhatsAppConversationView::infoPanel() const
{
    return m_infoPanel;
}

WATemplatePicker *WhatsAppConversationView::templatePicker() const
{
    return m_templatePicker;
}

WATransferSheet *WhatsAppConversationView::transferSheet() const
{
    return m_transferSheet;
}

WAMediaViewer *WhatsAppConversationView::mediaViewer() const
{
    return m_mediaViewer;
}

QMessageBox *WhatsAppConversationView::failedDialog() const
{
    return m_failedDialog;
}

QString WhatsAppConversationView::contactName() const
{
    const Conversation &c = m_vm->conversation();
    if (m_services.contactName) {
        // An empty name from the service counts as none, and the chat's own title is used.
        if (const std::optional<QString> name = m_services.contactName(c); name && !name->isEmpty())
            return *name;
    }
    return c.displayTitle();
}

void WhatsAppConversationView::setComposerFocus(int token)
{
    if (m_composerFocus == token)
        return;
    m_composerFocus = token;
    Q_EMIT focusTokenChanged(focusToken());
}

void WhatsAppConversationView::requestComposerFocus()
{
    // Counts requests made inside the pane, apart from the token given from outside, so neither
    // overwrites the other.
    ++m_localFocus;
    Q_EMIT focusTokenChanged(focusToken());
}

void WhatsAppConversationView::focusCheck()
{
    const std::optional<qint64> pending = store().pendingComposerFocus();
    if (!pending || *pending != m_vm->conversation().id)
        return;
    // The request is used up before it is acted on. If clearing it signals a change, the nested
    // focusCheck finds nothing pending and returns.
    store().screen().setPendingComposerFocus(std::nullopt);
    requestComposerFocus();
}

// ---- composer ----------------------------------------------------------------------------

void WhatsAppConversationView::setText(const QString &text)
{
    // Stops an unchanged text from being stored and announced again, which also ends any echo from
    // a listener to textChanged.
    if (m_text == text)
        return;
    m_text = text;
    // Saved on every change, so a pane built later for the same chat starts with this text.
    store().screen().setDraft(m_vm->conversation().id, text);
    Q_EMIT textChanged();
}

bool WhatsAppConversationView::canSend() const
{
    // Spaces and line breaks alone do not count as text, though send passes the text on untrimmed.
    return !m_text.trimmed().isEmpty();
}

void WhatsAppConversationView::send()
{
    if (!canSend())
        return;
    if (m_vm->isWindowClosed()) {
        // Refused here, before any request; the text stays for a template.
        m_vmToast->setText(QStringLiteral("La ventana de 24 h está cerrada: no se ha enviado. Elige una plantilla."));
        if (store().supportsWhatsAppTools() == true)
            setShowTemplates(true);
        return;
    }
    m_vm->sendText(m_text);
    // Comes after sendText, which still needs m_text. Emptying the text also empties the stored
    // draft.
    setText(QString());
}

void WhatsAppConversationView::pickFiles(bool media)
{
    FileRequest request;
    request.media = media;
    request.message = (media ? QStringLiteral("Elige fotos o vídeos para enviar a ")
                             : QStringLiteral("Elige documentos para enviar a "))
        + contactName();
    request.prompt = QStringLiteral("Enviar");
    // The choice may come long after this call, when the chat is gone; the guarded pointer is null
    // by then and nothing is sent.
    QPointer<WAChatViewModel> vm(m_vm.get());
    m_fileChooser(request, [vm](const QList<QUrl> &urls) {
        if (vm && !urls.isEmpty())
            vm->sendFiles(urls);
    });
}

// ---- sheets, panel and dialog --------------------------------------------------------------

void WhatsAppConversationView::setShowTemplates(bool show)
{
    if (m_showTemplates == show)
        return;
    // Set before the sheet is dismissed. Closing the sheet emits finished, which calls this setter
    // with false again; the check above then sees no change and the round ends there.
    m_showTemplates = show;
    if (!show) {
        dismiss(m_templatePicker);
        return;
    }
    m_templatePicker = new WATemplatePicker(*m_vm, m_services, m_sheetActions.templatesDone, this);
    connect(m_templatePicker, &QDialog::finished, this, [this] { setShowTemplates(false); });
    present(m_templatePicker);
}

void WhatsAppConversationView::setShowTransfer(bool show)
{
    if (m_showTransfer == show)
        return;
    // The flag comes first for the same reason as in setShowTemplates: the sheet's finished signal
    // leads back here.
    m_showTransfer = show;
    if (!show) {
        dismiss(m_transferSheet);
        return;
    }
    m_transferSheet = new WATransferSheet(m_vm->conversation(), m_services, m_sheetActions.transferPicked, this);
    connect(m_transferSheet, &QDialog::finished, this, [this] { setShowTransfer(false); });
    present(m_transferSheet);
}

void WhatsAppConversationView::setShowInfo(bool show)
{
    if (m_showInfo == show)
        return;
    m_showInfo = show;
    // A panel still there from an unfinished closing is used again instead of being built twice.
    if (show && !m_infoPanel) {
        m_infoPanel = new WAContactInfoPanel(*m_vm, m_services, m_sheetActions.panelTransfer,
                                             m_sheetActions.panelClose, m_infoSlot);
        m_infoPanel->setFixedWidth(wa::pane::infoPanelWidth);
        connect(m_infoPanel, &WAContactInfoPanel::feedback, this,
                [this](const QString &text) { m_vmToast->setText(text); });
        m_infoSlot->layout()->addWidget(m_infoPanel);
    }
    animateInfo(show);
    Q_EMIT showInfoChanged(show);
}

void WhatsAppConversationView::animateInfo(bool show)
{
    // 300 for the panel and 1 for the divider beside it: 301 px.
    const int open = wa::pane::infoPanelWidth + 1;
    m_infoAnimation->stop();
    m_infoSlot->show();
    // Does in one step what the animation's handlers would do, including hiding the slot and
    // deleting the panel.
    if (!ui::animationsEnabled()) {
        m_infoSlot->setFixedWidth(show ? open : 0);
        placeInfoSlot();
        if (!show) {
            m_infoSlot->hide();
            delete m_infoPanel;
        }
        return;
    }
    // Starts from the current width, so a change of mind halfway does not jump: a closing stopped
    // at 120 px opens again from 120 to 301.
    m_infoAnimation->setStartValue(m_infoSlot->width());
    m_infoAnimation->setEndValue(show ? open : 0);
    m_infoAnimation->start();
}

void WhatsAppConversationView::setFailedDetail(const std::optional<ConversationMessage> &message)
{
    m_failedDetail = message;
    if (m_failedDialog) {
        QPointer<QMessageBox> old = m_failedDialog;
        // Cleared before the old dialog closes. Its finished handler then no longer sees itself as
        // the current dialog and leaves the newly set detail alone.
        m_failedDialog = nullptr;
        old->close();
    }
    if (m_failedDetail)
        openFailedDialog();
}

void WhatsAppConversationView::openFailedDialog()
{
    // A copy, because m_failedDetail is reset when the dialog finishes, before the chosen action
    // uses the message.
    const ConversationMessage message = *m_failedDetail;
    QString title = QStringLiteral("No se pudo enviar");
    // A local error goes before the reported one; if both are missing or empty, the general title
    // stays.
    if (message.localError && !message.localError->isEmpty())
        title = *message.localError;
    else if (message.errorMessage && !message.errorMessage->isEmpty())
        title = *message.errorMessage;

    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The error text comes from data, so any markup in it is shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setWindowTitle(QStringLiteral("No se pudo enviar"));
    // Each button's effect runs once the dialog has gone.
    QPushButton *retry = nullptr;
    QPushButton *discard = nullptr;
    QPushButton *templ = nullptr;
    // Retry and delete are offered for local messages only. For others both pointers stay null and
    // Cancel becomes the default button.
    if (message.isLocal()) {
        retry = box->addButton(QStringLiteral("Reintentar"), QMessageBox::AcceptRole);
        discard = box->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
        box->setDefaultButton(retry);
    }
    if (m_vm->isWindowClosed() && store().supportsWhatsAppTools() == true)
        templ = box->addButton(QStringLiteral("Enviar una plantilla"), QMessageBox::ActionRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    if (!message.isLocal())
        box->setDefaultButton(cancel);
    connect(box, &QDialog::finished, this, [this, box, message, retry, discard, templ] {
        QAbstractButton *clicked = box->clickedButton();
        if (m_failedDialog == box) {
            m_failedDialog = nullptr;
            m_failedDetail.reset();
        }
        // clickedButton can be null, and so can the three buttons. Without the first test, closing
        // the dialog with no button clicked would match a null `retry` and start a retry.
        if (clicked && clicked == retry)
            retryFailed(message);
        else if (clicked && clicked == discard)
            discardFailed(message);
        else if (clicked && clicked == templ)
            setShowTemplates(true);
    });
    m_failedDialog = box;
    box->open();
}

void WhatsAppConversationView::setViewerMessage(const std::optional<ConversationMessage> &message)
{
    m_viewerMessage = message;
    // Clears the pointer before closing the old viewer, so that viewer's finished handler fails
    // its comparison and does not reset the message just stored.
    dismiss(m_mediaViewer);
    if (!m_viewerMessage)
        return;
    auto *viewer = new WAMediaViewer(*m_viewerMessage, m_services, this);
    m_mediaViewer = viewer;
    connect(viewer, &WAMediaViewer::openFailed, this, [this](const QUrl &url) {
        m_vm->reportFailure(std::nullopt, QStringLiteral("ninguna aplicación de este equipo abrió la foto ")
                                              + url.toDisplayString());
    });
    connect(viewer, &QDialog::finished, this, [this, viewer] {
        if (m_mediaViewer == viewer) {
            m_mediaViewer = nullptr;
            m_viewerMessage.reset();
        }
    });
    present(viewer);
}

// ---- conversation actions --------------------------------------------------------------------

WAConversationActions WhatsAppConversationView::actions() const
{
    // Made afresh for each action from the services; the view keeps none.
    return WAConversationActions(m_services);
}

void WhatsAppConversationView::take()
{
    actions().take(*m_vm);
}

void WhatsAppConversationView::transferToAI()
{
    actions().handToAssistant(m_vm->conversation(), m_vm.get());
}

void WhatsAppConversationView::pickTransfer(const WATransferTarget &target)
{
    actions().transfer(m_vm->conversation(), target, m_vm.get());
}

void WhatsAppConversationView::placeCall()
{
    // A returned value is the reason the call was refused, and it goes to the toast.
    if (const auto refused = actions().call(m_vm->conversation()))
        m_vmToast->setText(refused);
}

void WhatsAppConversationView::toggleMute()
{
    actions().toggleMute(m_vm->conversation());
}

void WhatsAppConversationView::markUnread()
{
    // Clearing the selection makes the inbox drop this pane: not from inside
    // the menu that asked for it.
    QTimer::singleShot(0, this, [this] {
        // The unread mark is set first, as clearing the selection may take this pane away. With
        // the pane as its context, the timer does nothing if the pane is gone before it fires.
        actions().toggleUnread(m_vm->conversation());
        store().screen().setSelectedConversationId(std::nullopt);
    });
}

void WhatsAppConversationView::armClose()
{
    actions().armClose(m_vm->conversation().id);
}

void WhatsAppConversationView::confirmClose()
{
    actions().close(m_vm->conversation(), m_vm.get());
}

void WhatsAppConversationView::cancelClose()
{
    actions().cancelClose();
}

bool WhatsAppConversationView::takesEscape() const
{
    return m_escape->isEnabled();
}

// Enables the Escape shortcut only while it has something to do. As it covers the whole window,
// leaving it on would keep Escape from other widgets.
void WhatsAppConversationView::updateEscape()
{
    const Conversation &c = m_vm->conversation();
    const bool armed = c.status != ConversationStatus::closed && store().isCloseArmed(c.id);
    const bool recording = m_recorder && m_recorder->state() != WAVoiceRecorder::State::idle;
    // A recording comes first: the shortcut is off while one runs, even with a close armed.
    // Otherwise an armed close is enough, while an open panel counts only if m_panelTakesEscape is
    // set.
    const bool takes = !recording && (armed || (m_showInfo && m_panelTakesEscape));
    if (takes == m_escape->isEnabled())
        return;
    m_escape->setEnabled(takes);
    Q_EMIT takesEscapeChanged();
}

void WhatsAppConversationView::setPanelTakesEscape(bool takes)
{
    m_panelTakesEscape = takes;
    updateEscape();
}

void WhatsAppConversationView::escape()
{
    const Conversation &c = m_vm->conversation();
    // An armed close goes before the panel: with both present, the first Escape cancels the close
    // and the second closes the panel.
    if (c.status != ConversationStatus::closed && store().isCloseArmed(c.id)) {
        cancelClose();
        return;
    }
    if (!m_showInfo || !m_panelTakesEscape)
        return;
    // The keys leave the panel with it, for the composer (or the pane).
    QWidget *focus = QApplication::focusWidget();
    // Read before setShowInfo, which deletes the panel at once when animations are off, and the
    // focus widget with it.
    const bool fromPanel = focus && m_infoSlot->isAncestorOf(focus);
    setShowInfo(false);
    if (fromPanel) {
        if (m_composer->isVisible())
            m_composer->editor()->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
}

void WhatsAppConversationView::retryFailed(const ConversationMessage &message)
{
    m_vm->retry(message);
}

void WhatsAppConversationView::discardFailed(const ConversationMessage &message)
{
    m_vm->discard(message);
}

// ---- lifecycle and layout ----------------------------------------------------------------------

void WhatsAppConversationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored after being minimised is shown again without having been deactivated; the
    // chat must not be activated twice.
    if (m_active)
        return;
    m_active = true;
    m_vm->activate();
    focusCheck();
    placeOverlays();
}

void WhatsAppConversationView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its chat; only leaving the screen ends it.
    if (event->spontaneous() || !m_active)
        return;
    m_active = false;
    m_vm->deactivate();
    if (m_recorder) {
        // A recording does not outlast the visible chat: it is cancelled, not sent.
        m_recorder->isPressing = false;
        if (m_recorder->state() != WAVoiceRecorder::State::idle)
            m_recorder->cancel();
    }
}

void WhatsAppConversationView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus given to the pane lands in the composer. Not a focus proxy: Tab
    // would then jump from the pane straight to the composer, past the
    // header and the list.
    if (m_composer->isVisible())
        m_composer->editor()->setFocus(event->reason());
}

void WhatsAppConversationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool WhatsAppConversationView::eventFilter(QObject *watched, QEvent *event)
{
    // The message area is resized by the pane's layout while that layout
    // walks its items: the slot's place (an item of that same layout) is
    // left to this view's own resize, which comes once the walk is over.
    if (watched == m_messageArea && event->type() == QEvent::Resize)
        placeMessageOverlays();
    return QWidget::eventFilter(watched, event);
}

// Beside the chat when the pane has room for both; otherwise over the chat's
// trailing side, whole, rather than squeezing the chat and running the
// panel past the window's edge.
void WhatsAppConversationView::placeInfoSlot()
{
    auto *pane = qobject_cast<QBoxLayout *>(layout());
    if (!pane || !m_infoSlot)
        return;
    // With the panel's 301 px, a pane of 681 px leaves exactly 380 and keeps the panel beside the
    // chat; at 680 the chat would get 379, so the panel goes over it.
    const bool over = width() - (wa::pane::infoPanelWidth + 1) < wa::pane::minConversationWidth;
    // indexOf gives -1 for a widget outside the layout, so the layout itself records the current
    // mode and no flag is needed.
    const bool beside = pane->indexOf(m_infoSlot) >= 0;
    if (over && beside)
        pane->removeWidget(m_infoSlot);
    else if (!over && !beside)
        pane->addWidget(m_infoSlot);
    if (over) {
        // Out of the layout nothing else sizes the slot, so it is pinned to the right edge at full
        // height here and raised above the chat.
        m_infoSlot->setGeometry(width() - m_infoSlot->width(), 0, m_infoSlot->width(), height());
        m_infoSlot->raise();
    }
}

void WhatsAppConversationView::placeOverlays()
{
    // The slot goes first. The toasts are raised afterwards and so stay above a panel that lies
    // over the chat.
    placeInfoSlot();
    placeMessageOverlays();
}

void WhatsAppConversationView::placeMessageOverlays()
{
    if (m_messageArea) {
        const QRect area = m_messageArea->rect();
        m_list->setGeometry(area);
    }
    if (m_toastStack) {
        // Brings the stack up to date with its toasts' current texts before it is measured.
        m_toastStack->adjustSize();
        // A stack wider than the pane is held to the pane's width, which keeps the left position
        // below from going negative. In an 800 px pane a 300 px stack starts at 250.
        const int width = std::min(m_toastStack->sizeHint().width(), this->width());
        m_toastStack->setGeometry((this->width() - width) / 2, wa::pane::toastTop, width,
                                  m_toastStack->sizeHint().height());
        m_toastStack->raise();
    }
}
