#pragma once

#include "api/APIEndpoint.h"
#include "api/APIError.h"
#include "chat/WAInboxRecords.h"
#include "model/ChatOperator.h"
#include "model/User.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

class APIClient;
class ActivityLogManager;
class KeychainManager;
class Notices;

// What the operator asks of the backend about conversations, main thread
// only: start one, hand it to a colleague or the assistant, close it; each
// reports with a notice and a line under "CHAT". The colleagues a
// conversation can go to, kept five minutes, and among them the operator's
// own agent, matched by extension when the backend has no user record.
// What the inbox changes locally after an accepted action is its store's.
class WAInboxActionsService final : public QObject {
    Q_OBJECT

public:
    // A path that needs a member left null fails loudly, except where said.
    struct Collaborators {
        APIClient *api = nullptr;
        Clock *clock = nullptr;
        ActivityLogManager *log = nullptr;
        Notices *notices = nullptr;
        // The SIP account's values: the own agent.
        KeychainManager *keychain = nullptr;
        // The signed-in user; empty: nobody known.
        std::function<std::optional<User>()> currentUser{};
        // The operator's own user id, left out of the colleagues; empty: none.
        std::function<std::optional<qint64>()> ownUserId{};
    };

    // What posting an action gave: both absent when it was accepted; else
    // the text the user reads and the detail the activity log keeps.
    struct ActionOutcome {
        std::optional<QString> error;
        std::optional<QString> detail;
        bool accepted() const { return !error; }
    };
    using AgentsFailure = std::variant<APIError, WAError>;

    static constexpr std::chrono::seconds agentsLife{300};
    static constexpr std::chrono::seconds selfMatchDelay{8};

    explicit WAInboxActionsService(Collaborators collaborators, QObject *parent = nullptr);
    ~WAInboxActionsService() override;

    // Posts an action and reads the reply: accepted, or why not.
    QCoro::Task<ActionOutcome> postAction(APIEndpoint endpoint, QJsonObject body);
    // A new WhatsApp conversation with a first message: its id, or why not
    // (every failure is logged).
    QCoro::Task<std::expected<qint64, WAError>> startChat(QString phone, std::optional<QString> contactName,
                                                          QString body);
    // The colleagues a conversation can go to, without the operator; cached 300 s.
    QCoro::Task<std::expected<QList<ChatOperator>, AgentsFailure>> loadAgents();
    // Each posts its action and reports it; true when accepted and no reset
    // came in between (then nothing is said).
    QCoro::Task<bool> transferToAI(qint64 conversationId);
    QCoro::Task<bool> transfer(qint64 conversationId, qint64 userId, QString name);
    QCoro::Task<bool> close(qint64 conversationId);

    // The operator's own agent: the one agent whose extension matches the
    // SIP user name or short extension; none when none or several do.
    static std::optional<qint64> matchOwnAgent(const QList<ChatOperator> &agents,
                                               const std::optional<QString> &username,
                                               const std::optional<QString> &shortExtension);
    const std::optional<qint64> &selfMatchedUserId() const { return m_selfMatchedUserId; }
    // Without a user record 8 s after the start, the agents are fetched so
    // that the operator is found among them.
    void matchOwnAgentLater();
    // Stops the later match.
    void stop();
    // Forgets the agents and the match; answers on their way are dropped.
    void reset();

Q_SIGNALS:
    // The operator's own agent was found (or changed).
    void ownAgentChanged();

private:
    APIClient &api() const;
    Clock &clock() const;
    ActivityLogManager &activityLog() const;
    Notices &notices() const;
    KeychainManager &keychain() const;
    // What an action leaves in the activity log and the notices.
    struct Report {
        QString logFailure;
        QString noticeFailure;
        QString logSuccess;
        QString noticeSuccess;
        QString successIcon;
    };
    // Posts an action and reports its outcome; false when refused, or when a
    // reset came in between (then nothing is said).
    QCoro::Task<bool> postReported(APIEndpoint endpoint, QJsonObject body, Report report);
    void reportAction(const ActionOutcome &outcome, const Report &report);

    Collaborators m_with;
    quint64 m_generation = 0;
    TimerHandle m_selfMatch;
    std::optional<qint64> m_selfMatchedUserId;
    struct AgentsCache {
        QList<ChatOperator> agents;
        QDateTime at;
    };
    std::optional<AgentsCache> m_agentsCache;
};
