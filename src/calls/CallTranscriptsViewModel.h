#pragma once

#include "model/Conversation.h"
#include "model/ConversationMessage.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

class APIClient;

// The transcripts browser's model: the backend's voice conversations (all
// of them and the closed ones, merged, newest first) and the messages of the
// selected one, fetched page by page. One per opened browser; keeps nothing
// on disk and polls nothing.
class CallTranscriptsViewModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int pageSize = 200;
    static constexpr int maxMessageRequests = 10;

    explicit CallTranscriptsViewModel(APIClient &api, QObject *parent = nullptr);

    const QList<Conversation> &transcripts() const { return m_transcripts; }
    bool isLoading() const { return m_isLoading; }
    bool loadFailed() const { return m_loadFailed; }
    std::optional<qint64> selectedId() const { return m_selectedId; }
    const QList<ConversationMessage> &messages() const { return m_messages; }
    bool isLoadingMessages() const { return m_isLoadingMessages; }
    std::optional<Conversation> selectedConversation() const;

    // Loads the list; the first list with transcripts selects the newest.
    QCoro::Task<> load();
    // Selects a transcript and loads its messages.
    QCoro::Task<> select(qint64 id);

    // The merge and order of the two list replies (pure).
    static QList<Conversation> mergeLists(const QList<Conversation> &all, const QList<Conversation> &closed);

Q_SIGNALS:
    void transcriptsChanged();
    void isLoadingChanged();
    void loadFailedChanged();
    void selectedIdChanged();
    void messagesChanged();
    void isLoadingMessagesChanged();

private:
    APIClient &api() const;
    void setIsLoading(bool on);
    void setLoadFailed(bool on);
    void setIsLoadingMessages(bool on);

    APIClient &m_api;
    QList<Conversation> m_transcripts;
    bool m_isLoading = false;
    bool m_loadFailed = false;
    std::optional<qint64> m_selectedId;
    QList<ConversationMessage> m_messages;
    bool m_isLoadingMessages = false;
};
