/*
 * Ties snapshots to the account that wrote them and names where they are kept. identityOf builds
 * the account's text, currentIdentity feeds it from the keychain, and isTrustedFor and lastUserOf
 * compare with it exactly, so a change to its form makes older snapshots and user entries stop
 * matching.
 */
#include "chat/data/ConversationsCacheFile.h"

#include "chat/data/ConversationsCacheQueue.h"
#include "session/KeychainManager.h"

using namespace Qt::Literals::StringLiterals;

bool ConversationsCacheFile::isTrustedFor(const QString &currentIdentity, std::optional<qint64> currentUserId) const
{
    if (version != currentVersion || identity != currentIdentity)
        return false;
    // With user 7 in the snapshot, a current user of 7 or none passes and 8 does not.
    return !currentUserId || !userId || *currentUserId == *userId;
}

QString ConversationsCacheFile::identityOf(const QString &server, const QString &tenant, const QString &sipUser)
{
    return server + u'|' + tenant + u'|' + sipUser;
}

std::optional<QString> ConversationsCacheFile::currentIdentity(KeychainManager &keychain)
{
    using Key = KeychainManager::Key;
    const auto sipUser = keychain.read(Key::sipUsername);
    // Two layers: the outer optional is empty when the read failed, the inner one when there is no
    // entry.
    if (!sipUser || !sipUser->has_value() || (*sipUser)->isEmpty())
        return std::nullopt;
    const auto server = keychain.read(Key::provisionedServer);
    const auto tenant = keychain.read(Key::tenantSubdomain);
    // An entry the keychain could not read is not an empty one.
    if (!server || !tenant)
        return std::nullopt;
    return identityOf(server->value_or(QString()), tenant->value_or(QString()), **sipUser);
}

std::optional<qint64> ConversationsCacheFile::lastUserOf(KeychainManager &keychain, const QString &identity)
{
    const auto entry = keychain.read(KeychainManager::Key::conversationsCacheUser);
    if (!entry || !entry->has_value())
        return std::nullopt;
    const qsizetype bar = (*entry)->indexOf(u'|');
    // Splits at the first bar, as the identity holds bars too: "42|srv|ten|ana" gives 42 and
    // "srv|ten|ana". A missing bar (-1) or an empty id (0) is refused.
    if (bar <= 0 || QStringView(**entry).mid(bar + 1) != identity)
        return std::nullopt;
    bool ok = false;
    const qint64 id = QStringView(**entry).left(bar).toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

QString ConversationsCacheFile::lastUserEntry(qint64 userId, const QString &identity)
{
    return QString::number(userId) + u'|' + identity;
}

QString ConversationsCacheFile::fileNameFor(const QString &applicationIdentifier)
{
    if (applicationIdentifier.isEmpty())
        return u"conversations-app.cache"_s;
    QString cleaned;
    // Goes by whole code points, so that a letter stored as a surrogate pair is not split.
    for (const char32_t c : applicationIdentifier.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U'.' || c == U'-')
            cleaned += QString::fromUcs4(&c, 1);
    }
    return u"conversations-"_s + cleaned + u".cache"_s;
}

void ConversationsCacheFile::store(ConversationsCacheQueue &queue, bool wait) const
{
    queue.store(*this, wait);
}
