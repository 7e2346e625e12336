#pragma once

#include "chat/WAInboxRecords.h"
#include "chat/data/WATranslationMode.h"
#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// What the chat's screens remember between panes, main thread only: the
// selection, the request to open a chat, the composer focus to hand on, the
// two-step close, and per conversation the unsent text and the translation
// choices. Each value
// has one setter here that signals only a real change; screens read and
// write it through these and never hold a reference into it. The inbox's
// reset empties it.
class WAChatScreenState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<qint64> selectedConversationId READ selectedConversationId NOTIFY
                   selectedConversationIdChanged)
    Q_PROPERTY(std::optional<qint64> pendingComposerFocus READ pendingComposerFocus NOTIFY pendingComposerFocusChanged)
    Q_PROPERTY(std::optional<qint64> openRequest READ openRequest NOTIFY openRequestChanged)
    Q_PROPERTY(WACloseConfirm closeArming READ closeArming NOTIFY closeArmingChanged)

public:
    static inline const QString defaultLanguage = QStringLiteral("es");

    // The clock times the close's arming.
    explicit WAChatScreenState(Clock &clock, QObject *parent = nullptr);
    ~WAChatScreenState() override;

    // The conversation shown in the inbox's pane.
    const std::optional<qint64> &selectedConversationId() const { return m_selectedConversationId; }
    void setSelectedConversationId(std::optional<qint64> id);
    // The conversation whose composer takes the keys when its pane opens.
    const std::optional<qint64> &pendingComposerFocus() const { return m_pendingComposerFocus; }
    void setPendingComposerFocus(std::optional<qint64> id);
    // A conversation another screen or a notification asks the inbox to open;
    // whoever honours it clears it.
    const std::optional<qint64> &openRequest() const { return m_openRequest; }
    void setOpenRequest(std::optional<qint64> id);

    // ---- the two-step close ----
    const WACloseConfirm &closeArming() const { return m_closeArming; }
    // The first click of a close, from a menu: selects and arms the
    // conversation for 6 s.
    void armClose(qint64 conversationId);
    bool isCloseArmed(qint64 conversationId) const;
    // The close banner's cancel: the pending disarm stops and nothing is armed.
    void disarmClose();
    // The agent is at the close banner (the pointer on it, or the keys on
    // its buttons): the arming does not lapse under a hand about to confirm,
    // and once the agent leaves the banner it has its 6 s again.
    void holdCloseArming(qint64 conversationId, bool hold);
    // A click on a conversation's close: arms it, ignores a double click, or
    // confirms (the caller closes).
    WACloseConfirm::PressOutcome pressClose(qint64 conversationId);
    void scheduleCloseDisarm();
    // Nothing armed, nothing pending (a reset).
    void clearCloseArming();

    // The unsent text of a conversation (empty: none).
    QString draft(qint64 conversationId) const { return m_drafts.value(conversationId); }
    void setDraft(qint64 conversationId, const QString &text);
    // Off unless chosen; choosing off forgets the choice.
    WATranslationMode translationMode(qint64 conversationId) const;
    void setTranslationMode(qint64 conversationId, WATranslationMode mode);
    // "es" unless chosen; choosing "es" forgets the choice.
    QString operatorLanguage(qint64 conversationId) const;
    void setOperatorLanguage(qint64 conversationId, const QString &code);

    // Read-only copies of the per-conversation tables.
    const QHash<qint64, QString> &drafts() const { return m_drafts; }
    const QHash<qint64, WATranslationMode> &translationModes() const { return m_translationModes; }
    const QHash<qint64, QString> &operatorLanguages() const { return m_operatorLanguages; }
    // Forgets the unsent texts and the translation choices (a reset).
    void clearConversationChoices();

Q_SIGNALS:
    void selectedConversationIdChanged();
    void pendingComposerFocusChanged();
    void openRequestChanged();
    void draftChanged(qint64 conversationId);
    void translationModeChanged(qint64 conversationId);
    void operatorLanguageChanged(qint64 conversationId);
    void closeArmingChanged();
    // An armed close lapsed unconfirmed; its banner went away.
    void closeArmingLapsed(qint64 conversationId);

private:
    void setCloseArming(const WACloseConfirm &value);

    Clock &m_clock;
    std::optional<qint64> m_selectedConversationId;
    std::optional<qint64> m_pendingComposerFocus;
    std::optional<qint64> m_openRequest;
    QHash<qint64, QString> m_drafts;
    QHash<qint64, WATranslationMode> m_translationModes;
    QHash<qint64, QString> m_operatorLanguages;
    WACloseConfirm m_closeArming;
    TimerHandle m_closeDisarm;
    std::optional<qint64> m_closeHeld;
};
