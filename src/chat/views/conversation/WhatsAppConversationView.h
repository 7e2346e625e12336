#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QMessageBox;
class QShortcut;
class QVariantAnimation;
class WAChatViewModel;
class WAComposerBar;
class WAContactInfoPanel;
class WAConversationActions;
class WAConversationBanners;
class WAConversationHeader;
class WAMediaViewer;
class WAMessageList;
class WATemplatePicker;
class WAToast;
class WATransferSheet;
class WAVoiceRecorder;
struct WATransferTarget;

// One chat's pane: header, message list, banners and composer, with its
// side panel and sheets. Owns the chat's view model and recorder for as long
// as it lives; the inbox makes a new one for each conversation it selects.
// The pieces read and write the pane's state through its members; each way
// to reach an action (button, key, menu) calls the one function named here.
class WhatsAppConversationView final : public QWidget {
    Q_OBJECT

public:
    // What a file picker is asked for, and where its choice goes.
    struct FileRequest {
        bool media = false;
        QString message;
        QString prompt;
    };
    using FileChooser = std::function<void(const FileRequest &, std::function<void(const QList<QUrl> &)>)>;

    WhatsAppConversationView(const Conversation &conversation, int composerFocus,
                             const WAChatScreenServices &services, QWidget *parent = nullptr);
    ~WhatsAppConversationView() override;

    WAChatViewModel &vm() const { return *m_vm; }
    // The inbox's focus token; a new value moves the focus into the composer.
    void setComposerFocus(int token);

    const WAChatScreenServices &services() const { return m_services; }
    WAInboxStore &store() const { return *m_services.store; }
    // Null when the application records no voice notes.
    WAVoiceRecorder *recorder() const { return m_recorder.get(); }
    // The address book's name for the contact, else the conversation's title.
    QString contactName() const;

    // ---- composer text and focus ----
    const QString &text() const { return m_text; }
    // Also the store's unsent text of this conversation.
    void setText(const QString &text);
    // The text holds more than white space.
    bool canSend() const;
    int focusToken() const { return m_composerFocus + m_localFocus; }
    void requestComposerFocus();
    // Return and the send button: refused outside the 24-hour window.
    void send();
    void pickFiles(bool media);
    // Tests: answers the picker instead of a file dialog.
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    const FileChooser &fileChooser() const { return m_fileChooser; }

    // ---- sheets, panel and dialog ----
    // What the sheets and the side panel are given to report with.
    struct SheetActions {
        std::function<void()> templatesDone;
        std::function<void(const WATransferTarget &)> transferPicked;
        std::function<void()> panelTransfer;
        std::function<void()> panelClose;
    };
    const SheetActions &sheetActions() const { return m_sheetActions; }
    bool showTemplates() const { return m_showTemplates; }
    void setShowTemplates(bool show);
    bool showTransfer() const { return m_showTransfer; }
    void setShowTransfer(bool show);
    bool showInfo() const { return m_showInfo; }
    void setShowInfo(bool show);
    void toggleInfo() { setShowInfo(!m_showInfo); }
    const std::optional<ConversationMessage> &failedDetail() const { return m_failedDetail; }
    void setFailedDetail(const std::optional<ConversationMessage> &message);
    const std::optional<ConversationMessage> &viewerMessage() const { return m_viewerMessage; }
    void setViewerMessage(const std::optional<ConversationMessage> &message);
    bool dropTargeted() const { return m_dropTargeted; }

    // ---- conversation actions ----
    // The one place every chat action is written; the pane hands it its view model.
    WAConversationActions actions() const;
    void take();
    void transferToAI();
    void pickTransfer(const WATransferTarget &target);
    void placeCall();
    void toggleMute();
    void markUnread();
    void armClose();
    void confirmClose();
    void cancelClose();
    void retryFailed(const ConversationMessage &message);
    void discardFailed(const ConversationMessage &message);
    // Escape, wherever the keys are in the window: cancels an offered close,
    // else closes the side panel. Off while neither is shown and while a
    // locked voice note keeps Escape for its discard.
    bool takesEscape() const;
    void escape();
    // Off: the side panel leaves Escape to the screen around the chat (the
    // archive's way back); an offered close still takes it.
    void setPanelTakesEscape(bool takes);

    // ---- pieces (tests) ----
    WAConversationHeader *header() const { return m_header; }
    WAConversationBanners *banners() const { return m_banners; }
    WAComposerBar *composer() const { return m_composer; }
    WAMessageList *messageList() const { return m_list; }
    WAContactInfoPanel *infoPanel() const;
    WATemplatePicker *templatePicker() const;
    WATransferSheet *transferSheet() const;
    WAMediaViewer *mediaViewer() const;
    QMessageBox *failedDialog() const;
    QList<WAToast *> toasts() const { return {m_vmToast, m_recorderToast, m_playerToast}; }

Q_SIGNALS:
    void textChanged();
    void focusTokenChanged(int token);
    void showInfoChanged(bool shown);
    void takesEscapeChanged();
    // The archived state, assignment or window changed: pieces lay out again.
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBody();
    QWidget *buildMessageArea();
    void bindToasts();
    void focusCheck();
    // Adds the slot to the pane's layout or takes it out: never while that
    // layout is placing its items.
    void placeInfoSlot();
    void placeOverlays();
    // The list and the toasts, which no layout places.
    void placeMessageOverlays();
    void animateInfo(bool show);
    void openFailedDialog();
    void updateEscape();

    WAChatScreenServices m_services;
    std::unique_ptr<WAChatViewModel> m_vm;
    std::unique_ptr<WAVoiceRecorder> m_recorder;
    int m_composerFocus = 0;
    QString m_text;
    int m_localFocus = 0;
    bool m_showTemplates = false;
    bool m_showTransfer = false;
    bool m_showInfo = false;
    bool m_panelTakesEscape = true;
    bool m_dropTargeted = false;
    bool m_active = false;
    std::optional<ConversationMessage> m_failedDetail;
    std::optional<ConversationMessage> m_viewerMessage;
    std::optional<QString> m_shownHint;
    FileChooser m_fileChooser;
    SheetActions m_sheetActions;

    QShortcut *m_escape = nullptr;
    WAConversationHeader *m_header = nullptr;
    WAConversationBanners *m_banners = nullptr;
    WAComposerBar *m_composer = nullptr;
    QWidget *m_messageArea = nullptr;
    WAMessageList *m_list = nullptr;
    QWidget *m_infoSlot = nullptr;
    QVariantAnimation *m_infoAnimation = nullptr;
    QPointer<WAContactInfoPanel> m_infoPanel;
    QPointer<WATemplatePicker> m_templatePicker;
    QPointer<WATransferSheet> m_transferSheet;
    QPointer<WAMediaViewer> m_mediaViewer;
    QPointer<QMessageBox> m_failedDialog;
    QWidget *m_toastStack = nullptr;
    WAToast *m_vmToast = nullptr;
    WAToast *m_recorderToast = nullptr;
    WAToast *m_playerToast = nullptr;
};
