/*
 * Fetches the voice conversations and the messages of the selected one, and signals only real
 * changes. load() sends two list requests, merges them through mergeLists and, while nothing is
 * selected, goes on into select(), which gathers the message pages before publishing them at once.
 * Both are coroutines during which the object may be destroyed or another transcript chosen, so
 * after a wait they check a QPointer first, and select() also checks that its id is still the
 * selected one.
 */
#include "calls/CallTranscriptsViewModel.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

CallTranscriptsViewModel::CallTranscriptsViewModel(APIClient &api, QObject *parent) : QObject(parent), m_api(api) {}

APIClient &CallTranscriptsViewModel::api() const
{
    return m_api;
}

// Returns a copy, so it stays valid when the list is replaced. Gives nothing when the selected id
// is not in the current list, for example after a reload that no longer brings it.
std::optional<Conversation> CallTranscriptsViewModel::selectedConversation() const
{
    if (!m_selectedId)
        return std::nullopt;
    for (const Conversation &c : m_transcripts) {
        if (c.id == *m_selectedId)
            return c;
    }
    return std::nullopt;
}

void CallTranscriptsViewModel::setIsLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    Q_EMIT isLoadingChanged();
}

void CallTranscriptsViewModel::setLoadFailed(bool on)
{
    if (m_loadFailed == on)
        return;
    m_loadFailed = on;
    Q_EMIT loadFailedChanged();
}

void CallTranscriptsViewModel::setIsLoadingMessages(bool on)
{
    if (m_isLoadingMessages == on)
        return;
    m_isLoadingMessages = on;
    Q_EMIT isLoadingMessagesChanged();
}

// A conversation in both lists keeps the version from `all`. With ids 1 and 2 in `all` and 2 and 3
// in `closed`, the result holds 1, 2 and 3, with 2 taken from `all`. Other channels are dropped,
// and equal dates keep their order because the sort is stable.
QList<Conversation> CallTranscriptsViewModel::mergeLists(const QList<Conversation> &all,
                                                         const QList<Conversation> &closed)
{
    QList<Conversation> merged = all;
    QSet<qint64> ids;
    ids.reserve(all.size());
    for (const Conversation &c : all)
        ids.insert(c.id);
    for (const Conversation &c : closed) {
        if (!ids.contains(c.id))
            merged.append(c);
    }
    merged.removeIf([](const Conversation &c) { return c.channel != ConversationChannel::voice; });
    const auto key = [](const Conversation &c) { return c.lastMessageAt.value_or(c.createdAt); };
    std::stable_sort(merged.begin(), merged.end(),
                     [&key](const Conversation &a, const Conversation &b) { return key(a) > key(b); });
    return merged;
}

QCoro::Task<> CallTranscriptsViewModel::load()
{
    // Becomes null if the object is destroyed during a wait; members must not be touched after
    // that.
    QPointer<CallTranscriptsViewModel> self(this);
    setIsLoading(true);
    APIClient &client = api();
    // Both requests start at once; the closed ones only complete the list.
    auto pendingAll = client.request<replies::Conversations>(
        APIEndpoint::conversations(), std::nullopt,
        QMap<QString, QString>{{QStringLiteral("channel"), QStringLiteral("voice")}, {QStringLiteral("compact"), QStringLiteral("1")}});
    auto pendingClosed = client.request<replies::Conversations>(
        APIEndpoint::conversationsFiltered(QStringLiteral("closed")), std::nullopt,
        QMap<QString, QString>{{QStringLiteral("channel"), QStringLiteral("voice")},
                               {QStringLiteral("limit"), QString::number(pageSize)},
                               {QStringLiteral("compact"), QStringLiteral("1")}});
    const APIResult<replies::Conversations> all = co_await pendingAll;
    const APIResult<replies::Conversations> closed = co_await pendingClosed;
    if (!self)
        co_return;
    if (!all) {
        // A list on screen stays there; only an empty one reports the failure.
        setLoadFailed(m_transcripts.isEmpty());
        setIsLoading(false);
        co_return;
    }
    // A failed closed request counts as an empty list, so the load still succeeds with the main
    // reply.
    const QList<Conversation> closedList = closed ? closed->data.value_or(QList<Conversation>()) : QList<Conversation>();
    const QList<Conversation> merged = mergeLists(all->data.value_or(QList<Conversation>()), closedList);
    if (merged != m_transcripts) {
        m_transcripts = merged;
        Q_EMIT transcriptsChanged();
    }
    setLoadFailed(false);
    // A later load leaves the user's choice alone. The loading flag stays on until the first
    // transcript's messages have arrived too.
    if (!m_selectedId && !m_transcripts.isEmpty()) {
        co_await select(m_transcripts.constFirst().id);
        if (!self)
            co_return;
    }
    setIsLoading(false);
}

QCoro::Task<> CallTranscriptsViewModel::select(qint64 id)
{
    QPointer<CallTranscriptsViewModel> self(this);
    if (m_selectedId != id) {
        m_selectedId = id;
        Q_EMIT selectedIdChanged();
    }
    setIsLoadingMessages(true);
    APIClient &client = api();
    QList<ConversationMessage> pages;
    std::optional<qint64> cursor;
    // Each turn asks for what follows the last id received. Replies of 200, 200 and 50 messages
    // take three requests, the short page ending the loop; at most 10 requests are made.
    for (int requests = 1;; ++requests) {
        auto pending = cursor ? client.request<replies::OptionalMessages>(APIEndpoint::conversationMessagesAfter(id, *cursor))
                              : client.request<replies::OptionalMessages>(APIEndpoint::conversationMessages(id));
        const APIResult<replies::OptionalMessages> reply = co_await pending;
        if (!self)
            co_return;
        // A failure keeps what came before it.
        if (!reply || !reply->has_value())
            break;
        const QList<ConversationMessage> page = (*reply)->data.value_or(QList<ConversationMessage>());
        pages += page;
        if (page.size() < pageSize)
            break;
        const qint64 last = page.constLast().id;
        // The backend made no progress: asking again would loop.
        if (cursor && last == *cursor)
            break;
        if (requests == maxMessageRequests)
            break;
        cursor = last;
    }
    // Another transcript was selected during the wait: these messages belong to the old one and
    // must not replace what is shown.
    if (m_selectedId != id) {
        setIsLoadingMessages(false);
        co_return;
    }
    if (pages != m_messages) {
        m_messages = pages;
        Q_EMIT messagesChanged();
    }
    // Opening a transcript clears its unread count in this list only; no request tells the backend
    // here.
    for (Conversation &c : m_transcripts) {
        if (c.id == id) {
            if (c.unreadCount != 0) {
                c.unreadCount = 0;
                Q_EMIT transcriptsChanged();
            }
            break;
        }
    }
    setIsLoadingMessages(false);
}
