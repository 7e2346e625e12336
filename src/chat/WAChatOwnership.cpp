// Who handles the open chat: take, transfer, hand-over, close, the header
// line, and the chat's copy of its conversation.
#include "chat/WAChatOwnership.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/data/WAErrorResponse.h"
#include "platform/Required.h"

#include <QJsonObject>
#include <QPointer>

namespace {

std::optional<WAErrorResponse> errorBody(const QByteArray &body)
{
    const Decoded<WAErrorResponse> decoded = APIClient::decodeBody<WAErrorResponse>(body);
    return decoded ? std::optional(*decoded) : std::nullopt;
}

} // namespace

WAChatOwnership::WAChatOwnership(Conversation conversation, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_conversation(std::move(conversation))
{
}

WAChatOwnership::~WAChatOwnership() = default;

WAInboxStore &WAChatOwnership::store() const
{
    return required(m_with.store, "WAChatViewModel: the inbox store");
}

APIClient &WAChatOwnership::api() const
{
    return required(m_with.api, "WAChatViewModel: the API client");
}

void WAChatOwnership::setConversation(const Conversation &value)
{
    // Listeners hear of real changes only, so refreshFromStore() can run often without a signal as
    // long as the conversation compares equal.
    if (m_conversation == value)
        return;
    m_conversation = value;
    Q_EMIT conversationChanged();
}

void WAChatOwnership::setIsTaking(bool value)
{
    if (m_isTaking == value)
        return;
    m_isTaking = value;
    Q_EMIT isTakingChanged();
}

void WAChatOwnership::reportFailure(const std::optional<QString> &toast, const QString &logLine)
{
    // The callback is optional: without it both the toast and the log line are dropped.
    if (m_with.reportFailure)
        m_with.reportFailure(toast, logLine);
}

// ---- own user --------------------------------------------------------------------------

std::optional<qint64> WAChatOwnership::ownUserId() const
{
    if (m_with.currentUser) {
        if (const std::optional<User> user = m_with.currentUser())
            return user->id;
    }
    // Reached both when no callback was given and when it returned no user, for instance before
    // anyone is known to be signed in.
    return store().effectiveUserId();
}

// There is no second source for the name, so take() and claimLocally() can set an operator id and
// leave the name empty.
std::optional<QString> WAChatOwnership::currentUserName() const
{
    if (!m_with.currentUser)
        return std::nullopt;
    const std::optional<User> user = m_with.currentUser();
    return user ? std::optional(user->name) : std::nullopt;
}

// ---- take, transfer, close, header -------------------------------------------------

QCoro::Task<> WAChatOwnership::take()
{
    // This object may be deleted while the reply is awaited; self turns null then, and the
    // coroutine must leave without touching a member.
    QPointer<WAChatOwnership> self(this);
    setIsTaking(true);
    const QJsonObject body{{QStringLiteral("conversation_id"), m_conversation.id}};
    auto pending = api().requestData(APIEndpoint::conversationTake(), body);
    APIResult<RawReply> reply = co_await pending;
    if (!self)
        co_return;
    if (!reply) {
        // A refused session is the server's answer, not a lost connection.
        const QString text = reply.error().kind() == APIError::Kind::unauthorized
            ? reply.error().errorDescription()
            : QStringLiteral("Sin conexión");
        reportFailure(text, QStringLiteral("no se pudo atender el chat: ") + reply.error().errorDescription());
        setIsTaking(false);
        co_return;
    }
    const std::optional<WAErrorResponse> record = errorBody(reply->body);
    // Only a readable envelope confirms a take: an empty or HTML page from a
    // proxy in between says nothing about who has the chat.
    if (isSuccessStatus(reply->status) && record && record->success != false) {
        // Built from the conversation as it stands after the await, so an update that came in
        // meanwhile is not overwritten with older values.
        Conversation taken = m_conversation;
        taken.operatorId = ownUserId();
        taken.operatorName = currentUserName();
        // A person now has the chat, so waiting, bot and ai turn into active. Another status is
        // kept.
        if (taken.status == ConversationStatus::waiting || taken.status == ConversationStatus::bot
            || taken.status == ConversationStatus::ai)
            taken.status = ConversationStatus::active;
        setConversation(taken);
        store().applyLocalChange(taken);
        setIsTaking(false);
        co_return;
    }
    // A record that got past the success branch has a bad status or success set to false, so it
    // always enters here. What remains for the else branch is a body that did not decode.
    if (record && (!isSuccessStatus(reply->status) || record->success == false)) {
        if (record->errorCode == QStringLiteral("already_taken")) {
            const QString owner = record->operatorName.value_or(QStringLiteral("otro compañero"));
            reportFailure(QStringLiteral("Ya lo atiende ") + owner,
                          QStringLiteral("no se pudo atender el chat: ya lo atiende ") + owner);
            // The refusal shows that the local data is behind the server. The list is requested
            // again, and the reply's operator name is used for the message only.
            store().requestFullList();
        } else {
            const QString text = record->error.value_or(QStringLiteral("No se pudo atender el chat"));
            reportFailure(text, QStringLiteral("no se pudo atender el chat (HTTP %1): %2").arg(reply->status).arg(text));
        }
    } else {
        reportFailure(QStringLiteral("No se pudo atender el chat"),
                      QStringLiteral("no se pudo atender el chat: respuesta ilegible (HTTP %1)").arg(reply->status));
    }
    setIsTaking(false);
}

QCoro::Task<> WAChatOwnership::transferToAI()
{
    QPointer<WAChatOwnership> self(this);
    const bool done = co_await store().transferToAI(m_conversation);
    if (!self || !done)
        co_return;
    Conversation changed = m_conversation;
    // Operator and status change together: a leftover id would still make isMine() true for an
    // operator who has just handed the chat over.
    changed.operatorId.reset();
    changed.operatorName.reset();
    changed.status = ConversationStatus::ai;
    setConversation(changed);
}

QCoro::Task<> WAChatOwnership::transfer(qint64 toUserId, QString name)
{
    QPointer<WAChatOwnership> self(this);
    const bool done = co_await store().transfer(m_conversation, toUserId, name);
    if (!self || !done)
        co_return;
    Conversation changed = m_conversation;
    changed.operatorId = toUserId;
    changed.operatorName = name;
    changed.status = ConversationStatus::active;
    setConversation(changed);
}

QCoro::Task<> WAChatOwnership::closeConversation()
{
    QPointer<WAChatOwnership> self(this);
    const bool done = co_await store().close(m_conversation);
    if (!self || !done)
        co_return;
    Conversation changed = m_conversation;
    changed.status = ConversationStatus::closed;
    setConversation(changed);
    // The user may have moved to another chat during the request, and that selection must survive.
    if (store().selectedConversationId() == m_conversation.id)
        store().screen().setSelectedConversationId(std::nullopt);
}

// The first match wins, so order matters. After transferToAI() a chat has no operator and status
// ai; testing isUnassigned() first would show it as unassigned. A colleague's chat without an
// operator name falls through to the phone or the channel.
QString WAChatOwnership::headerSubtitle() const
{
    const Conversation &c = m_conversation;
    if (c.status == ConversationStatus::closed)
        return QStringLiteral("Chat archivado");
    if (c.status == ConversationStatus::bot || c.status == ConversationStatus::ai)
        return QStringLiteral("Asistente IA respondiendo");
    if (isUnassigned())
        return QStringLiteral("Sin asignar · haz clic para ver la info.");
    if (!isMine() && c.operatorName)
        return QStringLiteral("Atiende ") + *c.operatorName;
    if (c.contactPhone && !c.contactPhone->isEmpty())
        return *c.contactPhone;
    if (c.channel == ConversationChannel::webchat)
        return QStringLiteral("Chat web");
    if (c.channel == ConversationChannel::sms)
        return QStringLiteral("SMS");
    return QStringLiteral("WhatsApp");
}

bool WAChatOwnership::isOpenTextChat() const
{
    return m_conversation.status != ConversationStatus::closed && m_conversation.channel != ConversationChannel::voice;
}

bool WAChatOwnership::isUnassigned() const
{
    // A closed chat is not unassigned even without an operator, which also keeps claimLocally()
    // away from it.
    return !m_conversation.operatorId && m_conversation.status != ConversationStatus::closed;
}

bool WAChatOwnership::isMine() const
{
    if (!m_conversation.operatorId)
        return false;
    const std::optional<qint64> own = ownUserId();
    // An unknown own id gives false, so the chat is then treated as somebody else's.
    return own && *own == *m_conversation.operatorId;
}

void WAChatOwnership::refreshFromStore()
{
    std::optional<Conversation> fresh = store().conversation(m_conversation.id);
    // A chat the store does not have keeps its current copy here.
    if (!fresh)
        return;
    // Zeroed before setConversation() compares, so a new unread count in the store alone causes no
    // signal when the copy here is already at zero.
    fresh->unreadCount = 0;
    setConversation(*fresh);
}

// Assigns an unassigned chat to the own user in the local copies, with no request sent from here.
// Without a known own id nothing changes, since a claim needs an operator.
void WAChatOwnership::claimLocally()
{
    if (!isUnassigned())
        return;
    const std::optional<qint64> owner = ownUserId();
    if (!owner)
        return;
    Conversation changed = m_conversation;
    changed.operatorId = owner;
    changed.operatorName = currentUserName();
    // Narrower than take(): an unassigned bot or ai chat gets the operator but keeps its status,
    // so the header goes on showing the assistant.
    if (changed.status == ConversationStatus::waiting)
        changed.status = ConversationStatus::active;
    setConversation(changed);
    // The store receives the same copy; otherwise the next refreshFromStore() could bring the
    // unassigned version back.
    store().applyLocalChange(changed);
}
