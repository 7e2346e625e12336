#pragma once

#include "chat/data/WATranslationMode.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class WAInboxStore;

// Translation of the open chat, main thread only: the mode and the
// operator's language, remembered per conversation by the store's screens'
// state, and the runs that ask the backend to translate and read the
// translations back into the chat's messages (through the chat, which keeps
// the list).
class WAChatTranslation final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        WAInboxStore *store = nullptr;
        APIClient *api = nullptr;
        // The chat's conversation and messages as they are now; must be set.
        std::function<const Conversation &()> conversation{};
        std::function<const QList<ConversationMessage> &()> messages{};
        // Puts the translations read back on the messages.
        std::function<void(const QHash<qint64, std::optional<QString>> &)> applyTranslations{};
    };

    // Starts with what the store remembers for the conversation.
    WAChatTranslation(qint64 conversationId, Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatTranslation() override;

    WATranslationMode translationMode() const { return m_translationMode; }
    const QString &operatorLanguage() const { return m_operatorLanguage; }
    bool isTranslating() const { return m_isTranslating; }

    // The customer writes in a language other than the operator's.
    bool needsTranslation() const;
    void setTranslationMode(WATranslationMode mode);
    void setOperatorLanguage(const QString &code);
    QCoro::Task<> translateConversation(bool force);
    // The keys a text send adds so that the backend translates it for the
    // customer; empty when it goes as written.
    QJsonObject sendKeys() const;

Q_SIGNALS:
    void translationModeChanged();
    void operatorLanguageChanged();
    void isTranslatingChanged();

private:
    WAInboxStore &store() const;
    APIClient &api() const;
    const Conversation &conversation() const;
    const QList<ConversationMessage> &messages() const;
    void setIsTranslating(bool value);

    Collaborators m_with;
    const qint64 m_conversationId;
    WATranslationMode m_translationMode = WATranslationMode::off;
    QString m_operatorLanguage = QStringLiteral("es");
    bool m_isTranslating = false;
};
