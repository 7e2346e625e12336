#include "chat/WAInboxAnnouncer.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "chat/WAChatPrefs.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/platform/WANotifications.h"
#include "platform/LauncherEntry.h"
#include "platform/Required.h"
#include "ui/UnreadCountManager.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

bool isUnread(const Conversation &c, const QSet<qint64> &marked)
{
    return c.unreadCount > 0 || marked.contains(c.id);
}

} // namespace

WAInboxAnnouncer::WAInboxAnnouncer(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
}

WAInboxAnnouncer::~WAInboxAnnouncer() = default;

APIClient &WAInboxAnnouncer::api() const
{
    return required(m_with.api, "WAInboxAnnouncer: API client");
}

WAChatPrefs &WAInboxAnnouncer::prefs() const
{
    return required(m_with.prefs, "WAInboxAnnouncer: chat preferences");
}

void WAInboxAnnouncer::setBanner(std::optional<WABanner> banner)
{
    if (m_banner == banner)
        return;
    m_banner = std::move(banner);
    Q_EMIT bannerChanged();
}

void WAInboxAnnouncer::clearBanner()
{
    setBanner(std::nullopt);
}

void WAInboxAnnouncer::announce(const QList<Conversation> &previous, const QList<Conversation> &current,
                                bool appActive, bool inboxInFront)
{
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
    if (appActive) {
        if (inboxInFront)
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

QString WAInboxAnnouncer::announcedName(const Conversation &conversation) const
{
    if (conversation.contactPhone && !conversation.contactPhone->isEmpty() && m_with.contactName) {
        if (const std::optional<QString> name = m_with.contactName(*conversation.contactPhone))
            return *name;
    }
    return conversation.displayTitle();
}

QCoro::Task<> WAInboxAnnouncer::refreshContactNames()
{
    QPointer<WAInboxAnnouncer> self(this);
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
        Q_EMIT namesChanged();
}

int WAInboxAnnouncer::unreadChatCount(const QList<Conversation> &rows) const
{
    const QSet<qint64> &muted = prefs().muted();
    const QSet<qint64> &marked = prefs().markedUnread();
    return int(std::count_if(rows.cbegin(), rows.cend(), [&](const Conversation &c) {
        return c.status != ConversationStatus::closed && isUnread(c, marked) && !muted.contains(c.id);
    }));
}

int WAInboxAnnouncer::pendingChatCount(const QList<Conversation> &rows) const
{
    const QSet<qint64> &muted = prefs().muted();
    const QSet<qint64> &marked = prefs().markedUnread();
    return int(std::count_if(rows.cbegin(), rows.cend(), [&](const Conversation &c) {
        if (c.channel == ConversationChannel::voice)
            return false;
        const bool pending = c.status == ConversationStatus::waiting
            || (c.status == ConversationStatus::active && isUnread(c, marked));
        return pending && !muted.contains(c.id);
    }));
}

std::optional<QString> WAInboxAnnouncer::badgeLabelFor(int pending)
{
    if (pending <= 0)
        return std::nullopt;
    if (pending < 100)
        return QString::number(pending);
    return QStringLiteral("99+");
}

void WAInboxAnnouncer::updateBadge(const QList<Conversation> &rows, int voiceUnread)
{
    const int pending = pendingChatCount(rows);
    if (UnreadCountManager *unread = m_with.unread) {
        if (unread->chatsPending() != pending)
            unread->setChatsPending(pending);
        if (unread->voiceUnread() != voiceUnread)
            unread->setVoiceUnread(voiceUnread);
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

void WAInboxAnnouncer::withdraw(qint64 conversationId)
{
    if (m_with.notifications)
        m_with.notifications->remove(conversationId);
}

void WAInboxAnnouncer::withdrawAll()
{
    if (m_with.notifications)
        m_with.notifications->removeAll();
}

void WAInboxAnnouncer::reset()
{
    setBanner(std::nullopt);
}
