#pragma once

#include "chat/ChatAttachment.h"
#include "chat/ChatAttachmentError.h"
#include "chat/data/AttachmentMime.h"
#include "model/ConversationMessage.h"
#include "model/LogEntry.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class ActivityLogManager;
class AttachmentDownload;
class Clock;
class DemoAttachmentStore;
class QNetworkAccessManager;
class QNetworkReply;
struct TransferOutcome;

template <typename T>
using AttachmentResult = std::expected<T, ChatAttachmentError>;

// The one client of the backend's attachment API ("/api/v2/"): whether the
// server offers it, listings page by page, downloads once per attachment into
// the private "wa-att" folder, pictures from a bounded memory cache, raw
// bytes for the voice-note player, and uploads. In demo mode every operation
// answers from the simulated backend and makes no request. Main thread only.
class ChatAttachmentsService final : public QObject {
    Q_OBJECT

public:
    // What an upload returns; either member may be absent.
    struct UploadResult {
        std::optional<ConversationMessage> message;
        std::optional<ChatAttachment> attachment;
    };

    // A file's bytes. A record rather than a bare QByteArray: awaiting a
    // task of std::expected<QByteArray, …> does not compile in debug builds
    // with g++ 12's library (its operator== recurses through QByteArray's).
    struct Bytes {
        QByteArray data;
    };

    // What the service asks the layers around it. Unset functions read as no
    // token, no backend address and demo off; a path that needs a missing
    // collaborator stops the program there.
    struct Collaborators {
        std::function<std::optional<QString>()> token;
        // "https://" + the backend's host; the "/api/v2/" paths go after it.
        std::function<QString()> baseURL;
        std::function<bool()> demoActive;
        // Not owned; null makes the service its own, without a cache.
        QNetworkAccessManager *network = nullptr;
        // TLS settings of every request (peer verification stays on).
        std::optional<QSslConfiguration> tls;
        const Clock *clock = nullptr;
        ActivityLogManager *log = nullptr;
        // The demo backend's store; demo operations need it.
        DemoAttachmentStore *demoStore = nullptr;
        std::chrono::milliseconds demoUploadDelay{500};
        // What a download without a stated size may bring: the channel's
        // largest file of its kind (media, or documents and the rest).
        qint64 mediaDownloadLimit = whatsAppMediaBytes;
        qint64 documentDownloadLimit = whatsAppDocumentBytes;
    };

    static constexpr QLatin1StringView capabilityHeader{"X-ZQ-API"};
    static constexpr std::chrono::seconds recheckAfter{600};
    static constexpr std::chrono::seconds listTimeout{20};
    static constexpr std::chrono::seconds imageTimeout{60};
    static constexpr std::chrono::seconds dataTimeout{120};
    static constexpr std::chrono::seconds uploadTimeout{180};
    static constexpr std::chrono::seconds downloadTimeout{300};
    // The largest body ever held in memory: raw bytes, pictures, listings and
    // upload answers alike, counted as they arrive.
    static constexpr qint64 maxInMemoryBytes = 20 * 1024 * 1024;
    static constexpr qint64 imageCacheBytes = 48 * 1024 * 1024;
    // How far past its stated size a download may run before it is stopped.
    static constexpr qint64 downloadSlack = 16 * 1024;

    // Without collaborators: enough for what unlinking asks (reset).
    explicit ChatAttachmentsService(QObject *parent = nullptr);
    explicit ChatAttachmentsService(Collaborators collaborators, QObject *parent = nullptr);
    ~ChatAttachmentsService() override;

    // Absent while unknown; true or false once a listing's answer said.
    std::optional<bool> available() const { return m_available; }
    QDateTime checkedAt() const { return m_checkedAt; }

    // "wa-att" in the chat's private temporary folder.
    static QString downloadFolder();

    // A request for `path` under the backend's address, with "Accept" and the
    // bearer token; the "url" error when the path or address is refused.
    AttachmentResult<QNetworkRequest> makeRequest(const QString &path, std::chrono::milliseconds timeout) const;
    // The API's error for a status outside 200-299; nothing otherwise.
    static std::optional<ChatAttachmentError> checkResponse(int status, const QByteArray &body);

    // The conversation's attachments, earlier than a message when given;
    // nothing when the API is unavailable or anything failed.
    [[nodiscard]] QCoro::Task<std::optional<QList<ChatAttachment>>>
    listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId = std::nullopt);

    // The path of a local copy, downloaded once however many ask at once.
    [[nodiscard]] QCoro::Task<AttachmentResult<QString>> download(ChatAttachment attachment);
    // The decoded picture (or its thumbnail), from the cache when there.
    [[nodiscard]] QCoro::Task<AttachmentResult<QImage>> image(ChatAttachment attachment, bool thumbnail);
    // The most bytes a download of the attachment may bring: its stated size
    // (at most the channel's largest file) and downloadSlack, or the
    // channel's limit for its kind without one.
    qint64 downloadLimit(const ChatAttachment &attachment) const;
    // The file's bytes; stopped past downloadLimit, as a download is, and
    // refused past maxInMemoryBytes.
    [[nodiscard]] QCoro::Task<AttachmentResult<Bytes>> data(ChatAttachment attachment);

    // Sends a file into a conversation as a multipart POST; `clientRef`
    // makes a repeated send recognisable.
    [[nodiscard]] QCoro::Task<AttachmentResult<UploadResult>>
    uploadAttachment(qint64 conversationId, QByteArray bytes, QString fileName, std::optional<QString> caption,
                     QUuid clientRef);

    // Cancels downloads in flight, forgets files, pictures and availability
    // and deletes the download folder.
    void reset();

    // Bumped by reset(); work finishing under an older value is discarded.
    quint64 generation() const { return m_generation; }
    // Requests and downloads under way (tests wait for none before teardown).
    int inFlight() const { return *m_inFlight; }
    bool hasCachedImage(const QString &key) const { return m_images.contains(key); }

Q_SIGNALS:
    void availableChanged();

private:
    // Counts one operation for as long as its coroutine lives; the count is
    // shared so that a coroutine ending after the service does not touch it.
    struct InFlight {
        explicit InFlight(std::shared_ptr<int> count) : n(std::move(count)) { ++*n; }
        ~InFlight() { --*n; }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
        std::shared_ptr<int> n;
    };

    bool demoActive() const;
    DemoAttachmentStore &demoStore() const;
    // Sends and keeps the reply reachable, so closing the service can stop it.
    QNetworkReply *send(const QByteArray &method, const QNetworkRequest &request, const QByteArray &body = {});
    // A response whatever its status (even past `limit`: see overLimit);
    // errors only when none arrived: a refused path, the transport, closing.
    [[nodiscard]] QCoro::Task<AttachmentResult<TransferOutcome>> fetch(QString path, std::chrono::milliseconds timeout,
                                                                      qint64 limit);
    [[nodiscard]] QCoro::Task<AttachmentResult<QString>> runDownload(ChatAttachment attachment,
                                                                     std::optional<QNetworkRequest> request,
                                                                     std::shared_ptr<AttachmentDownload> pending);
    [[nodiscard]] QCoro::Task<AttachmentResult<QImage>> decodeAndCache(QByteArray bytes, QString key);
    AttachmentResult<UploadResult> uploadResult(const QByteArray &body) const;
    void setAvailable(std::optional<bool> available);
    void logInfo(const QString &message) const;
    void log(const QString &message, LogEntry::LogLevel level) const;

    Collaborators m_c;
    QNetworkAccessManager *m_network = nullptr;
    QList<QPointer<QNetworkReply>> m_replies;
    std::optional<bool> m_available;
    QDateTime m_checkedAt;
    QCache<QString, QImage> m_images;
    QHash<qint64, QString> m_files;
    QHash<qint64, std::shared_ptr<AttachmentDownload>> m_downloads;
    quint64 m_generation = 0;
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
    bool m_closing = false;
};
