// Sending from the open chat: the local echo, its delivery as text or
// template, media through the attachment API or a multipart upload, and what
// each answer does to the echo.
#include "chat/WAChatViewModel.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/WAInboxStore.h"
#include "chat/data/AttachmentMime.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/data/WAErrorResponse.h"
#include "model/DecodingTime.h"
#include "platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <QCoro/QCoroFuture>

#include <cstdlib>

namespace {

const QString noConnection = QStringLiteral("Sin conexión. Haz clic para reintentar.");
const QString windowClosedReason =
    QStringLiteral("No se ha enviado: han pasado más de 24 h desde el último mensaje del cliente y WhatsApp solo "
                   "permite escribirle con una plantilla aprobada.");
const QString windowUnknownReason = QStringLiteral(
    "No se ha enviado: no se ha podido comprobar la ventana de 24 h de WhatsApp. Inténtalo de nuevo en un momento.");
const QString windowClosedSendTemplate = QStringLiteral("La ventana de 24 h está cerrada: envía una plantilla");
const QString windowClosedNoFile =
    QStringLiteral("La ventana de 24 h está cerrada: no se puede enviar el archivo, solo una plantilla");
const QString windowUnknownToast = QStringLiteral("No se ha podido comprobar la ventana de 24 h: no se ha enviado");

struct MediaKind {
    ConversationMessageType type;
    QString preview;
};

MediaKind mediaKind(const QString &mimeType)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return {ConversationMessageType::image, QStringLiteral("[image]")};
    if (mimeType.startsWith(QLatin1String("video/")))
        return {ConversationMessageType::video, QStringLiteral("[video]")};
    if (mimeType.startsWith(QLatin1String("audio/")))
        return {ConversationMessageType::audio, QStringLiteral("[audio]")};
    return {ConversationMessageType::document, QStringLiteral("[document]")};
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// What a failed send was, as the activity log names it.
QString sentThing(const ConversationMessage &echo)
{
    const QString name = echo.localFileName.value_or(QString());
    switch (echo.messageType) {
    case ConversationMessageType::template_:
        return QStringLiteral("la plantilla");
    case ConversationMessageType::image:
        return QStringLiteral("la foto");
    case ConversationMessageType::video:
        return name.isEmpty() ? QStringLiteral("el vídeo") : QStringLiteral("el vídeo «%1»").arg(name);
    case ConversationMessageType::audio:
        return QStringLiteral("la nota de voz");
    case ConversationMessageType::document:
        return name.isEmpty() ? QStringLiteral("el documento") : QStringLiteral("el documento «%1»").arg(name);
    default:
        return QStringLiteral("el mensaje");
    }
}

// Queued, sent, delivered, read, then failed: the order of the enumeration.
int rank(MessageDeliveryStatus status)
{
    return int(status);
}

} // namespace

qint64 WAChatViewModel::echoId(const QUuid &localId)
{
    const auto h = qint64(qHash(localId));
    return -std::llabs(h % 1'000'000'000) - 1;
}

ConversationMessage WAChatViewModel::makeEcho(const std::optional<QString> &content,
                                              ConversationMessageType type) const
{
    ConversationMessage echo;
    echo.localId = QUuid::createUuid();
    echo.id = echoId(*echo.localId);
    echo.conversationId = m_conversation.id;
    echo.direction = MessageDirection::outbound;
    echo.senderType = QStringLiteral("operator");
    echo.senderName = currentUserName();
    echo.content = content;
    echo.messageType = type;
    echo.deliveryStatus = MessageDeliveryStatus::queued;
    echo.createdAt = now();
    return echo;
}

void WAChatViewModel::startDelivery(std::function<QCoro::Task<>()> work)
{
    ++m_deliveries;
    [](QPointer<WAChatViewModel> self, std::function<QCoro::Task<>()> job) -> QCoro::Task<> {
        co_await job();
        if (!self)
            co_return;
        --self->m_deliveries;
        Q_EMIT self->deliveryFinished();
    }(this, std::move(work));
}

void WAChatViewModel::appendEchoAndDeliver(ConversationMessage echo, const QString &preview)
{
    QList<ConversationMessage> list = m_messages;
    list.append(echo);
    setMessages(std::move(list));
    store().noteOutgoingPreview(m_conversation.id, preview);
    QPointer<WAChatViewModel> self(this);
    const bool media = echo.localMediaData.has_value();
    startDelivery([self, echo, media]() -> QCoro::Task<> {
        if (!self)
            co_return;
        if (media)
            co_await self->uploadMedia(echo);
        else
            co_await self->deliver(echo, std::nullopt, std::nullopt);
    });
}

void WAChatViewModel::replaceLocal(const ConversationMessage &row)
{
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

void WAChatViewModel::failEcho(const ConversationMessage &echo, const QString &reason)
{
    ConversationMessage failed = echo;
    failed.deliveryStatus = MessageDeliveryStatus::failed;
    failed.localError = reason;
    replaceLocal(failed);
    // The message itself shows why; the log keeps it too.
    reportFailure(std::nullopt, QStringLiteral("no se pudo enviar ") + sentThing(echo) + QStringLiteral(": ") + reason);
}

void WAChatViewModel::markSent(const ConversationMessage &echo)
{
    ConversationMessage sent = echo;
    sent.deliveryStatus = MessageDeliveryStatus::sent;
    sent.localError.reset();
    replaceLocal(sent);
}

void WAChatViewModel::removeLocal(const QUuid &localId)
{
    QList<ConversationMessage> list = m_messages;
    list.removeIf([&localId](const ConversationMessage &m) { return m.localId == localId; });
    if (list.size() != m_messages.size())
        setMessages(std::move(list));
}

void WAChatViewModel::confirmSent(const ConversationMessage &echo, const ConversationMessage &server)
{
    ConversationMessage merged = server;
    merged.createdAt = echo.createdAt;
    merged.localMediaData = echo.localMediaData;
    merged.localFileName = echo.localFileName;
    merged.localId.reset();
    merged.localError.reset();
    if (!merged.deliveryStatus)
        merged.deliveryStatus = MessageDeliveryStatus::sent;
    if (echo.localId)
        m_templateSends.remove(*echo.localId);

    QList<ConversationMessage> list = m_messages;
    if (echo.localId)
        list.removeIf([&echo](const ConversationMessage &m) { return m.localId == echo.localId; });
    for (ConversationMessage &row : list) {
        if (row.isLocal() || row.id != merged.id)
            continue;
        if (row.deliveryStatus && rank(*row.deliveryStatus) > rank(*merged.deliveryStatus))
            merged.deliveryStatus = row.deliveryStatus;
        row = merged;
        setMessages(std::move(list));
        return;
    }
    const auto firstLocal =
        std::find_if(list.begin(), list.end(), [](const ConversationMessage &m) { return m.isLocal(); });
    list.insert(firstLocal, merged);
    setMessages(std::move(list));
}

void WAChatViewModel::claimLocally()
{
    if (!isUnassigned())
        return;
    const std::optional<qint64> owner = ownUserId();
    if (!owner)
        return;
    Conversation changed = m_conversation;
    changed.operatorId = owner;
    changed.operatorName = currentUserName();
    if (changed.status == ConversationStatus::waiting)
        changed.status = ConversationStatus::active;
    setConversation(changed);
    store().applyLocalChange(changed);
}

void WAChatViewModel::refuseForWindow(const ConversationMessage &echo, WAWindowCheck check, bool media)
{
    const bool closed = check == WAWindowCheck::closed;
    failEcho(echo, closed ? windowClosedReason : windowUnknownReason);
    store().revertOutgoingPreview(m_conversation.id);
    if (closed)
        setToast(media ? windowClosedNoFile : windowClosedSendTemplate);
    else
        setToast(windowUnknownToast);
}

// ---- text and templates ------------------------------------------------------------------

void WAChatViewModel::sendText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    appendEchoAndDeliver(makeEcho(trimmed, ConversationMessageType::text), trimmed);
}

void WAChatViewModel::sendTemplate(const WATemplate &templ, const QMap<QString, QString> &values)
{
    if (!templ.id) {
        reportFailure(QStringLiteral("Esta plantilla no tiene identificador: no se puede enviar"),
                      QStringLiteral("la plantilla «") + templ.name + QStringLiteral("» no tiene identificador"));
        return;
    }
    const QString text = renderTemplate(templ.body, values);
    const ConversationMessage echo = makeEcho(text, ConversationMessageType::template_);
    m_templateSends.insert(*echo.localId, TemplateSend{*templ.id, values});
    QList<ConversationMessage> list = m_messages;
    list.append(echo);
    setMessages(std::move(list));
    store().noteOutgoingPreview(m_conversation.id, text);
    QPointer<WAChatViewModel> self(this);
    const QString sid = *templ.id;
    startDelivery([self, echo, sid, values]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->deliver(echo, sid, values);
        if (!self)
            co_return;
        // The window shown after a template send is the backend's latest.
        const WAWindowCheck ignored = co_await self->checkWindow();
        Q_UNUSED(ignored);
    });
}

QCoro::Task<> WAChatViewModel::deliver(ConversationMessage echo, std::optional<QString> contentSid,
                                       std::optional<QMap<QString, QString>> contentVariables)
{
    QPointer<WAChatViewModel> self(this);
    if (!contentSid && m_conversation.channel == ConversationChannel::whatsapp) {
        const WAWindowCheck check = co_await checkWindow();
        if (!self)
            co_return;
        if (check != WAWindowCheck::maySend) {
            refuseForWindow(echo, check, false);
            co_return;
        }
    }
    const QString content = echo.content.value_or(QString());
    QJsonObject body{{QStringLiteral("content"), content}, {QStringLiteral("body"), content}};
    if (contentSid) {
        body.insert(QStringLiteral("content_sid"), *contentSid);
        if (contentVariables && !contentVariables->isEmpty()) {
            QJsonObject variables;
            for (auto it = contentVariables->cbegin(); it != contentVariables->cend(); ++it)
                variables.insert(it.key(), it.value());
            body.insert(QStringLiteral("content_variables"),
                        QString::fromUtf8(QJsonDocument(variables).toJson(QJsonDocument::Compact)));
        }
    } else if (m_translationMode == WATranslationMode::readWrite
               && m_conversation.status != ConversationStatus::closed) {
        if (const auto customer = wa::foreignLanguageCode(m_conversation.detectedLanguage, m_operatorLanguage)) {
            body.insert(QStringLiteral("translation_mode"), QStringLiteral("bidirectional"));
            body.insert(QStringLiteral("operator_language"), m_operatorLanguage);
            body.insert(QStringLiteral("customer_language"), *customer);
        }
    }

    auto pending = api().requestData(APIEndpoint::conversationSendMessage(m_conversation.id), body);
    APIResult<RawReply> reply = co_await pending;
    if (!self)
        co_return;
    if (!reply) {
        // The client gives a 401 as an error: it is a refusal, not a lost connection.
        if (reply.error().kind() == APIError::Kind::unauthorized)
            failEcho(echo, sendFailureMessage(std::nullopt, 401));
        else
            failEcho(echo, noConnection);
        co_return;
    }
    if (isSuccessStatus(reply->status)) {
        const DecodingTime decoding(clock().now());
        const Decoded<APIResponse<ConversationMessage>> sent =
            APIClient::decodeBody<APIResponse<ConversationMessage>>(reply->body);
        if (sent && sent->success) {
            if (sent->data)
                confirmSent(echo, *sent->data);
            else
                markSent(echo);
            claimLocally();
            co_return;
        }
    }
    const Decoded<WAErrorResponse> decoded = APIClient::decodeBody<WAErrorResponse>(reply->body);
    const std::optional<WAErrorResponse> refusal = decoded ? std::optional(*decoded) : std::nullopt;
    failEcho(echo, sendFailureMessage(refusal, reply->status));
    const std::optional<QString> code = refusal ? refusal->errorCode : std::nullopt;
    if (code == QStringLiteral("conversation_taken_by_other")) {
        store().requestFullList();
    } else if (code == QStringLiteral("whatsapp_window_closed_no_template")) {
        const WAWindowCheck ignored = co_await checkWindow();
        Q_UNUSED(ignored);
        if (self)
            setToast(windowClosedSendTemplate);
    }
}

void WAChatViewModel::retry(const ConversationMessage &row)
{
    if (!row.localId)
        return;
    ConversationMessage again = row;
    again.localError.reset();
    again.deliveryStatus = MessageDeliveryStatus::queued;
    replaceLocal(again);
    std::optional<TemplateSend> templ;
    if (const auto found = m_templateSends.constFind(*row.localId); found != m_templateSends.cend())
        templ = *found;
    QPointer<WAChatViewModel> self(this);
    startDelivery([self, again, templ]() -> QCoro::Task<> {
        if (!self)
            co_return;
        if (again.localMediaData) {
            co_await self->uploadMedia(again);
        } else if (templ) {
            // Outside the window only the template itself may go.
            co_await self->deliver(again, templ->contentSid, templ->variables);
        } else {
            co_await self->deliver(again, std::nullopt, std::nullopt);
        }
    });
}

void WAChatViewModel::discard(const ConversationMessage &row)
{
    if (!row.localId)
        return;
    m_templateSends.remove(*row.localId);
    removeLocal(*row.localId);
}

// ---- media ---------------------------------------------------------------------------

void WAChatViewModel::sendImage(const QByteArray &data)
{
    const std::optional<QByteArray> jpeg = wa::downscaledJPEG(data);
    if (!jpeg) {
        reportFailure(QStringLiteral("Formato de imagen no compatible"),
                      QStringLiteral("no se pudo enviar la imagen: formato no compatible"));
        return;
    }
    const QString name = QStringLiteral("imagen-%1.jpg").arg(now().toSecsSinceEpoch());
    sendMedia(*jpeg, name, QStringLiteral("image/jpeg"));
}

void WAChatViewModel::sendVoiceNote(const QByteArray &data)
{
    const QString name = QStringLiteral("nota-de-voz-%1.ogg").arg(now().toSecsSinceEpoch());
    sendMedia(data, name, QStringLiteral("audio/ogg"));
}

QCoro::Task<PreparedAttachment> WAChatViewModel::prepare(QUrl url)
{
    if (m_with.prepareAttachment)
        co_return co_await m_with.prepareAttachment(std::move(url));
    if (!url.isLocalFile())
        co_return PreparedAttachment::unreadable();
    co_return co_await prepareOutgoingAttachment(url.toLocalFile());
}

void WAChatViewModel::sendFiles(const QList<QUrl> &urls)
{
    for (const QUrl &dropped : urls.mid(0, maxDroppedFiles)) {
        [](QPointer<WAChatViewModel> self, QUrl url) -> QCoro::Task<> {
            if (!self)
                co_return;
            const PreparedAttachment prepared = co_await self->prepare(url);
            if (!self)
                co_return;
            if (const auto refusal = prepared.refusalText(url.fileName()))
                self->reportFailure(*refusal, QStringLiteral("no se pudo enviar un archivo: ") + *refusal);
            else
                self->sendMedia(prepared.data, prepared.fileName, prepared.mimeType);
        }(this, dropped);
    }
}

void WAChatViewModel::sendMedia(const QByteArray &data, const QString &fileName, const QString &mimeType,
                                const std::optional<QString> &caption)
{
    const MediaKind kind = mediaKind(mimeType);
    if (data.size() > maxMediaBytes) {
        const QString text = QStringLiteral("El archivo supera los 16 MB que permite WhatsApp");
        reportFailure(text, QStringLiteral("no se pudo enviar «") + fileName + QStringLiteral("»: ") + text);
        return;
    }
    if (isWindowClosed()) {
        reportFailure(windowClosedNoFile, QStringLiteral("no se pudo enviar «") + fileName + QStringLiteral("»: ")
                                              + windowClosedNoFile);
        return;
    }
    if (m_conversation.channel == ConversationChannel::whatsapp && attachmentsService().available() == true) {
        const bool withCaption = caption && !caption->isEmpty();
        if (const std::optional<QString> refusal = validateForWhatsApp(fileName, data, withCaption)) {
            reportFailure(*refusal, QStringLiteral("no se pudo enviar «") + fileName + QStringLiteral("»: ") + *refusal);
            return;
        }
    }
    ConversationMessage echo = makeEcho(caption, kind.type);
    echo.mediaContentType = mimeType;
    echo.localMediaData = data;
    echo.localFileName = fileName;
    appendEchoAndDeliver(std::move(echo), kind.preview);
}

QCoro::Task<> WAChatViewModel::uploadMedia(ConversationMessage echo)
{
    QPointer<WAChatViewModel> self(this);
    if (!echo.localMediaData)
        co_return;
    const bool whatsapp = m_conversation.channel == ConversationChannel::whatsapp;
    if (whatsapp) {
        const WAWindowCheck check = co_await checkWindow();
        if (!self)
            co_return;
        if (check != WAWindowCheck::maySend) {
            refuseForWindow(echo, check, true);
            co_return;
        }
        if (!attachmentsService().available()) {
            // Only a probe: what it lists is not used here.
            auto probe = attachmentsService().listAttachments(m_conversation.id, std::nullopt);
            const auto ignored = co_await probe;
            Q_UNUSED(ignored);
            if (!self)
                co_return;
        }
        if (attachmentsService().available() == true) {
            co_await uploadViaAttachments(echo, *echo.localMediaData);
            co_return;
        }
    }
    co_await uploadViaMultipart(echo);
}

QCoro::Task<> WAChatViewModel::uploadViaMultipart(ConversationMessage echo)
{
    QPointer<WAChatViewModel> self(this);
    const QString fileName = echo.localFileName.value_or(QStringLiteral("archivo"));
    const QString mimeType = echo.mediaContentType.value_or(QStringLiteral("application/octet-stream"));
    if (const std::optional<QString> problem = APIClient::multipartFieldProblem(fileName, mimeType)) {
        failEcho(echo, *problem);
        co_return;
    }
    APIResult<APIResponse<ConversationMessage>> result(std::unexpect, APIError::noData());
    for (bool refreshed = false;;) {
        auto pending = api().uploadMultipart(APIEndpoint::conversationUploadMedia(m_conversation.id),
                                             *echo.localMediaData, fileName, mimeType, echo.content);
        result = co_await pending;
        if (!self)
            co_return;
        // An expired session gets one renewal and one more try, as every
        // other request of the session does.
        if (result || result.error().kind() != APIError::Kind::unauthorized || refreshed || !m_with.refreshToken)
            break;
        const TokenRefreshOutcome outcome = co_await m_with.refreshToken();
        if (!self)
            co_return;
        if (outcome != TokenRefreshOutcome::refreshed)
            break;
        refreshed = true;
    }
    if (result) {
        if (result->success) {
            if (result->data)
                confirmSent(echo, *result->data);
            else
                markSent(echo);
        } else {
            failEcho(echo, result->error.value_or(QStringLiteral("No se pudo enviar el archivo")));
        }
        co_return;
    }
    const APIError &error = result.error();
    if (error.kind() == APIError::Kind::unauthorized)
        failEcho(echo, error.errorDescription());
    else if (error.kind() == APIError::Kind::serverError)
        failEcho(echo, error.message().value_or(QStringLiteral("El servidor rechazó el archivo")));
    else
        failEcho(echo, noConnection);
}

QCoro::Task<> WAChatViewModel::uploadViaAttachments(ConversationMessage echo, QByteArray data)
{
    QPointer<WAChatViewModel> self(this);
    if (!echo.localId)
        co_return;
    std::optional<QString> caption;
    if (echo.content)
        caption = echo.content->trimmed();
    const QString fileName = echo.localFileName.value_or(QStringLiteral("archivo"));
    auto first = attachmentsService().uploadAttachment(m_conversation.id, data, fileName, caption, *echo.localId);
    AttachmentResult<ChatAttachmentsService::UploadResult> result = co_await first;
    if (!self)
        co_return;
    if (!result && result.error().origin == ChatAttachmentError::Origin::attachmentAPI
        && result.error().status == 401) {
        const ChatAttachmentError firstError = result.error();
        const TokenRefreshOutcome outcome =
            m_with.refreshToken ? co_await m_with.refreshToken() : TokenRefreshOutcome::failed;
        if (!self)
            co_return;
        if (outcome == TokenRefreshOutcome::refreshed) {
            auto again = attachmentsService().uploadAttachment(m_conversation.id, data, fileName, caption,
                                                               *echo.localId);
            result = co_await again;
            if (!self)
                co_return;
        } else {
            result = std::unexpected(firstError);
        }
    }
    if (result) {
        if (result->attachment) {
            AttachmentMap map = m_attachmentsByMessage;
            map.insert(result->attachment->messageId, {*result->attachment});
            setAttachmentsByMessage(std::move(map));
        }
        if (result->message && result->message->id > 0)
            confirmSent(echo, *result->message);
        else
            markSent(echo);
        claimLocally();
        co_return;
    }
    const ChatAttachmentError &error = result.error();
    if (error.origin != ChatAttachmentError::Origin::attachmentAPI) {
        failEcho(echo, noConnection);
        co_return;
    }
    if (error.code == QStringLiteral("envio_fallido")) {
        removeLocal(*echo.localId);
        reportFailure(error.message, QStringLiteral("no se pudo enviar ") + sentThing(echo) + QStringLiteral(": ")
                                         + error.message);
        co_await pollNow();
        co_return;
    }
    failEcho(echo, error.message);
    if (error.code == QStringLiteral("ventana_cerrada")) {
        const WAWindowCheck ignored = co_await checkWindow();
        Q_UNUSED(ignored);
        if (self)
            setToast(windowClosedSendTemplate);
    }
}
