// The published rows: order, previews of sends, read marks, counters, the
// launcher badge, the banner and the notifications of new messages.
#include "chat/WAInboxStore.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "chat/WAChatPrefs.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/platform/WANotifications.h"
#include "model/PhoneNumber.h"
#include "platform/LauncherEntry.h"
#include "ui/UnreadCountManager.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <vector>

namespace {

qint64 activityKey(const Conversation &c)
{
    return (c.lastMessageAt ? *c.lastMessageAt : c.createdAt).toMSecsSinceEpoch();
}

bool isUnread(const Conversation &c, const QSet<qint64> &marked)
{
    return c.unreadCount > 0 || marked.contains(c.id);
}

// One row to publish, with its place in the order: newest activity first,
// equal times by id.
struct Entry {
    quint64 order;
    qint64 id;
    const Conversation *row;

    static quint64 orderOf(qint64 activity)
    {
        // Signed times onto unsigned ones, then reversed: newest is smallest.
        return ~(quint64(activity) ^ (quint64(1) << 63));
    }
    bool operator<(const Entry &other) const { return order != other.order ? order < other.order : id < other.id; }
};

// A poll of a large tenant orders thousands of rows: a radix sort on the
// time, a byte at a time, beats comparing them; bytes all rows share (the
// high ones of nearby times) cost one counting pass each.
void sortNewestFirst(std::vector<Entry> &entries)
{
    if (entries.size() < 256) {
        std::sort(entries.begin(), entries.end());
        return;
    }
    std::vector<Entry> buffer(entries.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (const Entry &e : entries)
            ++start[((e.order >> shift) & 0xff) + 1];
        if (std::find(start.cbegin() + 1, start.cend(), entries.size()) != start.cend())
            continue;
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (const Entry &e : entries)
            buffer[start[(e.order >> shift) & 0xff]++] = e;
        entries.swap(buffer);
    }
    // Rows with the same time, in id order.
    for (auto run = entries.begin(); run != entries.end();) {
        const auto end = std::find_if(run + 1, entries.end(), [&](const Entry &e) { return e.order != run->order; });
        if (end - run > 1)
            std::sort(run, end);
        run = end;
    }
}

} // namespace

void WAInboxStore::setConversations(QList<Conversation> list)
{
    if (m_conversations == list)
        return;
    m_conversations = std::move(list);
    Q_EMIT conversationsChanged();
}

void WAInboxStore::publishConversations(bool withClosed, bool fromServer)
{
    std::vector<Entry> all;
    all.reserve(m_byId.size());
    int voice = 0;
    for (const Conversation &c : m_byId) {
        if (c.channel == ConversationChannel::voice) {
            voice += int(c.unreadCount);
            continue;
        }
        all.push_back({Entry::orderOf(activityKey(c)), c.id, &c});
    }
    sortNewestFirst(all);
    m_voiceUnread = voice;
    QList<Conversation> list;
    list.reserve(qsizetype(all.size()));
    for (const Entry &e : all)
        list.append(*e.row);

    applyOutgoingPreviews(list);
    // The chat in front of an active inbox is being read: its count shows 0
    // while the table keeps the server's.
    if (m_appActive && m_isTabVisible && m_openConversationId) {
        for (Conversation &c : list) {
            if (c.id == *m_openConversationId) {
                c.unreadCount = 0;
                break;
            }
        }
    }
    if (fromServer) {
        if (m_syncedOnce)
            announceNewMessages(m_conversations, list);
        if (m_openConversationId && !withClosed) {
            const qint64 open = *m_openConversationId;
            const auto before = std::find_if(m_conversations.cbegin(), m_conversations.cend(),
                                             [open](const Conversation &c) { return c.id == open; });
            const bool wasOpen = before != m_conversations.cend() && before->status != ConversationStatus::closed;
            const bool listed =
                std::any_of(list.cbegin(), list.cend(), [open](const Conversation &c) { return c.id == open; });
            // The open chat left the open list: it was closed meanwhile.
            if (wasOpen && !listed)
                m_closedRequested = true;
        }
    }
    setConversations(std::move(list));
    if (withClosed) {
        QSet<qint64> ids;
        ids.reserve(m_conversations.size());
        for (const Conversation &c : std::as_const(m_conversations))
            ids.insert(c.id);
        prefs().prune(ids);
    }
    updateBadge();
    if (fromServer && !m_syncedOnce) {
        m_syncedOnce = true;
        refreshContactNames();
    }
}

void WAInboxStore::applyOutgoingPreviews(QList<Conversation> &list)
{
    if (m_outgoingPreviews.isEmpty())
        return;
    const QDateTime at = now();
    const qint64 lifeMs = std::chrono::milliseconds(previewLife).count();
    for (Conversation &row : list) {
        const auto it = m_outgoingPreviews.constFind(row.id);
        if (it == m_outgoingPreviews.cend())
            continue;
        // Until the server's last message moves on, or for 30 s at most.
        if (it->serverBefore == row.lastMessage && it->at.msecsTo(at) < lifeMs) {
            row.lastMessage = it->preview;
            if (!row.lastMessageAt || *row.lastMessageAt <= it->at)
                row.lastMessageAt = it->at;
        } else {
            m_outgoingPreviews.erase(it);
            m_previewsBeforeSend.remove(row.id);
        }
        if (m_outgoingPreviews.isEmpty())
            return;
    }
}

void WAInboxStore::noteOutgoingPreview(qint64 conversationId, const QString &text)
{
    const auto row = std::find_if(m_conversations.begin(), m_conversations.end(),
                                  [conversationId](const Conversation &c) { return c.id == conversationId; });
    if (row == m_conversations.end())
        return;
    if (!m_outgoingPreviews.contains(conversationId))
        m_previewsBeforeSend.insert(conversationId, {row->lastMessage, row->lastMessageAt});
    // What the server says now, not a preview the row may be showing.
    const auto server = m_byId.constFind(conversationId);
    const std::optional<QString> serverBefore = server != m_byId.cend() ? server->lastMessage : row->lastMessage;
    const QDateTime at = now();
    m_outgoingPreviews.insert(conversationId, {text, at, serverBefore});
    row->lastMessage = text;
    row->lastMessageAt = at;
    Q_EMIT conversationsChanged();
}

void WAInboxStore::revertOutgoingPreview(qint64 conversationId)
{
    if (!m_outgoingPreviews.remove(conversationId))
        return;
    const auto before = m_previewsBeforeSend.constFind(conversationId);
    if (before == m_previewsBeforeSend.cend())
        return;
    const PreviewBeforeSend old = *before;
    m_previewsBeforeSend.erase(before);
    for (Conversation &c : m_conversations) {
        if (c.id == conversationId) {
            c.lastMessage = old.preview;
            c.lastMessageAt = old.at;
            Q_EMIT conversationsChanged();
            break;
        }
    }
}

void WAInboxStore::announceNewMessages(const QList<Conversation> &previous, const QList<Conversation> &current)
{
    const bool front = m_appActive && m_isTabVisible;
    const QSet<qint64> &muted = prefs().muted();
    // Rows read before tell nothing (any count grows from there): only
    // unread ones are looked up. A published list holds an id once.
    QHash<qint64, qint64> before;
    before.reserve(previous.size());
    for (const Conversation &c : previous) {
        if (c.unreadCount > 0)
            before.insert(c.id, c.unreadCount);
    }
    QList<const Conversation *> fresh;
    for (const Conversation &c : current) {
        if (c.status == ConversationStatus::closed || c.unreadCount < 1 || muted.contains(c.id))
            continue;
        const auto was = before.constFind(c.id);
        // Only a conversation new to the list, or one whose count grew.
        if (was != before.cend() && *was >= c.unreadCount)
            continue;
        fresh.append(&c);
    }
    if (fresh.isEmpty())
        return;
    if (m_appActive) {
        if (front)
            return;
        const Conversation *newest = fresh.first();
        for (const Conversation *c : std::as_const(fresh)) {
            if (activityKey(*c) > activityKey(*newest))
                newest = c;
        }
        const wa::MessagePreview preview = wa::messagePreview(newest->lastMessage, newest->channel);
        WABanner banner;
        banner.conversationId = newest->id;
        const std::optional<QString> name =
            newest->contactPhone && m_with.contactName ? m_with.contactName(*newest->contactPhone) : std::nullopt;
        banner.title = name ? *name : newest->displayTitle();
        banner.preview = preview.label;
        banner.icon = preview.symbol;
        banner.channel = newest->channel;
        setBanner(banner);
        if (m_with.playBannerSound)
            m_with.playBannerSound();
        return;
    }
    if (!m_with.notifications)
        return;
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const Conversation *a, const Conversation *b) { return activityKey(*a) > activityKey(*b); });
    for (qsizetype i = 0; i < std::min<qsizetype>(fresh.size(), notificationsPerPublish); ++i)
        m_with.notifications->post(*fresh.at(i), announcedName(*fresh.at(i)), fresh.at(i)->lastMessage);
}

QString WAInboxStore::announcedName(const Conversation &conversation) const
{
    if (conversation.contactPhone && !conversation.contactPhone->isEmpty() && m_with.contactName) {
        if (const std::optional<QString> name = m_with.contactName(*conversation.contactPhone))
            return *name;
    }
    return conversation.displayTitle();
}

QCoro::Task<> WAInboxStore::refreshContactNames()
{
    QPointer<WAInboxStore> self(this);
    if (!m_with.refreshContacts)
        co_return;
    auto pending = api().request<replies::OptionalContacts>(APIEndpoint::contacts());
    const APIResult<replies::OptionalContacts> reply = co_await pending;
    if (!self)
        co_return;
    QList<Contact> contacts;
    if (reply && *reply && (*reply)->data)
        contacts = *(*reply)->data;
    co_await m_with.refreshContacts(std::move(contacts));
    if (self)
        Q_EMIT changed();
}

int WAInboxStore::unreadChatCount() const
{
    const QSet<qint64> &muted = prefs().muted();
    const QSet<qint64> &marked = prefs().markedUnread();
    return int(std::count_if(m_conversations.cbegin(), m_conversations.cend(), [&](const Conversation &c) {
        return c.status != ConversationStatus::closed && isUnread(c, marked) && !muted.contains(c.id);
    }));
}

int WAInboxStore::pendingChatCount() const
{
    const QSet<qint64> &muted = prefs().muted();
    const QSet<qint64> &marked = prefs().markedUnread();
    return int(std::count_if(m_conversations.cbegin(), m_conversations.cend(), [&](const Conversation &c) {
        if (c.channel == ConversationChannel::voice)
            return false;
        const bool pending = c.status == ConversationStatus::waiting
            || (c.status == ConversationStatus::active && isUnread(c, marked));
        return pending && !muted.contains(c.id);
    }));
}

std::optional<QString> WAInboxStore::badgeLabelFor(int pending)
{
    if (pending <= 0)
        return std::nullopt;
    if (pending < 100)
        return QString::number(pending);
    return QStringLiteral("99+");
}

void WAInboxStore::updateBadge()
{
    const int pending = pendingChatCount();
    if (m_with.unread) {
        if (unread().chatsPending() != pending)
            unread().setChatsPending(pending);
        if (unread().voiceUnread() != m_voiceUnread)
            unread().setVoiceUnread(m_voiceUnread);
    }
    // The launcher draws the number itself, past 99 too, where the label
    // stays "99+"; it sends only a changed count.
    if (m_with.launcher)
        (void)m_with.launcher->setCount(pending);
    const std::optional<QString> label = badgeLabelFor(pending);
    if (label == m_badgeLabel)
        return;
    m_badgeLabel = label;
    Q_EMIT badgeLabelChanged();
}

void WAInboxStore::changeRow(qint64 conversationId, const std::function<void(Conversation &)> &change)
{
    for (Conversation &c : m_conversations) {
        if (c.id == conversationId) {
            change(c);
            Q_EMIT conversationsChanged();
            break;
        }
    }
    const auto it = m_byId.find(conversationId);
    if (it != m_byId.end()) {
        change(*it);
        m_cacheDirty = true;
    }
    updateBadge();
}

void WAInboxStore::applyLocalChange(const Conversation &changed)
{
    if (!conversation(changed.id))
        return;
    changeRow(changed.id, [&changed](Conversation &c) {
        c.operatorId = changed.operatorId;
        c.operatorName = changed.operatorName;
        c.status = changed.status;
    });
}

void WAInboxStore::markHandedToAI(qint64 conversationId)
{
    changeRow(conversationId, [](Conversation &c) {
        c.operatorId.reset();
        c.operatorName.reset();
        c.status = ConversationStatus::ai;
    });
}

void WAInboxStore::markClosed(qint64 conversationId)
{
    changeRow(conversationId, [](Conversation &c) {
        c.status = ConversationStatus::closed;
        c.unreadCount = 0;
    });
}

void WAInboxStore::markTransferred(qint64 conversationId, qint64 userId, const QString &name)
{
    changeRow(conversationId, [userId, &name](Conversation &c) {
        c.operatorId = userId;
        c.operatorName = name;
        c.status = ConversationStatus::active;
    });
}

void WAInboxStore::removeConversation(qint64 conversationId)
{
    if (!m_byId.remove(conversationId))
        return;
    m_lastFullSync.reset();
    m_messageCache.remove(conversationId);
    m_cacheDirty = true;
    publishConversations(false, false);
}

bool WAInboxStore::isMuted(qint64 conversationId) const
{
    return prefs().muted().contains(conversationId);
}

void WAInboxStore::markRead(qint64 conversationId)
{
    if (prefs().markedUnread().contains(conversationId))
        prefs().clearUnreadMark(conversationId);
    for (Conversation &c : m_conversations) {
        if (c.id == conversationId) {
            if (c.unreadCount != 0) {
                c.unreadCount = 0;
                Q_EMIT conversationsChanged();
            }
            break;
        }
    }
    const auto it = m_byId.find(conversationId);
    if (it != m_byId.end() && it->unreadCount != 0) {
        it->unreadCount = 0;
        m_cacheDirty = true;
    }
    updateBadge();
    if (m_with.notifications)
        m_with.notifications->remove(conversationId);
}

void WAInboxStore::toggleUnread(const Conversation &conversation)
{
    if (conversation.unreadCount > 0 || prefs().markedUnread().contains(conversation.id)) {
        markRead(conversation.id);
    } else {
        prefs().markUnread(conversation.id);
        updateBadge();
    }
    Q_EMIT changed();
}

void WAInboxStore::toggleMute(qint64 conversationId)
{
    prefs().toggleMute(conversationId);
    // The pending count and the launcher badge leave muted chats out.
    updateBadge();
    Q_EMIT changed();
}

std::optional<qint64> WAInboxStore::matchOwnAgent(const QList<ChatOperator> &agents,
                                                  const std::optional<QString> &username,
                                                  const std::optional<QString> &shortExtension)
{
    const auto digits = [](const std::optional<QString> &text) {
        return text ? PhoneNumber(*text).everyDigit() : QString();
    };
    const QString a = digits(username);
    const QString b = digits(shortExtension);
    if (a.size() <= 2 && b.size() <= 2)
        return std::nullopt;
    std::optional<qint64> found;
    int candidates = 0;
    for (const ChatOperator &agent : agents) {
        const QString d = digits(agent.extensionNumber);
        if (d.size() < 3 || agent.id < 1)
            continue;
        const bool byUser = !a.isEmpty() && d == a;
        const bool byShort = b.size() >= 3 && (d == b || d.endsWith(b));
        const bool bySuffix = !a.isEmpty() && a.endsWith(d) && d.size() >= 4;
        if (byUser || byShort || bySuffix) {
            ++candidates;
            found = agent.id;
        }
    }
    return candidates == 1 ? found : std::nullopt;
}
