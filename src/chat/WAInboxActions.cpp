// What the operator does with conversations: start one, transfer it to a
// colleague or the assistant, close it after a second click; and the agents.
#include "chat/WAInboxStore.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "chat/WAChatPrefs.h"
#include "model/ActivityLogManager.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QPointer>

namespace {

// The same category the chat's own failures are logged under, so both stand together in the
// activity log.
const QString source = QStringLiteral("CHAT");
const QString failureIcon = QStringLiteral("exclamationmark.triangle.fill");

QString decimal(qint64 n)
{
    return QString::number(n);
}

} // namespace

// Sends one action and boils the reply down to an outcome: empty when the backend accepted,
// otherwise a text for the operator and a more technical detail for the log. It reports nothing
// itself; the callers first check that the result still concerns them and then pass it to
// reportAction.
QCoro::Task<WAInboxStore::ActionOutcome> WAInboxStore::postAction(APIEndpoint endpoint, QJsonObject body)
{
    auto pending = api().requestData(std::move(endpoint), std::move(body));
    APIResult<RawReply> reply = co_await pending;
    if (!reply) {
        const APIError &e = reply.error();
        co_return ActionOutcome{operatorActionErrorText(e), e.errorDescription()};
    }
    const int status = reply->status;
    const Decoded<WAErrorResponse> decoded = APIClient::decodeBody<WAErrorResponse>(reply->body);
    const std::optional<WAErrorResponse> record = decoded ? std::optional(*decoded) : std::nullopt;
    // A 2xx status alone is not acceptance: the body must decode and say success is true. A 200
    // with success false and the error "X" goes on below and ends as "HTTP 200: X".
    if (status >= 200 && status <= 299 && record && record->success == true)
        co_return ActionOutcome{};
    std::optional<QString> message;
    // Below 500 the backend's own trimmed text is shown to the operator: a 409 with " Ya cerrada "
    // gives "Ya cerrada", logged as "HTTP 409: Ya cerrada". A text of blanks only counts as none.
    if (record && record->error) {
        message = record->error->trimmed();
        if (!message->isEmpty() && status < 500)
            co_return ActionOutcome{*message, QStringLiteral("HTTP %1: %2").arg(status).arg(*message)};
        if (message->isEmpty())
            message.reset();
    }
    // Left here are the 5xx replies, which carry the backend's text along if there was one, and
    // lower statuses without a usable text, even a 200, which become "sin datos". The log then
    // gets the status and the body's size, not its content.
    const APIError error = status >= 500
        ? APIError::serverError(status, message)
        : APIError::decodingError(DecodingError{{}, QStringLiteral("sin datos")});
    co_return ActionOutcome{operatorActionErrorText(error),
                            QStringLiteral("HTTP %1 (%2 bytes)").arg(status).arg(reply->body.size())};
}

// Leaves one log line and one notice for either result. On failure the log gets the technical
// detail and the notice the operator's text; a refused outcome must therefore carry an error, as
// it is read without a check.
void WAInboxStore::reportAction(const ActionOutcome &outcome, const QString &logFailure, const QString &noticeFailure,
                                const QString &logSuccess, const QString &noticeSuccess, const QString &successIcon)
{
    if (!outcome.accepted()) {
        activityLog().log(logFailure + QStringLiteral(": ") + outcome.detail.value_or(QString()),
                          LogEntry::LogLevel::error, source);
        Notice notice;
        notice.text = noticeFailure + QStringLiteral(": ") + *outcome.error;
        notice.kind = Notice::Kind::error;
        notice.icon = failureIcon;
        notices().post(notice);
        return;
    }
    activityLog().log(logSuccess, LogEntry::LogLevel::info, source);
    Notice notice;
    notice.text = noticeSuccess;
    notice.kind = Notice::Kind::success;
    notice.icon = successIcon;
    notices().post(notice);
}

// Starts a WhatsApp chat and returns its conversation id. The arguments are taken by value because
// they must live through the waits, and `self` tells after each wait whether the store still
// exists, which `this` cannot.
QCoro::Task<std::expected<qint64, WAError>> WAInboxStore::startChat(QString phone, std::optional<QString> contactName,
                                                                    QString body)
{
    QPointer<WAInboxStore> self(this);
    QJsonObject request;
    request.insert(QStringLiteral("phone"), phone);
    request.insert(QStringLiteral("body"), body);
    // An empty name is left out of the request, just like a missing one, and not sent as an empty
    // string.
    if (contactName && !contactName->isEmpty())
        request.insert(QStringLiteral("contact_name"), *contactName);
    auto pending = api().requestData(APIEndpoint::whatsappStart(), request);
    APIResult<RawReply> reply = co_await pending;
    // The sheet shows a failure only while it is open: the log keeps every one.
    const auto failed = [self, phone](WAError error) {
        // The log is reached through the store, so with the store gone the line is dropped, but
        // the caller still gets the error.
        if (self) {
            self->activityLog().log(QStringLiteral("No se pudo iniciar el chat con ") + phone + QStringLiteral(": ")
                                        + error.userText(),
                                    LogEntry::LogLevel::error, source);
        }
        return std::unexpected(std::move(error));
    };
    if (!reply) {
        const APIError &e = reply.error();
        // A session the server refused is its word, not a missing connection.
        if (e.kind() == APIError::Kind::unauthorized)
            co_return failed(WAError::server(e.errorDescription()));
        co_return failed(WAError::network(e.errorDescription()));
    }
    const int status = reply->status;
    if (status >= 200 && status <= 299) {
        const Decoded<StartResponse> started = APIClient::decodeBody<StartResponse>(reply->body);
        // A 2xx reply without a conversation id does not count as started. It falls through to the
        // refusals below, where the text may read "No se pudo iniciar el chat (200)".
        if (started && started->success && started->conversationId) {
            const qint64 id = *started->conversationId;
            // The lists are refreshed before the id is handed out, so the caller goes on only
            // after that; with the store gone the id is still returned, since the chat does exist
            // on the server.
            if (self)
                co_await refresh(false);
            co_return id;
        }
    }
    const QString byStatus = QStringLiteral("No se pudo iniciar el chat (%1)").arg(status);
    const Decoded<WAErrorResponse> refused = APIClient::decodeBody<WAErrorResponse>(reply->body);
    if (!refused)
        co_return failed(WAError::server(byStatus));
    // A refusal whose text says nothing would leave the sheet with a blank
    // failure: the status says at least what happened.
    if (!isBlankText(refused->error))
        co_return failed(WAError::server(*refused->error, refused->errorCode));
    co_return failed(WAError::server(byStatus, refused->errorCode));
}

// Returns the colleagues a conversation can go to, from the cache while it is fresh. The cache
// keeps the list as the server sent it and the filter runs on the way out, so the operator's own
// id is judged as known at that moment, also for a cached list.
QCoro::Task<std::expected<QList<ChatOperator>, WAInboxStore::AgentsFailure>> WAInboxStore::loadAgents()
{
    QPointer<WAInboxStore> self(this);
    const auto filtered = [this](const QList<ChatOperator> &agents) {
        const std::optional<qint64> own = effectiveUserId();
        QList<ChatOperator> out;
        for (const ChatOperator &a : agents) {
            // With own id 7, the agents 0, 7 and 9 leave only 9. While the own id is unknown the
            // comparison with it is true for everyone, so 7 and 9 both stay.
            if (a.id > 0 && a.id != own)
                out.append(a);
        }
        return out;
    };
    if (m_agentsCache && m_agentsCache->at.secsTo(now()) < agentsLife.count())
        co_return filtered(m_agentsCache->agents);
    // Remembered to notice a change during the wait: a list that arrives under another generation
    // is still returned, but neither cached nor used to match the operator.
    const quint64 generation = m_generation;
    auto pending = api().request<replies::ChatAgents>(APIEndpoint::conversationAgents());
    APIResult<replies::ChatAgents> reply = co_await pending;
    if (!reply)
        co_return std::unexpected(AgentsFailure(std::move(reply.error())));
    if (!reply->success) {
        const QString text =
            isBlankText(reply->error) ? QStringLiteral("El servidor rechazó la lista") : *reply->error;
        co_return std::unexpected(AgentsFailure(WAError::server(text, reply->errorCode)));
    }
    const QList<ChatOperator> agents = reply->data.value_or(QList<ChatOperator>());
    // The filter reads the store, so without it the list goes back as received.
    if (!self)
        co_return agents;
    if (generation == m_generation) {
        m_agentsCache = AgentsCache{agents, now()};
        const std::optional<qint64> match = matchOwnAgent(agents, keychain().get(KeychainManager::Key::sipUsername),
                                                          keychain().get(KeychainManager::Key::sipExtensionShort));
        // The match is stored before the final filtering. The signal goes out only when a new
        // match was found, not when the same one is confirmed or an earlier one is lost.
        if (match != m_selfMatchedUserId) {
            m_selfMatchedUserId = match;
            if (match)
                Q_EMIT changed();
        }
    }
    co_return filtered(agents);
}

// The pattern of the three actions: post, check that the store and generation are still the same,
// report, mark the change locally, then refresh. The local mark comes before the refresh so that
// the change does not have to wait for another reply.
QCoro::Task<bool> WAInboxStore::transferToAI(Conversation conversation)
{
    QPointer<WAInboxStore> self(this);
    const qint64 id = conversation.id;
    const quint64 generation = m_generation;
    QJsonObject body;
    body.insert(QStringLiteral("conversation_id"), id);
    auto pending = postAction(APIEndpoint::conversationTransferToAI(id), body);
    const ActionOutcome outcome = co_await pending;
    // The order counts: m_generation may be read only once `self` has shown that the store still
    // exists. A result that no longer belongs here returns false without log line or notice, even
    // if the backend accepted it.
    if (!self || generation != m_generation)
        co_return false;
    const QString lead = QStringLiteral("No se pudo pasar la conversación ") + decimal(id);
    reportAction(outcome, lead + QStringLiteral(" a la IA"),
                 QStringLiteral("No se pudo pasar la conversación al asistente IA"),
                 QStringLiteral("Conversación ") + decimal(id) + QStringLiteral(" pasada al asistente IA"),
                 QStringLiteral("Conversación pasada al asistente IA"), QStringLiteral("sparkles"));
    if (!outcome.accepted())
        co_return false;
    markHandedToAI(id);
    co_await refresh(false);
    co_return true;
}

QCoro::Task<bool> WAInboxStore::transfer(Conversation conversation, qint64 userId, QString name)
{
    QPointer<WAInboxStore> self(this);
    const qint64 id = conversation.id;
    const quint64 generation = m_generation;
    QJsonObject body;
    body.insert(QStringLiteral("conversation_id"), id);
    body.insert(QStringLiteral("target_user_id"), userId);
    auto pending = postAction(APIEndpoint::conversationTransfer(id), body);
    const ActionOutcome outcome = co_await pending;
    if (!self || generation != m_generation)
        co_return false;
    const QString lead = QStringLiteral("No se pudo pasar la conversación ") + decimal(id);
    reportAction(outcome, lead + QStringLiteral(" a ") + name,
                 QStringLiteral("No se pudo pasar la conversación a ") + name,
                 QStringLiteral("Conversación ") + decimal(id) + QStringLiteral(" pasada a ") + name,
                 QStringLiteral("Conversación pasada a ") + name, QStringLiteral("arrow.left.arrow.right"));
    if (!outcome.accepted())
        co_return false;
    markTransferred(id, userId, name);
    // The owner changed on the server: the next cycle reads the full list.
    m_lastFullSync.reset();
    co_await refresh(false);
    co_return true;
}

// First half of closing: selects the conversation and starts the wait for a confirmation. Only one
// conversation can be armed, so this replaces any other, and a hold on another one has no effect
// while this one is armed.
void WAInboxStore::armClose(qint64 conversationId)
{
    setSelectedConversationId(conversationId);
    WACloseConfirm armed;
    armed.armedId = conversationId;
    armed.armedAt = now();
    setCloseArming(armed);
    scheduleCloseDisarm();
}

// A held banner keeps the conversation armed without regard to time; otherwise the time since
// arming decides.
bool WAInboxStore::isCloseArmed(qint64 conversationId) const
{
    if (m_closeHeld == conversationId && m_closeArming.armedId == conversationId)
        return true;
    return m_closeArming.isArmed(conversationId, now());
}

// Clears everything the arming left: the timer, the hold and the armed id. closeArmingLapsed is
// not emitted here; it belongs to a wait that ran out by itself.
void WAInboxStore::disarmClose()
{
    m_closeDisarm.cancel();
    m_closeHeld.reset();
    WACloseConfirm disarmed = m_closeArming;
    disarmed.armedId.reset();
    setCloseArming(disarmed);
}

// Called when the agent enters or leaves the banner. Entering keeps the arming alive, leaving
// starts a full new wait, but only if this conversation was the one held. A call for a
// conversation that is not armed just drops whatever hold there is.
void WAInboxStore::holdCloseArming(qint64 conversationId, bool hold)
{
    if (m_closeArming.armedId != conversationId) {
        m_closeHeld.reset();
        return;
    }
    if (hold) {
        m_closeHeld = conversationId;
        return;
    }
    if (m_closeHeld != conversationId)
        return;
    m_closeHeld.reset();
    // Six seconds from leaving the banner, as from arming it.
    WACloseConfirm again = m_closeArming;
    again.armedAt = now();
    setCloseArming(again);
    scheduleCloseDisarm();
}

void WAInboxStore::scheduleCloseDisarm()
{
    // Each arming replaces the pending timer; otherwise the earlier one would fire first and cut
    // the new wait short.
    m_closeDisarm.cancel();
    m_closeDisarm = clock().after(std::chrono::milliseconds(WACloseConfirm::windowMs), this, [this] {
        // The agent is at the banner: leaving it starts the wait again.
        if (m_closeHeld && m_closeHeld == m_closeArming.armedId)
            return;
        // The id is copied before the reset because the signal below still has to name the
        // conversation.
        const std::optional<qint64> lapsed = m_closeArming.armedId;
        WACloseConfirm disarmed = m_closeArming;
        disarmed.armedId.reset();
        setCloseArming(disarmed);
        if (lapsed)
            Q_EMIT closeArmingLapsed(*lapsed);
    });
}

// One press on close: the first arms and returns false, a later one confirms and sends the
// request. True means only that the backend accepted the close, so false also covers an ignored
// press and a failure.
QCoro::Task<bool> WAInboxStore::close(Conversation conversation)
{
    WACloseConfirm arming = m_closeArming;
    // A confirmation by a hand that stayed on the banner counts however long
    // it read; a double click on the arming entry still does not.
    if (m_closeHeld == conversation.id && arming.armedId == conversation.id
        && arming.armedAt.msecsTo(now()) >= WACloseConfirm::windowMs)
        arming.armedAt = now().addMSecs(-WACloseConfirm::ignoredMs);
    // With the six-second window, a banner held for nine seconds has its arming time moved up
    // above to just ignoredMs ago, so this press is not judged as too late. After four seconds
    // held nothing is moved, and the press is judged by its real time.
    const WACloseConfirm::PressOutcome outcome = arming.press(conversation.id, now());
    // An ignored press leaves the hold alone, since the agent is still at the banner; arming or
    // confirming ends it.
    if (outcome != WACloseConfirm::PressOutcome::ignored)
        m_closeHeld.reset();
    setCloseArming(arming);
    switch (outcome) {
    case WACloseConfirm::PressOutcome::armed:
        scheduleCloseDisarm();
        co_return false;
    case WACloseConfirm::PressOutcome::ignored:
        co_return false;
    case WACloseConfirm::PressOutcome::confirmed:
        break;
    }
    // The confirmation has come, so the wait is stopped before the request goes out and cannot run
    // out while the reply is pending.
    m_closeDisarm.cancel();
    auto closing = performClose(std::move(conversation));
    const bool closed = co_await closing;
    co_return closed;
}

// Sends the confirmed close and, once accepted, brings the lists, the caches, the unread mark and
// the badge in line before refreshing.
QCoro::Task<bool> WAInboxStore::performClose(Conversation conversation)
{
    QPointer<WAInboxStore> self(this);
    const qint64 id = conversation.id;
    const quint64 generation = m_generation;
    QJsonObject body;
    body.insert(QStringLiteral("conversation_id"), id);
    auto pending = postAction(APIEndpoint::conversationClose(id), body);
    const ActionOutcome outcome = co_await pending;
    if (!self || generation != m_generation)
        co_return false;
    reportAction(outcome, QStringLiteral("No se pudo cerrar la conversación ") + decimal(id),
                 QStringLiteral("No se pudo cerrar el chat"), QStringLiteral("Conversación ") + decimal(id)
                     + QStringLiteral(" cerrada"),
                 QStringLiteral("Chat cerrado: está en Archivados"), QStringLiteral("archivebox"));
    if (!outcome.accepted())
        co_return false;
    // The backend keeps one archived WhatsApp conversation per number: the
    // older ones of the same number leave the lists with it.
    if (conversation.channel == ConversationChannel::whatsapp && conversation.contactPhone
        && !conversation.contactPhone->isEmpty()) {
        // Only closed WhatsApp conversations with exactly the same phone text are collected, never
        // the one being closed. Closing 12 while 5 is closed and 8 open for that number removes 5
        // and keeps 8.
        QSet<qint64> older;
        for (const Conversation &c : std::as_const(m_conversations)) {
            if (c.id != id && c.channel == ConversationChannel::whatsapp && c.status == ConversationStatus::closed
                && c.contactPhone == conversation.contactPhone)
                older.insert(c.id);
        }
        if (!older.isEmpty()) {
            // The shortened list is set first, then the lookup and the cached messages of the
            // removed conversations go too, so neither keeps entries for rows no longer listed.
            QList<Conversation> kept = m_conversations;
            kept.removeIf([&older](const Conversation &c) { return older.contains(c.id); });
            setConversations(std::move(kept));
            for (const qint64 gone : std::as_const(older)) {
                m_byId.remove(gone);
                m_messageCache.remove(gone);
            }
            m_cacheDirty = true;
        }
    }
    markClosed(id);
    // A closed conversation does not stay marked as unread. The mark goes before the badge is
    // updated, so the badge is not worked out with it still in place.
    if (prefs().markedUnread().contains(id))
        prefs().clearUnreadMark(id);
    updateBadge();
    co_await refresh(true);
    co_return true;
}
