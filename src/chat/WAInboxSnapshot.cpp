#include "chat/WAInboxSnapshot.h"

#include "chat/WAInboxSync.h"
#include "chat/data/ConversationsCacheFile.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "model/Console.h"
#include "model/JsonReaders.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "session/KeychainManager.h"

#include <QPointer>

#include <algorithm>

namespace {

// The server's rows of a chat, the newest ones a snapshot keeps.
QList<ConversationMessage> keptOf(const QList<ConversationMessage> &messages)
{
    QList<ConversationMessage> kept;
    kept.reserve(messages.size());
    for (const ConversationMessage &m : messages) {
        // A message still on its way is not the server's yet.
        if (!m.isLocal())
            kept.append(m);
    }
    if (kept.size() > WAInboxSnapshot::messagesKept)
        kept = kept.mid(kept.size() - WAInboxSnapshot::messagesKept);
    return kept;
}

} // namespace

WAInboxSnapshot::WAInboxSnapshot(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
}

WAInboxSnapshot::~WAInboxSnapshot() = default;

ConversationsCacheQueue &WAInboxSnapshot::conversationsCache() const
{
    return required(m_with.conversationsCache, "WAInboxSnapshot: conversationsCache");
}

KeychainManager &WAInboxSnapshot::keychain() const
{
    return required(m_with.keychain, "WAInboxSnapshot: keychain");
}

Clock &WAInboxSnapshot::clock() const
{
    return required(m_with.clock, "WAInboxSnapshot: clock");
}

WAInboxSync &WAInboxSnapshot::sync() const
{
    return required(m_with.sync, "WAInboxSnapshot: sync");
}

std::optional<qint64> WAInboxSnapshot::effectiveUserId() const
{
    if (m_with.currentUser) {
        if (const std::optional<User> user = m_with.currentUser())
            return user->id;
    }
    if (m_userId)
        return m_userId;
    return m_with.selfMatchedUserId ? m_with.selfMatchedUserId() : std::nullopt;
}

void WAInboxSnapshot::save(bool force, bool sync)
{
    if (!started() || demoActive() || !m_dirty)
        return;
    const QDateTime at = clock().now();
    if (!force && m_savedAt && m_savedAt->secsTo(at) < writeInterval.count())
        return;
    const std::optional<QString> identity = ConversationsCacheFile::currentIdentity(keychain());
    if (!identity)
        return;
    // A snapshot is only ever restored for the user who wrote it: without
    // one it could never be shown, so it waits (dirty) until the user is known.
    const std::optional<qint64> owner = effectiveUserId();
    if (!owner)
        return;

    const QHash<qint64, Conversation> &table = this->sync().table();
    ConversationsCacheFile record;
    record.identity = *identity;
    record.userId = owner;
    record.serverTime = this->sync().serverTime();
    const QDateTime oldest = at.addSecs(-closedKeptFor.count());
    record.conversations.reserve(table.size());
    for (const Conversation &c : table) {
        if (c.status == ConversationStatus::closed) {
            if (c.channel == ConversationChannel::voice)
                continue;
            if (c.lastMessageAt.value_or(c.createdAt) <= oldest)
                continue;
        }
        record.conversations.append(c);
    }
    std::sort(record.conversations.begin(), record.conversations.end(),
              [](const Conversation &a, const Conversation &b) { return a.id < b.id; });
    for (const Conversation &c : std::as_const(record.conversations)) {
        const auto it = m_messages.constFind(c.id);
        if (it != m_messages.cend())
            record.messages.insert(QString::number(c.id), keptOf(*it));
    }
    record.store(conversationsCache(), sync);
    m_dirty = false;
    m_savedAt = at;
}

QCoro::Task<> WAInboxSnapshot::load()
{
    QPointer<WAInboxSnapshot> self(this);
    if (demoActive() || !sync().table().isEmpty())
        co_return;
    const std::optional<QString> identity = ConversationsCacheFile::currentIdentity(keychain());
    if (!identity)
        co_return;
    // Only the user who wrote a snapshot may see it. Knowing the user takes
    // an answer of the backend, which an offline start never gets: the user
    // this account last had stands in, and an answer naming another drops
    // what was restored. Without either, the user's arrival restores it.
    std::optional<qint64> user = effectiveUserId();
    const bool userNamed = user.has_value();
    if (!user)
        user = ConversationsCacheFile::lastUserOf(keychain(), *identity);
    if (!user) {
        m_deferred = true;
        co_return;
    }
    m_deferred = false;
    const quint64 generation = m_generation;
    // Only a named user rules a snapshot out: one the kept user did not write
    // stays on disk for the backend to name its user.
    auto pending = conversationsCache().loadCacheAsync(*identity, userNamed ? user : std::nullopt);
    const std::optional<ConversationsCacheFile> record = co_await pending;
    if (!self || generation != m_generation || !started() || !record)
        co_return;
    if (record->userId != user) {
        if (!userNamed) {
            m_deferred = true;
            co_return;
        }
        // Written before its user was known: nobody can say whose it is.
        conversationsCache().removeCache(false);
        co_return;
    }
    // A list that came first, even an empty one, is newer than any snapshot;
    // a user named meanwhile must be its writer.
    const std::optional<qint64> named = effectiveUserId();
    if (!sync().table().isEmpty() || sync().syncedOnce() || (named && named != user))
        co_return;
    QHash<qint64, Conversation> table;
    table.reserve(record->conversations.size());
    for (const Conversation &c : record->conversations)
        table.insert(c.id, c);
    QHash<qint64, QList<ConversationMessage>> messages;
    for (auto it = record->messages.cbegin(); it != record->messages.cend(); ++it) {
        const std::optional<qint64> id = parseDecimalInteger(it.key());
        // "+12" and "12" name one conversation: the first one met stays.
        if (!id || messages.contains(*id))
            continue;
        messages.insert(*id, it.value());
    }
    m_messages = std::move(messages);
    m_userId = record->userId;
    sync().restore(std::move(table), record->serverTime);
    if (m_with.restored)
        m_with.restored();
    consolePrint(QStringLiteral("[WA] Caché local: %1 conversaciones, %2 con mensajes")
                     .arg(sync().table().size())
                     .arg(m_messages.size()));
}

void WAInboxSnapshot::followCurrentUser()
{
    if (!started() || !m_with.currentUser)
        return;
    const std::optional<User> user = m_with.currentUser();
    if (!user || m_lastUserId == user->id)
        return;
    m_lastUserId = user->id;
    userDidChange(user->id);
}

void WAInboxSnapshot::followSelfMatchedUser()
{
    if (!started() || !m_with.selfMatchedUserId || (m_with.currentUser && m_with.currentUser()))
        return;
    const std::optional<qint64> match = m_with.selfMatchedUserId();
    if (!match || m_lastUserId == match)
        return;
    m_lastUserId = match;
    userDidChange(*match);
}

void WAInboxSnapshot::userDidChange(qint64 userId)
{
    keepLastUser(userId);
    if (m_userId && *m_userId != userId) {
        consolePrint(QStringLiteral("[WA] Caché local de otro usuario: se descarta"));
        sync().forget();
        m_messages.clear();
        m_dirty = false;
        conversationsCache().removeCache(false);
        if (m_with.discarded)
            m_with.discarded();
    }
    m_userId = userId;
    if (m_deferred && sync().table().isEmpty() && !sync().syncedOnce()) {
        [](QPointer<WAInboxSnapshot> snapshot) -> QCoro::Task<> {
            if (snapshot)
                co_await snapshot->load();
        }(this);
    }
}

void WAInboxSnapshot::keepLastUser(qint64 userId)
{
    if (demoActive())
        return;
    const std::optional<QString> identity = ConversationsCacheFile::currentIdentity(keychain());
    if (!identity || ConversationsCacheFile::lastUserOf(keychain(), *identity) == userId)
        return;
    // Off the main thread: the keyring may take its time.
    [](KeychainManager *keychain, QString entry) -> QCoro::Task<> {
        (void)co_await keychain->setAsync(std::move(entry), KeychainManager::Key::conversationsCacheUser);
    }(&keychain(), ConversationsCacheFile::lastUserEntry(userId, *identity));
}

void WAInboxSnapshot::keepMessages(const QList<ConversationMessage> &messages, qint64 conversationId)
{
    if (!started() || demoActive() || !sync().table().contains(conversationId))
        return;
    QList<ConversationMessage> kept = keptOf(messages);
    auto it = m_messages.find(conversationId);
    if (it != m_messages.end() && *it == kept)
        return;
    m_messages.insert(conversationId, std::move(kept));
    m_dirty = true;
    save(false, false);
}

void WAInboxSnapshot::forgetMessages(const QSet<qint64> &conversationIds)
{
    for (const qint64 id : conversationIds)
        m_messages.remove(id);
}

void WAInboxSnapshot::reset()
{
    ++m_generation;
    m_messages.clear();
    m_dirty = false;
    m_userId.reset();
    m_deferred = false;
    m_lastUserId.reset();
    // Not waited for: the queue runs it before any later load or write.
    conversationsCache().removeCache(false);
}
