#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "model/CallRecord.h"
#include "platform/Clock.h"
#include "platform/StartGate.h"
#include "support/BackendServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kToken = "tok-123";

class APIClientTest : public ::testing::Test {
protected:
    void SetUp() override { server.sim().setTokens(QString::fromLatin1(kToken), u"refresh"_s); }

    APIClient::Config config(std::optional<QString> token = QString::fromLatin1(kToken))
    {
        APIClient::Config c;
        c.token = [token] { return token; };
        c.baseURL = [this] { return server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = server.sslConfiguration();
        return c;
    }

    template <typename T>
    APIResult<T> get(APIClient &client, APIEndpoint endpoint, std::optional<QJsonObject> body = std::nullopt,
                     std::optional<QMap<QString, QString>> query = std::nullopt)
    {
        auto task = client.request<T>(std::move(endpoint), std::move(body), std::move(query));
        return QCoro::waitFor(task);
    }

    APIResult<RawReply> raw(APIClient &client, APIEndpoint endpoint, std::optional<QJsonObject> body = std::nullopt)
    {
        auto task = client.requestData(std::move(endpoint), std::move(body));
        return QCoro::waitFor(task);
    }

    const BackendSim::RecordedRequest &last() { return server.sim().requests().back(); }

    BackendServer server;
};

} // namespace

TEST_F(APIClientTest, SuccessfulReplyIsDecodedWhole)
{
    APIClient client(config());
    const auto reply = get<APIResponse<QList<CallRecord>>>(client, APIEndpoint::callHistory());
    ASSERT_TRUE(reply) << reply.error().errorDescription().toStdString();
    EXPECT_TRUE(reply->success);
    ASSERT_TRUE(reply->data);
    ASSERT_EQ(reply->data->size(), 7);
    EXPECT_EQ(reply->data->at(0).id, 2001);
    EXPECT_EQ(reply->data->at(2).endTime, std::nullopt);

    const auto &request = last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.path(), u"/api/calls"_s);
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kToken);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(APIClientTest, StatusesMapToErrors)
{
    struct Case {
        int status;
        QByteArray body;
        APIError::Kind kind;
        QString text;
    };
    const Case cases[] = {
        {401, R"({"message":"caducado"})", APIError::Kind::unauthorized, u"Sesión expirada. Vincula el dispositivo de nuevo."_s},
        {429, R"({"message":"despacio"})", APIError::Kind::rateLimited, u"Demasiadas solicitudes. Espera un momento."_s},
        {500, R"({"message":"boom","error":"other"})", APIError::Kind::serverError, u"Error del servidor (500): boom"_s},
        {503, R"({"message":5,"error":"down"})", APIError::Kind::serverError, u"Error del servidor (503): down"_s},
        {500, "<html><body>500</body></html>", APIError::Kind::serverError, u"Error del servidor (500): Desconocido"_s},
        {404, R"(["message"])", APIError::Kind::serverError, u"Error del servidor (404): Desconocido"_s},
        {403, R"({"error":""})", APIError::Kind::serverError, u"Error del servidor (403): "_s},
        {302, "", APIError::Kind::serverError, u"Error del servidor (302): Desconocido"_s},
        {200, "", APIError::Kind::decodingError, u"Error de datos: la respuesta no es JSON válido"_s},
        {200, R"({"success":true,"data":"no list"})", APIError::Kind::decodingError, u"Error de datos: data: se esperaba una lista"_s},
    };
    APIClient client(config());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        server.sim().forceStatus(u"*"_s, c.status, c.body, 1);
        const auto reply = get<APIResponse<QList<QJsonValue>>>(client, APIEndpoint::contacts());
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), c.kind);
        EXPECT_EQ(reply.error().errorDescription(), c.text);
        if (c.kind == APIError::Kind::serverError) {
            EXPECT_EQ(reply.error().status(), c.status);
        }
    }
}

TEST_F(APIClientTest, FalseSuccessAndNullBodiesAreNotErrors)
{
    APIClient client(config());
    server.sim().forceStatus(u"*"_s, 201, R"({"success":false,"message":"no"})", 1);
    const auto refused = get<APIResponse<bool>>(client, APIEndpoint::makeCall(), QJsonObject{});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->message, u"no"_s);

    server.sim().forceStatus(u"*"_s, 200, "null", 2);
    const auto optional = get<std::optional<APIResponse<bool>>>(client, APIEndpoint::contacts());
    ASSERT_TRUE(optional);
    EXPECT_FALSE(optional->has_value());
    const auto plain = get<APIResponse<bool>>(client, APIEndpoint::contacts());
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().kind(), APIError::Kind::decodingError);
}

TEST_F(APIClientTest, AReplyEqualToThePreviousOneIsNotDecodedAgain)
{
    APIClient client(config());
    const auto poll = [&](QByteArray previous) {
        auto task = client.requestUnlessSame<APIResponse<QJsonObject>>(APIEndpoint::settings(), std::move(previous));
        return QCoro::waitFor(task);
    };
    const QByteArray first = R"({"success":true,"data":{"n":1}})";
    server.sim().setReply(u"/api/settings"_s, {200, first});
    auto reply = poll({});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, first);
    ASSERT_TRUE(reply->value && reply->value->data);
    EXPECT_EQ(reply->value->data->value(u"n"_s), QJsonValue(1));

    reply = poll(first);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, first);
    EXPECT_FALSE(reply->value) << "the same bytes are left to the caller's last decoding";

    // One byte more is a new answer.
    const QByteArray second = R"({"success":true,"data":{"n":2}} )";
    server.sim().setReply(u"/api/settings"_s, {200, second});
    reply = poll(first);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->value && reply->value->data);
    EXPECT_EQ(reply->value->data->value(u"n"_s), QJsonValue(2));

    // Failures are failures, whatever came before.
    server.sim().forceStatus(u"*"_s, 500, R"({"error":"down"})", 1);
    reply = poll(second);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::serverError);
    server.sim().setReply(u"/api/settings"_s, {200, "{"});
    reply = poll(second);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::decodingError);
}

TEST_F(APIClientTest, RawRequestReturnsEveryStatusButUnauthorized)
{
    APIClient client(config());
    server.sim().forceStatus(u"*"_s, 429, R"({"message":"x"})", 1);
    auto reply = raw(client, APIEndpoint::conversations());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 429);
    EXPECT_EQ(reply->body, R"({"message":"x"})");

    server.sim().forceStatus(u"*"_s, 200, "", 1);
    reply = raw(client, APIEndpoint::conversations());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body.isEmpty());

    // A wrong token is refused by the server itself.
    APIClient stale(config(u"old"_s));
    reply = raw(stale, APIEndpoint::conversations());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::unauthorized);
}

TEST_F(APIClientTest, NumbersSentAsTextAreNormalisedBeforeDecoding)
{
    APIClient client(config());
    server.sim().setReply(u"/api/settings"_s, {200, R"({"success":true,"data":{"price":"12.50","n":"42","message":"12.50"}})"});
    const auto reply = get<APIResponse<QJsonObject>>(client, APIEndpoint::settings());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data->value(u"price"_s), QJsonValue(12.5));
    EXPECT_EQ(reply->data->value(u"n"_s), QJsonValue(u"42"_s));
    EXPECT_EQ(reply->data->value(u"message"_s), QJsonValue(u"12.50"_s));
}

TEST_F(APIClientTest, ValuesReachTheServerIntact)
{
    APIClient client(config());
    const QString awkward = u"+34 600&action=logout=1/é"_s;
    ASSERT_TRUE(get<QJsonValue>(client, APIEndpoint::contactSearch(awkward)));
    QUrlQuery query(last().url);
    EXPECT_EQ(query.queryItemValue(u"action"_s, QUrl::FullyDecoded), u"search"_s);
    EXPECT_EQ(query.allQueryItemValues(u"action"_s).size(), 1);
    EXPECT_EQ(query.queryItemValue(u"q"_s, QUrl::FullyDecoded), awkward);

    // Extra query items follow the path's own, each arriving as one item.
    const QMap<QString, QString> extra{{u"channel"_s, u"voice"_s}, {u"limit"_s, u"200"_s}, {u"q"_s, u"a+b&c=d"_s}};
    ASSERT_TRUE(get<QJsonValue>(client, APIEndpoint::conversationsFiltered(u"closed"_s), std::nullopt, extra));
    query = QUrlQuery(last().url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], qMakePair(u"action"_s, u"conversations"_s));
    EXPECT_EQ(items[1], qMakePair(u"status"_s, u"closed"_s));
    EXPECT_EQ(query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"a+b&c=d"_s);

    // An empty map adds nothing.
    ASSERT_TRUE(get<QJsonValue>(client, APIEndpoint::conversations(), std::nullopt, QMap<QString, QString>{}));
    EXPECT_EQ(last().url.query(), u"action=conversations"_s);
}

TEST_F(APIClientTest, BodyOnlyForPostAndPut)
{
    APIClient client(config());
    const QJsonObject body{{u"enabled"_s, true}, {u"note"_s, u"ñ"_s}};
    ASSERT_TRUE(get<QJsonValue>(client, APIEndpoint::updateGeneral(5), body));
    EXPECT_EQ(last().method, "PUT");
    EXPECT_EQ(QJsonDocument::fromJson(last().body).object(), body);
    EXPECT_EQ(last().header("Content-Type"), "application/json");

    ASSERT_TRUE(get<QJsonValue>(client, APIEndpoint::operatorPanel(), body));
    EXPECT_EQ(last().method, "GET");
    EXPECT_TRUE(last().body.isEmpty());
}

TEST_F(APIClientTest, TokenHeaderFollowsTheStore)
{
    APIClient none(config(std::nullopt));
    (void)get<QJsonValue>(none, APIEndpoint::me());
    EXPECT_FALSE(last().hasHeader("Authorization"));

    APIClient empty(config(u""_s));
    (void)get<QJsonValue>(empty, APIEndpoint::me());
    ASSERT_TRUE(last().hasHeader("Authorization"));
    EXPECT_EQ(last().header("Authorization").trimmed(), "Bearer");
}

TEST_F(APIClientTest, TokenNeverTravelsWithoutTLS)
{
    BackendSim plain;
    ASSERT_TRUE(plain.startPlain());
    plain.setTokens(QString::fromLatin1(kToken), u"r"_s);
    auto c = config();
    c.baseURL = [&plain] { return u"http://"_s + plain.host(); };
    APIClient client(c);
    const auto reply = get<QJsonValue>(client, APIEndpoint::me());
    ASSERT_EQ(plain.totalRequests(), 1);
    EXPECT_FALSE(plain.requests().back().hasHeader("Authorization"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::unauthorized);
}

TEST_F(APIClientTest, RedirectsToAnotherHostAreNotFollowed)
{
    BackendServer other;
    other.sim().setTokens(QString::fromLatin1(kToken), u"r"_s);
    const QByteArray target = (other.baseURL() + u"/api/auth.php?action=me"_s).toUtf8();
    server.sim().setReply(u"/api/auth.php?action=me"_s, {302, {}, "application/json", {{"Location", target}}});
    APIClient client(config());
    const auto reply = get<QJsonValue>(client, APIEndpoint::me());
    EXPECT_EQ(other.sim().totalRequests(), 0);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::serverError);
}

TEST_F(APIClientTest, TransportFailuresArriveAsTheTransportsOwnError)
{
    struct Case {
        const char *name;
        std::function<void(APIClient::Config &)> tweak;
    };
    SilentServer silent;
    const quint16 closed = closedLoopbackPort();
    const auto otherAuthority = SimCertificates::generate(u"Untrusted"_s);
    ASSERT_TRUE(otherAuthority);
    const Case cases[] = {
        {"refused", [&](APIClient::Config &c) { c.baseURL = [closed] { return u"https://127.0.0.1:"_s + QString::number(closed); }; }},
        {"timeout", [&](APIClient::Config &c) {
             c.baseURL = [&silent] { return u"https://127.0.0.1:"_s + QString::number(silent.port()); };
             c.timeout = std::chrono::milliseconds(300);
         }},
        {"untrusted", [&](APIClient::Config &c) { c.tls = trustingOnly(otherAuthority->authority); }},
        {"system store", [&](APIClient::Config &c) { c.tls.reset(); }},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        auto c = config();
        tc.tweak(c);
        APIClient client(c);
        const int before = server.sim().totalRequests();
        const auto reply = get<QJsonValue>(client, APIEndpoint::me());
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), APIError::Kind::transport);
        ASSERT_TRUE(reply.error().transportError());
        EXPECT_NE(reply.error().transportError()->code, QNetworkReply::NoError);
        // Kept as the transport reported it; the user reads it in Spanish.
        QString spanish = networkErrorText(reply.error().transportError()->code);
        spanish[0] = spanish[0].toUpper();
        EXPECT_EQ(reply.error().errorDescription(), spanish);
        EXPECT_NE(reply.error().errorDescription(), reply.error().transportError()->description);
        EXPECT_EQ(operatorActionErrorText(reply.error()), u"no hay conexión con el servidor"_s);
        EXPECT_EQ(server.sim().totalRequests(), before);
    }
}

// A reply whose connection drops mid-body is no answer at all, neither a
// short success (a raw download cut in half) nor a decoding error.
TEST_F(APIClientTest, AReplyCutMidBodyIsATransportFailure)
{
    APIClient client(config());
    const QByteArray body = QByteArray(R"({"success":true,"data":[)") + QByteArray(400, ' ') + "]}";
    server.sim().setReply(u"/api/calls"_s, {200, body});
    server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::cut, std::chrono::hours(1)));
    const auto rawReply = raw(client, APIEndpoint::callHistory());
    ASSERT_FALSE(rawReply) << "half a body: " << rawReply->body.size() << " bytes";
    EXPECT_EQ(rawReply.error().kind(), APIError::Kind::transport);
    const auto decoded = get<QJsonValue>(client, APIEndpoint::callHistory());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind(), APIError::Kind::transport);
    EXPECT_EQ(decoded.error().transportError()->code, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(server.sim().faultCount(BackendSim::Fault::cut), 2);

    server.sim().setFaultSchedule({});
    EXPECT_TRUE(raw(client, APIEndpoint::callHistory())) << "whole again once the fault ends";
}

// Qt's own time-out notices only silence: a reply that keeps trickling in a
// few bytes at a time ends at its request's deadline, counted from sending,
// as the time-out the callers already handle. A poll asks for a shorter one;
// an upload gets longer the more it carries.
TEST_F(APIClientTest, ATricklingReplyEndsAtItsRequestsDeadline)
{
    using namespace std::chrono_literals;
    ManualClock clock;
    server.sim().setClock(&clock);
    const QByteArray calls = QByteArray(R"({"success":true,"data":[)") + QByteArray(4000, ' ') + "]}";
    server.sim().setReply(u"/api/calls"_s, {200, calls});
    server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::trickle, 24h));
    auto c = config();
    c.clock = &clock;
    c.deadline = 20s;
    c.uploadDeadline = 10s;
    c.uploadBytesPerSecond = 1000;
    APIClient client(c);

    // Moves the clock a second at a time (a piece of the body each) up to
    // the deadline: unanswered until then, a time-out at it.
    const auto endsAt = [&](auto &task, std::chrono::milliseconds deadline, const QString &route, int sent) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.sim().requestCount(route) == sent + 1; }, 5000));
        auto elapsed = 0ms;
        for (; elapsed + 1s < deadline; elapsed += 1s) {
            clock.advance(1s);
            EXPECT_FALSE(task.isReady()) << "ended early, at " << (elapsed + 1s).count() << " ms";
        }
        clock.advance(deadline - elapsed);
        const auto result = QCoro::waitFor(task);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), APIError::Kind::transport);
        ASSERT_TRUE(result.error().transportError());
        EXPECT_EQ(result.error().transportError()->code, QNetworkReply::TimeoutError);
        EXPECT_EQ(result.error().errorDescription(), u"El servidor no respondió a tiempo"_s);
        EXPECT_EQ(operatorActionErrorText(result.error()), u"no hay conexión con el servidor"_s);
    };

    {
        SCOPED_TRACE("a request");
        auto task = client.request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
        endsAt(task, 20s, u"/api/calls"_s, 0);
    }
    {
        SCOPED_TRACE("a poll with a deadline of its own");
        auto task = client.requestUnlessSame<QJsonValue>(APIEndpoint::callHistory(), {}, 6s);
        endsAt(task, 6s, u"/api/calls"_s, 1);
    }
    {
        SCOPED_TRACE("a raw request");
        auto task = client.requestData(APIEndpoint::callHistory());
        endsAt(task, 20s, u"/api/calls"_s, 2);
    }
    {
        SCOPED_TRACE("an upload: a millisecond more for each byte of its body");
        const QString route = u"/api/conversations.php?action=upload_media"_s;
        const QByteArray file(8000, 'p');
        auto task = client.uploadMultipart(APIEndpoint::conversationUploadMedia(4), file, u"foto.jpg"_s,
                                           u"image/jpeg"_s, std::nullopt);
        // The boundary is random but always as long ("Boundary-" and a UUID).
        const qsizetype body =
            APIClient::multipartBody(QByteArray(45, 'B'), file, u"foto.jpg"_s, u"image/jpeg"_s, std::nullopt).size();
        endsAt(task, 10s + std::chrono::milliseconds(body), route, 0);
    }
    EXPECT_GT(server.sim().faultCount(BackendSim::Fault::trickle), 0);

    // The same server at full speed answers within any deadline.
    server.sim().setFaultSchedule({});
    const auto whole = get<APIResponse<QList<CallRecord>>>(client, APIEndpoint::callHistory());
    EXPECT_TRUE(whole) << whole.error().errorDescription().toStdString();
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST_F(APIClientTest, ReplyThatIsNotHTTPGivesNoData)
{
    // A file: base address gives a reply with no HTTP status at all.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"api"_s));
    QFile file(dir.path() + u"/api/calls"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"success":true})");
    file.close();
    auto c = config();
    c.baseURL = [&dir] { return QUrl::fromLocalFile(dir.path()).toString(); };
    APIClient client(c);
    const auto reply = get<QJsonValue>(client, APIEndpoint::callHistory());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::noData);
    EXPECT_EQ(reply.error().errorDescription(), u"Sin datos del servidor"_s);
}

TEST_F(APIClientTest, UnusableAddressSendsNothing)
{
    auto c = config();
    c.baseURL = [] { return u"https://exa mple.test:99999"_s; };
    APIClient client(c);
    const auto reply = get<QJsonValue>(client, APIEndpoint::me());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), APIError::Kind::invalidURL);
}

TEST_F(APIClientTest, LargeRepliesDecodeOffTheMainThreadAlike)
{
    QByteArray big = R"({"success":true,"data":[)";
    for (int i = 0; i < 5000; ++i)
        big += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"amount":"1.50","name":"x"})";
    big += "]}";
    server.sim().setReply(u"/api/contacts.php?action=list"_s, {200, big});
    auto c = config();
    c.offThreadDecodeBytes = 1024;
    APIClient client(c);
    const auto reply = get<APIResponse<QList<QJsonObject>>>(client, APIEndpoint::contacts());
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->data->size(), 5000);
    EXPECT_EQ(reply->data->at(4999).value(u"amount"_s), QJsonValue(1.5));
}

TEST_F(APIClientTest, HeldStartGateKeepsRequestsBackUntilItOpens)
{
    StartGate gate;
    gate.hold();
    int tokenReads = 0;
    APIClient::Config c = config();
    c.token = [&tokenReads] {
        ++tokenReads;
        return std::optional<QString>(QString::fromLatin1(kToken));
    };
    c.startGate = &gate;
    APIClient client(c);
    auto task = client.request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
    // Nothing of the request is built while the gate is held.
    QCoreApplication::processEvents();
    EXPECT_EQ(tokenReads, 0);
    EXPECT_EQ(server.sim().requestCount(u"/api/calls"_s), 0);
    gate.open();
    const auto reply = QCoro::waitFor(task);
    ASSERT_TRUE(reply) << reply.error().errorDescription().toStdString();
    EXPECT_EQ(tokenReads, 1);
    EXPECT_EQ(server.sim().requestCount(u"/api/calls"_s), 1);

    // Once open it stays open: later requests go straight out.
    const auto again = get<APIResponse<QList<CallRecord>>>(client, APIEndpoint::callHistory());
    EXPECT_TRUE(again);
}

namespace {

// How a request ended, seen by the coroutine that asked.
struct Ending {
    bool ended = false;
    std::optional<APIError> error;
};

template <typename T>
QCoro::Task<> follow(QCoro::Task<APIResult<T>> task, std::shared_ptr<Ending> ending)
{
    APIResult<T> result = co_await task;
    ending->ended = true;
    if (!result)
        ending->error.emplace(result.error());
}

void expectCancelled(const Ending &ending)
{
    ASSERT_TRUE(ending.ended) << "the caller was never resumed";
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->kind(), APIError::Kind::transport);
    ASSERT_TRUE(ending.error->transportError());
    EXPECT_EQ(ending.error->transportError()->code, QNetworkReply::OperationCanceledError);
}

} // namespace

// A request still under way when its client goes (the services stopped
// mid-poll) resumes its caller at once with a cancellation, whatever it was
// waiting for, and the network it went out on holds nothing of it after.
TEST_F(APIClientTest, ARequestUnderWayWhenItsClientGoesEndsCancelled)
{
    using namespace std::chrono_literals;
    const QString calls = u"/api/calls"_s;
    const QString panel = u"/api/operator.php?action=panel"_s;
    const QString upload = u"/api/conversations.php?action=upload_media"_s;
    struct Case {
        const char *name;
        std::function<void(APIClient::Config &)> setUp;
        std::function<void(APIClient &, std::shared_ptr<Ending>)> start;
        // The request has got as far as the wait.
        std::function<bool()> waiting;
    };
    StartGate gate;
    ManualClock clock;
    QNetworkAccessManager shared;
    const auto held = [this](const QString &route) {
        return [this, route] { return server.sim().heldCount() == 1 && server.sim().requestCount(route) == 1; };
    };
    const auto demo = [&clock](APIClient::Config &c) {
        c.demoActive = [] { return true; };
        c.clock = &clock;
        c.demoDelay = 1h;
        c.demoUploadDelay = 1h;
    };
    const auto eventsRun = [] {
        QCoreApplication::processEvents();
        return true;
    };
    const Case cases[] = {
        {"a poll whose answer is held back",
         [&](APIClient::Config &) { server.sim().holdReplies(panel); },
         [](APIClient &client, std::shared_ptr<Ending> e) {
             follow(client.requestUnlessSame<QJsonValue>(APIEndpoint::operatorPanel(), {}, 5s), e);
         },
         held(panel)},
        {"a reply trickling in on a network that stays",
         [&](APIClient::Config &c) {
             c.network = &shared;
             c.clock = &clock;
             server.sim().setClock(&clock);
             server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::trickle, 24h));
         },
         [](APIClient &client, std::shared_ptr<Ending> e) {
             follow(client.request<QJsonValue>(APIEndpoint::callHistory()), e);
         },
         [&, this] { return server.sim().faultCount(BackendSim::Fault::trickle) == 1; }},
        {"a raw request behind a held start gate",
         [&](APIClient::Config &c) {
             gate.hold();
             c.startGate = &gate;
         },
         [](APIClient &client, std::shared_ptr<Ending> e) { follow(client.requestData(APIEndpoint::callHistory()), e); },
         eventsRun},
        {"an upload whose answer is held back",
         [&](APIClient::Config &) { server.sim().holdReplies(upload); },
         [](APIClient &client, std::shared_ptr<Ending> e) {
             follow(client.uploadMultipart(APIEndpoint::conversationUploadMedia(4), QByteArray(64, 'p'), u"foto.jpg"_s,
                                           u"image/jpeg"_s, std::nullopt),
                    e);
         },
         held(upload)},
        {"the demo's pause", demo,
         [](APIClient &client, std::shared_ptr<Ending> e) {
             follow(client.request<QJsonValue>(APIEndpoint::callHistory()), e);
         },
         eventsRun},
        {"the demo's upload pause", demo,
         [](APIClient &client, std::shared_ptr<Ending> e) {
             follow(client.uploadMultipart(APIEndpoint::conversationUploadMedia(4), QByteArray(64, 'p'), u"foto.jpg"_s,
                                           u"image/jpeg"_s, std::nullopt),
                    e);
         },
         eventsRun},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const int sent = server.sim().requestCount(calls);
        auto c = config();
        tc.setUp(c);
        auto client = std::make_unique<APIClient>(c);
        auto ending = std::make_shared<Ending>();
        tc.start(*client, ending);
        ASSERT_TRUE(QTest::qWaitFor(tc.waiting, 5000));
        EXPECT_FALSE(ending->ended);
        EXPECT_EQ(client->requestsInFlight(), 1);
        client.reset();
        expectCancelled(*ending);

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shared.findChildren<QNetworkReply *>().isEmpty()) << "a reply outlived its client";
        if (gate.isOpen() == false) {
            gate.open();
            QCoreApplication::processEvents();
            EXPECT_EQ(server.sim().requestCount(calls), sent) << "sent once the gate opened, by a client gone";
        }
        server.sim().setFaultSchedule({});
        server.sim().releaseHeld();
    }
}

// The network a client was given going first ends its requests the same
// way, and the client counts none left under way.
TEST_F(APIClientTest, ARequestWhoseNetworkGoesFirstEndsCancelled)
{
    const QString route = u"/api/calls"_s;
    server.sim().holdReplies(route);
    auto network = std::make_unique<QNetworkAccessManager>();
    auto c = config();
    c.network = network.get();
    APIClient client(c);
    auto ending = std::make_shared<Ending>();
    follow(client.request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory()), ending);
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.sim().heldCount() == 1; }, 5000));
    network.reset();
    expectCancelled(*ending);
    EXPECT_EQ(client.requestsInFlight(), 0);
    server.sim().releaseHeld();
}
