// Who handles the open chat (take, transfer, hand-over, close, the header
// line), WhatsApp's 24-hour window with its templates, and translation.
#include "chat/WAChatViewModel.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/WAInboxStore.h"
#include "chat/data/TranslateConversationResponse.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/data/WAErrorResponse.h"
#include "model/PhoneNumber.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>

namespace {

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

std::optional<WAErrorResponse> errorBody(const QByteArray &body)
{
    const Decoded<WAErrorResponse> decoded = APIClient::decodeBody<WAErrorResponse>(body);
    return decoded ? std::optional(*decoded) : std::nullopt;
}

} // namespace

// ---- own user --------------------------------------------------------------------------

std::optional<qint64> WAChatViewModel::ownUserId() const
{
    // The callback may be unset or may return no user. Both cases fall through to the store's id
    // below.
    if (m_with.currentUser) {
        if (const std::optional<User> user = m_with.currentUser())
            return user->id;
    }
    return store().effectiveUserId();
}

// Unlike ownUserId() this has no fallback in the store, so the name can be empty while the id is
// known; take() then sets an operator without a name.
std::optional<QString> WAChatViewModel::currentUserName() const
{
    if (!m_with.currentUser)
        return std::nullopt;
    const std::optional<User> user = m_with.currentUser();
    return user ? std::optional(user->name) : std::nullopt;
}

// ---- take, transfer, close, header -------------------------------------------------

QCoro::Task<> WAChatViewModel::take()
{
    // The view model can be destroyed while the request is in flight, so members may be touched
    // after a co_await only once self has been checked.
    QPointer<WAChatViewModel> self(this);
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
        // The copy is made after the await, so changes the conversation received meanwhile are
        // kept. The operator comes from the local user, not from the reply.
        Conversation taken = m_conversation;
        taken.operatorId = ownUserId();
        taken.operatorName = currentUserName();
        if (taken.status == ConversationStatus::waiting || taken.status == ConversationStatus::bot
            || taken.status == ConversationStatus::ai)
            taken.status = ConversationStatus::active;
        setConversation(taken);
        // take() sends its request directly and not through the store as the transfers do, so the
        // store has to be handed the changed copy here.
        store().applyLocalChange(taken);
        setIsTaking(false);
        co_return;
    }
    // Past the success branch a decoded record always meets this condition, because either the
    // status or the success field was bad. The else branch therefore handles just bodies that did
    // not decode, for example an HTML page with status 200.
    if (record && (!isSuccessStatus(reply->status) || record->success == false)) {
        if (record->errorCode == QStringLiteral("already_taken")) {
            const QString owner = record->operatorName.value_or(QStringLiteral("otro compañero"));
            reportFailure(QStringLiteral("Ya lo atiende ") + owner,
                          QStringLiteral("no se pudo atender el chat: ya lo atiende ") + owner);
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

QCoro::Task<> WAChatViewModel::transferToAI()
{
    QPointer<WAChatViewModel> self(this);
    const bool done = co_await store().transferToAI(m_conversation);
    if (!self || !done)
        co_return;
    Conversation changed = m_conversation;
    changed.operatorId.reset();
    changed.operatorName.reset();
    changed.status = ConversationStatus::ai;
    setConversation(changed);
}

QCoro::Task<> WAChatViewModel::transfer(qint64 toUserId, QString name)
{
    QPointer<WAChatViewModel> self(this);
    const bool done = co_await store().transfer(m_conversation, toUserId, name);
    if (!self || !done)
        co_return;
    Conversation changed = m_conversation;
    changed.operatorId = toUserId;
    changed.operatorName = name;
    changed.status = ConversationStatus::active;
    setConversation(changed);
}

QCoro::Task<> WAChatViewModel::closeConversation()
{
    QPointer<WAChatViewModel> self(this);
    const bool done = co_await store().close(m_conversation);
    if (!self || !done)
        co_return;
    Conversation changed = m_conversation;
    changed.status = ConversationStatus::closed;
    setConversation(changed);
    // Another chat may have been selected while the request ran, so the selection is cleared only
    // if it still points to this one.
    if (store().selectedConversationId() == m_conversation.id)
        store().setSelectedConversationId(std::nullopt);
}

// The order of the checks decides the text. Bot and ai come before the unassigned test because
// transferToAI() clears the operator, and such a chat would otherwise read as unassigned. Closed
// comes first, so an archived chat says so whatever its operator.
QString WAChatViewModel::headerSubtitle() const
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
        return PhoneNumber::displayForm(*c.contactPhone);
    if (c.channel == ConversationChannel::webchat)
        return QStringLiteral("Chat web");
    if (c.channel == ConversationChannel::sms)
        return QStringLiteral("SMS");
    return QStringLiteral("WhatsApp");
}

bool WAChatViewModel::isOpenTextChat() const
{
    return m_conversation.status != ConversationStatus::closed && m_conversation.channel != ConversationChannel::voice;
}

bool WAChatViewModel::isUnassigned() const
{
    return !m_conversation.operatorId && m_conversation.status != ConversationStatus::closed;
}

bool WAChatViewModel::isMine() const
{
    if (!m_conversation.operatorId)
        return false;
    const std::optional<qint64> own = ownUserId();
    return own && *own == *m_conversation.operatorId;
}

// ---- 24-hour window and templates ----------------------------------------------------

bool WAChatViewModel::isWindowClosed() const
{
    if (m_conversation.channel != ConversationChannel::whatsapp)
        return false;
    if (m_conversation.status == ConversationStatus::closed)
        return false;
    // Two things can close the window: the server's last status, or the local countdown in
    // updateWindowExpiry() when that status was open but has since run out.
    if (m_window && !m_window->open)
        return true;
    return m_windowExpired;
}

QCoro::Task<WAWindowCheck> WAChatViewModel::checkWindow()
{
    QPointer<WAChatViewModel> self(this);
    if (m_conversation.channel != ConversationChannel::whatsapp || m_conversation.status == ConversationStatus::closed)
        co_return WAWindowCheck::maySend;
    auto pending = api().requestData(APIEndpoint::conversationWindowStatus(m_conversation.id));
    APIResult<RawReply> reply = co_await pending;
    if (!self || !reply)
        co_return WAWindowCheck::undetermined;
    if (!isSuccessStatus(reply->status)) {
        // Only a 400 marks the WhatsApp tools as unsupported here; another error status, such as
        // 500, leaves the flag as it was.
        if (reply->status == 400)
            store().setSupportsWhatsAppTools(false);
        co_return WAWindowCheck::undetermined;
    }
    const Decoded<WAWindowResponse> decoded = APIClient::decodeBody<WAWindowResponse>(reply->body);
    if (!decoded || !decoded->success || !decoded->window) {
        store().setSupportsWhatsAppTools(false);
        co_return WAWindowCheck::undetermined;
    }
    const WAWindowStatus status = *decoded->window;
    setWindow(status);
    // The countdown runs from the local time at which the reply was handled, so this must be
    // stored together with the new window. Clearing the expired flag then lets
    // updateWindowExpiry() act again.
    m_windowFetchedAt = now();
    setWindowExpired(false);
    store().setSupportsWhatsAppTools(true);
    co_return status.open ? WAWindowCheck::maySend : WAWindowCheck::closed;
}

void WAChatViewModel::updateWindowExpiry()
{
    if (!m_window || m_windowExpired)
        return;
    // A window fetched at 10:00:00 with 3600 seconds left is still open at 11:00:00 and expires
    // just after. A missing or zero count does not expire here, as there is nothing to count down.
    if (m_window->open && m_window->secondsRemaining && *m_window->secondsRemaining >= 1
        && now() > m_windowFetchedAt.addSecs(*m_window->secondsRemaining))
        setWindowExpired(true);
}

QCoro::Task<> WAChatViewModel::loadTemplates()
{
    QPointer<WAChatViewModel> self(this);
    // A non-empty list serves as the cache. An empty result is not remembered, so the next call
    // asks the server again.
    if (!m_templates.isEmpty())
        co_return;
    setTemplatesLoading(true);
    auto pending = api().requestData(APIEndpoint::whatsappTemplates());
    APIResult<RawReply> reply = co_await pending;
    if (!self)
        co_return;
    // A lost connection, an error status and an unreadable body all end up as one failed Decoded
    // value, so a single branch handles them. reply is tested first because there is no status to
    // read without it.
    const Decoded<WATemplatesResponse> decoded = reply && isSuccessStatus(reply->status)
        ? APIClient::decodeBody<WATemplatesResponse>(reply->body)
        : Decoded<WATemplatesResponse>(std::unexpect, DecodingError{});
    if (!decoded) {
        reportFailure(QStringLiteral("No se pudieron cargar las plantillas"),
                      reply ? QStringLiteral("no se pudieron cargar las plantillas (HTTP %1)").arg(reply->status)
                            : QStringLiteral("no se pudieron cargar las plantillas: ")
                                  + reply.error().errorDescription());
        setTemplatesLoading(false);
        co_return;
    }
    QList<WATemplate> usable;
    for (const WATemplate &t : decoded->contents.value_or(QList<WATemplate>{})) {
        if (t.approved && !t.body.isEmpty())
            usable.append(t);
    }
    setTemplates(std::move(usable));
    setTemplatesLoading(false);
}

// Copies the body from left to right and replaces {{key}} by its value. With 1 = Ana, "Hola {{1}},
// {{2}}" becomes "Hola Ana, {{2}}": a key that is missing or has an empty value keeps its
// placeholder. Keys are matched exactly, spaces included.
QString WAChatViewModel::renderTemplate(const QString &body, const QMap<QString, QString> &values)
{
    static const QString open = QStringLiteral("{{");
    static const QString close = QStringLiteral("}}");
    QString out;
    out.reserve(body.size());
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype start = body.indexOf(open, at);
        if (start < 0)
            break;
        const qsizetype end = body.indexOf(close, start + open.size());
        if (end < 0)
            break;
        out += QStringView(body).mid(at, start - at);
        const QString key = body.mid(start + open.size(), end - start - open.size());
        const auto value = values.constFind(key);
        if (value != values.cend() && !value->isEmpty()) {
            // The value goes in as it is: it is never searched for placeholders.
            out += *value;
            at = end + close.size();
        } else {
            // Only the opening braces are emitted and the search resumes right behind them, so a
            // placeholder inside the unmatched text is still found: with 1 = Ana, "{{a {{1}}"
            // becomes "{{a Ana".
            out += open;
            at = start + open.size();
        }
    }
    out += QStringView(body).mid(at);
    return out;
}

// ---- translation --------------------------------------------------------------------

bool WAChatViewModel::needsTranslation() const
{
    if (m_conversation.status == ConversationStatus::closed || m_conversation.channel == ConversationChannel::voice)
        return false;
    return wa::foreignLanguageCode(m_conversation.detectedLanguage, m_operatorLanguage).has_value();
}

void WAChatViewModel::setTranslationMode(WATranslationMode mode)
{
    // A request for readWrite is lowered to read when there is no foreign language to write in,
    // and the lowered mode is what gets stored and announced.
    if (mode == WATranslationMode::readWrite && !needsTranslation())
        mode = WATranslationMode::read;
    const bool wasOn = m_translationMode != WATranslationMode::off;
    if (m_translationMode != mode) {
        m_translationMode = mode;
        Q_EMIT translationModeChanged();
    }
    if (mode == WATranslationMode::off)
        store().translationModes().remove(m_conversation.id);
    else
        store().translationModes().insert(m_conversation.id, mode);
    // Only the step from off to on starts a translation; moving between read and readWrite sends
    // nothing.
    if (mode != WATranslationMode::off && !wasOn) {
        // The pointer is a parameter and not a capture: parameters are copied into the coroutine
        // frame, while captures live in the lambda, which is gone at the end of this statement.
        [](QPointer<WAChatViewModel> self) -> QCoro::Task<> {
            if (self)
                co_await self->translateConversation(false);
        }(this);
    }
}

void WAChatViewModel::setOperatorLanguage(const QString &code)
{
    if (m_operatorLanguage != code) {
        m_operatorLanguage = code;
        Q_EMIT operatorLanguageChanged();
    }
    if (code == QStringLiteral("es"))
        store().operatorLanguages().remove(m_conversation.id);
    else
        store().operatorLanguages().insert(m_conversation.id, code);
    // This has to follow the language change, since needsTranslation() reads the new value. Going
    // from readWrite to read starts no translation of its own, as the mode was already on, so the
    // forced one below is the only one.
    if (m_translationMode == WATranslationMode::readWrite && !needsTranslation())
        setTranslationMode(WATranslationMode::read);
    if (m_translationMode != WATranslationMode::off) {
        [](QPointer<WAChatViewModel> self) -> QCoro::Task<> {
            if (self)
                co_await self->translateConversation(true);
        }(this);
    }
}

QCoro::Task<> WAChatViewModel::translateConversation(bool force)
{
    QPointer<WAChatViewModel> self(this);
    setIsTranslating(true);
    QJsonObject body{{QStringLiteral("conversation_id"), m_conversation.id},
                     {QStringLiteral("target_language"), m_operatorLanguage}};
    if (force)
        body.insert(QStringLiteral("force"), true);
    auto asked = api().request<APIResponse<TranslateConversationResponse>>(
        APIEndpoint::translateConversation(m_conversation.id), body);
    // The answer says only how many were translated: the pages below tell which.
    const auto ignored = co_await asked;
    Q_UNUSED(ignored);
    if (!self)
        co_return;

    QSet<qint64> ids;
    qint64 lowest = 0;
    qint64 highest = 0;
    for (const ConversationMessage &m : std::as_const(m_messages)) {
        if (m.isLocal())
            continue;
        lowest = ids.isEmpty() ? m.id : std::min(lowest, m.id);
        highest = ids.isEmpty() ? m.id : std::max(highest, m.id);
        ids.insert(m.id);
    }
    if (ids.isEmpty()) {
        setIsTranslating(false);
        co_return;
    }
    QHash<qint64, std::optional<QString>> translations;
    // One below the lowest id, so that message itself lies after the cursor: with loaded ids 40 to
    // 90 the first fetch uses 39.
    qint64 cursor = lowest - 1;
    for (int pages = 0;;) {
        auto pending = fetchAfter(cursor);
        APIResult<QList<ConversationMessage>> page = co_await pending;
        if (!self)
            co_return;
        // A failed page ends the walk but not the method: the translations collected so far are
        // still applied.
        if (!page)
            break;
        for (const ConversationMessage &m : std::as_const(*page))
            translations.insert(m.id, m.bodyTranslated);
        if (page->size() < pageSize)
            break;
        const qint64 last = page->last().id;
        // Ends when the cursor did not move, when the page reached the highest loaded id, or at
        // maxPages. Without the first test a page that makes no progress would be asked for again.
        if (last == cursor || last >= highest || ++pages >= maxPages)
            break;
        cursor = last;
    }
    // Starts from the list as it is now, so messages that arrived during the fetches stay in it.
    QList<ConversationMessage> list = m_messages;
    for (ConversationMessage &m : list) {
        if (m.isLocal())
            continue;
        // A message the pages did not contain keeps its translation, while one that came back
        // without a translation loses the old one.
        const auto found = translations.constFind(m.id);
        if (found != translations.cend())
            m.bodyTranslated = *found;
    }
    setMessages(std::move(list));
    setIsTranslating(false);
}
