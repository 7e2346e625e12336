#pragma once

#include "model/ConversationMessage.h"
#include "model/User.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class ConversationsCacheQueue;
class KeychainManager;
class WAInboxSync;

// The inbox's encrypted snapshot, main thread only: the table and the
// messages seen survive a restart, restored only for the user who wrote
// them. Written when something changed, at most every 10 s unless forced;
// never in demo mode.
//
// A snapshot belongs to the signed-in user, else to the user it was restored
// for, else to the agent matched by extension; without any of them it waits
// (due) until one is known. An offline start restores the snapshot of the
// user this account last had, until an answer names another user, whose
// arrival drops that state with its file.
class WAInboxSnapshot final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        ConversationsCacheQueue *conversationsCache = nullptr;
        // The SIP account's values: whose snapshot it is.
        KeychainManager *keychain = nullptr;
        Clock *clock = nullptr;
        // The table written and restored into.
        WAInboxSync *sync = nullptr;
        // The inbox runs; empty: never (nothing is read or written).
        std::function<bool()> started{};
        // Demo mode keeps no snapshot; empty: off.
        std::function<bool()> demoActive{};
        // The signed-in user; empty: nobody known.
        std::function<std::optional<User>()> currentUser{};
        // The operator's agent matched by extension; empty: none.
        std::function<std::optional<qint64>()> selfMatchedUserId{};
        // The table came from the snapshot: shows it.
        std::function<void()> restored{};
        // Another user's state was dropped: shows the empty inbox and reads
        // the new user's list.
        std::function<void()> discarded{};
    };

    static constexpr std::chrono::seconds writeInterval{10};
    static constexpr std::chrono::seconds closedKeptFor{2'592'000};
    static constexpr qsizetype messagesKept = 500;

    explicit WAInboxSnapshot(Collaborators collaborators, QObject *parent = nullptr);
    ~WAInboxSnapshot() override;

    // Writes the snapshot when it is due: at most every 10 s unless forced;
    // `sync` waits for the file (termination only).
    void save(bool force, bool sync);
    // Restores the snapshot of the known user (else of the one this account
    // last had), once, before the first list.
    QCoro::Task<> load();
    // The signed-in user may have changed: follows it while started.
    void followCurrentUser();
    // Without a signed-in user, the agent matched by extension is the user:
    // kept like one, so that the next start shows what it wrote.
    void followSelfMatchedUser();
    // Forgets the last user handed on: a new start follows from scratch.
    void stopFollowingUser() { m_lastUserId.reset(); }
    // A new signed-in user: another user's state is dropped with its file.
    void userDidChange(qint64 userId);
    // The signed-in user's id, else the snapshot's, else the agent matched
    // by extension.
    std::optional<qint64> effectiveUserId() const;
    // Something changed since the last write.
    bool isDirty() const { return m_dirty; }
    void markDirty() { m_dirty = true; }

    // The messages seen of a conversation, and their update by its chat:
    // only the server's rows (the newest 500) of a conversation in the
    // table, and nothing while stopped or in demo mode.
    QList<ConversationMessage> messages(qint64 conversationId) const { return m_messages.value(conversationId); }
    void keepMessages(const QList<ConversationMessage> &messages, qint64 conversationId);
    void forgetMessages(const QSet<qint64> &conversationIds);

    // Forgets everything, the file and its key included; answers on their
    // way are dropped.
    void reset();

private:
    ConversationsCacheQueue &conversationsCache() const;
    KeychainManager &keychain() const;
    Clock &clock() const;
    WAInboxSync &sync() const;
    bool started() const { return m_with.started && m_with.started(); }
    bool demoActive() const { return m_with.demoActive && m_with.demoActive(); }
    // Keeps `userId` as the one this account last had, for the next start.
    void keepLastUser(qint64 userId);

    Collaborators m_with;
    quint64 m_generation = 0;
    QHash<qint64, QList<ConversationMessage>> m_messages;
    bool m_dirty = false;
    std::optional<QDateTime> m_savedAt; // none: never
    // Whose the state is: the snapshot's writer, then the signed-in user.
    std::optional<qint64> m_userId;
    // The snapshot waits for its user to be known.
    bool m_deferred = false;
    // The last signed-in user handed on (repeats are dropped).
    std::optional<qint64> m_lastUserId;
};
