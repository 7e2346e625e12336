#pragma once

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The bytes of a remote resource and the type its server named.
struct RemoteData {
    QByteArray body;
    QString mimeType;
};

enum class RemoteFetchError {
    refused,    // not an https address with a host
    tooLarge,   // more bytes arrived than allowed
    httpStatus, // an answer outside 200-299
    transport,  // no answer: connection, TLS, time-out
};

// The one loader of pictures and media by address (avatars, chat pictures,
// remote voice notes). Only https addresses with a host are fetched. Every
// body is counted as it arrives and cut off at its cap; pictures are decoded
// off the UI thread and kept in a memory cache bounded by their decoded size.
// A failed picture is not asked again for a while. Main thread only.
class RemoteImages final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 5 * 1024 * 1024;
    static constexpr int maxEdge = 1024;

    struct Options {
        // TLS settings of every request (peer verification stays on).
        std::optional<QSslConfiguration> tls;
        // When a failed address is remembered until; needed once one fails.
        const Clock *clock = nullptr;
        std::chrono::milliseconds timeout{60'000};
        // Decoded bytes the cache may hold.
        qint64 cacheBytes = 64 * 1024 * 1024;
        // How long a failed address is answered as failed without a request.
        std::chrono::seconds failureMemory{300};
    };

    explicit RemoteImages(QNetworkAccessManager &network, QObject *parent = nullptr);
    RemoteImages(QNetworkAccessManager &network, Options options, QObject *parent = nullptr);

    static bool isLoadable(const QUrl &url);
    // Calls `done` with the picture, or a null image when it cannot be had;
    // never calls back once `context` is gone.
    void load(const QUrl &url, QObject *context, std::function<void(const QImage &)> done);

    // The bytes at an https address, never cached, at most `limit` of them.
    [[nodiscard]] QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetch(QUrl url, qint64 limit);

    bool isCached(const QUrl &url) const { return m_cache.contains(url); }
    // Decoded bytes held by the cache now.
    qint64 cachedBytes() const { return m_cache.totalCost(); }

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage &)> done;
    };
    QNetworkRequest request(const QUrl &url) const;
    void finish(const QUrl &url, QNetworkReply *reply, bool overLimit);
    void deliver(const QUrl &url, const QImage &image);
    bool failedRecently(const QUrl &url) const;

    QNetworkAccessManager &m_network;
    Options m_options;
    const Clock *m_clock;
    QCache<QUrl, QImage> m_cache;
    QHash<QUrl, QDateTime> m_failedAt;
    QHash<QUrl, std::vector<Waiter>> m_waiting;
};
