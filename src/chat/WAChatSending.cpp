// Sending from the open chat: the local echo, its delivery as text or
// template, media through the attachment API or a multipart upload, and what
// each answer does to the echo.
#include "chat/WAChatSending.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatReplyWindow.h"
#include "chat/WAInboxStore.h"
#include "chat/data/AttachmentMime.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/data/WAErrorResponse.h"
#include "model/DecodingTime.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <QCoro/QCoroFuture>

#include <cstdlib>

namespace {

// Goes into the echo's localError when a send got an error that is neither a refused session nor
// an answer from the server. The click it offers leads to retry().
const QString noConnection = QStringLiteral("Sin conexión. Haz clic para reintentar.");
// The two reasons below are a pair for refuseForWindow(): this one for a window known to be
// closed, the next for a check that gave no answer. Only the second suggests trying the same
// message again.
const QString windowClosedReason =
    QStringLiteral("No se ha enviado: han pasado más de 24 h desde el último mensaje del cliente y WhatsApp solo "
                   "permite escribirle con una plantilla aprobada.");
const QString windowUnknownReason = QStringLiteral(
    "No se ha enviado: no se ha podido comprobar la ventana de 24 h de WhatsApp. Inténtalo de nuevo en un momento.");
const QString windowClosedSendTemplate = QStringLiteral("La ventana de 24 h está cerrada: envía una plantilla");
const QString windowClosedNoFile =
    QStringLiteral("La ventana de 24 h está cerrada: no se puede enviar el archivo, solo una plantilla");
const QString windowUnknownToast = QStringLiteral("No se ha podido comprobar la ventana de 24 h: no se ha enviado");

// The type goes into the echo and the preview into the inbox list, so both come from one look at
// the MIME type and cannot disagree.
struct MediaKind {
    ConversationMessageType type;
    QString preview;
};

// Only the prefix counts, and its case matters: "image/png" is an image, while "application/pdf",
// "IMAGE/PNG" and an empty type all end as documents.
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

// What a failed send was, as the activity log names it.
QString sentThing(const ConversationMessage &echo)
{
    // Empty when the echo has no file name. Videos and documents then fall back to the wording
    // without one; the other kinds do not use the name.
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

} // namespace

qint64 WAChatSending::echoId(const QUuid &localId)
{
    // The remainder is taken before the absolute value, because llabs of the smallest qint64 would
    // overflow. The result lies between -1 and -1,000,000,000: a hash of 1234567890123 leaves
    // 567890123 and gives -567890124. The final -1 keeps a remainder of 0 from becoming id 0. Two
    // local ids can share an echo id, so the template records here are keyed by the local id
    // instead.
    const auto h = qint64(qHash(localId));
    return -std::llabs(h % 1'000'000'000) - 1;
}

WAChatSending::WAChatSending(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
}

WAChatSending::~WAChatSending() = default;

WAInboxStore &WAChatSending::store() const
{
    return required(m_with.store, "WAChatViewModel: the inbox store");
}

APIClient &WAChatSending::api() const
{
    return required(m_with.api, "WAChatViewModel: the API client");
}

ChatAttachmentsService &WAChatSending::attachmentsService() const
{
    return required(m_with.attachments, "WAChatViewModel: the attachment service");
}

Clock &WAChatSending::clock() const
{
    return required(m_with.clock, "WAChatViewModel: clock");
}

// Asks the hook on every call and keeps no copy, so code that resumes after a co_await gets the
// conversation the hook gives at that moment. The reference belongs to whoever set the hook.
const Conversation &WAChatSending::conversation() const
{
    if (!m_with.conversation)
        qFatal("WAChatSending: the conversation was not given");
    return m_with.conversation();
}

QCoro::Task<WAWindowCheck> WAChatSending::checkWindow()
{
    // Without the hook every check passes. The lambda captures nothing, so its coroutine does not
    // depend on the temporary lambda object, which is gone after this statement.
    if (!m_with.checkWindow)
        return []() -> QCoro::Task<WAWindowCheck> { co_return WAWindowCheck::maySend; }();
    return m_with.checkWindow();
}

void WAChatSending::replaceLocal(const ConversationMessage &row)
{
    if (m_with.replaceLocal)
        m_with.replaceLocal(row);
}

void WAChatSending::claimLocally()
{
    if (m_with.claimLocally)
        m_with.claimLocally();
}

void WAChatSending::toast(const QString &text)
{
    if (m_with.toast)
        m_with.toast(text);
}

// An empty toast means the failure is only logged, as failEcho() does because the row itself shows
// the reason.
void WAChatSending::reportFailure(const std::optional<QString> &toast, const QString &logLine)
{
    if (m_with.reportFailure)
        m_with.reportFailure(toast, logLine);
}

// Builds the row but does not put it in any list; the caller does that. The local id ties the echo
// to its later replacement, removal and template record, so it is made first and the numeric id is
// derived from it.
ConversationMessage WAChatSending::makeEcho(const std::optional<QString> &content,
                                            ConversationMessageType type) const
{
    ConversationMessage echo;
    echo.localId = QUuid::createUuid();
    echo.id = echoId(*echo.localId);
    echo.conversationId = conversation().id;
    echo.direction = MessageDirection::outbound;
    echo.senderType = QStringLiteral("operator");
    echo.senderName = m_with.currentUserName ? m_with.currentUserName() : std::nullopt;
    echo.content = content;
    echo.messageType = type;
    echo.deliveryStatus = MessageDeliveryStatus::queued;
    echo.createdAt = clock().now();
    return echo;
}

void WAChatSending::startDelivery(std::function<QCoro::Task<>()> work)
{
    ++m_deliveries;
    // The sender and the job are parameters, not captures: parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda. Holding the job in the
    // frame also keeps alive what the job itself captured, such as the echo, until the delivery
    // ends.
    [](QPointer<WAChatSending> self, std::function<QCoro::Task<>()> job) -> QCoro::Task<> {
        co_await job();
        if (!self)
            co_return;
        // Lowered before the signal, so a listener that reads deliveriesInFlight() when the last
        // delivery ends sees 0 and not 1.
        --self->m_deliveries;
        Q_EMIT self->deliveryFinished();
    }(this, std::move(work));
}

void WAChatSending::appendEchoAndDeliver(ConversationMessage echo, const QString &preview)
{
    // The echo must be in the list before the delivery starts. The task runs at once up to its
    // first suspension, so a quick refusal may already call replaceLocal(), which needs the row to
    // be there.
    if (m_with.appendLocal)
        m_with.appendLocal(echo);
    store().noteOutgoingPreview(conversation().id, preview);
    QPointer<WAChatSending> self(this);
    // The presence of local bytes, not the message type, chooses upload or text. retry() decides
    // by the same test.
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

// Works on a copy with the same local id, so the list can find the row to replace. The template
// record is left in place on purpose of a later retry(), which reads it; only confirmSent() and
// discard() remove it.
void WAChatSending::failEcho(const ConversationMessage &echo, const QString &reason)
{
    ConversationMessage failed = echo;
    failed.deliveryStatus = MessageDeliveryStatus::failed;
    failed.localError = reason;
    replaceLocal(failed);
    // The message itself shows why; the log keeps it too.
    reportFailure(std::nullopt, QStringLiteral("no se pudo enviar ") + sentThing(echo) + QStringLiteral(": ") + reason);
}

// For a success whose answer brought no usable server row: the echo stays in the list with its own
// negative id and only its status changes. With a server row, confirmSent() is used instead.
void WAChatSending::markSent(const ConversationMessage &echo)
{
    ConversationMessage sent = echo;
    sent.deliveryStatus = MessageDeliveryStatus::sent;
    sent.localError.reset();
    replaceLocal(sent);
}

void WAChatSending::confirmSent(const ConversationMessage &echo, const ConversationMessage &server)
{
    // Once the server has the message there is nothing left to retry, so the stored template and
    // its values can go.
    if (echo.localId)
        m_templateSends.remove(*echo.localId);
    if (m_with.confirmSent)
        m_with.confirmSent(echo, server);
}

void WAChatSending::refuseForWindow(const ConversationMessage &echo, WAWindowCheck check, bool media)
{
    // Call this only with a check other than maySend: whatever is not closed is worded as unknown.
    // The echo stays as a failed row, while the inbox preview noted for it is taken back, since
    // the message never left.
    const bool closed = check == WAWindowCheck::closed;
    failEcho(echo, closed ? windowClosedReason : windowUnknownReason);
    store().revertOutgoingPreview(conversation().id);
    if (closed)
        toast(media ? windowClosedNoFile : windowClosedSendTemplate);
    else
        toast(windowUnknownToast);
}

// ---- text and templates ------------------------------------------------------------------

void WAChatSending::sendText(const QString &text)
{
    // Text of spaces or line breaks alone sends nothing and leaves no echo. Otherwise the echo,
    // the preview and the request all carry the trimmed text.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    appendEchoAndDeliver(makeEcho(trimmed, ConversationMessageType::text), trimmed);
}

void WAChatSending::sendTemplate(const WATemplate &templ, const QMap<QString, QString> &values)
{
    // Checked before the echo exists, because the id is what deliver() sends as content_sid; a
    // template without one could not be delivered or retried.
    if (!templ.id) {
        reportFailure(QStringLiteral("Esta plantilla no tiene identificador: no se puede enviar"),
                      QStringLiteral("la plantilla «") + templ.name + QStringLiteral("» no tiene identificador"));
        return;
    }
    const QString text = WAChatReplyWindow::renderTemplate(templ.body, values);
    const ConversationMessage echo = makeEcho(text, ConversationMessageType::template_);
    // The echo holds only the rendered text, from which the id and values cannot be recovered, so
    // they are stored apart. This happens before the delivery starts, so that a failure at any
    // point can be retried as the template.
    m_templateSends.insert(*echo.localId, TemplateSend{*templ.id, values});
    if (m_with.appendLocal)
        m_with.appendLocal(echo);
    store().noteOutgoingPreview(conversation().id, text);
    QPointer<WAChatSending> self(this);
    const QString sid = *templ.id;
    // Everything is captured by value: the template and the values are the caller's references and
    // may be gone by the time the task resumes.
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

// Sends a text when contentSid is empty, else a template. Every outcome ends on the echo:
// confirmed, marked sent or failed with a reason, unless this object is destroyed meanwhile, in
// which case nothing more is touched.
QCoro::Task<> WAChatSending::deliver(ConversationMessage echo, std::optional<QString> contentSid,
                                     std::optional<QMap<QString, QString>> contentVariables)
{
    QPointer<WAChatSending> self(this);
    // A template skips the check because it is what may be sent when the window is closed.
    // Channels other than WhatsApp skip it too.
    if (!contentSid && conversation().channel == ConversationChannel::whatsapp) {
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
            // The variables travel as a string holding compact JSON, not as a nested object: the
            // value "Ana" for key "1" is sent as the text {"1":"Ana"}. With no variables the key
            // is left out.
            body.insert(QStringLiteral("content_variables"),
                        QString::fromUtf8(QJsonDocument(variables).toJson(QJsonDocument::Compact)));
        }
    } else if (m_with.translationKeys) {
        // Asked at delivery time, so a retry takes the chat's present translation keys. Inserting
        // replaces an equal key, so a key named content or body from the hook would win over the
        // text set above.
        const QJsonObject keys = m_with.translationKeys();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            body.insert(it.key(), it.value());
    }

    auto pending = api().requestData(APIEndpoint::conversationSendMessage(conversation().id), body);
    APIResult<RawReply> reply = co_await pending;
    if (!self)
        co_return;
    // This branch is for calls that gave no reply to read. A reply with a failing status is still
    // a value and is handled further down.
    if (!reply) {
        // The client gives a 401 as an error: it is a refusal, not a lost connection.
        if (reply.error().kind() == APIError::Kind::unauthorized)
            failEcho(echo, sendFailureMessage(std::nullopt, 401));
        else
            failEcho(echo, noConnection);
        co_return;
    }
    // A good status is not enough: the body must decode and say success. A 200 whose body says
    // success is false drops out of this block and is failed below like any other refusal.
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
    // A body that does not decode leaves no refusal, so the message is chosen from the status
    // alone and neither error code below can match.
    const std::optional<WAErrorResponse> refusal = decoded ? std::optional(*decoded) : std::nullopt;
    failEcho(echo, sendFailureMessage(refusal, reply->status));
    const std::optional<QString> code = refusal ? refusal->errorCode : std::nullopt;
    if (code == QStringLiteral("conversation_taken_by_other")) {
        // The chat now belongs to another agent, so the list this inbox holds is out of date.
        store().requestFullList();
    } else if (code == QStringLiteral("whatsapp_window_closed_no_template")) {
        // The backend has already said the window is closed, so the answer is not needed; the call
        // is made for what the chat's hook does with a fresh check. The toast waits for it and
        // needs the object still alive.
        const WAWindowCheck ignored = co_await checkWindow();
        Q_UNUSED(ignored);
        if (self)
            toast(windowClosedSendTemplate);
    }
}

// Reuses the row with its local id, so the failed message changes in place and no second echo
// appears. Local bytes are tested first, then a stored template, and what remains goes as text.
void WAChatSending::retry(const ConversationMessage &row)
{
    if (!row.localId)
        return;
    ConversationMessage again = row;
    again.localError.reset();
    again.deliveryStatus = MessageDeliveryStatus::queued;
    replaceLocal(again);
    std::optional<TemplateSend> templ;
    // Copied out of the table, because confirmSent() may remove the entry while the delivery is
    // still running.
    if (const auto found = m_templateSends.constFind(*row.localId); found != m_templateSends.cend())
        templ = *found;
    QPointer<WAChatSending> self(this);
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

void WAChatSending::discard(const ConversationMessage &row)
{
    if (!row.localId)
        return;
    m_templateSends.remove(*row.localId);
    if (m_with.removeLocal)
        m_with.removeLocal(*row.localId);
}

// ---- media ---------------------------------------------------------------------------

void WAChatSending::sendImage(const QByteArray &data)
{
    // The image is always turned into a JPEG, which is why the name and type below are fixed
    // whatever was pasted. No result means the data could not be used, and no echo is made.
    const std::optional<QByteArray> jpeg = wa::downscaledJPEG(data);
    if (!jpeg) {
        reportFailure(QStringLiteral("Formato de imagen no compatible"),
                      QStringLiteral("no se pudo enviar la imagen: formato no compatible"));
        return;
    }
    const QString name = QStringLiteral("imagen-%1.jpg").arg(clock().now().toSecsSinceEpoch());
    sendMedia(*jpeg, name, QStringLiteral("image/jpeg"));
}

void WAChatSending::sendVoiceNote(const QByteArray &data)
{
    // The bytes are passed on as they come, with no conversion, so the caller must hand over Ogg
    // audio. The name carries the time in seconds, as in nota-de-voz-1700000000.ogg.
    const QString name = QStringLiteral("nota-de-voz-%1.ogg").arg(clock().now().toSecsSinceEpoch());
    sendMedia(data, name, QStringLiteral("audio/ogg"));
}

QCoro::Task<PreparedAttachment> WAChatSending::prepare(QUrl url)
{
    // The hook, when set, receives every URL, including those that are not local files; only the
    // default reader below is limited to local paths.
    if (m_with.prepareAttachment)
        co_return co_await m_with.prepareAttachment(std::move(url));
    if (!url.isLocalFile())
        co_return PreparedAttachment::unreadable();
    co_return co_await prepareOutgoingAttachment(url.toLocalFile());
}

void WAChatSending::sendFiles(const QList<QUrl> &urls)
{
    // Of 12 dropped files the first 10 are taken. Each has its own coroutine, so one refused file
    // does not stop the rest, and the echoes appear in the order the files finish being read.
    for (const QUrl &dropped : urls.mid(0, maxDroppedFiles)) {
        [](QPointer<WAChatSending> self, QUrl url) -> QCoro::Task<> {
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

void WAChatSending::sendMedia(const QByteArray &data, const QString &fileName, const QString &mimeType,
                              const std::optional<QString> &caption)
{
    const MediaKind kind = mediaKind(mimeType);
    // Exactly 16,777,216 bytes still pass; one more is refused. This and the next two tests come
    // before the echo, so a file refused here leaves no row to retry.
    if (data.size() > maxMediaBytes) {
        const QString text = QStringLiteral("El archivo supera los 16 MB que permite WhatsApp");
        reportFailure(text, QStringLiteral("no se pudo enviar «") + fileName + QStringLiteral("»: ") + text);
        return;
    }
    // Uses what the chat already knows, without a request, to refuse early. uploadMedia() still
    // makes the real check for WhatsApp, since the window may close in between.
    if (m_with.isWindowClosed && m_with.isWindowClosed()) {
        reportFailure(windowClosedNoFile, QStringLiteral("no se pudo enviar «") + fileName + QStringLiteral("»: ")
                                              + windowClosedNoFile);
        return;
    }
    if (conversation().channel == ConversationChannel::whatsapp && attachmentsService().available() == true) {
        const bool withCaption = caption && !caption->isEmpty();
        if (const std::optional<QString> refusal = validateForWhatsApp(fileName, data, withCaption)) {
            reportFailure(*refusal, QStringLiteral("no se pudo enviar «") + fileName + QStringLiteral("»: ") + *refusal);
            return;
        }
    }
    ConversationMessage echo = makeEcho(caption, kind.type);
    echo.mediaContentType = mimeType;
    // The bytes stay with the echo, so a retry can upload again without the original file.
    echo.localMediaData = data;
    echo.localFileName = fileName;
    appendEchoAndDeliver(std::move(echo), kind.preview);
}

// Picks the route for each attempt anew, so a retry may go another way than the first try.
// Channels other than WhatsApp go straight to the multipart upload, without a window check.
QCoro::Task<> WAChatSending::uploadMedia(ConversationMessage echo)
{
    QPointer<WAChatSending> self(this);
    if (!echo.localMediaData)
        co_return;
    const bool whatsapp = conversation().channel == ConversationChannel::whatsapp;
    if (whatsapp) {
        const WAWindowCheck check = co_await checkWindow();
        if (!self)
            co_return;
        if (check != WAWindowCheck::maySend) {
            refuseForWindow(echo, check, true);
            co_return;
        }
        // The listing is made so that available() can be asked again just below with the service's
        // newer knowledge. If it still does not say true, the file goes as multipart.
        if (!attachmentsService().available()) {
            // Only a probe: what it lists is not used here.
            auto probe = attachmentsService().listAttachments(conversation().id, std::nullopt);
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

QCoro::Task<> WAChatSending::uploadViaMultipart(ConversationMessage echo)
{
    QPointer<WAChatSending> self(this);
    const QString fileName = echo.localFileName.value_or(QStringLiteral("archivo"));
    const QString mimeType = echo.mediaContentType.value_or(QStringLiteral("application/octet-stream"));
    // The name and type become part of the request's multipart headers, so a problem with them
    // fails the echo before anything is sent.
    if (const std::optional<QString> problem = APIClient::multipartFieldProblem(fileName, mimeType)) {
        failEcho(echo, *problem);
        co_return;
    }
    // Only a starting value, as the result must outlive the loop; the first pass overwrites it.
    APIResult<APIResponse<ConversationMessage>> result(std::unexpect, APIError::noData());
    // At most two uploads: a first 401 with a successful refresh sets the flag and loops, and a
    // second 401 finds the flag set and stops. Any other result, or no refresh hook, stops after
    // the first.
    for (bool refreshed = false;;) {
        auto pending = api().uploadMultipart(APIEndpoint::conversationUploadMedia(conversation().id),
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
        // The request can succeed while the backend declines the file. Its own error text is then
        // shown, or a general one if it gave none.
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

QCoro::Task<> WAChatSending::uploadViaAttachments(ConversationMessage echo, QByteArray data)
{
    QPointer<WAChatSending> self(this);
    // The service needs the local id with each upload, and the repeat after a refresh sends the
    // same one, so both attempts stand for the same message.
    if (!echo.localId)
        co_return;
    std::optional<QString> caption;
    if (echo.content)
        caption = echo.content->trimmed();
    const QString fileName = echo.localFileName.value_or(QStringLiteral("archivo"));
    auto first = attachmentsService().uploadAttachment(conversation().id, data, fileName, caption, *echo.localId);
    AttachmentResult<ChatAttachmentsService::UploadResult> result = co_await first;
    if (!self)
        co_return;
    // Only a 401 from the attachment API itself leads to a refresh; the same status from another
    // origin does not. Without a refresh hook the outcome counts as failed and this 401 is what
    // the operator sees.
    if (!result && result.error().origin == ChatAttachmentError::Origin::attachmentAPI
        && result.error().status == 401) {
        const ChatAttachmentError firstError = result.error();
        const TokenRefreshOutcome outcome =
            m_with.refreshToken ? co_await m_with.refreshToken() : TokenRefreshOutcome::failed;
        if (!self)
            co_return;
        if (outcome == TokenRefreshOutcome::refreshed) {
            auto again = attachmentsService().uploadAttachment(conversation().id, data, fileName, caption,
                                                               *echo.localId);
            result = co_await again;
            if (!self)
                co_return;
        } else {
            result = std::unexpected(firstError);
        }
    }
    if (result) {
        if (result->attachment && m_with.attachmentUploaded)
            m_with.attachmentUploaded(*result->attachment);
        // Server rows have positive ids and echoes negative ones. A message with id 0 or below is
        // not taken as a row, and the echo is marked sent instead.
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
        // Here the echo is removed instead of marked as failed, so there is no row left to show
        // the reason or to retry. That is why the message goes out as a toast, and a poll then
        // brings the list in line with the backend.
        if (m_with.removeLocal)
            m_with.removeLocal(*echo.localId);
        reportFailure(error.message, QStringLiteral("no se pudo enviar ") + sentThing(echo) + QStringLiteral(": ")
                                         + error.message);
        if (m_with.pollNow)
            co_await m_with.pollNow();
        co_return;
    }
    // The echo is failed before the window is checked, so the reason shows at once and stays even
    // if this object goes away during the wait.
    failEcho(echo, error.message);
    if (error.code == QStringLiteral("ventana_cerrada")) {
        const WAWindowCheck ignored = co_await checkWindow();
        Q_UNUSED(ignored);
        if (self)
            toast(windowClosedSendTemplate);
    }
}
