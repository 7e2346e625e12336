// The open chat's message list: its opening against the inbox store, the
// first load with paging, the 3-s poll, the merge of what arrives, and the
// small changes sends and translations make to it.
#include "chat/WAChatSync.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/WAInboxStore.h"
#include "chat/platform/WANotifications.h"
#include "platform/Required.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

const QString lostAccessToast = QStringLiteral("Este chat ya no está a tu cargo: lo atiende otro compañero");

// Only a 403 that came back as a server error counts as losing the chat. The kind is tested first,
// so the status is not read for other kinds of error.
bool isForbidden(const APIError &error)
{
    return error.kind() == APIError::Kind::serverError && error.status() == 403;
}

bool isCustomerMessage(const ConversationMessage &m)
{
    // Either mark is enough to make a row a system one: the sender type or the message type. Such
    // rows neither move the unread divider nor raise a notification.
    const bool system = m.senderType == QLatin1String("system") || m.messageType == ConversationMessageType::system;
    return !system && !m.isOutgoing();
}

// Queued, sent, delivered, read, then failed: the order of the enumeration.
int rank(MessageDeliveryStatus status)
{
    // The merge rules compare these numbers, so the declaration order of MessageDeliveryStatus
    // matters: a new state placed in the middle changes which updates count as progress.
    return int(status);
}

} // namespace

// The store's generation is read through store(), which uses m_with, so m_with has to stay
// declared before m_storeGeneration in the class. Nothing is loaded here; activate() starts the
// work.
WAChatSync::WAChatSync(qint64 conversationId, qint64 unreadAtOpen, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_conversationId(conversationId)
    , m_storeGeneration(store().generation())
    , m_unreadAtOpen(unreadAtOpen)
{
}

// Drops the pending poll and the store connection only. The store's open conversation and the
// voice playback are released by deactivate().
WAChatSync::~WAChatSync()
{
    m_pollWait.cancel();
    disconnect(m_visibilityObserver);
}

WAInboxStore &WAChatSync::store() const
{
    return required(m_with.store, "WAChatViewModel: the inbox store");
}

APIClient &WAChatSync::api() const
{
    return required(m_with.api, "WAChatViewModel: the API client");
}

Clock &WAChatSync::clock() const
{
    return required(m_with.clock, "WAChatViewModel: clock");
}

const Conversation &WAChatSync::conversation() const
{
    if (!m_with.conversation)
        qFatal("WAChatSync: the conversation was not given");
    return m_with.conversation();
}

// Not a coroutine itself: it hands on the hook's task, or a finished one answering maySend when
// there is no hook, so callers can await it either way. Calling an empty std::function would
// throw.
QCoro::Task<WAWindowCheck> WAChatSync::checkWindow()
{
    if (!m_with.checkWindow)
        return []() -> QCoro::Task<WAWindowCheck> { co_return WAWindowCheck::maySend; }();
    return m_with.checkWindow();
}

QCoro::Task<> WAChatSync::refreshAttachments()
{
    if (!m_with.refreshAttachments)
        return []() -> QCoro::Task<> { co_return; }();
    return m_with.refreshAttachments();
}

bool WAChatSync::needsAttachmentRefresh() const
{
    return m_with.needsAttachmentRefresh && m_with.needsAttachmentRefresh();
}

void WAChatSync::refreshConversation()
{
    if (m_with.refreshConversation)
        m_with.refreshConversation();
}

// ---- published fields ------------------------------------------------------------------

void WAChatSync::setMessages(QList<ConversationMessage> value)
{
    m_messages = std::move(value);
    Q_EMIT messagesChanged();
}

void WAChatSync::setIsLoadingInitial(bool value)
{
    if (m_isLoadingInitial == value)
        return;
    m_isLoadingInitial = value;
    Q_EMIT isLoadingInitialChanged();
}

void WAChatSync::setLoadError(std::optional<QString> value)
{
    if (m_loadError == value)
        return;
    m_loadError = std::move(value);
    Q_EMIT loadErrorChanged();
}

void WAChatSync::setFirstUnreadId(std::optional<qint64> value)
{
    if (m_firstUnreadId == value)
        return;
    m_firstUnreadId = value;
    Q_EMIT firstUnreadIdChanged();
}

// Zeroing the count matters as much as hiding the divider: a later loadInitial() calls
// updateFirstUnread(), which would otherwise bring the divider back from the old count.
void WAChatSync::clearUnreadDivider()
{
    setFirstUnreadId(std::nullopt);
    if (m_unreadAtOpen != 0) {
        m_unreadAtOpen = 0;
        Q_EMIT unreadAtOpenChanged();
    }
}

// ---- opening ---------------------------------------------------------------------------

void WAChatSync::activate()
{
    const qint64 id = m_conversationId;
    const std::optional<qint64> before = store().openConversationId();
    store().setOpenConversationId(id);
    if (before != id) {
        // Being open is not being seen: the chat is marked read only when the app is active and
        // the tab is showing.
        if (store().appActive() && store().isTabVisible())
            store().markRead(id);
        store().planPolling();
    }
    if (m_active)
        return;
    m_active = true;
    // Coming back into view polls at once instead of waiting for the timer. The timer stays armed,
    // and m_isPolling in pollNow() keeps the two from overlapping.
    m_visibilityObserver = connect(&store(), &WAInboxStore::visibilityChanged, this, [this](bool shown) {
        if (!shown || !m_active)
            return;
        // The lambda captures nothing and takes the pointer as a parameter, because parameters are
        // copied into the coroutine's frame while captures would die with the temporary lambda at
        // the first suspension.
        [](QPointer<WAChatSync> self) -> QCoro::Task<> {
            if (self)
                co_await self->pollNow();
        }(this);
    });
    // Each activation gets its own number, and deactivate() raises it too. Activate, deactivate,
    // activate gives 1, 2, 3: a first load still running for loop 1 finds 3 and stops, so only one
    // loop goes on polling.
    const quint64 loop = ++m_pollLoop;
    runPollTask(loop);
}

void WAChatSync::deactivate()
{
    m_active = false;
    ++m_pollLoop;
    m_pollWait.cancel();
    disconnect(m_visibilityObserver);
    // Another chat may have become the open one by now; its claim on the store must not be cleared
    // by this one leaving.
    if (store().openConversationId() == m_conversationId) {
        store().setOpenConversationId(std::nullopt);
        store().planPolling();
    }
    if (m_with.stopPlayback)
        m_with.stopPlayback();
}

// First load, then the window check, then the first timer, in that order, so the timed loop never
// starts before the initial load has ended. After each wait the object may be gone or the loop
// outdated, hence both tests.
QCoro::Task<> WAChatSync::runPollTask(quint64 loop)
{
    QPointer<WAChatSync> self(this);
    co_await loadInitial();
    if (!self || loop != m_pollLoop)
        co_return;
    const WAWindowCheck ignored = co_await checkWindow();
    Q_UNUSED(ignored);
    if (!self || loop != m_pollLoop)
        co_return;
    schedulePoll(loop);
}

// A single-shot wait that arms the next one only after its poll has finished, so 3 s is the pause
// between polls and not a fixed rate. A slow reply delays the next request instead of piling up.
void WAChatSync::schedulePoll(quint64 loop)
{
    m_pollWait = clock().after(pollPeriod, this, [this, loop] {
        if (loop != m_pollLoop || !m_active)
            return;
        // While hidden or asleep the loop keeps ticking without asking the backend. The flag tells
        // the next real poll that what it brings may be a backlog.
        if (!store().appVisible() || store().systemAsleep()) {
            m_pausedSinceLastPoll = true;
            schedulePoll(loop);
            return;
        }
        [](QPointer<WAChatSync> self, quint64 turn) -> QCoro::Task<> {
            co_await self->pollNow();
            if (self && turn == self->m_pollLoop && self->m_active)
                self->schedulePoll(turn);
        }(this, loop);
    });
}

QCoro::Task<APIResult<QList<ConversationMessage>>> WAChatSync::fetchMessages(APIClient &api, qint64 conversationId,
                                                                             std::optional<qint64> afterId)
{
    const APIEndpoint endpoint = afterId ? APIEndpoint::conversationMessagesAfter(conversationId, *afterId)
                                         : APIEndpoint::conversationMessages(conversationId);
    auto pending = api.request<APIResponse<QList<ConversationMessage>>>(endpoint);
    APIResult<APIResponse<QList<ConversationMessage>>> reply = co_await pending;
    // The error passes through unchanged, so callers can still recognise a 403. A successful reply
    // without data becomes an empty list, which the paging loops read as the end.
    if (!reply) {
        APIResult<QList<ConversationMessage>> failed(std::unexpect, std::move(reply.error()));
        co_return failed;
    }
    APIResult<QList<ConversationMessage>> list(std::in_place, reply->data.value_or(QList<ConversationMessage>{}));
    co_return list;
}

QCoro::Task<APIResult<QList<ConversationMessage>>> WAChatSync::fetchAfter(std::optional<qint64> afterId)
{
    return fetchMessages(api(), m_conversationId, afterId);
}

// Acts once: the flag is never lowered again, so the toast is not repeated and pollNow() makes no
// more requests for this chat.
void WAChatSync::noteLostAccess()
{
    if (m_lostAccess)
        return;
    m_lostAccess = true;
    store().removeConversation(m_conversationId);
    if (m_with.toast)
        m_with.toast(lostAccessToast);
}

// With cached messages it shows them at once and asks only for what follows them; without, it
// pages from the start. The pages gather in `all` and reach the screen only if every request
// succeeded; after a failure the list already shown stays. Local rows survive in both cases.
QCoro::Task<> WAChatSync::loadInitial()
{
    QPointer<WAChatSync> self(this);
    const qint64 id = m_conversationId;
    const QList<ConversationMessage> cached = store().messages(id);
    QList<ConversationMessage> all;
    std::optional<APIError> failure;

    if (!cached.isEmpty()) {
        const bool anyServerRow = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                              [](const ConversationMessage &m) { return !m.isLocal(); });
        // A chat activated again already holds server rows, and putting the cache in front of them
        // would show those messages twice.
        if (!anyServerRow) {
            setMessages(cached + m_messages);
            updateFirstUnread();
            setIsLoadingInitial(false);
        }
        all = cached;
        // The last cached row is the cursor, so the cached list has to be in ascending order with
        // the newest message at its end.
        qint64 after = cached.last().id;
        for (int pages = 0;; ++pages) {
            auto pending = fetchAfter(after);
            APIResult<QList<ConversationMessage>> page = co_await pending;
            if (!self)
                co_return;
            if (!page) {
                failure = page.error();
                break;
            }
            all += *page;
            // A short page is the last one; an unmoved cursor would ask for the same page forever;
            // and the page limit bounds the rest. With the cache ending at 500, a full page of 200
            // up to 700 leads to another request after 700, and 35 rows there end the loop.
            if (page->size() < pageSize || page->last().id == after || pages + 1 == maxPages)
                break;
            after = page->last().id;
        }
        // Cuts from the front, so the newest remain: of 2150 messages the oldest 150 go.
        if (all.size() > keptMessages)
            all = all.mid(all.size() - keptMessages);
    } else {
        auto first = fetchAfter(std::nullopt);
        APIResult<QList<ConversationMessage>> head = co_await first;
        if (!self)
            co_return;
        if (!head) {
            failure = head.error();
        } else {
            all = *head;
            if (all.size() >= pageSize) {
                QList<ConversationMessage> last = all;
                // Counting starts at 1 because the first page was already fetched, so this path
                // also makes at most 50 requests. Here the list is trimmed after each page, which
                // keeps a long history from growing far beyond 2000 in memory.
                for (int pages = 1; !last.isEmpty();) {
                    const qint64 after = last.last().id;
                    auto pending = fetchAfter(after);
                    APIResult<QList<ConversationMessage>> page = co_await pending;
                    if (!self)
                        co_return;
                    if (!page) {
                        failure = page.error();
                        break;
                    }
                    if (page->isEmpty() || page->last().id == after)
                        break;
                    all += *page;
                    if (all.size() > keptMessages)
                        all = all.mid(all.size() - keptMessages);
                    if (page->size() < pageSize)
                        break;
                    if (++pages == maxPages)
                        break;
                    last = *page;
                }
            }
        }
    }

    if (failure) {
        // An error text is set only when there were no cached messages to show. With a cache the
        // chat keeps them, and a 403 is told by the toast alone.
        if (isForbidden(*failure)) {
            noteLostAccess();
            if (cached.isEmpty())
                setLoadError(QStringLiteral("Este chat lo atiende otro compañero"));
        } else if (cached.isEmpty()) {
            setLoadError(QStringLiteral("No se pudieron cargar los mensajes"));
        }
    } else {
        QList<ConversationMessage> list = uniquedById(all);
        // Read from m_messages now and not before the requests: a send may have added or confirmed
        // an echo while the pages were on their way. Local rows go last, the order mergeFetched()
        // and confirmSent() rely on.
        for (const ConversationMessage &m : std::as_const(m_messages)) {
            if (m.isLocal())
                list.append(m);
        }
        setMessages(std::move(list));
        updateFirstUnread();
        setLoadError(std::nullopt);
        // The generation goes along so that a store reset during the load does not take in this
        // older list.
        store().cacheMessages(m_messages, id, m_storeGeneration);
    }
    // Reached after success and failure alike, so the loading state always ends if the object
    // still exists.
    setIsLoadingInitial(false);
    refreshConversation();
    co_await refreshAttachments();
    if (self)
        Q_EMIT initialLoadFinished();
}

// ---- polling ---------------------------------------------------------------------------

QCoro::Task<> WAChatSync::pollNow()
{
    QPointer<WAChatSync> self(this);
    if (m_isPolling || m_lostAccess || !store().appVisible() || store().systemAsleep()) {
        Q_EMIT pollFinished();
        co_return;
    }
    m_isPolling = true;
    // Taken before the flag is cleared and before the first wait, since the timer may raise the
    // flag again while this round is running.
    const bool wasPaused = m_pausedSinceLastPoll;
    m_pausedSinceLastPoll = false;
    ++m_tick;

    // The highest server id is the cursor; local rows are left out because the backend does not
    // know them. With no server row it stays 0 and the request asks for everything after 0.
    qint64 after = 0;
    for (const ConversationMessage &m : std::as_const(m_messages)) {
        if (!m.isLocal())
            after = std::max(after, m.id);
    }
    auto pending = fetchAfter(after);
    APIResult<QList<ConversationMessage>> reply = co_await pending;
    if (!self)
        co_return;
    if (!reply) {
        if (isForbidden(reply.error()))
            noteLostAccess();
    } else {
        const QList<ConversationMessage> &fetched = *reply;
        if (!fetched.isEmpty()) {
            QList<ConversationMessage> customer;
            for (const ConversationMessage &m : fetched) {
                if (isCustomerMessage(m))
                    customer.append(m);
            }
            mergeFetched(fetched);
            if (!customer.isEmpty()) {
                const ConversationMessage last = customer.last();
                const WAWindowCheck ignored = co_await checkWindow();
                Q_UNUSED(ignored);
                if (!self)
                    co_return;
                // After a pause the rows are merged without a notification, so a return to the app
                // does not announce old messages. Otherwise there is one per round, for the last
                // customer message, even if three arrived.
                if (!wasPaused)
                    notifyCustomerMessage(last);
            }
        }
        // Odd rounds skip this. The request for newer rows cannot show that an older message was
        // delivered or read, so those rows are asked for separately.
        if (m_tick % 2 == 0) {
            co_await refreshDeliveryStatuses();
            if (!self)
                co_return;
        }
        // Cached after both merges, so the store gets the new rows together with the refreshed
        // delivery states.
        store().cacheMessages(m_messages, m_conversationId, m_storeGeneration);
        if (!fetched.isEmpty() || (m_tick % 2 == 0 && needsAttachmentRefresh())) {
            co_await refreshAttachments();
            if (!self)
                co_return;
        }
    }
    if (m_with.updateWindowExpiry)
        m_with.updateWindowExpiry();
    refreshConversation();
    // Lowered before the signal, so whoever listens to pollFinished can start another round
    // directly.
    m_isPolling = false;
    Q_EMIT pollFinished();
}

void WAChatSync::notifyCustomerMessage(const ConversationMessage &last)
{
    // Voice notes are recognised by the message type or by a media type such as "audio/ogg", and
    // are announced as "[audio]" instead of their content.
    const bool audio = last.messageType == ConversationMessageType::audio
        || last.mediaContentType.value_or(QString()).startsWith(QLatin1String("audio/"));
    const QString preview = audio ? QStringLiteral("[audio]") : last.content.value_or(QString());
    if (store().appActive() || store().isMuted(m_conversationId) || !m_with.notifications)
        return;
    const Conversation &c = conversation();
    std::optional<QString> title = m_with.contactName ? m_with.contactName(c) : std::nullopt;
    m_with.notifications->post(c, title.value_or(c.displayTitle()), preview);
}

// Relies on and keeps one order: server rows first, local rows last. Unknown rows go just before
// the first local one; known rows take only a newer delivery state or an error text, and the rest
// of the row stays as it was. The list is moved out and put back by setMessages(), so there is a
// single signal at the end.
void WAChatSync::mergeFetched(const QList<ConversationMessage> &fetched)
{
    QList<ConversationMessage> list = std::move(m_messages);
    m_messages.clear();
    list.reserve(list.size() + fetched.size());
    qsizetype firstLocal = list.size();
    // Starts at the smallest value so that, in a list without server rows, the first fetched row
    // counts as new and builds no index.
    qint64 highest = std::numeric_limits<qint64>::min();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ConversationMessage &m = list.at(i);
        if (m.isLocal())
            firstLocal = std::min(firstLocal, i);
        else
            highest = std::max(highest, m.id);
    }
    // Server rows by id (first occurrence), built only when a fetched id
    // could be a known one: a poll asks for newer rows only.
    QHash<qint64, qsizetype> serverAt;
    bool indexed = false;
    const auto index = [&] {
        serverAt.reserve(list.size() + fetched.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const ConversationMessage &m = list.at(i);
            if (!m.isLocal() && !serverAt.contains(m.id))
                serverAt.insert(m.id, i);
        }
        indexed = true;
    };
    for (const ConversationMessage &m : fetched) {
        // Also catches repeats within one batch, since highest follows each insertion. With 10 and
        // 11 in the list and 12, 12 fetched, the first 12 is inserted; the second is no longer
        // above highest, so the index is built and finds it.
        if (!indexed && m.id <= highest)
            index();
        const auto found = indexed ? serverAt.constFind(m.id) : serverAt.cend();
        if (found != serverAt.cend()) {
            ConversationMessage &r = list[*found];
            if (m.deliveryStatus) {
                // States only move forward: sent becomes read, but a late delivered does not undo
                // read. Failed overrides every state and is not replaced by a later one.
                if (*m.deliveryStatus == MessageDeliveryStatus::failed)
                    r.deliveryStatus = MessageDeliveryStatus::failed;
                else if (!r.deliveryStatus
                         || (*r.deliveryStatus != MessageDeliveryStatus::failed
                             && rank(*r.deliveryStatus) < rank(*m.deliveryStatus)))
                    r.deliveryStatus = m.deliveryStatus;
            }
            if (m.errorMessage)
                r.errorMessage = m.errorMessage;
            continue;
        }
        list.insert(firstLocal, m);
        // Only rows at or after the insertion moved: they are all local.
        if (indexed)
            serverAt.insert(m.id, firstLocal);
        highest = std::max(highest, m.id);
        ++firstLocal;
    }
    setMessages(std::move(list));
}

// Looks at the last 80 rows for outgoing messages that are not yet read or failed, and fetches one
// page from the oldest of them. Nothing pending means no request, and a failed request changes
// nothing.
QCoro::Task<> WAChatSync::refreshDeliveryStatuses()
{
    QPointer<WAChatSync> self(this);
    const qsizetype from = std::max<qsizetype>(0, m_messages.size() - deliveryWindow);
    std::optional<qint64> oldest;
    for (qsizetype i = from; i < m_messages.size(); ++i) {
        const ConversationMessage &m = m_messages.at(i);
        if (m.isLocal() || !m.isOutgoing() || !m.deliveryStatus)
            continue;
        const MessageDeliveryStatus s = *m.deliveryStatus;
        if (s == MessageDeliveryStatus::read || s == MessageDeliveryStatus::failed)
            continue;
        oldest = oldest ? std::min(*oldest, m.id) : m.id;
    }
    if (!oldest)
        co_return;
    // The request returns rows after the given id, so one less includes the oldest itself: with
    // 120 and 135 pending it asks after 119. The rows come back as known ids, and mergeFetched()
    // updates them in place.
    auto pending = fetchAfter(*oldest - 1);
    APIResult<QList<ConversationMessage>> reply = co_await pending;
    if (!self || !reply)
        co_return;
    mergeFetched(*reply);
}

void WAChatSync::updateFirstUnread()
{
    if (m_unreadAtOpen < 1) {
        setFirstUnreadId(std::nullopt);
        return;
    }
    QList<qint64> candidates;
    for (const ConversationMessage &m : std::as_const(m_messages)) {
        if (!m.isLocal() && isCustomerMessage(m))
            candidates.append(m.id);
    }
    if (candidates.isEmpty()) {
        setFirstUnreadId(std::nullopt);
        return;
    }
    // Counts back from the newest customer message. With 3 unread and customer rows 10, 14, 15,
    // 19, 22 the start is 2 and the divider goes to 15; with 9 unread it is held at 0 and goes to
    // 10.
    const qsizetype start = std::max<qsizetype>(0, candidates.size() - m_unreadAtOpen);
    setFirstUnreadId(candidates.at(start));
}

// ---- changes made by sends and translations --------------------------------------------

void WAChatSync::appendLocal(const ConversationMessage &echo)
{
    QList<ConversationMessage> list = m_messages;
    list.append(echo);
    setMessages(std::move(list));
}

void WAChatSync::replaceLocal(const ConversationMessage &row)
{
    // Server rows may have no local id either, and two empty optionals compare equal, so without
    // this test the first such row would be overwritten.
    if (!row.localId)
        return;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).localId == row.localId) {
            QList<ConversationMessage> list = m_messages;
            list[i] = row;
            setMessages(std::move(list));
            return;
        }
    }
}

void WAChatSync::removeLocal(const QUuid &localId)
{
    QList<ConversationMessage> list = m_messages;
    list.removeIf([&localId](const ConversationMessage &m) { return m.localId == localId; });
    if (list.size() != m_messages.size())
        setMessages(std::move(list));
}

// The send's reply and a poll can bring the same message in either order, so the echo is removed
// first and then a copy with the server's id is looked for. The echo's time and local media are
// carried over to the server's row.
void WAChatSync::confirmSent(const ConversationMessage &echo, const ConversationMessage &server)
{
    ConversationMessage merged = server;
    merged.createdAt = echo.createdAt;
    merged.localMediaData = echo.localMediaData;
    merged.localFileName = echo.localFileName;
    merged.localId.reset();
    merged.localError.reset();
    // The comparison of ranks below reads this value without a test, so it must be set by then.
    if (!merged.deliveryStatus)
        merged.deliveryStatus = MessageDeliveryStatus::sent;

    QList<ConversationMessage> list = m_messages;
    // An echo without a local id would match every row that has none, and removeIf would drop them
    // all.
    if (echo.localId)
        list.removeIf([&echo](const ConversationMessage &m) { return m.localId == echo.localId; });
    for (ConversationMessage &row : list) {
        if (row.isLocal() || row.id != merged.id)
            continue;
        // A poll may already have brought delivered while the reply to the send still says sent;
        // the later state is kept.
        if (row.deliveryStatus && rank(*row.deliveryStatus) > rank(*merged.deliveryStatus))
            merged.deliveryStatus = row.deliveryStatus;
        row = merged;
        setMessages(std::move(list));
        return;
    }
    const auto firstLocal =
        std::find_if(list.begin(), list.end(), [](const ConversationMessage &m) { return m.isLocal(); });
    // With no local row left this is the end of the list. Otherwise, in 10, 11, echo A, echo B,
    // confirming A as 12 gives 10, 11, 12, echo B.
    list.insert(firstLocal, merged);
    setMessages(std::move(list));
}

void WAChatSync::applyTranslations(const QHash<qint64, std::optional<QString>> &translations)
{
    QList<ConversationMessage> list = m_messages;
    for (ConversationMessage &m : list) {
        if (m.isLocal())
            continue;
        // Rows missing from the map keep the translation they have; only a row listed with an
        // empty value loses it.
        const auto found = translations.constFind(m.id);
        if (found != translations.cend())
            m.bodyTranslated = *found;
    }
    setMessages(std::move(list));
}
