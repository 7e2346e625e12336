/*
 * Talks to the attachment API through coroutines: an operation builds a request, sends it, waits
 * for the transfer and then judges status, size and completeness before using the body. Listings,
 * pictures and raw bytes share one in-memory fetch, downloads stream into a file of their own
 * folder, and uploads post a multipart body. In demo mode the same operations take their data from
 * the demo store. Maps of known files and running downloads, a picture cache and a generation
 * number are the shared state. Because the service can close or be reset during a wait, resumed
 * code checks for that before touching members.
 */
#include "chat/ChatAttachmentsService.h"

#include "chat/AttachmentEnvelope.h"
#include "chat/WATempFiles.h"
#include "chat/data/AttachmentDownload.h"
#include "chat/data/AttachmentFiles.h"
#include "chat/data/AttachmentMime.h"
#include "chat/data/AttachmentRequest.h"
#include "chat/data/BoundedTransfer.h"
#include "chat/data/DemoAttachmentStore.h"
#include "model/ActivityLogManager.h"
#include "model/DecodingTime.h"
#include "platform/BackgroundJobs.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for both the listing GET and the upload POST. For conversation 42 it gives
// /api/v2/conversations/42/attachments.
QString listPath(qint64 conversationId)
{
    return u"/api/v2/conversations/"_s + QString::number(conversationId) + u"/attachments"_s;
}

// A picture read from bytes on a worker thread; null when they are not one.
QImage decodePicture(const QByteArray &bytes)
{
    // QBuffer wants a pointer to a non-const array. The copy shares its data with the original as
    // long as nobody writes to it, so it costs almost nothing.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so photos taken sideways come out upright.
    reader.setAutoTransform(true);
    return reader.read();
}

// Where the transport left a request that got no HTTP response.
ChatAttachmentError noResponse(const TransferOutcome &outcome)
{
    // The transport saw no error and yet there is no HTTP status, so the answer itself is at
    // fault, not the network.
    if (outcome.error == QNetworkReply::NoError)
        return ChatAttachmentError::badServerResponse();
    return ChatAttachmentError::network(outcome.error, outcome.errorText);
}

// A response whose body stopped before its end: closed, or stalled until the
// transfer's time-out (which the transport reports as a cancellation; this
// service's own cancellations are told apart before this is asked).
ChatAttachmentError cutShort(const TransferOutcome &outcome)
{
    const auto code =
        outcome.error == QNetworkReply::OperationCanceledError ? QNetworkReply::TimeoutError : outcome.error;
    return ChatAttachmentError::network(code, outcome.errorText);
}

} // namespace

ChatAttachmentsService::ChatAttachmentsService(QObject *parent)
    : ChatAttachmentsService(Collaborators{}, parent)
{
}

// Fills in the functions left unset, since calling an empty std::function throws. The pointers
// stay as given and are checked where a path needs them.
ChatAttachmentsService::ChatAttachmentsService(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    if (!m_c.token)
        m_c.token = [] { return std::optional<QString>(); };
    if (!m_c.baseURL)
        m_c.baseURL = [] { return QString(); };
    if (!m_c.demoActive)
        m_c.demoActive = [] { return false; };
    // Set once on the stored configuration, which makeRequest then copies into each request, so
    // the settings handed in cannot turn verification off.
    if (m_c.tls)
        m_c.tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A manager handed in stays with its owner. The service's own is a child object and is
    // destroyed with it, after the destructor has aborted the replies.
    m_network = m_c.network;
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setCache(nullptr);
    }
    // The cost of a picture is the byte count of its encoded data, as decodeAndCache inserts it,
    // not the size of its decoded pixels.
    m_images.setMaxCost(imageCacheBytes);
}

ChatAttachmentsService::~ChatAttachmentsService()
{
    // Everything still waiting resumes now and, seeing the service close,
    // gives up without touching it further.
    m_closing = true;
    // The map is emptied before the first cancel, so coroutines that resume inside the loop cannot
    // change what it walks over. The shared pointers in the local copy keep each download alive
    // meanwhile.
    const auto pending = std::exchange(m_downloads, {});
    for (const auto &download : pending)
        download->cancel();
    // Also reaches the replies of listings, pictures, raw bytes and uploads, which have no entry
    // in m_downloads. A QPointer turns null once its reply is deleted, hence the test before
    // aborting.
    const auto replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply)
            reply->abort();
    }
}

// Only names the folder; runDownload has it created. Empty when there is no temporary directory,
// which callers must check before building on it.
QString ChatAttachmentsService::downloadFolder()
{
    const QString base = wa::temporaryDirectory();
    return base.isEmpty() ? QString() : base + u"/wa-att"_s;
}

bool ChatAttachmentsService::demoActive() const
{
    return m_c.demoActive();
}

DemoAttachmentStore &ChatAttachmentsService::demoStore() const
{
    return required(m_c.demoStore, "ChatAttachmentsService: the demo attachment store");
}

AttachmentResult<QNetworkRequest> ChatAttachmentsService::makeRequest(const QString &path,
                                                                      std::chrono::milliseconds timeout) const
{
    // The path may come from a server record (an attachment's url or thumbUrl), so it is joined to
    // the backend address by attachmentURL, which may refuse it.
    const auto url = attachmentURL(m_c.baseURL(), path);
    if (!url)
        return std::unexpected(ChatAttachmentError::invalidURL());
    QNetworkRequest request(*url);
    // Qt counts this time-out from the last progress, not from the start: a slow download that
    // keeps moving may take longer than its 300 seconds, while a stalled one is aborted.
    request.setTransferTimeout(int(timeout.count()));
    request.setRawHeader("Accept", "application/json");
    // Neither read from nor written to a cache. This matters for a manager handed in from outside,
    // which may have one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect may not take the token to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_c.tls)
        request.setSslConfiguration(*m_c.tls);
    // The token is asked for at each request, so a changed one takes effect at once. Without a
    // token, or with an empty one, the request goes out with no Authorization header.
    if (const auto token = m_c.token(); token && !token->isEmpty())
        request.setRawHeader("Authorization", (u"Bearer "_s + *token).toUtf8());
    return request;
}

std::optional<ChatAttachmentError> ChatAttachmentsService::checkResponse(int status, const QByteArray &body)
{
    if (status >= 200 && status <= 299)
        return std::nullopt;
    return ChatAttachmentError::fromResponse(status, body);
}

// Anything other than POST is sent as a GET, and its body is ignored.
QNetworkReply *ChatAttachmentsService::send(const QByteArray &method, const QNetworkRequest &request,
                                            const QByteArray &body)
{
    QNetworkReply *reply = method == "POST" ? m_network->post(request, body) : m_network->get(request);
    // Replies already deleted are dropped here, which keeps the list from growing with every
    // request sent.
    m_replies.removeIf([](const QPointer<QNetworkReply> &r) { return r.isNull(); });
    m_replies.append(reply);
    return reply;
}

// Success here means only that a status arrived. A 404, a body over the limit or one cut short
// also comes back as a value, so callers still have to look at checkResponse, overLimit and
// cutShort.
QCoro::Task<AttachmentResult<TransferOutcome>> ChatAttachmentsService::fetch(QString path,
                                                                           std::chrono::milliseconds timeout,
                                                                           qint64 limit)
{
    const auto request = makeRequest(path, timeout);
    if (!request) {
        AttachmentResult<TransferOutcome> refused(std::unexpect, request.error());
        co_return refused;
    }
    QPointer<ChatAttachmentsService> self(this);
    auto receiving = receive(send("GET", *request), limit);
    TransferOutcome outcome = co_await receiving;
    // Both tests are needed. The QPointer is cleared only in QObject's destructor, so a coroutine
    // resumed by this class's destructor still sees a non-null self and is told by m_closing; one
    // resumed later finds self null.
    if (!self || self->m_closing)
        co_return std::unexpected(ChatAttachmentError::cancelled());
    if (!outcome.status)
        co_return std::unexpected(noResponse(outcome));
    co_return outcome;
}

void ChatAttachmentsService::setAvailable(std::optional<bool> available)
{
    // The signal goes out only on a real change. Unknown, true and false are three distinct values
    // here.
    if (m_available == available)
        return;
    m_available = available;
    Q_EMIT availableChanged();
}

void ChatAttachmentsService::logInfo(const QString &message) const
{
    log(message, LogEntry::LogLevel::info);
}

void ChatAttachmentsService::log(const QString &message, LogEntry::LogLevel level) const
{
    required(m_c.log, "ChatAttachmentsService: the activity log").log(message, level, u"CHAT"_s);
}

// ---- listing ---------------------------------------------------------------------------

QCoro::Task<std::optional<QList<ChatAttachment>>>
ChatAttachmentsService::listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId)
{
    // Lives in the coroutine frame, so the count drops on whichever return is taken.
    const InFlight counted(m_inFlight);
    if (demoActive()) {
        setAvailable(true);
        std::optional<QList<ChatAttachment>> demo = demoStore().listAttachments(conversationId, beforeMessageId);
        co_return demo;
    }
    // An unknown availability does not equal false, so the first call always gets past the next
    // test. After an answer without the API at 12:00:00, calls before 12:10:00 return nothing and
    // send no request.
    const Clock &clock = required(m_c.clock, "ChatAttachmentsService: the clock");
    // A server without the API is asked again only after a while.
    if (m_available == false && m_checkedAt.isValid()
        && clock.now() < m_checkedAt.addSecs(recheckAfter.count()))
        co_return std::nullopt;

    QString path = listPath(conversationId);
    if (beforeMessageId)
        path += u"?before_message_id="_s + QString::number(*beforeMessageId);
    QPointer<ChatAttachmentsService> self(this);
    auto fetching = fetch(path, listTimeout, maxInMemoryBytes);
    const AttachmentResult<TransferOutcome> fetched = co_await fetching;
    // With no answer at all, availability and the time of the last check stay as they were: a
    // network failure says nothing about what the server offers.
    if (!self || self->m_closing || !fetched)
        co_return std::nullopt;

    m_checkedAt = clock.now();
    // The header is looked at before the status, so an error answer that carries it still proves
    // the API is there. Such a call marks it available and then returns nothing.
    if (!fetched->hasHeader(QByteArray(capabilityHeader.data(), capabilityHeader.size()))) {
        // Compared before setAvailable stores the new value; the other way round the message would
        // never be logged. It appears once per change, not at every check.
        if (m_available != false)
            logInfo(u"El servidor no tiene la API v2: adjuntos no disponibles"_s);
        setAvailable(false);
        co_return std::nullopt;
    }
    if (m_available != true)
        logInfo(u"API v2 disponible: adjuntos de chat por la v2"_s);
    setAvailable(true);
    // A page that is refused, too large or incomplete is dropped whole, so the caller never takes
    // part of a listing for all of it.
    if (checkResponse(*fetched->status, fetched->body) || fetched->overLimit || fetched->cutShort())
        co_return std::nullopt;
    auto list = decodeAttachmentList(fetched->body);
    if (!list)
        co_return std::nullopt;
    co_return std::move(*list);
}

// ---- downloads -------------------------------------------------------------------------

QCoro::Task<AttachmentResult<QString>> ChatAttachmentsService::download(ChatAttachment attachment)
{
    // Three ways lead to a path: a file already known, a download of the same id under way, or a
    // new one. The calls that join a running download share its result, success or error.
    const InFlight counted(m_inFlight);
    QPointer<ChatAttachmentsService> self(this);
    // A remembered path is trusted only while the file still exists, since temporary files can be
    // removed from outside. Otherwise it is downloaded again.
    if (const auto it = m_files.constFind(attachment.id); it != m_files.cend() && QFileInfo(*it).isFile())
        co_return *it;
    if (const auto it = m_downloads.constFind(attachment.id); it != m_downloads.cend()) {
        // Holding the pointer keeps the download alive after its owner removes it from the map.
        // After the wait only this pointer is used, so the service may be gone by then.
        const std::shared_ptr<AttachmentDownload> running = *it;
        // The result is asked for first, because a finished signal already sent would never wake
        // this wait.
        if (!running->result())
            co_await qCoro(running.get(), &AttachmentDownload::finished);
        co_return *running->result();
    }

    // Remembered before any wait. If it is 3 here and reset() makes it 4 meanwhile, the finished
    // file is deleted below instead of being recorded.
    const quint64 generation = m_generation;
    // Left empty in demo mode, which is how runDownload knows to read from the demo store. A
    // refused address returns before anything is put in the map.
    std::optional<QNetworkRequest> request;
    if (!demoActive()) {
        auto made = makeRequest(attachment.url, downloadTimeout);
        if (!made)
            co_return std::unexpected(made.error());
        request = std::move(*made);
    }
    auto pending = std::make_shared<AttachmentDownload>();
    // Inserted before the work starts, so a second call for the same id finds it and waits instead
    // of downloading again.
    m_downloads.insert(attachment.id, pending);
    auto running = runDownload(attachment, std::move(request), pending);
    AttachmentResult<QString> result = co_await running;
    if (!self || self->m_closing) {
        // Those waiting on this download must still be released. Only pending is touched here, as
        // the service's members may no longer exist.
        pending->finish(std::unexpected(ChatAttachmentError::cancelled()));
        co_return std::unexpected(ChatAttachmentError::cancelled());
    }
    if (result) {
        if (generation == m_generation && !pending->isCancelled()) {
            m_files.insert(attachment.id, *result);
        } else {
            // A reset came meanwhile: its folder is not to be seen again.
            QDir(QFileInfo(*result).absolutePath()).removeRecursively();
            result = std::unexpected(ChatAttachmentError::cancelled());
        }
    }
    // Removes only its own entry. After a reset the map may already hold a newer download of the
    // same id, which has to stay.
    if (m_downloads.value(attachment.id) == pending)
        m_downloads.remove(attachment.id);
    // A cancellation was asked for, by a reset for instance, so it is not logged as a failure.
    if (!result && !result.error().isCancellation())
        log(u"No se pudo descargar «"_s + attachment.name + u"»: "_s + result.error().description(),
            LogEntry::LogLevel::error);
    // Done last: waiters that resume from this find the map and m_files already up to date.
    pending->finish(result);
    co_return result;
}

QCoro::Task<AttachmentResult<QString>> ChatAttachmentsService::runDownload(ChatAttachment attachment,
                                                                         std::optional<QNetworkRequest> request,
                                                                         std::shared_ptr<AttachmentDownload> pending)
{
    // Stays empty when there is a request, and also when the demo store has nothing for this id;
    // the second case becomes "not found" below.
    std::optional<QByteArray> demoBytes;
    if (!request)
        demoBytes = demoStore().storedAttachmentData(attachment.id);

    const QString root = wa::privateFolder(u"wa-att"_s);
    // Going on with an empty root would place the folder directly under the root of the file
    // system.
    if (root.isEmpty())
        co_return std::unexpected(ChatAttachmentError::file(u"No se pudo crear la carpeta de descargas"_s));
    // One folder per id keeps equal names apart: two attachments 7 and 8 with the same file name
    // end up in wa-att/7 and wa-att/8.
    const QString folder = root + u'/' + QString::number(attachment.id);
    // mkdir fails on a folder that exists, so leftovers of an earlier attempt have to go first.
    // The new folder is open to its owner alone.
    QDir(folder).removeRecursively();
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        co_return std::unexpected(ChatAttachmentError::file(u"No se pudo crear la carpeta de descargas"_s));
    const QString destination = folder + u'/' + sanitizedFileName(attachment.name, attachment.fileExtension());

    // Writes to a temporary file and puts it under its final name only at commit(). Returning
    // without a commit discards it, so a partial file never appears at the destination.
    QSaveFile file(destination);
    if (!request && !demoBytes)
        co_return std::unexpected(ChatAttachmentError::notFound());
    if (!file.open(QIODevice::WriteOnly))
        co_return std::unexpected(ChatAttachmentError::file(u"No se pudo guardar el archivo"_s));
    // Narrowed before the first byte is written, so the content is at no moment readable by
    // others.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    if (demoBytes) {
        if (file.write(*demoBytes) != demoBytes->size() || !file.commit())
            co_return std::unexpected(ChatAttachmentError::file(u"No se pudo guardar el archivo"_s));
        // Comes after the commit, since the destination does not exist before it.
        applyQuarantine(destination);
        co_return destination;
    }

    QPointer<ChatAttachmentsService> self(this);
    QNetworkReply *reply = send("GET", *request);
    // Handed over before the wait, so the download can reach its reply while the transfer runs.
    pending->setReply(reply);
    // Streamed to the file as it arrives, never past what the record leads
    // one to expect; only the status decides whether it stays.
    auto receiving = receive(reply, downloadLimit(attachment), &file);
    const TransferOutcome outcome = co_await receiving;
    // A reset cancels the download but leaves the service open, so isCancelled() is asked besides
    // the two closing tests.
    if (!self || self->m_closing || pending->isCancelled()) {
        file.cancelWriting();
        co_return std::unexpected(ChatAttachmentError::cancelled());
    }
    if (!outcome.status) {
        file.cancelWriting();
        co_return std::unexpected(noResponse(outcome));
    }
    // The status is judged before size and completeness, so a refusal is reported as the API's own
    // error even if its body was too long or cut short.
    if (auto error = checkResponse(*outcome.status, outcome.body)) {
        file.cancelWriting();
        co_return std::unexpected(*error);
    }
    // More than announced: stopped there, and the part received goes too.
    if (outcome.overLimit) {
        file.cancelWriting();
        co_return std::unexpected(ChatAttachmentError::downloadTooLarge());
    }
    // Half a file is no file: nothing lands in the folder.
    if (outcome.cutShort()) {
        file.cancelWriting();
        co_return std::unexpected(cutShort(outcome));
    }
    // After a failed write the commit is not even tried, because the short-circuit skips it; a
    // truncated file is thus never put in place.
    if (outcome.sinkFailed || !file.commit()) {
        file.cancelWriting();
        co_return std::unexpected(ChatAttachmentError::file(u"No se pudo guardar el archivo"_s));
    }
    applyQuarantine(destination);
    co_return destination;
}

// A stated size of 1,000,000, below both limits, allows 1,016,384 bytes. A larger claim is capped
// at the higher of the two limits, whatever the kind, plus the slack. A size of zero or less
// counts as not stated, and the limit for the kind applies without slack.
qint64 ChatAttachmentsService::downloadLimit(const ChatAttachment &attachment) const
{
    // Nothing the channel carries is larger than its largest document,
    // whatever a record states.
    if (attachment.size > 0)
        return std::min(attachment.size, std::max(m_c.mediaDownloadLimit, m_c.documentDownloadLimit)) + downloadSlack;
    static const QStringList mediaKinds{u"image"_s, u"sticker"_s, u"video"_s, u"audio"_s, u"voice"_s};
    // Either the kind or the MIME type is enough to count as media, so a record with an unfamiliar
    // kind but type image/png still gets the media limit.
    const bool media = mediaKinds.contains(attachment.kind) || attachment.mime.startsWith(u"image/"_s)
        || attachment.mime.startsWith(u"video/"_s) || attachment.mime.startsWith(u"audio/"_s);
    return media ? m_c.mediaDownloadLimit : m_c.documentDownloadLimit;
}

// ---- pictures and bytes ----------------------------------------------------------------

QCoro::Task<AttachmentResult<QImage>> ChatAttachmentsService::image(ChatAttachment attachment, bool thumbnail)
{
    const InFlight counted(m_inFlight);
    // Attachment 42 is cached as "42:t" for the thumbnail and "42:o" for the full picture, so one
    // is never served for the other. hasCachedImage() expects keys in this form.
    const QString key = QString::number(attachment.id) + (thumbnail ? u":t"_s : u":o"_s);
    // The cache owns the object and may evict it at a later insert, so a copy is returned, never
    // the pointer.
    if (const QImage *cached = m_images.object(key))
        co_return *cached;

    QByteArray bytes;
    if (demoActive()) {
        auto stored = demoStore().storedAttachmentData(attachment.id);
        if (!stored)
            co_return std::unexpected(ChatAttachmentError::notFound());
        bytes = std::move(*stored);
    } else {
        // Without a thumbnail address the full picture is fetched instead, and is cached under the
        // thumbnail's key.
        const QString path = thumbnail && attachment.thumbUrl ? *attachment.thumbUrl : attachment.url;
        QPointer<ChatAttachmentsService> self(this);
        auto fetching = fetch(path, imageTimeout, maxInMemoryBytes);
        AttachmentResult<TransferOutcome> fetched = co_await fetching;
        if (!self || self->m_closing)
            co_return std::unexpected(ChatAttachmentError::cancelled());
        if (!fetched)
            co_return std::unexpected(fetched.error());
        if (auto error = checkResponse(*fetched->status, fetched->body))
            co_return std::unexpected(*error);
        // Pictures are bounded like every body held in memory.
        if (fetched->overLimit)
            co_return std::unexpected(ChatAttachmentError::tooLarge());
        // A picture cut short would be cached half drawn.
        if (fetched->cutShort())
            co_return std::unexpected(cutShort(*fetched));
        bytes = std::move(fetched->body);
    }
    auto decoding = decodeAndCache(std::move(bytes), key);
    AttachmentResult<QImage> decoded = co_await decoding;
    co_return decoded;
}

// Decoding runs on the background pool so that a large picture does not block the main thread. The
// worker gets its own handle on the bytes and nothing of the service, which may therefore be
// destroyed while it works.
QCoro::Task<AttachmentResult<QImage>> ChatAttachmentsService::decodeAndCache(QByteArray bytes, QString key)
{
    QPointer<ChatAttachmentsService> self(this);
    const quint64 generation = m_generation;
    auto future = QtConcurrent::run(&background::jobs(), [bytes] { return decodePicture(bytes); });
    co_await future;
    const QImage picture = future.result();
    if (!self || self->m_closing)
        co_return std::unexpected(ChatAttachmentError::cancelled());
    if (picture.isNull())
        co_return std::unexpected(ChatAttachmentError::notAnImage());
    // A reset meanwhile forgot every picture; this one is not kept either.
    if (generation == m_generation)
        m_images.insert(key, new QImage(picture), qMax<qsizetype>(1, bytes.size()));
    // The caller gets a picture of its own, so it does not matter whether the cache kept the
    // inserted one, evicted it or found it too large.
    co_return picture;
}

QCoro::Task<AttachmentResult<ChatAttachmentsService::Bytes>> ChatAttachmentsService::data(ChatAttachment attachment)
{
    const InFlight counted(m_inFlight);
    // A stated size above 20 MiB (20,971,520 bytes) is refused before any request, in demo mode
    // too. A size that is missing or understated passes here and is caught by the limit on the
    // transfer.
    if (attachment.size > maxInMemoryBytes)
        co_return std::unexpected(ChatAttachmentError::tooLarge());
    if (demoActive()) {
        auto stored = demoStore().storedAttachmentData(attachment.id);
        if (!stored)
            co_return std::unexpected(ChatAttachmentError::notFound());
        co_return Bytes{std::move(*stored)};
    }
    QPointer<ChatAttachmentsService> self(this);
    // Read into memory as a download is kept on disk: never past what the
    // record leads one to expect, nor past what memory may hold.
    const qint64 announced = downloadLimit(attachment);
    // The lower bound stops the transfer. With a stated size of 1,000,000 that is the expected
    // 1,016,384 bytes; close to 20 MiB the memory bound comes first. Which of the two applied
    // decides the error reported below.
    auto fetching = fetch(attachment.url, dataTimeout, std::min(announced, maxInMemoryBytes));
    AttachmentResult<TransferOutcome> fetched = co_await fetching;
    if (!self || self->m_closing)
        co_return std::unexpected(ChatAttachmentError::cancelled());
    if (!fetched)
        co_return std::unexpected(fetched.error());
    if (auto error = checkResponse(*fetched->status, fetched->body))
        co_return std::unexpected(*error);
    // The record's size is the server's word; the bytes themselves are counted.
    if (fetched->overLimit)
        co_return std::unexpected(announced < maxInMemoryBytes ? ChatAttachmentError::downloadTooLarge()
                                                               : ChatAttachmentError::tooLarge());
    if (fetched->cutShort())
        co_return std::unexpected(cutShort(*fetched));
    co_return Bytes{std::move(fetched->body)};
}

// ---- uploads ---------------------------------------------------------------------------

AttachmentResult<ChatAttachmentsService::UploadResult>
ChatAttachmentsService::uploadResult(const QByteArray &body) const
{
    // Declared before decoding so that it is in scope throughout decodeUploadPayload. Demo uploads
    // pass through here as well, so they too need the clock.
    const DecodingTime decoding(required(m_c.clock, "ChatAttachmentsService: the clock").now());
    auto payload = decodeUploadPayload(body);
    if (!payload)
        return std::unexpected(ChatAttachmentError::decoding(payload.error()));
    return UploadResult{std::move(payload->message), std::move(payload->attachment)};
}

QCoro::Task<AttachmentResult<ChatAttachmentsService::UploadResult>>
ChatAttachmentsService::uploadAttachment(qint64 conversationId, QByteArray bytes, QString fileName,
                                         std::optional<QString> caption, QUuid clientRef)
{
    const InFlight counted(m_inFlight);
    QPointer<ChatAttachmentsService> self(this);
    // Written without braces and in lower case, so the same clientRef gives the same text on every
    // attempt.
    const QString reference = clientRef.toString(QUuid::WithoutBraces).toLower();
    // Taken from the name as the caller gave it, before it is cleaned for the request below.
    const QString mime = mimeType(fileName, bytes);

    if (demoActive()) {
        // As if a server took the file; the wait being cut short changes nothing.
        co_await QCoro::sleepFor(m_c.demoUploadDelay);
        // Asked before the demo store is touched, as the service may have closed during the delay.
        if (!self || self->m_closing)
            co_return std::unexpected(ChatAttachmentError::cancelled());
        const QByteArray answer =
            demoStore().uploadAttachment(conversationId, bytes, fileName, mime, caption, reference);
        co_return uploadResult(answer);
    }

    // A fresh UUID makes it practically impossible for the file's own bytes to contain the
    // boundary, which would end its part early.
    const QByteArray boundary = "ZQV-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    auto request = makeRequest(listPath(conversationId), uploadTimeout);
    if (!request)
        co_return std::unexpected(request.error());
    // Has to name the very boundary used to build the body, or the server cannot separate the
    // parts.
    request->setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    QString safeName = sanitizedFileName(fileName, u"bin"_s);
    // In a multipart header a double quote would end a quoted file name early, so quotes are taken
    // out of the name.
    safeName.remove(u'"');
    const QByteArray body = uploadBody(boundary, reference, caption, safeName, mime, bytes);

    // The limit applies to the server's answer, not to the file being sent.
    auto receiving = receive(send("POST", *request, body), maxInMemoryBytes);
    const TransferOutcome outcome = co_await receiving;
    if (!self || self->m_closing)
        co_return std::unexpected(ChatAttachmentError::cancelled());
    if (!outcome.status)
        co_return std::unexpected(noResponse(outcome));
    if (auto error = checkResponse(*outcome.status, outcome.body))
        co_return std::unexpected(*error);
    if (outcome.overLimit)
        co_return std::unexpected(ChatAttachmentError::badServerResponse());
    // The server had already answered with a success status, so the file may have been accepted
    // although this reports an error. Repeating with the same clientRef keeps the second send
    // recognisable.
    if (outcome.cutShort())
        co_return std::unexpected(cutShort(outcome));
    co_return uploadResult(outcome.body);
}

// ---- reset -----------------------------------------------------------------------------

void ChatAttachmentsService::reset()
{
    // Comes first: the downloads cancelled below compare their remembered generation with this one
    // when they resume, and must find it changed.
    ++m_generation;
    // Cancelled downloads resume right here and report the cancellation.
    const auto pending = std::exchange(m_downloads, {});
    // The map is already empty at this point, so the coroutines that resume here find no entry to
    // remove, and the local copy stays intact while it is walked.
    for (const auto &download : pending)
        download->cancel();
    m_files.clear();
    m_images.clear();
    // Back to unknown rather than false, so the next listing asks the server at once instead of
    // waiting out recheckAfter.
    setAvailable(std::nullopt);
    m_checkedAt = QDateTime();
    // The test for an empty name is essential: QDir takes an empty path as the current directory,
    // and the recursive removal would then delete that.
    if (const QString folder = downloadFolder(); !folder.isEmpty())
        QDir(folder).removeRecursively();
}
