// The inbox's snapshot: what is written, when, and whose it is.
#include "chat/WAInboxStore.h"

#include "chat/data/ConversationsCacheFile.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "model/Console.h"
#include "model/JsonReaders.h"
#include "session/KeychainManager.h"

#include <QPointer>

#include <algorithm>

std::optional<qint64> WAInboxStore::effectiveUserId() const
{
    if (m_with.currentUser) {
        if (const std::optional<User> user = m_with.currentUser())
            return user->id;
    }
    if (m_cacheUserId)
        return m_cacheUserId;
    return m_selfMatchedUserId;
}

void WAInboxStore::saveCache(bool force, bool sync)
{
    if (!m_started || demoActive() || !m_cacheDirty)
        return;
    const QDateTime at = now();
    if (!force && m_cacheSavedAt && m_cacheSavedAt->secsTo(at) < cacheWriteInterval.count())
        return;
    const std::optional<QString> identity = ConversationsCacheFile::currentIdentity(keychain());
    if (!identity)
        return;
    // A snapshot is only ever restored for the user who wrote it: without
    // one it could never be shown, so it waits (dirty) until the user is known.
    const std::optional<qint64> owner = effectiveUserId();
    if (!owner)
        return;

    ConversationsCacheFile record;
    record.identity = *identity;
    record.userId = owner;
    record.serverTime = m_serverTime;
    const QDateTime oldest = at.addSecs(-closedKeptFor.count());
    record.conversations.reserve(m_byId.size());
    for (const Conversation &c : m_byId) {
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
        const auto it = m_messageCache.constFind(c.id);
        if (it == m_messageCache.cend())
            continue;
        QList<ConversationMessage> kept;
        for (const ConversationMessage &m : *it) {
            // A message still on its way is not the server's yet.
            if (!m.isLocal())
                kept.append(m);
        }
        if (kept.size() > messagesKept)
            kept = kept.mid(kept.size() - messagesKept);
        record.messages.insert(QString::number(c.id), kept);
    }
    record.store(conversationsCache(), sync);
    m_cacheDirty = false;
    m_cacheSavedAt = at;
}

QCoro::Task<> WAInboxStore::loadCache()
{
    QPointer<WAInboxStore> self(this);
    if (demoActive() || !m_byId.isEmpty())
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
        m_cacheDeferred = true;
        co_return;
    }
    m_cacheDeferred = false;
    const quint64 generation = m_generation;
    // Only a named user rules a snapshot out: one the kept user did not write
    // stays on disk for the backend to name its user.
    auto pending = conversationsCache().loadCacheAsync(*identity, userNamed ? user : std::nullopt);
    const std::optional<ConversationsCacheFile> record = co_await pending;
    if (!self || generation != m_generation || !m_started || !record)
        co_return;
    if (record->userId != user) {
        if (!userNamed) {
            m_cacheDeferred = true;
            co_return;
        }
        // Written before its user was known: nobody can say whose it is.
        conversationsCache().removeCache(false);
        co_return;
    }
    // A list that came first, even an empty one, is newer than any snapshot;
    // a user named meanwhile must be its writer.
    const std::optional<qint64> named = effectiveUserId();
    if (!m_byId.isEmpty() || m_syncedOnce || (named && named != user))
        co_return;
    QHash<qint64, Conversation> table;
    table.reserve(record->conversations.size());
    for (const Conversation &c : record->conversations)
        table.insert(c.id, c);
    m_byId = std::move(table);
    QHash<qint64, QList<ConversationMessage>> messages;
    for (auto it = record->messages.cbegin(); it != record->messages.cend(); ++it) {
        const std::optional<qint64> id = parseDecimalInteger(it.key());
        // "+12" and "12" name one conversation: the first one met stays.
        if (!id || messages.contains(*id))
            continue;
        messages.insert(*id, it.value());
    }
    m_messageCache = std::move(messages);
    m_serverTime = record->serverTime;
    m_cacheUserId = record->userId;
    publishConversations(false, false);
    setHasLoaded(!m_conversations.isEmpty());
    consolePrint(QStringLiteral("[WA] Caché local: %1 conversaciones, %2 con mensajes")
                     .arg(m_byId.size())
                     .arg(m_messageCache.size()));
}

void WAInboxStore::noteCurrentUser()
{
    if (!m_started || !m_with.currentUser)
        return;
    const std::optional<User> user = m_with.currentUser();
    if (!user || m_lastUserId == user->id)
        return;
    m_lastUserId = user->id;
    userDidChange(user->id);
}

void WAInboxStore::userDidChange(qint64 userId)
{
    keepLastUser(userId);
    if (m_cacheUserId && *m_cacheUserId != userId) {
        consolePrint(QStringLiteral("[WA] Caché local de otro usuario: se descarta"));
        m_byId.clear();
        m_messageCache.clear();
        m_serverTime.reset();
        m_incremental.reset();
        m_lastFullSync.reset();
        m_syncedOnce = false;
        m_cacheDirty = false;
        conversationsCache().removeCache(false);
        publishConversations(false, false);
        [](QPointer<WAInboxStore> store) -> QCoro::Task<> {
            if (store)
                co_await store->refresh(false);
        }(this);
    }
    m_cacheUserId = userId;
    if (m_cacheDeferred && m_byId.isEmpty() && !m_syncedOnce) {
        [](QPointer<WAInboxStore> store) -> QCoro::Task<> {
            if (store)
                co_await store->loadCache();
        }(this);
    }
}

void WAInboxStore::keepLastUser(qint64 userId)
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

void WAInboxStore::cacheMessages(const QList<ConversationMessage> &messages, qint64 conversationId,
                                 quint64 generation)
{
    if (!m_started || generation != m_generation || demoActive() || !m_byId.contains(conversationId))
        return;
    QList<ConversationMessage> kept;
    kept.reserve(messages.size());
    for (const ConversationMessage &m : messages) {
        // A message still on its way is not the server's yet.
        if (!m.isLocal())
            kept.append(m);
    }
    if (kept.size() > messagesKept)
        kept = kept.mid(kept.size() - messagesKept);
    auto it = m_messageCache.find(conversationId);
    if (it != m_messageCache.end() && *it == kept)
        return;
    m_messageCache.insert(conversationId, std::move(kept));
    m_cacheDirty = true;
    saveCache(false, false);
}
