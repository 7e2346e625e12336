#include "api/APIClient.h"

#include "api/APICredentials.h"
#include "api/DemoMode.h"
#include "model/BackendDate.h"
#include "platform/Clock.h"
#include "platform/OwnedReply.h"
#include "platform/Required.h"
#include "platform/StartGate.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {


QString appendEncodedQuery(QString query, const APIClient::QueryItems &items)
{
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += u'&';
        // Each name and value arrives as one item, "&", "=" and "+" included.
        query += QString::fromLatin1(QUrl::toPercentEncoding(name));
        query += u'=';
        query += QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return query;
}

} // namespace

// The token only ever travels over https to the host the request was built
// for; anything else goes out without it.
bool APIClient::mayCarryToken(const QUrl &url, const QUrl &base)
{
    return url.scheme() == u"https"_s && base.scheme() == u"https"_s && !url.host().isEmpty()
        && url.host() == base.host() && url.port(443) == base.port(443);
}

APIClient::APIClient(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    if (!m_config.token)
        m_config.token = [] { return std::optional<QString>(); };
    if (!m_config.baseURL)
        m_config.baseURL = [] { return APIEndpoint::baseURL(nullptr); };
    if (!m_config.demoActive)
        m_config.demoActive = [] { return false; };
    // Peer verification stays on whatever configuration a caller passes.
    if (m_config.tls)
        m_config.tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_network = m_config.network;
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // No response cache at all.
        m_network->setCache(nullptr);
    }
}

APIClient::~APIClient() = default;

APIClient::Config APIClient::productionConfig(const APICredentials &credentials, const DemoMode &demo,
                                              StartGate &startGate, Clock &clock)
{
    Config config;
    config.clock = &clock;
    config.token = [&credentials] { return credentials.bearerToken(); };
    config.baseURL = [&credentials] { return APIEndpoint::baseURL(&credentials); };
    config.demoActive = [&demo] { return demo.isActive(); };
    config.startGate = &startGate;
    return config;
}

APIClient::QueryItems APIClient::makeQueryItems(const QMap<QString, QString> &query)
{
    QueryItems items;
    items.reserve(query.size());
    for (auto it = query.constBegin(); it != query.constEnd(); ++it)
        items.push_back({it.key(), it.value()});
    return items;
}

QByteArray APIClient::normalizedJSON(const QByteArray &bytes)
{
    return ::normalizedJSON(bytes);
}

Decoded<QDateTime> APIClient::decodeDate(const QJsonValue &value)
{
    return decodeBackendDate(value);
}

std::optional<QUrl> APIClient::requestURL(const APIEndpoint &endpoint,
                                          const std::optional<QMap<QString, QString>> &query) const
{
    return requestURL(m_config.baseURL(), endpoint, query);
}

std::optional<QUrl> APIClient::requestURL(const QString &base, const APIEndpoint &endpoint,
                                          const std::optional<QMap<QString, QString>> &query)
{
    const QString text = base + u"/api"_s + endpoint.path();
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (query) {
        QUrl extended = url;
        extended.setQuery(appendEncodedQuery(url.query(QUrl::FullyEncoded), makeQueryItems(*query)),
                          QUrl::StrictMode);
        if (extended.isValid())
            url = extended;
    }
    return url;
}

QCoro::Task<std::optional<QByteArray>> APIClient::demoReply(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                                            std::chrono::milliseconds delay)
{
    // A short pause so the app behaves as if a server answered. The answer is
    // made at once (here, or by the worker for a slow one) and the pause's
    // end collects it: one wake-up of this thread per request, not one for
    // the pause and one for the answer.
    auto answer = DemoMode::cannedResponseAsync(endpoint, body, required(m_config.clock, "APIClient: clock").now());
    auto pausing = pause(delay);
    const bool paused = co_await pausing;
    if (!paused)
        co_return std::nullopt;
    auto collecting = collect(std::move(answer));
    std::optional<QByteArray> bytes = co_await collecting;
    co_return bytes;
}

QCoro::Task<bool> APIClient::pause(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    SignalWait elapsed(&timer, &QTimer::timeout, this);
    timer.start(delay);
    const bool came = co_await elapsed;
    co_return came;
}

QCoro::Task<bool> APIClient::startGateOpened()
{
    StartGate *const gate = m_config.startGate;
    if (!gate || gate->isOpen())
        co_return true;
    SignalWait opening(gate, &StartGate::opened, this);
    const bool came = co_await opening;
    co_return came;
}

std::optional<QDateTime> APIClient::decodingTime() const
{
    if (!m_config.clock)
        return std::nullopt;
    return m_config.clock->now();
}

QThreadPool &APIClient::decodePool()
{
    // Never deleted: a decode may still be queued at exit.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QCoro::Task<APIResult<RawReply>> APIClient::fetch(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                                  std::optional<QMap<QString, QString>> query,
                                                  std::chrono::milliseconds deadline)
{
    if (m_config.demoActive()) {
        auto pending = demoReply(std::move(endpoint), std::move(body), m_config.demoDelay);
        std::optional<QByteArray> bytes = co_await pending;
        if (!bytes) {
            APIResult<RawReply> closed(std::unexpect, closedBeforeAnswer());
            co_return closed;
        }
        APIResult<RawReply> answered(std::in_place, RawReply{200, std::move(*bytes)});
        co_return answered;
    }
    auto pending = send(std::move(endpoint), std::move(body), std::move(query), true, deadline);
    APIResult<RawReply> reply = co_await pending;
    co_return reply;
}

QCoro::Task<APIResult<RawReply>> APIClient::requestData(APIEndpoint endpoint, std::optional<QJsonObject> body)
{
    const InFlight counted(*this);
    if (m_config.demoActive()) {
        auto pending = demoReply(endpoint, std::move(body), m_config.demoDataDelay);
        std::optional<QByteArray> bytes = co_await pending;
        if (!bytes) {
            APIResult<RawReply> closed(std::unexpect, closedBeforeAnswer());
            co_return closed;
        }
        APIResult<RawReply> result(std::in_place, RawReply{200, std::move(*bytes)});
        co_return result;
    }
    auto pending = send(std::move(endpoint), std::move(body), std::nullopt, false, m_config.deadline);
    APIResult<RawReply> result = co_await pending;
    co_return result;
}

QCoro::Task<APIClient::ReplyEnd> APIClient::finishWithin(QNetworkReply *reply, std::chrono::milliseconds deadline)
{
    // Qt's own time-out only notices silence; this one counts from the
    // start, so a reply dribbling in a few bytes at a time ends too.
    Clock &clock = m_config.clock ? *m_config.clock : Clock::system();
    auto passed = std::make_shared<bool>(false);
    TimerHandle timer = clock.after(deadline, reply, [reply, passed] {
        *passed = true;
        reply->abort();
    });
    bool finished = reply->isFinished();
    if (!finished) {
        SignalWait waiting(reply, &QNetworkReply::finished, this);
        finished = co_await waiting;
    }
    timer.cancel();
    if (!finished)
        co_return ReplyEnd::gone;
    co_return *passed ? ReplyEnd::deadlinePassed : ReplyEnd::finished;
}

APIError APIClient::deadlinePassed(std::chrono::milliseconds deadline)
{
    consolePrint(u"[API] <<< TIMEOUT after "_s + QString::number(deadline.count()) + u" ms"_s);
    return APIError::transport(TransportError{QNetworkReply::TimeoutError,
                                              u"No complete reply within "_s + QString::number(deadline.count())
                                                  + u" ms"_s});
}

APIError APIClient::closedBeforeAnswer()
{
    return APIError::transport(
        TransportError{QNetworkReply::OperationCanceledError, u"Ended before its answer: the client or its network went"_s});
}

QCoro::Task<APIResult<RawReply>> APIClient::send(APIEndpoint endpoint, std::optional<QJsonObject> body,
                                                 std::optional<QMap<QString, QString>> query, bool generic,
                                                 std::chrono::milliseconds deadline)
{
    auto opening = startGateOpened();
    const bool open = co_await opening;
    if (!open) {
        APIResult<RawReply> closed(std::unexpect, closedBeforeAnswer());
        co_return closed;
    }
    // One read of the base address serves both the URL and the token check.
    const QString base = m_config.baseURL();
    const auto url = requestURL(base, endpoint, query);
    if (!url) {
        APIResult<RawReply> invalid(std::unexpect, APIError::invalidURL());
        co_return invalid;
    }

    QNetworkRequest request(*url);
    request.setTransferTimeout(int(m_config.timeout.count()));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects may only stay on the same origin, so the token cannot follow
    // one to another host or down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_config.tls)
        request.setSslConfiguration(*m_config.tls);
    if (const auto token = m_config.token()) {
        if (mayCarryToken(*url, QUrl(base)))
            request.setRawHeader("Authorization", (u"Bearer "_s + *token).toUtf8());
    }

    QByteArray payload;
    const bool withBody = body && endpoint.carriesBody();
    if (withBody)
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    const QByteArray method = endpoint.methodName();
    consolePrint(u"[API] >>> "_s + QString::fromLatin1(method) + u' ' + url->toString(QUrl::FullyEncoded));

    QNetworkReply *sent = nullptr;
    switch (endpoint.method()) {
    case APIEndpoint::Method::get:
        sent = m_network->get(request);
        break;
    case APIEndpoint::Method::post:
        sent = m_network->post(request, payload);
        break;
    case APIEndpoint::Method::put:
        sent = m_network->put(request, payload);
        break;
    }
    const OwnedReply reply(sent);
    auto finishing = finishWithin(sent, deadline);
    const ReplyEnd end = co_await finishing;
    if (end == ReplyEnd::gone || !reply) {
        APIResult<RawReply> closed(std::unexpect, closedBeforeAnswer());
        co_return closed;
    }
    if (end == ReplyEnd::deadlinePassed) {
        APIResult<RawReply> late(std::unexpect, deadlinePassed(deadline));
        co_return late;
    }
    APIResult<RawReply> result = mapReply(*reply, generic);
    co_return result;
}

APIResult<RawReply> APIClient::mapReply(QNetworkReply &reply, bool generic)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        if (reply.error() != QNetworkReply::NoError)
            return std::unexpected(APIError::transport(TransportError{reply.error(), reply.errorString()}));
        return std::unexpected(APIError::noData());
    }
    // A connection lost mid-body leaves a status but only part of the reply:
    // that is no answer, not a short one. (A refused redirect keeps its status.)
    if (const QNetworkReply::NetworkError error = reply.error();
        error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError
        && error != QNetworkReply::TooManyRedirectsError && error != QNetworkReply::InsecureRedirectError)
        return std::unexpected(APIError::transport(TransportError{error, reply.errorString()}));
    const int status = statusAttribute.toInt();
    QByteArray bytes = reply.readAll();

    if (!generic) {
        consolePrint(u"[API] <<< "_s + QString::number(status) + u" ("_s + QString::number(bytes.size())
                     + u" bytes)"_s);
        if (status == 401)
            return std::unexpected(APIError::unauthorized());
        return RawReply{status, std::move(bytes)};
    }

    consolePrint(u"[API] <<< Status: "_s + QString::number(status));
    if (status >= 200 && status <= 299)
        return RawReply{status, std::move(bytes)};
    if (status == 429)
        return std::unexpected(APIError::rateLimited());
    if (status == 401)
        return std::unexpected(APIError::unauthorized());
    std::optional<QString> message;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        if (o.value(u"message"_s).isString())
            message = o.value(u"message"_s).toString();
        else if (o.value(u"error"_s).isString())
            message = o.value(u"error"_s).toString();
    }
    return std::unexpected(APIError::serverError(status, std::move(message)));
}
