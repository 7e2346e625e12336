/*
 * Serves a tenant's backend over HTTP or HTTPS on the local machine, with hooks to force, hold,
 * stall or damage answers. handleRequest() records a request, asks scheduledFault() for a fault,
 * lets answer() build the reply, then sends it at once, in part, late, or on releaseHeld().
 * answer() tries forced replies first, then the /sim/ paths, pairing, attachments and the REST
 * API. The pairing calls and the REST API share the current tokens, so a refresh or rotation
 * changes which bearer token is accepted next. The per-route tables use routeKey() strings as
 * keys. Call start() or startPlain() before using host(), which needs the bound port.
 */
#include "BackendSim.h"

#include "api/APIEndpoint.h"
#include "api/CannedResponses.h"
#include "api/DemoMode.h"
#include "demo/SimulatedBackends.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// The buffer starts uninitialised and is filled in whole 32-bit words, so the size must be a
// multiple of 4. For 16 bytes that is 4 words and 32 hex characters.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

BackendSim::Reply json(int status, const QJsonObject &object)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json")};
}

// The names are compared as plain bytes in provisioning() and endpointFor(). Methods without a
// case here share "OTHER", which none of the pairing actions accept.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}


// Which endpoint case a REST request is, found by building every case with
// recognisable placeholder arguments and lining its path and query up with
// the request's. Nothing when no case fits.
std::optional<APIEndpoint> matchEndpoint(const QByteArray &method, const QUrl &url);

} // namespace

// Works backwards from the endpoint definitions, so there is no separate route table to keep in
// step with APIEndpoint. The host is ignored; the method, path and query items decide.
std::optional<APIEndpoint> BackendSim::endpointFor(const QByteArray &method, const QUrl &url)
{
    const QString path = url.path();
    if (!path.startsWith(u"/api/"_s))
        return std::nullopt;
    // Drops "/api" but keeps the slash after it: "/api/calls/7" becomes "/calls/7".
    const QString tail = path.mid(4);
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Exact shapes first; then shapes the request extends with extra items,
    // the one that reads most of the request's items winning
    // ("action=conversations&status=closed&channel=voice" is the filtered
    // list, not the plain one with extras).
    std::optional<APIEndpoint> best;
    // Starts below zero so that a shape with no query items can still win the extended pass.
    qsizetype bestItems = -1;
    // The first pass needs equal item counts and returns on its first fit. The second runs only
    // when that found nothing, and remembers the best candidate instead of returning.
    for (const bool extended : {false, true})
    for (int k = 0; k < APIEndpoint::caseCount; ++k) {
        const auto kind = APIEndpoint::Case(k);
        const auto params = APIEndpoint::parameters(kind);
        // Only the last parameter is checked for being optional. Such a case is tried twice, first
        // with the argument and then without it, because leaving it out may change the shape.
        const bool hasOptional = !params.empty()
            && (params.back().type == APIEndpoint::ParamType::optionalInteger
                || params.back().type == APIEndpoint::ParamType::optionalText);
        for (int variant = 0; variant < (hasOptional ? 2 : 1); ++variant) {
            std::vector<APIEndpoint::Arg> placeholders;
            // Placeholders differ by position so that bind can tell which argument a value belongs
            // to: parameter 1 is 900000002 as an integer or "§P1" as text.
            for (std::size_t i = 0; i < params.size(); ++i) {
                const bool omitted = variant == 1 && i + 1 == params.size();
                const bool integer = params[i].type == APIEndpoint::ParamType::integer
                    || params[i].type == APIEndpoint::ParamType::optionalInteger;
                if (omitted)
                    placeholders.emplace_back();
                else if (integer)
                    placeholders.emplace_back(qint64(900000001 + i));
                else
                    placeholders.emplace_back(u"\u00a7P"_s + QString::number(i));
            }
            const auto shape = APIEndpoint::make(kind, placeholders);
            if (!shape || shape->methodName() != method)
                continue;
            // The scheme and host only make the shape a complete URL, so that its path and query
            // are split and decoded by the same rules as the request's.
            const QUrl shapeUrl(u"https://x/api"_s + shape->path());
            const auto shapeItems = QUrlQuery(shapeUrl).queryItems(QUrl::FullyDecoded);
            if (extended ? shapeItems.size() > items.size() : shapeItems.size() != items.size())
                continue;
            // An omitted optional argument is never bound, so its entry keeps the default value
            // that was also used to build the shape.
            std::vector<APIEndpoint::Arg> args(params.size());
            // Compares one piece of the shape with one piece of the request. A placeholder stores
            // the request's value in args, and other text must be equal. An integer placeholder
            // refuses text that does not parse, so "abc" in place of 900000001 rules the shape
            // out, while a text placeholder takes whatever is there.
            const auto bind = [&](const QString &pattern, const QString &actual) {
                for (std::size_t i = 0; i < params.size(); ++i) {
                    if (const auto *n = std::get_if<qint64>(&placeholders[i]); n && pattern == QString::number(*n)) {
                        bool ok = false;
                        const qint64 v = actual.toLongLong(&ok);
                        if (!ok)
                            return false;
                        args[i] = v;
                        return true;
                    }
                    if (const auto *t = std::get_if<QString>(&placeholders[i]); t && pattern == *t) {
                        args[i] = actual;
                        return true;
                    }
                }
                return pattern == actual;
            };
            const QString shapeTail = shapeUrl.path().mid(4);
            // Only the last path segment may hold an argument. A shape "/calls/900000001" fits
            // "/calls/7" because both have two slashes and the same "/calls" before the last one,
            // and bind then reads 7.
            bool fits = shapeTail == tail
                || (shapeTail.count(u'/') == tail.count(u'/') && shapeTail.section(u'/', 0, -2) == tail.section(u'/', 0, -2)
                    && bind(shapeTail.section(u'/', -1), tail.section(u'/', -1)));
            // Items are compared by position, so the request must list them in the shape's order,
            // and extra ones can only follow at the end.
            for (qsizetype i = 0; fits && i < shapeItems.size(); ++i)
                fits = shapeItems[i].first == items[i].first && bind(shapeItems[i].second, items[i].second);
            if (!fits)
                continue;
            if (!extended)
                return APIEndpoint::make(kind, std::move(args));
            // The strict comparison keeps the earlier case on a tie. With three request items, a
            // shape reading all three replaces one that read only the first.
            if (shapeItems.size() > bestItems) {
                bestItems = shapeItems.size();
                best = APIEndpoint::make(kind, std::move(args));
            }
        }
    }
    return best;
}

namespace {

std::optional<APIEndpoint> matchEndpoint(const QByteArray &method, const QUrl &url)
{
    return BackendSim::endpointFor(method, url);
}

} // namespace

// Header names are matched without regard to case, as HTTP requires, and the first of several
// equal names wins. A missing header and an empty one both give an empty value; hasHeader() tells
// them apart.
QByteArray BackendSim::RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool BackendSim::RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// m_server stays empty here, so serverObject() builds its addresses from the port in use unless
// setServer() supplies others.
BackendSim::BackendSim(QObject *parent)
    : QAbstractHttpServer(parent)
{
    // Answers the rest of the API from the same simulated backends as demo mode.
    demo::installSimulatedBackends();
    m_authToken = randomHex(16);
    m_refreshToken = randomHex(16);
    m_user = QJsonObject{
        {u"id"_s, 7},
        {u"tenant_id"_s, 3},
        {u"email"_s, u"ana@tenant.example"_s},
        {u"name"_s, u"Ana Prueba"_s},
        {u"role"_s, u"agent"_s},
        {u"extension_number"_s, u"201"_s},
        {u"status"_s, u"online"_s},
    };
    m_sip = QJsonObject{
        {u"extension_number"_s, u"201"_s},
        {u"username"_s, u"3*201"_s},
        {u"password"_s, u"sim-sip-password"_s},
        {u"domain"_s, u"127.0.0.1"_s},
        {u"port"_s, 5060},
        {u"transport"_s, u"UDP"_s},
        {u"display_name"_s, u"Ana Prueba"_s},
    };
    m_tenant = QJsonObject{{u"id"_s, 3}, {u"name"_s, u"Tenant de prueba"_s}, {u"slug"_s, u"prueba"_s}};
}

// Defined here because the header only forward-declares QHttpServerResponder, and destroying the
// held responders needs the complete type.
BackendSim::~BackendSim() = default;

bool BackendSim::start(const QSslCertificate &certificate, const QSslKey &key, quint16 port)
{
    // TLS has to be set up before listen(), which decides then what kind of server accepts the
    // connections.
    sslSetup(certificate, key);
    // listen() returns the port it bound, or 0 on failure. With port 0 requested, this is where
    // the port picked by the system becomes known.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

bool BackendSim::startPlain(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QString BackendSim::host() const
{
    return u"127.0.0.1:"_s + QString::number(m_port);
}

// Tests must pass route names in this form to the hooks and counters. Other query items are
// dropped, so "/api/x.php?action=list&page=2" and the same request with page=3 share one route,
// "/api/x.php?action=list".
QString BackendSim::routeKey(const QUrl &url)
{
    const QString action = QUrlQuery(url).queryItemValue(u"action"_s, QUrl::FullyDecoded);
    if (action.isEmpty())
        return url.path();
    return url.path() + u"?action="_s + action;
}

void BackendSim::setTokens(const QString &authToken, const QString &refreshToken)
{
    m_authToken = authToken;
    m_refreshToken = refreshToken;
}

void BackendSim::rotateTokens()
{
    m_authToken = randomHex(16);
    m_refreshToken = randomHex(16);
}

// An empty argument means the latest code. The pointer leads into m_codes, so it must not be kept
// across requestCode(), whose append can move the entries.
BackendSim::Code *BackendSim::findCode(const QString &code)
{
    const QString wanted = code.isEmpty() ? m_lastCode : code;
    for (Code &c : m_codes) {
        if (c.code == wanted)
            return &c;
    }
    return nullptr;
}

// Only a waiting code can be activated, so a second call for the same code returns false.
// cancelCode() and expireCode() have no such condition and overwrite whatever status is there.
bool BackendSim::activateCode(const QString &code)
{
    Code *c = findCode(code);
    if (!c || c->status != u"waiting"_s)
        return false;
    c->status = u"activated"_s;
    return true;
}

bool BackendSim::cancelCode(const QString &code)
{
    Code *c = findCode(code);
    if (!c)
        return false;
    c->status = u"cancelled"_s;
    return true;
}

bool BackendSim::expireCode(const QString &code)
{
    Code *c = findCode(code);
    if (!c)
        return false;
    c->status = u"expired"_s;
    return true;
}

// These replies are looked up in rest(), after the bearer check, so they do not affect pairing or
// attachment paths and a wrong token still gets 401. Setting a route again replaces its reply.
void BackendSim::setReply(const QString &route, const Reply &reply)
{
    m_replies.insert(route, reply);
}

void BackendSim::clearReply(const QString &route)
{
    m_replies.remove(route);
}

// Unlike setReply(), this is applied at the top of answer(), before routing and token checks, so
// it covers pairing and /sim/ paths too.
void BackendSim::forceStatus(const QString &route, int status, const QByteArray &body, int times)
{
    m_forced.insert(route, Forced{status, body, times});
}

void BackendSim::clearForcedStatus(const QString &route)
{
    m_forced.remove(route);
}

void BackendSim::stallRoute(const QString &route, bool stall)
{
    if (stall)
        m_stalled.insert(route);
    else
        m_stalled.remove(route);
}

// Clears only the counts and the kept requests. Fault counts, uploads, held answers and forced
// replies stay as they are.
void BackendSim::clearRecords()
{
    m_counts.clear();
    m_requests.clear();
    m_total = 0;
}

// Returns true on every path, which tells the base class that the request is dealt with, even when
// the answer comes later or not at all.
bool BackendSim::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded{methodName(request.method()), routeKey(request.url()), request.url(),
                             request.headers(), request.body()};
    // Counting comes before stalls and faults, so a test can see that a request arrived even if it
    // was never answered.
    m_counts[recorded.route] += 1;
    ++m_total;
    if (m_recordRequests)
        m_requests.push_back(recorded);
    // No responder is made, so the connection stays open and silent. Stalled requests also skip
    // scheduledFault().
    if (m_stalled.contains(recorded.route))
        return true;

    const std::optional<Fault> fault = scheduledFault(recorded);
    // The client may disconnect before a queued or timed callback runs; the QPointer then reads as
    // null instead of dangling.
    const QPointer<QTcpSocket> connection(socket);
    if (fault == Fault::outage) {
        // Closed after this request's handling has unwound.
        QMetaObject::invokeMethod(this, [connection] { if (connection) connection->abort(); }, Qt::QueuedConnection);
        return true;
    }
    // The answer is built even when a fault then replaces it, so its side effects stand: a refused
    // refresh_token request has still changed the token, and a forced reply has still been counted
    // down.
    Reply reply = answer(recorded);
    QHttpServerResponder responder = makeResponder(request, socket);
    if (fault == Fault::refused)
        reply = json(500, {{u"success"_s, false}, {u"message"_s, u"Error interno del servidor"_s}});
    else if (fault == Fault::malformed)
        reply = {200, QByteArrayLiteral("{\"success\":true,\"data\":{\"extensions\":[{\"number\":\"10"),
                 QByteArrayLiteral("application/json")};
    if (fault == Fault::cut) {
        // The head promises the whole body; half of it comes, then the end.
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
        // Integer division rounds down, so a 101-byte body sends 50 bytes. The Content-Length of
        // 101 is what lets the client notice the loss.
        responder.writeBody(reply.body.left(reply.body.size() / 2));
        // disconnectFromHost() lets pending data go out before closing, whereas the abort() used
        // for an outage discards it.
        QMetaObject::invokeMethod(
            this, [connection] { if (connection) connection->disconnectFromHost(); }, Qt::QueuedConnection);
        return true;
    }
    if (fault == Fault::trickle) {
        // The head promises the whole body, which then dribbles in.
        auto slow = std::make_shared<QHttpServerResponder>(std::move(responder));
        // The responder now has shared ownership because trickle() goes on using it from timer
        // callbacks after this function has returned.
        slow->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        slow->writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
        for (const auto &[name, value] : reply.headers)
            slow->writeHeader(name, value);
        slow->writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
        trickle(connection, std::move(slow), reply.body, 0);
        return true;
    }
    // The reply was built above, so a late answer shows the state at the time of the request, not
    // at the time of sending.
    if (fault == Fault::late) {
        auto late = std::make_shared<Held>(
            Held{socket, std::make_unique<QHttpServerResponder>(std::move(responder)), reply});
        ++m_lateInFlight;
        // The in-flight count drops when the delay ends, whether or not the client is still there
        // to get the answer.
        clock().after(m_faults.lateBy, this, [this, late] {
            --m_lateInFlight;
            if (late->socket)
                writeReply(*late->responder, late->reply);
        });
        return true;
    }
    // Cut, trickled and late answers have returned by now and use up no hold; refused and
    // malformed ones can be held. With holdReplies(route, 2), the first request leaves 1, the
    // second removes the entry, and the third is answered at once.
    if (auto hold = m_holds.find(recorded.route); hold != m_holds.end() && *hold > 0) {
        if (--*hold == 0)
            m_holds.erase(hold);
        m_held.push_back(Held{socket, std::make_unique<QHttpServerResponder>(std::move(responder)), reply});
        return true;
    }
    writeReply(responder, reply);
    return true;
}

// Sends one piece and schedules itself for the rest, carrying the new offset along. A 40-byte body
// at 16 bytes a piece goes out as 16, 16 and 8, with two waits between them.
void BackendSim::trickle(QPointer<QTcpSocket> socket, std::shared_ptr<QHttpServerResponder> responder,
                         QByteArray body, qsizetype sent)
{
    // A client that gave up ends the trickle.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // At least one byte is sent each time, since a piece size of zero would never advance the
    // offset. The size is read afresh for each piece, so a new fault schedule changes a trickle
    // already under way.
    const QByteArray piece = body.mid(sent, std::max(1, m_faults.trickleBytes));
    responder->writeBody(piece);
    sent += piece.size();
    if (sent >= body.size())
        return;
    clock().after(m_faults.trickleEvery, this, [this, socket, responder, body, sent] {
        trickle(socket, responder, body, sent);
    });
}

void BackendSim::releaseHeld()
{
    // The list is taken out before writing, so an answer held while the loop runs lands in the
    // emptied m_held and waits for the next release.
    auto held = std::move(m_held);
    m_held.clear();
    for (Held &h : held) {
        if (h.socket) // the client may have given up meanwhile
            writeReply(*h.responder, h.reply);
    }
}

// The order of status line, headers and body is fixed by HTTP. Content-Type and Content-Length are
// written here, so reply.headers should not repeat them.
void BackendSim::writeReply(QHttpServerResponder &responder, const Reply &reply)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}

void BackendSim::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

BackendSim::Reply BackendSim::answer(const RecordedRequest &request)
{
    // The route's own entry goes before "*", and only the one used is counted down.
    for (const QString &key : {request.route, u"*"_s}) {
        auto it = m_forced.find(key);
        if (it == m_forced.end())
            continue;
        // Copied before the countdown, because erasing the entry invalidates the iterator.
        const Reply forced{it->status, it->body, QByteArrayLiteral("application/json")};
        if (it->remaining > 0 && --it->remaining == 0)
            m_forced.erase(it);
        return forced;
    }
    const QString path = request.url.path();
    if (path == u"/sim/stats"_s)
        return stats();
    if (path == u"/sim/activate"_s) {
        // Without a code parameter this is empty and activates the latest code. The answer is 404
        // when that code is unknown or no longer waiting.
        const QString code = QUrlQuery(request.url).queryItemValue(u"code"_s);
        const bool ok = activateCode(code);
        return json(ok ? 200 : 404, {{u"success"_s, ok}});
    }
    // Pairing and "/api/v2/" must be tested before the general "/api/" prefix, which would
    // otherwise claim them. A device asking for a code has no token yet, and rest() would turn it
    // away.
    if (path == u"/api/provision-code.php"_s)
        return provisioning(request);
    if (path.startsWith(u"/api/v2/"_s))
        return attachments(request);
    if (path.startsWith(u"/api/"_s))
        return rest(request);
    return json(404, {{u"success"_s, false}, {u"error"_s, u"Not found"_s}});
}

BackendSim::Reply BackendSim::provisioning(const RecordedRequest &request)
{
    const QString action = QUrlQuery(request.url).queryItemValue(u"action"_s);
    if (action == u"request_code"_s && request.method == "POST")
        return requestCode(request);
    if (action == u"poll_code"_s && request.method == "GET")
        return pollCode(request);
    if (action == u"sync_config"_s && request.method == "GET")
        return syncConfig(request);
    if (action == u"refresh_token"_s && request.method == "POST")
        return refresh(request);
    return json(400, {{u"success"_s, false}, {u"error"_s, u"Acción no válida"_s}});
}

BackendSim::Reply BackendSim::requestCode(const RecordedRequest &request)
{
    // Broken JSON parses to a null document, which is not an object, so it gets the same 400 as a
    // missing or non-string device_id.
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject() || !body.object().value(u"device_id"_s).isString())
        return json(400, {{u"success"_s, false}, {u"error"_s, u"Falta el identificador del dispositivo"_s}});
    Code code;
    // The bound is exclusive, giving 100000 to 999999: six digits with no leading zero, which
    // code_formatted splits as "123 456".
    code.code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
    code.secret = randomHex(16);
    code.status = u"waiting"_s;
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(m_codeLifetime);
    code.expiresAtSecs = expires.toSecsSinceEpoch();
    m_codes.push_back(code);
    m_lastCode = code.code;
    return json(200, {
        {u"success"_s, true},
        {u"code"_s, code.code},
        {u"code_formatted"_s, code.code.left(3) + u' ' + code.code.mid(3)},
        {u"code_secret"_s, code.secret},
        {u"expires_at"_s, expires.toString(u"yyyy-MM-dd HH:mm:ss"_s)},
        {u"expires_seconds"_s, m_codeLifetime},
        {u"poll_interval"_s, 3},
    });
}

QJsonObject BackendSim::serverObject() const
{
    // An object from setServer() replaces the whole default; the two are not merged.
    if (!m_server.isEmpty())
        return m_server;
    return {
        {u"base_url"_s, u"https://"_s + host()},
        {u"api_url"_s, u"https://"_s + host() + u"/api"_s},
        {u"ws_url"_s, u"wss://"_s + host() + u"/ws"_s},
        {u"slug"_s, m_tenant.value(u"slug"_s)},
    };
}

BackendSim::Reply BackendSim::pollCode(const RecordedRequest &request)
{
    // A device is recognised by the secret it got with its code, not by the code itself. Without
    // the header the secret is empty and the check below matches no entry.
    const QString secret = QString::fromUtf8(request.header("X-Code-Secret"));
    Code *code = nullptr;
    for (Code &c : m_codes) {
        if (!secret.isEmpty() && c.secret == secret)
            code = &c;
    }
    if (!code)
        return json(404, {{u"success"_s, false}, {u"error"_s, u"Código no encontrado"_s}});
    // Expiry is noticed only when the device polls. With a lifetime of 600, a poll after 601
    // seconds finds -1 left and marks a waiting code expired; an activated one is left alone.
    const qint64 remaining = code->expiresAtSecs - QDateTime::currentSecsSinceEpoch();
    if (code->status == u"waiting"_s && remaining <= 0)
        code->status = u"expired"_s;
    if (code->status == u"waiting"_s)
        return json(200, {{u"success"_s, true}, {u"status"_s, code->status}, {u"remaining_seconds"_s, remaining}});
    if (code->status != u"activated"_s)
        return json(200, {{u"success"_s, true}, {u"status"_s, code->status}});
    // Later polls with the same secret get this reply again, with the tokens current at that
    // moment.
    QJsonObject reply{
        {u"success"_s, true},
        {u"status"_s, u"activated"_s},
        {u"auth_token"_s, m_authToken},
        {u"refresh_token"_s, m_refreshToken},
        {u"user"_s, m_user},
        {u"sip"_s, m_sip},
        {u"server"_s, serverObject()},
        {u"tenant"_s, m_tenant},
        {u"operator_enabled"_s, m_operatorEnabled},
    };
    // Left out altogether when unset, rather than sent as null.
    if (m_appModule)
        reply.insert(u"app_module"_s, *m_appModule);
    return json(200, reply);
}

bool BackendSim::bearerMatches(const RecordedRequest &request) const
{
    return request.header("Authorization") == (u"Bearer "_s + m_authToken).toUtf8();
}

BackendSim::Reply BackendSim::syncConfig(const RecordedRequest &request)
{
    // Revocation is tested before the token, so a revoked device learns the reason even with an
    // outdated token, and as a 200 reply. A disabled user is reported only to a caller with the
    // right token.
    if (m_revoked)
        return json(200, {{u"success"_s, false}, {u"provisioned"_s, false}, {u"reason"_s, u"device_revoked"_s}});
    if (!bearerMatches(request))
        return json(401, {{u"success"_s, false}, {u"error"_s, u"Token no válido"_s}});
    if (m_userDisabled)
        return json(403, {{u"success"_s, false}, {u"error"_s, u"Usuario deshabilitado"_s}});
    QJsonObject reply{
        {u"success"_s, true},
        {u"provisioned"_s, true},
        {u"user"_s, m_user},
        {u"sip"_s, m_sip},
        {u"operator_enabled"_s, m_operatorEnabled},
    };
    if (m_appModule)
        reply.insert(u"app_module"_s, *m_appModule);
    return json(200, reply);
}

BackendSim::Reply BackendSim::refresh(const RecordedRequest &request)
{
    if (m_revoked)
        return json(401, {{u"success"_s, false}, {u"provisioned"_s, false}, {u"reason"_s, u"device_revoked"_s}});
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    const QString presented = body.object().value(u"refresh_token"_s).toString();
    // The test for empty also covers a body that is not valid JSON, which yields an empty string
    // here.
    if (presented.isEmpty() || presented != m_refreshToken)
        return json(401, {{u"success"_s, false}, {u"error"_s, u"Refresh token no válido"_s}});
    // The previous auth token stops matching at once. The refresh token is replaced only while
    // rotation is on; otherwise the reply omits it and the old one stays good.
    m_authToken = randomHex(16);
    QJsonObject reply{{u"success"_s, true}, {u"auth_token"_s, m_authToken}};
    if (m_rotateRefresh) {
        m_refreshToken = randomHex(16);
        reply.insert(u"refresh_token"_s, m_refreshToken);
    }
    return json(200, reply);
}

// After the token check the first source with an answer wins: fixed reply, load profile for the
// panel, test handler, then the simulated backends. A fixed reply for the panel route therefore
// hides the load profile.
BackendSim::Reply BackendSim::rest(const RecordedRequest &request)
{
    if (!bearerMatches(request))
        return json(401, {{u"success"_s, false}, {u"message"_s, u"Token no válido"_s}});
    if (auto it = m_replies.constFind(request.route); it != m_replies.constEnd())
        return *it;
    if (m_load && request.route == u"/api/operator.php?action=panel"_s) {
        m_load->advanceTo(clock().now());
        return {200, m_load->panelReply(), QByteArrayLiteral("application/json")};
    }
    if (m_restHandler) {
        // A handler that returns nothing passes the request on, so a test can override a few
        // routes and leave the rest alone.
        if (auto handled = m_restHandler(request))
            return *handled;
    }
    // The business modules' reads come from the stand-in's own back offices
    // and the PBX bridge from its own extension; everything else is answered
    // as demo mode would: the simulated conversation backend and PBX, the
    // fixed replies, else an empty success.
    if (const auto endpoint = matchEndpoint(request.method, request.url)) {
        if (auto module = businessModule(*endpoint))
            return *module;
        // Handled from the raw request, because a multipart body would not parse as the JSON
        // object read below.
        if (endpoint->kind() == APIEndpoint::Case::conversationUploadMedia)
            return mediaUpload(*endpoint, request);
        // Stays without a value when the request has no body or one that is not a JSON object, as
        // opposed to holding an empty object.
        std::optional<QJsonObject> body;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (doc.isObject())
            body = doc.object();
        if (auto extension = m_extension.handle(*endpoint, body))
            return {200, *extension, QByteArrayLiteral("application/json")};
        return {200, DemoMode::cannedResponse(*endpoint, body, clock().now()),
                QByteArrayLiteral("application/json")};
    }
    // Requests that match no endpoint still get a success reply, not a 404.
    return {200, canned::emptySuccess(), QByteArrayLiteral("application/json")};
}
