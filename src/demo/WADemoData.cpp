/*
 * Answers the conversation requests of demo mode from an inbox held in memory. handleDemoRequest
 * asks serves, takes the lock and lets route choose the method that builds the JSON; those methods
 * share the conversations and messages and count on the lock being held. Sending a message may
 * store a customer reply with a later visibleAt, which revealDueMessages counts as arrived once a
 * request finds it due. No timer runs here, so the state moves as requests come in. Files for
 * media messages are noted under the lock and written after its release.
 */
#include "demo/WADemoData.h"

#include "api/APIEndpoint.h"
#include "demo/DemoMedia.h"
#include "model/JsonReaders.h"
#include "model/PhoneNumber.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// A refused action is still an answer, with success false. An empty optional from
// handleDemoRequest means something else: that the endpoint is not served here.
QJsonObject failure(const QString &error)
{
    return QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

// Unlike attachmentKind in the attachment store this has no kind for contact cards, so
// "text/vcard" gives "document".
QString kindOfMime(const QString &mime)
{
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    return QStringLiteral("document");
}

} // namespace

// ---- rows -------------------------------------------------------------------------

QByteArray WADemoData::successTrueJSON()
{
    // The whole answer for requests that change nothing here, such as detectLanguage, and the
    // fallback of the list answers when compact gives back no bytes.
    return QByteArrayLiteral("{\"success\":true,\"data\":true}");
}

// The full row carries ids and counts as JSON numbers and leaves out optional fields that have no
// value. compactConversationRow differs in both, so a new field has to be fitted to each form.
QJsonObject WADemoData::conversationRow(const Conv &c) const
{
    QJsonObject o{{QStringLiteral("id"), c.id},
                  {QStringLiteral("tenant_id"), 1},
                  {QStringLiteral("channel"), c.channel},
                  {QStringLiteral("status"), c.status},
                  {QStringLiteral("unread_count"), c.unread},
                  {QStringLiteral("last_message"), c.lastMessage},
                  {QStringLiteral("last_message_at"), demo::dateText(c.lastAt)},
                  {QStringLiteral("created_at"), demo::dateText(c.createdAt)}};
    if (c.name)
        o.insert(QStringLiteral("contact_name"), *c.name);
    if (c.phone)
        o.insert(QStringLiteral("contact_phone"), *c.phone);
    if (c.email)
        o.insert(QStringLiteral("contact_email"), *c.email);
    if (c.operatorId)
        o.insert(QStringLiteral("operator_id"), *c.operatorId);
    if (c.operatorName)
        o.insert(QStringLiteral("operator_name"), *c.operatorName);
    if (c.language)
        o.insert(QStringLiteral("detected_language"), *c.language);
    return o;
}

// Here ids and counts are text, and a missing operator, name or phone is sent as an explicit null.
// Conversation 5 has "id": "5" here and "id": 5 in the full row. Email and language are still left
// out when absent.
QJsonObject WADemoData::compactConversationRow(const Conv &c) const
{
    const auto orNull = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    QJsonObject o{{QStringLiteral("id"), QString::number(c.id)},
                  {QStringLiteral("tenant_id"), QStringLiteral("1")},
                  {QStringLiteral("channel"), c.channel},
                  {QStringLiteral("status"), c.status},
                  {QStringLiteral("unread_count"), QString::number(c.unread)},
                  {QStringLiteral("last_message_preview"), c.lastMessage},
                  {QStringLiteral("last_message_at"), demo::dateText(c.lastAt)},
                  {QStringLiteral("created_at"), demo::dateText(c.createdAt)},
                  {QStringLiteral("updated_at"), demo::dateText(c.updatedAt)},
                  {QStringLiteral("assigned_operator_id"),
                   c.operatorId ? QJsonValue(QString::number(*c.operatorId)) : QJsonValue(QJsonValue::Null)},
                  {QStringLiteral("operator_name"), orNull(c.operatorName)},
                  {QStringLiteral("contact_name"), orNull(c.name)},
                  {QStringLiteral("contact_phone"), orNull(c.phone)}};
    if (c.email)
        o.insert(QStringLiteral("contact_email"), *c.email);
    if (c.language)
        o.insert(QStringLiteral("detected_language"), *c.language);
    return o;
}

QJsonObject WADemoData::messageRow(const Msg &m) const
{
    return messageRow(m, now());
}

// The moment is passed in so that the rows of one message list are all measured against the same
// time.
QJsonObject WADemoData::messageRow(const Msg &m, const QDateTime &moment) const
{
    QJsonObject o{{QStringLiteral("id"), m.id},
                  {QStringLiteral("conversation_id"), m.conv},
                  {QStringLiteral("direction"), m.direction},
                  {QStringLiteral("sender_type"), m.sender},
                  {QStringLiteral("content"), m.text},
                  {QStringLiteral("message_type"), m.type},
                  {QStringLiteral("created_at"), demo::dateText(m.at)}};
    // The status of an operator's message is worked out from its age at each request, not stored.
    // After 1.5 seconds it is "sent", after 3 "delivered", and from 5 on "read". Other messages
    // show their stored status, or none.
    if (m.progressive) {
        const double age = double(m.at.msecsTo(moment)) / 1000.0;
        o.insert(QStringLiteral("status"), age < 2 ? QStringLiteral("sent")
                                           : age < 5 ? QStringLiteral("delivered")
                                                     : QStringLiteral("read"));
    } else if (m.status) {
        o.insert(QStringLiteral("status"), *m.status);
    }
    const auto put = [&o](const char *key, const std::optional<QString> &v) {
        if (v)
            o.insert(QLatin1StringView(key), *v);
    };
    put("sender_name", m.name);
    put("error_message", m.error);
    put("media_url", m.mediaURL);
    put("media_content_type", m.mediaType);
    put("body_translated", m.translated);
    return o;
}

QByteArray WADemoData::conversationListJSON(const QList<Conv> &list) const
{
    QJsonArray rows;
    for (const Conv &c : list)
        rows.append(conversationRow(c));
    const QByteArray bytes = demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), rows}});
    return bytes.isEmpty() ? successTrueJSON() : bytes;
}

// ---- state changes ----------------------------------------------------------------

WADemoData::Conv *WADemoData::findConversation(qint64 id)
{
    for (Conv &c : conversations)
        if (c.id == id)
            return &c;
    return nullptr;
}

const WADemoData::Operator *WADemoData::findOperator(qint64 id) const
{
    for (const Operator &o : operators)
        if (o.id == id)
            return &o;
    return nullptr;
}

// The way to change a conversation so that clients hear of it: updatedAt moves only when the
// change really altered something, and compactAnswer selects by that time. Marking an already read
// conversation as read therefore does not send it out again. An unknown id is ignored.
void WADemoData::updateConversation(qint64 conversationId, const std::function<void(Conv &)> &change)
{
    Conv *c = findConversation(conversationId);
    if (!c)
        return;
    const Conv before = *c;
    change(*c);
    if (!(*c == before))
        c->updatedAt = now();
}

// Also sets the status to "active", which reopens a closed conversation. startWhatsAppAnswer
// relies on that; transferAnswer turns closed conversations away before it gets here.
void WADemoData::assign(qint64 conversationId, qint64 operatorId, const QString &operatorName)
{
    updateConversation(conversationId, [&](Conv &c) {
        c.operatorId = operatorId;
        c.operatorName = operatorName;
        c.status = QStringLiteral("active");
    });
}

void WADemoData::markRead(qint64 conversationId)
{
    updateConversation(conversationId, [](Conv &c) { c.unread = 0; });
}

void WADemoData::assignToDemoOperator(qint64 conversationId)
{
    assign(conversationId, 1, demoOperatorName());
}

void WADemoData::openWindow(qint64 conversationId)
{
    updateConversation(conversationId, [](Conv &c) { c.windowOpen = true; });
}

// The operator stays on the conversation; only the status and the unread count change. The status
// moves it out of the inbox and into closedAnswer.
void WADemoData::closeConversation(qint64 conversationId)
{
    updateConversation(conversationId, [](Conv &c) {
        c.status = QStringLiteral("closed");
        c.unread = 0;
    });
}

// Clearing the operator matters for later: takeAnswer refuses a conversation that carries another
// operator's name.
void WADemoData::handToAssistant(qint64 conversationId)
{
    updateConversation(conversationId, [](Conv &c) {
        c.status = QStringLiteral("ai");
        c.operatorId.reset();
        c.operatorName.reset();
    });
}

// Adds a line to the message history only. The preview, lastAt and updatedAt of the conversation
// stay as they are, so callers make the visible change to the conversation themselves. The sender
// "system" keeps the line out of translation.
void WADemoData::appendSystemLine(qint64 conversationId, const QString &text)
{
    Msg m;
    m.id = newId();
    m.conv = conversationId;
    m.direction = QStringLiteral("outbound");
    m.sender = QStringLiteral("system");
    m.type = QStringLiteral("text");
    m.text = text;
    m.at = now();
    messages[conversationId].append(m);
}

// Run through updateConversation, so an arrival also moves updatedAt. A customer who writes opens
// the WhatsApp window again and brings a closed conversation back as "waiting".
void WADemoData::applyCustomerArrival(const Msg &message, Conv &conversation)
{
    conversation.unread += 1;
    conversation.lastMessage = message.text;
    conversation.lastAt = message.at;
    conversation.windowOpen = true;
    if (conversation.status == QLatin1String("closed"))
        conversation.status = QStringLiteral("waiting");
}

// Applies arrivals whose time has come. Call it before reading conversations, or their unread
// counts and previews lag behind the messages.
void WADemoData::revealDueMessages()
{
    const QDateTime moment = now();
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        for (Msg &m : it.value()) {
            // The counted mark makes an arrival raise the unread count once, however many requests
            // follow. Messages without visibleAt were visible from the start and are never counted
            // here.
            if (m.counted || !m.visibleAt || *m.visibleAt > moment)
                continue;
            m.counted = true;
            const Msg copy = m;
            updateConversation(copy.conv, [&copy](Conv &c) { applyCustomerArrival(copy, c); });
        }
    }
}

// ---- routing ----------------------------------------------------------------------

void WADemoData::prepareMedia()
{
    // The results are dropped: the calls are made only so that the media exist before they are
    // needed. The PDF is not prepared because it depends on a title.
    DemoMedia::voiceNote();
    DemoMedia::photo();
}

std::optional<QByteArray> WADemoData::handleDemoRequest(const APIEndpoint &endpoint,
                                                        const std::optional<QJsonObject> &body)
{
    using Case = APIEndpoint::Case;
    // Checked before the lock and the media work, so a foreign endpoint costs neither.
    if (!serves(endpoint))
        return std::nullopt;
    const bool listsMessages = endpoint.kind() == Case::conversationMessages
        || endpoint.kind() == Case::conversationMessagesAfter;
    // The media are made once per process before the lock is taken, so the
    // first message list does not hold every other request for an encode.
    if (listsMessages)
        prepareMedia();

    bool served = true;
    QList<MediaJob> jobs;
    QByteArray answer;
    {
        std::lock_guard guard(m_lock);
        answer = route(endpoint, body, served, jobs);
    }
    // Files are written after the answer is built, outside the lock; they are
    // on disk before the caller sees the rows that point to them.
    writeMediaFiles(jobs);
    if (!served)
        return std::nullopt;
    return answer;
}

// This list and the switch in route belong together. A kind added only to route is never reached,
// and one added only here falls into route's default and ends as not served.
// SimulatedBackends::answersAtOnce also reads this list.
bool WADemoData::serves(const APIEndpoint &endpoint)
{
    using Case = APIEndpoint::Case;
    switch (endpoint.kind()) {
    case Case::conversations:
    case Case::conversationsFiltered:
    case Case::conversationsByChannel:
    case Case::conversationsCompact:
    case Case::conversationsClosed:
    case Case::conversationMessages:
    case Case::conversationMessagesAfter:
    case Case::conversationSendMessage:
    case Case::conversationUploadMedia:
    case Case::conversationClose:
    case Case::conversationTransfer:
    case Case::conversationTransferToAI:
    case Case::conversationWindowStatus:
    case Case::translateConversation:
    case Case::translateMessage:
    case Case::setCustomerLanguage:
    case Case::detectLanguage:
    case Case::conversationAgents:
    case Case::conversationTake:
    case Case::whatsappTemplates:
    case Case::whatsappStart:
        return true;
    default:
        return false;
    }
}

// Runs under the lock. served starts as true and is cleared only for a kind the switch does not
// know; jobs collects media files for the caller to write after unlocking.
QByteArray WADemoData::route(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body, bool &served,
                             QList<MediaJob> &jobs)
{
    using Case = APIEndpoint::Case;
    // Endpoints without a conversation id get 0 here; their cases do not use it.
    const qint64 conversationId = endpoint.integer(QLatin1StringView("conversationId")).value_or(0);
    switch (endpoint.kind()) {
    case Case::conversations:
        revealDueMessages();
        return inboxAnswer();
    case Case::conversationsFiltered: {
        revealDueMessages();
        const QString status = endpoint.text(QLatin1StringView("status")).value_or(QString());
        QList<Conv> selected;
        for (const Conv &c : std::as_const(conversations))
            if (c.status == status)
                selected.append(c);
        return conversationListJSON(selected);
    }
    case Case::conversationsByChannel: {
        const QString channel = endpoint.text(QLatin1StringView("channel")).value_or(QString());
        QList<Conv> selected;
        for (const Conv &c : std::as_const(conversations))
            if (c.channel == channel)
                selected.append(c);
        return conversationListJSON(selected);
    }
    case Case::conversationsCompact:
        return compactAnswer(endpoint.text(QLatin1StringView("updatedSince")));
    case Case::conversationsClosed:
        return closedAnswer(endpoint.text(QLatin1StringView("channel")).value_or(QString()),
                            endpoint.integer(QLatin1StringView("limit")).value_or(0));
    case Case::conversationMessages:
        return messagesAnswer(conversationId, 0, jobs);
    case Case::conversationMessagesAfter:
        return messagesAnswer(conversationId, endpoint.integer(QLatin1StringView("afterId")).value_or(0), jobs);
    case Case::conversationSendMessage:
        return sendAnswer(conversationId, body);
    case Case::conversationUploadMedia:
        return uploadMediaAnswer(conversationId, body);
    case Case::conversationClose:
        return closeAnswer(conversationId);
    case Case::conversationTransfer:
        return transferAnswer(conversationId, body);
    case Case::conversationTransferToAI:
        return transferToAIAnswer(conversationId);
    case Case::conversationWindowStatus:
        return windowStatusAnswer(conversationId);
    case Case::translateConversation:
        return translateAnswer(conversationId, body);
    case Case::translateMessage:
    case Case::setCustomerLanguage:
    case Case::detectLanguage:
        return successTrueJSON();
    case Case::conversationAgents:
        return agentsAnswer();
    case Case::conversationTake:
        return takeAnswer(body);
    case Case::whatsappTemplates:
        return templatesAnswer();
    case Case::whatsappStart:
        return startWhatsAppAnswer(body);
    default:
        served = false;
        return {};
    }
}

// ---- lists ------------------------------------------------------------------------

QByteArray WADemoData::inboxAnswer()
{
    QList<Conv> selected;
    // Closed conversations are left out, except the voice conversation with id 5. compactAnswer
    // uses the same rule for its full list, so both views agree.
    for (const Conv &c : std::as_const(conversations))
        if (c.status != QLatin1String("closed") || (c.channel == QLatin1String("voice") && c.id == 5))
            selected.append(c);
    return conversationListJSON(selected);
}

QByteArray WADemoData::compactAnswer(const std::optional<QString> &updatedSince)
{
    // Due arrivals come first, so that their updatedAt is not later than the server time sent with
    // the rows.
    revealDueMessages();
    const QString serverTime = demo::dateText(now());
    // Without a usable date the client gets the full inbox.
    const std::optional<QDateTime> since = updatedSince ? demo::parseDate(*updatedSince) : std::nullopt;
    QJsonArray rows;
    for (const Conv &c : std::as_const(conversations)) {
        // With a date, closed conversations are included too, since that is how a client learns
        // that one was closed. The comparison takes in the exact moment: a change made right at
        // the given time is sent again rather than lost.
        const bool selected = since ? c.updatedAt >= *since
                                    : (c.status != QLatin1String("closed")
                                       || (c.channel == QLatin1String("voice") && c.id == 5));
        if (selected)
            rows.append(compactConversationRow(c));
    }
    const QByteArray bytes = demo::compact(QJsonObject{
        {QStringLiteral("success"), true}, {QStringLiteral("data"), rows}, {QStringLiteral("server_time"), serverTime}});
    return bytes.isEmpty() ? successTrueJSON() : bytes;
}

QByteArray WADemoData::closedAnswer(const QString &channel, qint64 limit)
{
    revealDueMessages();
    QList<Conv> selected;
    for (const Conv &c : std::as_const(conversations))
        if (c.status == QLatin1String("closed") && c.channel == channel)
            selected.append(c);
    // Latest activity first, so the limit below keeps the most recent conversations. Equal times
    // stay in list order.
    std::stable_sort(selected.begin(), selected.end(), [](const Conv &a, const Conv &b) { return a.lastAt > b.lastAt; });
    // A negative limit reads as none.
    selected = selected.mid(0, std::clamp<qint64>(limit, 0, selected.size()));
    QJsonArray rows;
    for (const Conv &c : std::as_const(selected))
        rows.append(compactConversationRow(c));
    const QByteArray bytes = demo::compact(QJsonObject{{QStringLiteral("success"), true},
                                                       {QStringLiteral("data"), rows},
                                                       {QStringLiteral("server_time"), demo::dateText(now())}});
    return bytes.isEmpty() ? successTrueJSON() : bytes;
}

QByteArray WADemoData::messagesAnswer(qint64 conversationId, qint64 afterId, QList<MediaJob> &jobs)
{
    // Must run before markRead below. A reply that has just become due is first counted as unread
    // and then cleared by this same request, because the operator is now looking at it.
    revealDueMessages();
    jobs += missingMediaFiles(conversationId);
    const QDateTime moment = now();
    QJsonArray rows;
    const auto it = messages.constFind(conversationId);
    if (it != messages.cend()) {
        for (const Msg &m : it.value()) {
            // afterId is exclusive: with 12, message 12 is skipped and 13 is sent. A reply still
            // waiting for its visibleAt stays hidden although it is already stored.
            if (m.id <= afterId || (m.visibleAt && *m.visibleAt > moment))
                continue;
            // Only rows that are sent count towards the 200; skipped messages do not.
            if (rows.size() >= 200)
                break;
            rows.append(messageRow(m, moment));
        }
    }
    // Reading the messages is what clears the unread count, also when no new row was found.
    markRead(conversationId);
    const QByteArray bytes = demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), rows}});
    return bytes.isEmpty() ? successTrueJSON() : bytes;
}

// ---- conversation actions --------------------------------------------------------

QByteArray WADemoData::closeAnswer(qint64 conversationId)
{
    if (const Conv *c = findConversation(conversationId);
        c && c->channel == QLatin1String("whatsapp") && c->phone) {
        // Copied because removeIf moves the elements of the list, after which the pointer c no
        // longer leads to this conversation.
        const QString phone = *c->phone;
        // Drops older closed WhatsApp conversations with the same phone text, so that closing this
        // one leaves a single closed entry for the customer. The conversation being closed is
        // excluded by id.
        conversations.removeIf([&](const Conv &other) {
            return other.id != conversationId && other.channel == QLatin1String("whatsapp")
                && other.status == QLatin1String("closed") && other.phone == phone;
        });
    }
    appendSystemLine(conversationId, QStringLiteral("La conversación ha sido cerrada."));
    closeConversation(conversationId);
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}});
}

QByteArray WADemoData::transferAnswer(qint64 conversationId, const std::optional<QJsonObject> &body)
{
    // Without a body or without this field the value is null, which leads to the "Agente no
    // encontrado" answer.
    const QJsonValue target = body ? body->value(QLatin1StringView("target_user_id")) : QJsonValue();
    std::optional<qint64> agentId;
    // The id may come as a number or as text. toInteger gives 0 for a number with a fraction, so 3
    // passes this test while 2.5 compares with 0, fails it and goes on as text.
    if (target.isDouble() && target.toDouble() == double(target.toInteger()))
        agentId = target.toInteger();
    else if (target.isString())
        agentId = parseDecimalInteger(target.toString());
    else if (target.isDouble())
        agentId = parseDecimalInteger(QString::number(target.toDouble()));
    const Operator *agent = agentId ? findOperator(*agentId) : nullptr;
    if (!agent)
        return demo::compact(failure(QStringLiteral("Agente no encontrado")));
    // Both checks come before the first change, so a refused transfer leaves the conversation and
    // its history untouched.
    const Conv *c = findConversation(conversationId);
    if (!c || c->status == QLatin1String("closed"))
        return demo::compact(failure(QStringLiteral("Conversación no encontrada")));
    const Operator chosen = *agent;
    assign(conversationId, chosen.id, chosen.name);
    appendSystemLine(conversationId,
                     demoOperatorName() + QStringLiteral(" ha transferido el chat a ") + chosen.name + QLatin1Char('.'));
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("target_user"), chosen.name}});
}

QByteArray WADemoData::transferToAIAnswer(qint64 conversationId)
{
    const Conv *c = findConversation(conversationId);
    if (!c)
        return demo::compact(failure(QStringLiteral("Conversación no encontrada")));
    // Web chats are always refused here, before anything is changed.
    if (c->channel == QLatin1String("webchat"))
        return demo::compact(failure(QStringLiteral("No hay perfil IA configurado")));
    handToAssistant(conversationId);
    appendSystemLine(conversationId, QStringLiteral("La conversación ha sido transferida al asistente IA."));
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}});
}

QByteArray WADemoData::takeAnswer(const std::optional<QJsonObject> &body)
{
    const QJsonValue value = body ? body->value(QLatin1StringView("conversation_id")) : QJsonValue();
    // Only a whole JSON number is accepted. Unlike the target of a transfer, an id sent as text is
    // not parsed and reads as 0.
    const qint64 conversationId =
        value.isDouble() && value.toDouble() == double(value.toInteger()) ? value.toInteger() : 0;
    // The demo operator has id 1. A conversation that carries the name of anyone else is refused
    // with that name, so the client can show who has it; one that has no operator name can be
    // taken.
    if (const Conv *c = findConversation(conversationId); c && c->operatorName && c->operatorId != 1) {
        const QString owner = *c->operatorName;
        return demo::compact(QJsonObject{{QStringLiteral("success"), false},
                                         {QStringLiteral("error_code"), QStringLiteral("already_taken")},
                                         {QStringLiteral("operator_name"), owner},
                                         {QStringLiteral("error"), QStringLiteral("Ya lo atiende ") + owner}});
    }
    assignToDemoOperator(conversationId);
    appendSystemLine(conversationId, demoOperatorName() + QStringLiteral(" se ha asignado la conversación"));
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("already_owned"), false}});
}

QByteArray WADemoData::windowStatusAnswer(qint64 conversationId)
{
    const Conv *c = findConversation(conversationId);
    // The windowOpen flag alone decides whether the window is open. The times worked out below
    // only fill in the answer for an open one.
    if (c && !c->windowOpen) {
        return demo::compact(QJsonObject{
            {QStringLiteral("success"), true},
            {QStringLiteral("channel"), QStringLiteral("whatsapp")},
            {QStringLiteral("window"), QJsonObject{{QStringLiteral("open"), false},
                                                   {QStringLiteral("seconds_remaining"), 0},
                                                   {QStringLiteral("template_configured"), false}}}});
    }
    // Finds the latest customer message by its time, not by its place in the list. Without any
    // customer message the start time of the simulation stands in.
    QDateTime lastCustomer = start;
    bool any = false;
    for (const Msg &m : messages.value(conversationId)) {
        if (m.direction != QLatin1String("inbound"))
            continue;
        if (!any || m.at > lastCustomer)
            lastCustomer = m.at;
        any = true;
    }
    const QDateTime expiry = lastCustomer.addSecs(86400);
    // The window lasts 24 hours from that message. If it came 23 hours ago, 3600 seconds remain;
    // if it came 30 hours ago the result would be -21600, and the lower bound makes it 60, so a
    // window reported as open always has time left.
    const qint64 remaining = std::max<qint64>(now().msecsTo(expiry) / 1000, 60);
    return demo::compact(QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("channel"), QStringLiteral("whatsapp")},
        {QStringLiteral("window"), QJsonObject{{QStringLiteral("open"), true},
                                               {QStringLiteral("seconds_remaining"), remaining},
                                               {QStringLiteral("template_configured"), true},
                                               {QStringLiteral("expires_at"), demo::dateText(expiry)}}}});
}

QByteArray WADemoData::translateAnswer(qint64 conversationId, const std::optional<QJsonObject> &body)
{
    // Spanish is the default target. Translations are written into the stored messages, so later
    // message lists carry them as body_translated until another translation replaces them.
    const QString target = demo::bodyText(body, "target_language").value_or(QStringLiteral("es"));
    qint64 total = 0;
    const auto it = messages.find(conversationId);
    if (it != messages.end()) {
        total = it.value().size();
        for (Msg &m : it.value()) {
            // System lines and messages without text are not translated.
            if (m.sender == QLatin1String("system") || m.text.isEmpty())
                continue;
            if (target == QLatin1String("es")) {
                // Without a stored Spanish text the translation is cleared, which also removes one
                // left over from another target language.
                m.translated = m.spanish && !m.spanish->isEmpty() ? m.spanish : std::nullopt;
            } else {
                // No real translation is made: the text gets the language as a mark. With target
                // "fr", "¡Gracias!" becomes "[FR] ¡Gracias!". A stored Spanish version is
                // preferred to the original text.
                m.translated = QLatin1Char('[') + target.toUpper() + QStringLiteral("] ")
                    + (m.spanish ? *m.spanish : m.text);
            }
        }
    }
    return demo::compact(QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("translated"), total}, {QStringLiteral("total"), total}}}});
}

QByteArray WADemoData::agentsAnswer() const
{
    QJsonArray list;
    // Name and username are the same here, and the one list goes out under both keys, "data" and
    // "operators".
    for (const Operator &o : operators)
        list.append(QJsonObject{{QStringLiteral("id"), o.id},
                                {QStringLiteral("username"), o.name},
                                {QStringLiteral("name"), o.name},
                                {QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("extension"), o.ext}});
    return demo::compact(QJsonObject{
        {QStringLiteral("success"), true}, {QStringLiteral("data"), list}, {QStringLiteral("operators"), list}});
}

QByteArray WADemoData::templatesAnswer()
{
    struct Template {
        const char *sid;
        const char *name;
        QJsonObject variables;
        // UTF-16 because the texts hold accented letters and signs; the other text fields of the
        // table are plain ASCII and are read as Latin-1.
        const char16_t *body;
        const char *status;
        const char *category;
    };
    // The keys of variables must match the numbered places in the body: a text with {{1}} and
    // {{2}} needs the entries "1" and "2". One template is rejected, so a client also meets one
    // that is not approved.
    const Template templates[] = {
        {"HXdemo1", "recordatorio_cita",
         {{QStringLiteral("1"), QStringLiteral("Nombre")}, {QStringLiteral("2"), QStringLiteral("Fecha")}},
         u"Hola {{1}}, te recordamos tu cita el {{2}}. Responde a este mensaje si necesitas cambiarla.", "approved",
         "UTILITY"},
        {"HXdemo2", "retomar_conversacion", {{QStringLiteral("1"), QStringLiteral("Nombre")}},
         u"Hola {{1}}, seguimos aquí para ayudarte. ¿Quieres que continuemos con tu consulta?", "approved", "UTILITY"},
        {"HXdemo3", "confirmacion_reserva",
         {{QStringLiteral("1"), QStringLiteral("Nombre")},
          {QStringLiteral("2"), QStringLiteral("Día")},
          {QStringLiteral("3"), QStringLiteral("Hora")}},
         u"¡Hola {{1}}! Tu reserva para el {{2}} a las {{3}} está confirmada. Si no puedes venir, avísanos por aquí.",
         "approved", "UTILITY"},
        {"HXdemo4", "promo_otono", {}, u"Este otoño, 15 % de descuento en tu próxima visita.", "rejected", "MARKETING"},
    };
    QJsonArray contents;
    for (const Template &t : templates) {
        contents.append(QJsonObject{
            {QStringLiteral("sid"), QLatin1String(t.sid)},
            {QStringLiteral("friendly_name"), QLatin1String(t.name)},
            {QStringLiteral("language"), QStringLiteral("es")},
            {QStringLiteral("variables"), t.variables},
            {QStringLiteral("types"),
             QJsonObject{{QStringLiteral("twilio/text"), QJsonObject{{QStringLiteral("body"), QString::fromUtf16(t.body)}}}}},
            {QStringLiteral("_whatsapp_approval"), QJsonObject{{QStringLiteral("status"), QLatin1String(t.status)},
                                                               {QStringLiteral("name"), QLatin1String(t.name)},
                                                               {QStringLiteral("category"), QLatin1String(t.category)}}}});
    }
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("contents"), contents}});
}

// ---- sending ----------------------------------------------------------------------

QByteArray WADemoData::sendAnswer(qint64 conversationId, const std::optional<QJsonObject> &body)
{
    Conv *c = findConversation(conversationId);
    if (!c)
        return demo::compact(failure(QStringLiteral("Conversación no encontrada")));
    // The text is read from "content" first and from "body" when that gives nothing.
    const QString text = demo::bodyText(body, "content").value_or(demo::bodyText(body, "body").value_or(QString()));
    // The presence of content_sid is enough; its value is not looked up among the templates.
    const bool isTemplate = body && body->contains(QLatin1StringView("content_sid"));
    // The refusal comes before the message is stored, so a failed send leaves no trace. Only
    // WhatsApp has this rule, and a template passes even when the window is closed.
    if (c->channel == QLatin1String("whatsapp") && !c->windowOpen && !isTemplate) {
        return demo::compact(QJsonObject{
            {QStringLiteral("success"), false},
            {QStringLiteral("error_code"), QStringLiteral("whatsapp_window_closed_no_template")},
            {QStringLiteral("error"), QStringLiteral("Han pasado más de 24 h: solo se puede enviar una plantilla.")}});
    }
    Msg m;
    m.id = newId();
    m.conv = conversationId;
    m.direction = QStringLiteral("outbound");
    m.sender = QStringLiteral("operator");
    m.text = text;
    m.at = now();
    m.type = isTemplate ? QStringLiteral("template") : QStringLiteral("text");
    m.name = demoOperatorName();
    m.progressive = true;
    messages[conversationId].append(m);

    // The id was found above under the same lock, so the result is used without another null
    // check.
    c = findConversation(conversationId);
    c->lastMessage = text;
    c->lastAt = m.at;
    // Answering a conversation that nobody has takes it for the demo operator. One that has an
    // operator keeps both that operator and its status.
    if (!c->operatorId) {
        c->operatorId = 1;
        c->operatorName = demoOperatorName();
        c->status = QStringLiteral("active");
    }
    // The fields were set directly and not through updateConversation, so the time that
    // compactAnswer selects by is moved here by hand.
    c->updatedAt = now();
    scheduleCustomerReply(conversationId, isTemplate);
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), messageRow(m)}});
}

// Stores only a message with its media type: no file content is kept and no attachment entry is
// made. uploadAttachment in the attachment store does both.
QByteArray WADemoData::uploadMediaAnswer(qint64 conversationId, const std::optional<QJsonObject> &body)
{
    const QString mime = demo::bodyText(body, "mime").value_or(QString());
    const QString kind = kindOfMime(mime);
    Msg m;
    m.id = newId();
    m.conv = conversationId;
    m.direction = QStringLiteral("outbound");
    m.sender = QStringLiteral("operator");
    m.text = demo::bodyText(body, "content").value_or(QString());
    m.at = now();
    m.type = kind;
    m.name = demoOperatorName();
    m.mediaType = mime;
    m.progressive = true;
    messages[conversationId].append(m);
    // The preview shows the kind in brackets, such as "[image]", and not the caption.
    updateConversation(conversationId, [&](Conv &c) {
        c.lastMessage = QLatin1Char('[') + kind + QLatin1Char(']');
        c.lastAt = m.at;
    });
    scheduleCustomerReply(conversationId, false);
    return demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), messageRow(m)}});
}

// ---- new chats and the simulated customer ------------------------------------------------

QByteArray WADemoData::startWhatsAppAnswer(const std::optional<QJsonObject> &body)
{
    const QString phone = demo::bodyText(body, "phone").value_or(QString());
    const QString text = demo::bodyText(body, "body").value_or(QString());
    std::optional<QString> contactName = demo::bodyText(body, "contact_name");
    // An empty name counts as no name, so the rows treat the contact as unnamed instead of showing
    // a blank.
    if (contactName && contactName->isEmpty())
        contactName.reset();
    // The demo files a customer under the last nine numerals of any kind.
    const QString key = PhoneNumber::contactKey(phone, PhoneNumber::Digits::numeric);
    // A shorter number could not be matched reliably, so it is refused before any conversation is
    // touched.
    if (PhoneNumber::digitCount(key) < 9)
        return demo::compact(failure(QStringLiteral("Número de teléfono no válido")));

    // One customer has one WhatsApp conversation: "+34 600 000 000" and "600000000" share the key
    // 600000000, so the second reuses the conversation of the first.
    for (const Conv &c : std::as_const(conversations)) {
        if (c.channel != QLatin1String("whatsapp")
            || PhoneNumber::contactKey(c.phone.value_or(QString()), PhoneNumber::Digits::numeric) != key)
            continue;
        // Taken before the calls below, which change the conversation. The method returns from
        // inside the loop, so the walk does not go on over a changed list.
        const qint64 id = c.id;
        // Only a closed conversation is assigned to the demo operator and so reopened. One in
        // progress keeps its operator.
        if (c.status == QLatin1String("closed"))
            assignToDemoOperator(id);
        // Must come before sendAnswer: the text goes out without content_sid, and a closed window
        // would have it refused.
        openWindow(id);
        sendAnswer(id, QJsonObject{{QStringLiteral("content"), text}});
        return demo::compact(QJsonObject{{QStringLiteral("success"), true},
                                         {QStringLiteral("conversation_id"), id},
                                         {QStringLiteral("existing"), true},
                                         {QStringLiteral("template_used"), false}});
    }

    // The new id is one above the highest in use, wherever that stands in the list: with 3, 8 and
    // 5 it is 9. An empty list starts at 101.
    qint64 id = 101;
    if (!conversations.isEmpty()) {
        id = std::max_element(conversations.cbegin(), conversations.cend(),
                              [](const Conv &a, const Conv &b) { return a.id < b.id; })
                 ->id
            + 1;
    }
    const QDateTime moment = now();
    Conv conv;
    conv.id = id;
    conv.channel = QStringLiteral("whatsapp");
    conv.name = contactName;
    conv.phone = phone;
    conv.status = QStringLiteral("active");
    conv.operatorId = 1;
    conv.operatorName = demoOperatorName();
    conv.lastMessage = text;
    conv.lastAt = conv.createdAt = conv.updatedAt = moment;
    conv.windowOpen = true;
    // Added before sendAnswer, which looks the conversation up by id and would otherwise report it
    // as not found.
    conversations.prepend(conv);
    messages[id] = {};
    // The content_sid makes sendAnswer store the opening message as a template, in line with the
    // template_used value returned below.
    sendAnswer(id, QJsonObject{{QStringLiteral("content"), text}, {QStringLiteral("content_sid"), QStringLiteral("HXdefault")}});
    return demo::compact(QJsonObject{{QStringLiteral("success"), true},
                                     {QStringLiteral("conversation_id"), id},
                                     {QStringLiteral("existing"), false},
                                     {QStringLiteral("template_used"), true}});
}

// Stores the simulated customer's reply at once but dates it 8 seconds ahead. Until then
// messagesAnswer hides it; after that the next request that runs revealDueMessages counts it as
// unread.
void WADemoData::scheduleCustomerReply(qint64 conversationId, bool afterTemplate)
{
    // A conversation gets one automatic reply, however many messages the operator sends.
    if (autoReplied.contains(conversationId))
        return;
    const Conv *c = findConversation(conversationId);
    if (!c || c->channel == QLatin1String("voice"))
        return;
    // Marked only after the checks above, so a missing or voice conversation is not recorded as
    // having replied.
    autoReplied.insert(conversationId);

    Msg reply;
    std::optional<QString> spanish;
    // The conversations with ids 1, 3 and 6 have replies that fit their story; the others send a
    // plain thank you. The Spanish version kept for id 3 is what translateAnswer shows for the
    // target "es".
    switch (conversationId) {
    case 1: reply.text = QStringLiteral("¡Genial! Entonces el jueves a las 17:30 👍"); break;
    case 3:
        reply.text = QStringLiteral("Great, thank you so much! 😊");
        spanish = QStringLiteral("¡Genial, muchas gracias! 😊");
        break;
    case 6:
        reply.text = afterTemplate ? QStringLiteral("¡Hola! Sí, sigo interesado. ¿Mañana a las 11:30?")
                                   : QStringLiteral("Ok, gracias");
        break;
    default: reply.text = QStringLiteral("¡Gracias!"); break;
    }
    reply.id = newId();
    reply.conv = conversationId;
    reply.direction = QStringLiteral("inbound");
    reply.sender = c->channel == QLatin1String("webchat") ? QStringLiteral("visitor") : QStringLiteral("customer");
    // The shown time and the time of appearance are the same, so a message sent at 10:00:00 has a
    // reply dated 10:00:08 that is not visible before then.
    reply.at = now().addSecs(8);
    reply.type = QStringLiteral("text");
    reply.name = c->name;
    reply.spanish = spanish;
    reply.visibleAt = reply.at;
    messages[conversationId].append(reply);
}
