#pragma once

#include "model/Conversation.h"
#include "model/User.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class WAInboxStore;

// Who handles the open chat, main thread only, and the chat's copy of its
// conversation, which only this part writes: read back from the store after
// each poll, patched when the operator takes, transfers, hands over or closes
// it, and claimed when a send in an unassigned chat goes through. Also the
// header line and the own user the chat compares with.
class WAChatOwnership final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        WAInboxStore *store = nullptr;
        APIClient *api = nullptr;
        // The signed-in user; empty: nobody known.
        std::function<std::optional<User>()> currentUser{};
        // A failed action: the toast (none: the screen says it) and the log line.
        std::function<void(const std::optional<QString> &, const QString &)> reportFailure{};
    };

    WAChatOwnership(Conversation conversation, Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatOwnership() override;

    const Conversation &conversation() const { return m_conversation; }
    bool isTaking() const { return m_isTaking; }

    QCoro::Task<> take();
    QCoro::Task<> transferToAI();
    QCoro::Task<> transfer(qint64 toUserId, QString name);
    QCoro::Task<> closeConversation();
    // The store's copy of the conversation, read (its unread count at 0).
    void refreshFromStore();
    // A send went through in an unassigned chat: it is the operator's now.
    void claimLocally();

    QString headerSubtitle() const;
    bool isOpenTextChat() const;
    bool isUnassigned() const;
    bool isMine() const;
    // The signed-in user's id, else the store's.
    std::optional<qint64> ownUserId() const;
    std::optional<QString> currentUserName() const;

Q_SIGNALS:
    void conversationChanged();
    void isTakingChanged();

private:
    WAInboxStore &store() const;
    APIClient &api() const;
    void setConversation(const Conversation &value);
    void setIsTaking(bool value);
    void reportFailure(const std::optional<QString> &toast, const QString &logLine);

    Collaborators m_with;
    Conversation m_conversation;
    bool m_isTaking = false;
};
