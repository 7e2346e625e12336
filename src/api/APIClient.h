#pragma once

#include "api/APIEndpoint.h"
#include "api/APIError.h"
#include "api/APIResponse.h"
#include "api/JSONNormalizer.h"
#include "model/Console.h"
#include "model/ConversationMessage.h"
#include "model/DecodingTime.h"
#include "model/JsonPayload.h"
#include "platform/SignalWait.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class APICredentials;
class Clock;
class DemoMode;
class QNetworkAccessManager;
class StartGate;
class QNetworkReply;

template <typename T>
using APIResult = std::expected<T, APIError>;

// A reply's bytes and what they decode to; no value when they are the same
// bytes as the caller's last reply, which it has decoded already.
template <typename T>
struct Fresh {
    QByteArray body;
    std::optional<T> value;
};

// An HTTP status and the reply bytes, unparsed.
struct RawReply {
    int status = 0;
    QByteArray body;
};

// The one road to the backend's REST API: URL, bearer token, JSON body,
// console trace, status mapping, number normalisation and decoding; in demo
// mode the same calls are answered locally. Keeps nothing between calls: no
// cache, no retry, no token refresh. A request still under way when the
// client goes ends then, as cancelled (a transport error
// QNetworkReply::OperationCanceledError), and its reply is aborted.
class APIClient final : public QObject {
    Q_OBJECT

public:
    using QueryItems = QList<QPair<QString, QString>>;

    struct Config {
        // Read on every request. Unset: no token, the vendor's bare domain,
        // demo off; productionConfig() reads the credentials it is given (the
        // keychain's "auth_token" and server) and the demo switch.
        std::function<std::optional<QString>()> token;
        std::function<QString()> baseURL;
        std::function<bool()> demoActive;
        // Not owned; null makes the client its own.
        QNetworkAccessManager *network = nullptr;
        // Held: requests wait until it opens. Only for a client that lives
        // as long as the process (the application's).
        StartGate *startGate = nullptr;
        // TLS settings of every request (peer verification is forced on).
        std::optional<QSslConfiguration> tls;
        // Not owned. Dates the demo's answers and what a reply leaves
        // undated (a message without its time); those paths need it. It
        // also times the requests' deadlines (null: the system clock).
        Clock *clock = nullptr;
        // Qt's idle time-out: restarted by every byte, so a reply that
        // trickles in never reaches it.
        std::chrono::milliseconds timeout{60'000};
        // From sending to the last byte of the reply, whatever its pace; a
        // caller may ask for its own (the panel poll asks for less).
        std::chrono::milliseconds deadline{60'000};
        std::chrono::milliseconds demoDelay{120};
        std::chrono::milliseconds demoDataDelay{150};
        std::chrono::milliseconds demoUploadDelay{600};
        std::chrono::milliseconds uploadTimeout{120'000};
        // An upload's deadline: this, plus the time its body takes at
        // `uploadBytesPerSecond`.
        std::chrono::milliseconds uploadDeadline{60'000};
        qint64 uploadBytesPerSecond = 64 * 1024;
        // Replies at least this large are normalised and decoded off the
        // main thread.
        qsizetype offThreadDecodeBytes = 64 * 1024;
    };

    explicit APIClient(Config config, QObject *parent = nullptr);
    // The application's configuration: token and base address from the
    // credentials, the demo switch from `demo`, requests held by `startGate`,
    // the time from `clock`. All four must outlive the client.
    static Config productionConfig(const APICredentials &credentials, const DemoMode &demo, StartGate &startGate,
                                   Clock &clock);
    ~APIClient() override;

    // The whole reply body decoded as T (usually APIResponse<...>). A 2xx
    // reply that decodes is returned whatever its "success" says.
    template <typename T>
    [[nodiscard]] QCoro::Task<APIResult<T>> request(APIEndpoint endpoint, std::optional<QJsonObject> body = std::nullopt,
                                      std::optional<QMap<QString, QString>> query = std::nullopt);

    // As request<T> for a GET, but a reply byte for byte equal to `previous`
    // is not decoded again (a poll whose answer has not changed). A poll
    // passes the `deadline` its pace allows; unset: the configured one.
    template <typename T>
    [[nodiscard]] QCoro::Task<APIResult<Fresh<T>>>
    requestUnlessSame(APIEndpoint endpoint, QByteArray previous,
                      std::optional<std::chrono::milliseconds> deadline = std::nullopt);

    // Requests started and not yet answered (tests wait for none before
    // tearing the client down, so no caller is left suspended).
    int requestsInFlight() const { return m_inFlight; }

    // Status and bytes for any status but 401, untouched.
    [[nodiscard]] QCoro::Task<APIResult<RawReply>> requestData(APIEndpoint endpoint, std::optional<QJsonObject> body = std::nullopt);

    // One file (and an optional caption) as a multipart/form-data POST to the
    // endpoint's path; a 2xx envelope is returned whatever its "success"
    // says, 401 is unauthorized, every other status a server error with the
    // body's "error". A file name or media type that cannot be written into a
    // part header safely is refused before anything is sent.
    [[nodiscard]] QCoro::Task<APIResult<APIResponse<ConversationMessage>>>
    uploadMultipart(APIEndpoint endpoint, QByteArray data, QString fileName, QString mimeType,
                    std::optional<QString> caption);
    // Why a file name or media type cannot go into a part header (line
    // breaks, other control characters, a malformed media type); nothing
    // when both can.
    static std::optional<QString> multipartFieldProblem(const QString &fileName, const QString &mimeType);
    // The exact body of such an upload with `boundary` (without "--").
    static QByteArray multipartBody(const QByteArray &boundary, const QByteArray &data, const QString &fileName,
                                    const QString &mimeType, const std::optional<QString> &caption);

    // One item per entry, in the map's own order; nothing is encoded here.
    static QueryItems makeQueryItems(const QMap<QString, QString> &query);
    static QByteArray normalizedJSON(const QByteArray &bytes);
    // The date rule of every reply.
    [[nodiscard]] static Decoded<QDateTime> decodeDate(const QJsonValue &value);

    // Decodes a body as the client does after normalising it.
    template <typename T>
    [[nodiscard]] static Decoded<T> decodeBody(const QByteArray &bytes);

    // The URL a request for the endpoint goes to; nothing when it is not a
    // valid absolute URL.
    std::optional<QUrl> requestURL(const APIEndpoint &endpoint, const std::optional<QMap<QString, QString>> &query) const;

private:
    static bool mayCarryToken(const QUrl &url, const QUrl &base);
    static std::optional<QUrl> requestURL(const QString &base, const APIEndpoint &endpoint,
                                          const std::optional<QMap<QString, QString>> &query);
    // Sends and maps the status; on 2xx gives the reply bytes.
    [[nodiscard]] QCoro::Task<APIResult<RawReply>> send(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                          std::optional<QMap<QString, QString>> query, bool generic,
                                          std::chrono::milliseconds deadline);
    enum class ReplyEnd { finished, deadlinePassed, gone };
    // Waits for the reply to finish, aborting it once `deadline` has passed;
    // `gone` when the client or the reply went first. Every request goes
    // through here.
    [[nodiscard]] QCoro::Task<ReplyEnd> finishWithin(QNetworkReply *reply, std::chrono::milliseconds deadline);
    // The error of a request its deadline ended.
    static APIError deadlinePassed(std::chrono::milliseconds deadline);
    // The error of a request whose client (or network) went before its answer.
    static APIError closedBeforeAnswer();
    // The waits of a request other than for its reply; each ends false at
    // once when the client goes, so nothing of a gone client is touched
    // after them.
    [[nodiscard]] QCoro::Task<bool> startGateOpened();
    [[nodiscard]] QCoro::Task<bool> pause(std::chrono::milliseconds delay);
    template <typename T>
    [[nodiscard]] QCoro::Task<std::optional<T>> collect(QFuture<T> future);
    [[nodiscard]] static APIResult<RawReply> mapReply(QNetworkReply &reply, bool generic);
    // Nothing when the client went before the answer.
    QCoro::Task<std::optional<QByteArray>> demoReply(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                                     std::chrono::milliseconds delay);
    // A 2xx answer (or the demo's answer). Not APIResult<QByteArray>: g++ 12
    // cannot await an expected of a type with that many comparisons.
    [[nodiscard]] QCoro::Task<APIResult<RawReply>> fetch(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                                           std::optional<QMap<QString, QString>> query,
                                                           std::chrono::milliseconds deadline);
    template <typename T>
    [[nodiscard]] QCoro::Task<APIResult<T>> decode(APIEndpoint endpoint, QByteArray bytes);
    // One thread for every client's large decodes: each pooled thread that
    // decodes keeps a malloc arena of its own, megabytes apiece.
    static QThreadPool &decodePool();
    // The time a reply is decoded at, by the client's clock; none without one.
    std::optional<QDateTime> decodingTime() const;
    // decodeBody() with `at` as the time of decoding, when given.
    template <typename T>
    static Decoded<T> decodeBodyAt(const QByteArray &bytes, const std::optional<QDateTime> &at);

    // Counts one request for as long as its coroutine lives (a client gone
    // first counts no more).
    struct InFlight {
        explicit InFlight(APIClient &client)
            : c(&client)
        {
            ++client.m_inFlight;
        }
        ~InFlight()
        {
            if (c)
                --c->m_inFlight;
        }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
        QPointer<APIClient> c;
    };

    Config m_config;
    QNetworkAccessManager *m_network = nullptr;
    int m_inFlight = 0;
};

template <typename T>
Decoded<T> APIClient::decodeBody(const QByteArray &bytes)
{
    const auto value = normalizedJSONBody(bytes);
    if (!value)
        return std::unexpected(DecodingError{{}, QStringLiteral("la respuesta no es JSON válido")});
    return decodePayload<T>(*value);
}

template <typename T>
Decoded<T> APIClient::decodeBodyAt(const QByteArray &bytes, const std::optional<QDateTime> &at)
{
    if (!at)
        return decodeBody<T>(bytes);
    const DecodingTime decoding(*at);
    return decodeBody<T>(bytes);
}

template <typename T>
QCoro::Task<APIResult<T>> APIClient::request(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                             std::optional<QMap<QString, QString>> query)
{
    const InFlight counted(*this);
    auto fetching = fetch(endpoint, std::move(body), std::move(query), m_config.deadline);
    APIResult<RawReply> reply = co_await fetching;
    if (!reply) {
        APIResult<T> failed(std::unexpect, std::move(reply.error()));
        co_return failed;
    }
    auto decoding = decode<T>(endpoint, std::move(reply->body));
    APIResult<T> result = co_await decoding;
    co_return result;
}

template <typename T>
QCoro::Task<APIResult<Fresh<T>>> APIClient::requestUnlessSame(APIEndpoint endpoint, QByteArray previous,
                                                              std::optional<std::chrono::milliseconds> deadline)
{
    const InFlight counted(*this);
    auto fetching = fetch(endpoint, std::nullopt, std::nullopt, deadline.value_or(m_config.deadline));
    APIResult<RawReply> reply = co_await fetching;
    if (!reply) {
        APIResult<Fresh<T>> failed(std::unexpect, std::move(reply.error()));
        co_return failed;
    }
    Fresh<T> fresh;
    fresh.body = std::move(reply->body);
    if (!previous.isNull() && fresh.body == previous) {
        APIResult<Fresh<T>> same(std::move(fresh));
        co_return same;
    }
    auto decoding = decode<T>(endpoint, fresh.body);
    APIResult<T> decoded = co_await decoding;
    if (!decoded) {
        APIResult<Fresh<T>> failed(std::unexpect, std::move(decoded.error()));
        co_return failed;
    }
    fresh.value.emplace(std::move(*decoded));
    APIResult<Fresh<T>> result(std::move(fresh));
    co_return result;
}

template <typename T>
QCoro::Task<APIResult<T>> APIClient::decode(APIEndpoint endpoint, QByteArray bytes)
{
    // Large lists are normalised and decoded on the pool, not the main thread.
    // (Kept free of co_await inside expressions: g++ 12 mishandles those.)
    std::optional<Decoded<T>> decoded;
    const std::optional<QDateTime> at = decodingTime();
    if (bytes.size() >= m_config.offThreadDecodeBytes) {
        auto collecting =
            collect(QtConcurrent::run(&decodePool(), [bytes, at] { return decodeBodyAt<T>(bytes, at); }));
        decoded = co_await collecting;
        if (!decoded) {
            APIResult<T> closed(std::unexpect, closedBeforeAnswer());
            co_return closed;
        }
    } else {
        decoded.emplace(decodeBodyAt<T>(bytes, at));
    }
    APIResult<T> result = [&]() -> APIResult<T> {
        if (*decoded)
            return std::move(**decoded);
        if (m_config.demoActive())
            consolePrint(QStringLiteral("[DEMO] Decode error for ") + endpoint.path() + QStringLiteral(": ")
                         + decoded->error().description());
        else
            consolePrint(QStringLiteral("[API] <<< DECODE ERROR: ") + decoded->error().description());
        return std::unexpected(APIError::decodingError(decoded->error()));
    }();
    co_return result;
}

template <typename T>
QCoro::Task<std::optional<T>> APIClient::collect(QFuture<T> future)
{
    if (future.isFinished())
        co_return future.result();
    QFutureWatcher<T> watcher;
    SignalWait done(&watcher, &QFutureWatcherBase::finished, this);
    watcher.setFuture(future);
    const bool came = co_await done;
    if (!came)
        co_return std::nullopt;
    co_return future.result();
}
