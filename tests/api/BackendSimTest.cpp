#include "demo/SimulatedBackends.h"
#include "session/CodeRequestResponse.h"
#include "session/ProvisionResponse.h"
#include "session/TokenRefreshResponse.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

using namespace Qt::Literals::StringLiterals;

namespace {

// Talks to the stand-in the way the provisioning flows do: plain requests,
// bare JSON replies, no API client.
class Wire {
public:
    // Keeps only a reference, so the server has to be created before the Wire and outlive it.
    explicit Wire(BackendServer &server) : m_server(server) {}

    // Any method other than "GET" is sent as a POST, and the body is used only then. The caller's
    // headers are set after the JSON content type, so a Content-Type in the list replaces the
    // default; the multipart uploads rely on this order.
    std::pair<int, QByteArray> send(const QByteArray &method, const QString &pathAndQuery,
                                    const QList<QPair<QByteArray, QByteArray>> &headers = {},
                                    const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(m_server.baseURL() + pathAndQuery));
        request.setSslConfiguration(m_server.sslConfiguration());
        request.setRawHeader("Content-Type", "application/json");
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = method == "GET" ? m_network.get(request) : m_network.post(request, body);
        auto task = qCoro(reply).waitForFinished();
        // Runs an event loop until the reply has finished, so the test reads as plain sequential
        // steps.
        QCoro::waitFor(task);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        // Copied before the reply is handed over for deletion. Each send overwrites the list, so
        // lastHad must be asked before the next request.
        lastHeaders = reply->rawHeaderPairs();
        reply->deleteLater();
        return {status, bytes};
    }

    // Header names are compared without regard to case, as HTTP defines them, so the spelling in
    // which the reply reports them does not matter.
    bool lastHad(const QByteArray &name) const
    {
        return std::any_of(lastHeaders.cbegin(), lastHeaders.cend(),
                           [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    }

    QList<QNetworkReply::RawHeaderPair> lastHeaders;

private:
    BackendServer &m_server;
    QNetworkAccessManager m_network;
};

const QString kProvision = u"/api/provision-code.php?action="_s;

} // namespace

TEST(BackendSim, PairingCodeTurnsActivatedWithTheWholePayload)
{
    BackendServer server;
    Wire wire(server);
    const auto [status, body] =
        wire.send("POST", kProvision + u"request_code"_s, {},
                  R"({"device_name":"pc","device_model":"Mac","device_id":"D1","device_os":"Linux"})");
    ASSERT_EQ(status, 200);
    const auto issued = CodeRequestResponse::decode(body);
    ASSERT_TRUE(issued);
    ASSERT_TRUE(issued->codeSecret);
    EXPECT_EQ(issued->code, server.sim().lastCode());
    EXPECT_EQ(issued->expiresSeconds, 600);

    // Polling identifies itself by the secret handed out with the code, not by the code that a
    // person types in.
    const QList<QPair<QByteArray, QByteArray>> secret{{"X-Code-Secret", issued->codeSecret->toUtf8()}};
    auto waiting = ProvisionResponse::decode(wire.send("GET", kProvision + u"poll_code"_s, secret).second);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->status, u"waiting"_s);
    EXPECT_GT(waiting->remainingSeconds.value_or(0), 0);

    // An unknown secret gets a 404 and leaves the pairing as it was, as the successful activation
    // afterwards shows.
    EXPECT_EQ(wire.send("GET", kProvision + u"poll_code"_s, {{"X-Code-Secret", "wrong"}}).first, 404);

    // Activation by hand, as a person trying the tool would.
    EXPECT_EQ(wire.send("GET", u"/sim/activate?code="_s + *issued->code).first, 200);
    const auto activated = ProvisionResponse::decode(wire.send("GET", kProvision + u"poll_code"_s, secret).second);
    ASSERT_TRUE(activated) << activated.error().description().toStdString();
    EXPECT_EQ(activated->status, u"activated"_s);
    EXPECT_EQ(activated->authToken, server.sim().authToken());
    EXPECT_EQ(activated->refreshToken, server.sim().refreshToken());
    // The activated reply must carry all four parts at once, because a client has nothing else to
    // configure itself from after pairing.
    ASSERT_TRUE(activated->user && activated->sip && activated->server && activated->tenant);
    EXPECT_EQ(activated->server->baseUrl, server.baseURL());
    // The poll with the unknown secret is counted too: waiting, refused and activated make three.
    EXPECT_EQ(server.sim().requestCount(u"/api/provision-code.php?action=poll_code"_s), 3);
}

TEST(BackendSim, SyncAndRefreshFollowTokensAndRevocation)
{
    BackendServer server;
    Wire wire(server);
    BackendSim &sim = server.sim();
    // Sets known token values so that the requests below can spell them out.
    sim.setTokens(u"a1"_s, u"r1"_s);
    const QString sync = kProvision + u"sync_config&device_id=D1"_s;

    auto [status, body] = wire.send("GET", sync, {{"Authorization", "Bearer a1"}});
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(ProvisionResponse::decode(body)->provisioned.value_or(false));
    EXPECT_EQ(wire.send("GET", sync, {{"Authorization", "Bearer zz"}}).first, 401);

    std::tie(status, body) = wire.send("POST", kProvision + u"refresh_token"_s, {}, R"({"refresh_token":"r1"})");
    ASSERT_EQ(status, 200);
    const auto refreshed = TokenRefreshResponse::decode(body);
    ASSERT_TRUE(refreshed && refreshed->authToken && refreshed->refreshToken);
    EXPECT_EQ(*refreshed->authToken, sim.authToken());
    // A refresh renews the access token as well as spending the refresh token, so a client has to
    // store both values from the reply.
    EXPECT_NE(*refreshed->authToken, u"a1"_s);
    // The old refresh token is spent.
    EXPECT_EQ(wire.send("POST", kProvision + u"refresh_token"_s, {}, R"({"refresh_token":"r1"})").first, 401);

    sim.setUserDisabled(true);
    // A disabled user gets 403 even with the current access token, which sets this case apart from
    // the 401 for an unknown token.
    EXPECT_EQ(wire.send("GET", sync, {{"Authorization", "Bearer " + sim.authToken().toUtf8()}}).first, 403);

    sim.revokeDevice();
    // The bearer here is not a valid token, yet the reply names the revocation. A revoked device
    // thus learns why it was turned away instead of getting the usual token refusal.
    const auto revoked = ProvisionResponse::decode(wire.send("GET", sync, {{"Authorization", "Bearer x"}}).second);
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->reason, u"device_revoked"_s);
    std::tie(status, body) = wire.send("POST", kProvision + u"refresh_token"_s, {},
                                       (u"{\"refresh_token\":\""_s + sim.refreshToken() + u"\"}"_s).toUtf8());
    EXPECT_EQ(status, 401);
    EXPECT_EQ(TokenRefreshResponse::decode(body)->provisioned, false);
}

// The stand-in recognises every endpoint from its method and URL, so its REST
// replies can come from the same simulated backends demo mode uses.
TEST(BackendSim, RecognisesEveryEndpointFromTheWire)
{
    // Holds the characters that have a meaning of their own in a URL, and a non-ASCII letter. If
    // one were left unescaped, the text would be split or altered on the way back and the paths
    // below would differ.
    const QString awkward = u"a b&c=d+e/f?é"_s;
    for (int k = 0; k < APIEndpoint::caseCount; ++k) {
        // Runs each endpoint twice, with its optional parameters filled and left out, because both
        // forms must lead back to the same kind.
        for (const bool withOptional : {true, false}) {
            std::vector<APIEndpoint::Arg> args;
            const auto params = APIEndpoint::parameters(APIEndpoint::Case(k));
            for (std::size_t i = 0; i < params.size(); ++i) {
                switch (params[i].type) {
                case APIEndpoint::ParamType::integer:
                    // The value depends on the position, -5 for the first parameter and -4 for the
                    // second, so two integers that changed places would show up. The negative sign
                    // must survive the URL as well.
                    args.emplace_back(qint64(-5 + int(i)));
                    break;
                case APIEndpoint::ParamType::optionalInteger:
                    args.push_back(withOptional ? APIEndpoint::Arg{qint64(20)} : APIEndpoint::Arg{});
                    break;
                case APIEndpoint::ParamType::text:
                    args.emplace_back(awkward);
                    break;
                case APIEndpoint::ParamType::optionalText:
                    // The plus sign of the time zone is the delicate part: in a query it can be
                    // read as a space if it is not escaped.
                    args.push_back(withOptional ? APIEndpoint::Arg{u"2025-03-01T08:15:00.250+01:00"_s} : APIEndpoint::Arg{});
                    break;
                }
            }
            const auto endpoint = APIEndpoint::make(APIEndpoint::Case(k), args);
            ASSERT_TRUE(endpoint);
            SCOPED_TRACE(endpoint->path().toStdString());
            const QUrl url(u"https://127.0.0.1/api"_s + endpoint->path());
            const auto found = BackendSim::endpointFor(endpoint->methodName(), url);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->kind(), endpoint->kind());
            // Comparing the kind alone would miss a lost argument; the path is built from the
            // arguments, so equal paths show that they came back unchanged.
            EXPECT_EQ(found->path(), endpoint->path());
        }
    }
    // A known path with another method is no endpoint, and neither is an unknown path with a known
    // method.
    EXPECT_FALSE(BackendSim::endpointFor("DELETE", QUrl(u"https://h/api/settings"_s)));
    EXPECT_FALSE(BackendSim::endpointFor("GET", QUrl(u"https://h/api/nothing.php"_s)));
}

TEST(BackendSim, RestRepliesComeFromTheSimulatedBackends)
{
    BackendServer server;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseURL() + u"/api/operator.php?action=panel"_s));
    request.setSslConfiguration(server.sslConfiguration());
    request.setRawHeader("Authorization", "Bearer " + server.sim().authToken().toUtf8());
    QNetworkReply *reply = network.get(request);
    auto task = qCoro(reply).waitForFinished();
    QCoro::waitFor(task);
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    // Checks only the shape, a success with an object as data. The empty success used for
    // unanswered endpoints has a null data and would fail here.
    EXPECT_TRUE(body.value(u"success"_s).toBool());
    EXPECT_TRUE(body.value(u"data"_s).isObject());
}

TEST(BackendSim, AttachmentAPIAnswersFromTheSimulatedInbox)
{
    BackendServer server;
    {
        WADemoData &inbox = demo::installSimulatedBackends().inbox();
        // The guard ends with this block, so the inbox lock is free again before the first request
        // goes out.
        std::lock_guard guard(inbox.lock());
        inbox.seed();
    }
    Wire wire(server);
    const QList<QPair<QByteArray, QByteArray>> bearer{{"Authorization", "Bearer " + server.sim().authToken().toUtf8()}};
    const QString list = u"/api/v2/conversations/2/attachments"_s;

    // Every answer says the API is offered, a refusal too, in the v2 error body.
    const auto [denied, deniedBody] = wire.send("GET", list);
    EXPECT_EQ(denied, 401);
    EXPECT_TRUE(wire.lastHad("X-ZQ-API"));
    EXPECT_EQ(QJsonDocument::fromJson(deniedBody)[u"error"_s][u"code"_s], u"no_autorizado"_s);
    const auto [listed, listedBody] = wire.send("GET", list, bearer);
    EXPECT_EQ(listed, 200);
    EXPECT_TRUE(wire.lastHad("X-ZQ-API"));
    // This id comes from the seeded inbox and is used again below to fetch the file.
    EXPECT_EQ(QJsonDocument::fromJson(listedBody)[u"data"_s][0][u"id"_s], 7001);
    // A bound with nothing older gives an empty list and not an error, while a bound that is not a
    // number is refused with 400.
    EXPECT_EQ(wire.send("GET", list + u"?before_message_id=24"_s, bearer).second, R"({"data":[]})");
    EXPECT_EQ(wire.send("GET", list + u"?before_message_id=abc"_s, bearer).first, 400);

    // Uploads: a well-formed multipart body with a client reference.
    QList<QPair<QByteArray, QByteArray>> multipart = bearer;
    // Comes after the bearer header in the list and replaces the JSON content type that send sets
    // first. Its boundary must match the one written in the bodies below.
    multipart.append(qMakePair(QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=XYZ")));
    // A well-formed upload that lacks only the client reference, so the 400 comes from the missing
    // part and not from the format.
    const QByteArray noRef = "--XYZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n"
                             "Content-Type: application/pdf\r\n\r\n%PDF-1\r\n--XYZ--\r\n";
    EXPECT_EQ(wire.send("POST", list, multipart, noRef).first, 400);
    EXPECT_EQ(wire.send("POST", list, multipart, "no es multipart").first, 400);
    // Puts the reference part in front of the file part. It ends with a line break and noRef
    // begins with the boundary, so the two join into one valid body.
    const QByteArray good = "--XYZ\r\nContent-Disposition: form-data; name=\"client_ref\"\r\n\r\nabc\r\n" + noRef;
    const auto [stored, storedBody] = wire.send("POST", list, multipart, good);
    EXPECT_EQ(stored, 200);
    EXPECT_EQ(QJsonDocument::fromJson(storedBody)[u"data"_s][u"attachment"_s][u"mime"_s], u"application/pdf"_s);
    // The stored bytes must stop before the line break that precedes the closing boundary, because
    // that break belongs to the multipart format and not to the file.
    EXPECT_EQ(server.sim().uploads().last().fileBytes, "%PDF-1");

    // Files at their records' addresses.
    const auto [file, fileBody] = wire.send("GET", u"/api/v2/attachments/7001"_s, bearer);
    EXPECT_EQ(file, 200);
    EXPECT_TRUE(fileBody.startsWith("%PDF-"));
    EXPECT_EQ(wire.send("GET", u"/api/v2/attachments/424242"_s, bearer).first, 404);

    // An older server: no API, no header.
    server.sim().setAttachmentsOffered(false);
    // The same list and token that were answered with 200 above now give 404, and the missing
    // header tells this apart from a record that was not found.
    EXPECT_EQ(wire.send("GET", list, bearer).first, 404);
    EXPECT_FALSE(wire.lastHad("X-ZQ-API"));
}
