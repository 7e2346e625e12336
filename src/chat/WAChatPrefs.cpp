/*
 * Holds three collections of conversation ids in memory and mirrors them into QSettings as one
 * compact JSON value per tenant. A toggle or mark edits a copy, passes it to a setter that emits
 * only on a real difference, and then save() writes all three collections under m_key. That key is
 * set in the constructor and replaced only by reload(), so a save goes to the tenant the marks
 * were read for even if the keychain has changed since. Stored bytes are accepted whole or not at
 * all.
 */
#include "chat/WAChatPrefs.h"

#include "model/JsonReaders.h"
#include "session/KeychainManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every member must be an integer, or the whole array is unreadable.
std::optional<QList<qint64>> integerArray(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue value = o.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<qint64> out;
    out.reserve(array.size());
    for (const QJsonValue &member : array) {
        const std::optional<qint64> id = exactInteger(member);
        if (!id)
            return std::nullopt;
        out.append(*id);
    }
    return out;
}

QJsonArray toArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return array;
}

// Sets have no order; sorted, the same marks always give the same bytes.
QList<qint64> sorted(const QSet<qint64> &ids)
{
    QList<qint64> list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

std::optional<WAChatPrefs::Stored> WAChatPrefs::Stored::fromBytes(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    auto pinned = integerArray(o, "pinned"_L1);
    auto muted = integerArray(o, "muted"_L1);
    auto markedUnread = integerArray(o, "markedUnread"_L1);
    // An absent key counts as unreadable too, since its value is no array:
    // {"pinned":[7],"muted":[]} is refused for want of markedUnread, and the 7 is not used.
    if (!pinned || !muted || !markedUnread)
        return std::nullopt;
    return Stored{std::move(*pinned), std::move(*muted), std::move(*markedUnread)};
}

QByteArray WAChatPrefs::Stored::toBytes() const
{
    // Pinned ids keep their list order, which is the pin order and must survive a restart; the
    // other two lists come from save() already sorted.
    const QJsonObject o{{"pinned"_L1, toArray(pinned)},
                        {"muted"_L1, toArray(muted)},
                        {"markedUnread"_L1, toArray(markedUnread)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString WAChatPrefs::defaultsKeyFor(const std::optional<QString> &tenantSubdomain)
{
    return defaultsKey(tenantSubdomain.value_or(u"default"_s));
}

WAChatPrefs::WAChatPrefs(KeychainManager &keychain, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_key(defaultsKeyFor(keychain.peek(KeychainManager::Key::tenantSubdomain)))
{
    // Needs m_key, set just above. The setters may emit here, but nothing can be connected yet, so
    // the first values have to be taken from the getters.
    readStored();
}

// Asks get() where the constructor used peek(), so the answer can differ from m_key; load()
// compares the two to notice a change of tenant.
QString WAChatPrefs::tenantKeyNow() const
{
    return defaultsKeyFor(m_keychain.get(KeychainManager::Key::tenantSubdomain));
}

bool WAChatPrefs::isPinned(qint64 conversationId) const
{
    return m_pinned.contains(conversationId);
}

bool WAChatPrefs::togglePin(qint64 conversationId)
{
    // A copy, because setPinned() compares with m_pinned to decide whether to emit; editing the
    // member in place would silence the signal.
    QList<qint64> pinned = m_pinned;
    if (const qsizetype at = pinned.indexOf(conversationId); at >= 0) {
        pinned.removeAt(at);
    } else {
        // The limit stops additions only. With [9, 4, 7] pinned, toggling 5 returns false;
        // toggling 4 leaves [9, 7], and then 5 gives [5, 9, 7].
        if (pinned.size() >= maxPinned)
            return false;
        pinned.prepend(conversationId);
    }
    setPinned(pinned);
    save();
    return true;
}

void WAChatPrefs::toggleMute(qint64 conversationId)
{
    QSet<qint64> muted = m_muted;
    if (!muted.remove(conversationId))
        muted.insert(conversationId);
    setMuted(muted);
    save();
}

void WAChatPrefs::markUnread(qint64 conversationId)
{
    if (m_markedUnread.contains(conversationId))
        return;
    QSet<qint64> marked = m_markedUnread;
    marked.insert(conversationId);
    setMarkedUnread(marked);
    save();
}

void WAChatPrefs::clearUnreadMark(qint64 conversationId)
{
    if (!m_markedUnread.contains(conversationId))
        return;
    QSet<qint64> marked = m_markedUnread;
    marked.remove(conversationId);
    setMarkedUnread(marked);
    save();
}

void WAChatPrefs::prune(const QSet<qint64> &conversationIds)
{
    const auto kept = [&conversationIds](qint64 id) { return conversationIds.contains(id); };
    QList<qint64> pinned;
    std::copy_if(m_pinned.cbegin(), m_pinned.cend(), std::back_inserter(pinned), kept);
    QSet<qint64> muted;
    QSet<qint64> marked;
    for (const qint64 id : m_muted) {
        if (kept(id))
            muted.insert(id);
    }
    for (const qint64 id : m_markedUnread) {
        if (kept(id))
            marked.insert(id);
    }
    // Filtering can only drop entries, so equal sizes mean equal contents. An empty set of ids
    // drops every mark, so callers must pass the full list of conversations.
    const bool changed =
        pinned.size() != m_pinned.size() || muted.size() != m_muted.size() || marked.size() != m_markedUnread.size();
    if (!changed)
        return;
    setPinned(pinned);
    setMuted(muted);
    setMarkedUnread(marked);
    save();
}

void WAChatPrefs::reload()
{
    // Clear first: readStored() leaves memory alone when the new tenant has nothing readable, and
    // the old marks would then be saved under the new key. Listeners may see an emptied collection
    // before the filled one.
    setPinned({});
    setMuted({});
    setMarkedUnread({});
    m_key = tenantKeyNow();
    readStored();
}

void WAChatPrefs::load()
{
    if (tenantKeyNow() != m_key) {
        reload();
        return;
    }
    readStored();
}

void WAChatPrefs::save()
{
    const Stored stored{m_pinned, sorted(m_muted), sorted(m_markedUnread)};
    QSettings().setValue(m_key, stored.toBytes());
}

// The early returns keep the marks in memory. On success the setters run one after another, so a
// handler of pinnedChanged can still see the former muted and unread sets.
void WAChatPrefs::readStored()
{
    const QVariant value = QSettings().value(m_key);
    if (!value.isValid())
        return;
    const std::optional<Stored> stored = Stored::fromBytes(value.toByteArray());
    if (!stored)
        return;
    setPinned(stored->pinned);
    setMuted(QSet<qint64>(stored->muted.cbegin(), stored->muted.cend()));
    setMarkedUnread(QSet<qint64>(stored->markedUnread.cbegin(), stored->markedUnread.cend()));
}

void WAChatPrefs::setPinned(const QList<qint64> &pinned)
{
    // Not QList's ==: Qt 6.4 hands memcmp a null pointer when an emptied
    // list meets one never filled.
    if (std::ranges::equal(pinned, m_pinned))
        return;
    // Order counts in the comparison above: going from [4, 9] to [9, 4] is a change. The member is
    // assigned before the signal, so handlers read the new list.
    m_pinned = pinned;
    Q_EMIT pinnedChanged();
}

void WAChatPrefs::setMuted(const QSet<qint64> &muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    Q_EMIT mutedChanged();
}

void WAChatPrefs::setMarkedUnread(const QSet<qint64> &markedUnread)
{
    if (markedUnread == m_markedUnread)
        return;
    m_markedUnread = markedUnread;
    Q_EMIT markedUnreadChanged();
}
