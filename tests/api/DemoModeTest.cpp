/*
 * Checks demo mode, where the client is answered inside the program and the network stays unused.
 * Some tests send requests through DemoClient, whose network, token and address sources count each
 * use; others call DemoMode::cannedResponse with a time of their own. That function asks the
 * conversation backend first, then the fixed replies, then the PBX backend, and falls back to an
 * empty success. The installed backends and the stored switch outlive a single test, so
 * BackendsScope and the switch test put the earlier values back.
 */
#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "api/CannedResponses.h"
#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "demo/SimulatedBackends.h"
#include "model/CallRecord.h"
#include "model/User.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// A network layer that refuses every request and counts the attempts.
class FailingNetwork final : public QNetworkAccessManager {
public:
    std::atomic<int> attempts{0};

protected:
    // Counts the attempt, then passes it on with a scheme Qt does not support. The caller still
    // gets a real reply object that fails in the normal way, without a connection being opened.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++attempts;
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(u"refused://nowhere"_s));
        return QNetworkAccessManager::createRequest(op, refused, data);
    }
};

// The client keeps pointers to the network and the clock, and its callbacks capture this object.
// It is declared last so that it is destroyed first, while everything it refers to still exists.
struct DemoClient {
    FailingNetwork network;
    // 10:00:45 on the client's clock.
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 45), Qt::UTC)};
    // Counts how often the client asks for its token and address. In demo mode both must stay at
    // zero, since a demo user may have neither.
    int tokenReads = 0;
    int baseReads = 0;
    std::unique_ptr<APIClient> client;

    explicit DemoClient(std::chrono::milliseconds delay = std::chrono::milliseconds(1))
    {
        APIClient::Config c;
        c.network = &network;
        c.token = [this] {
            ++tokenReads;
            return std::optional<QString>(u"t"_s);
        };
        c.baseURL = [this] {
            ++baseReads;
            return u"https://127.0.0.1:1"_s;
        };
        c.demoActive = [] { return true; };
        c.clock = &clock;
        // Both pauses are cut to the same short value, 1 ms by default, so that running through
        // every endpoint stays quick.
        c.demoDelay = delay;
        c.demoDataDelay = delay;
        client = std::make_unique<APIClient>(c);
    }
};

// Builds an endpoint of the given kind with 1 or "1" for each parameter, the optional ones
// included. The result of make is dereferenced directly, so the arguments must match the declared
// types in number and order.
APIEndpoint sample(APIEndpoint::Case kind)
{
    std::vector<APIEndpoint::Arg> args;
    for (const auto &p : APIEndpoint::parameters(kind)) {
        switch (p.type) {
        case APIEndpoint::ParamType::integer:
        case APIEndpoint::ParamType::optionalInteger:
            args.emplace_back(qint64(1));
            break;
        case APIEndpoint::ParamType::text:
        case APIEndpoint::ParamType::optionalText:
            args.emplace_back(u"1"_s);
            break;
        }
    }
    return *APIEndpoint::make(kind, std::move(args));
}

QJsonObject object(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

TEST(DemoMode, EveryEndpointIsAnsweredWithoutTheNetwork)
{
    DemoClient demo;
    for (int i = 0; i < APIEndpoint::caseCount; ++i) {
        const APIEndpoint endpoint = sample(APIEndpoint::Case(i));
        SCOPED_TRACE(endpoint.name().toString().toStdString());
        // A body is sent only for endpoints that carry one, with the call id and number that a
        // call action may look for.
        const std::optional<QJsonObject> body =
            endpoint.carriesBody() ? std::optional(QJsonObject{{u"call_id"_s, u"1"_s}, {u"number"_s, u"101"_s}})
                                   : std::nullopt;
        auto task = demo.client->request<QJsonValue>(endpoint, body, QMap<QString, QString>{{u"x"_s, u"y"_s}});
        const auto reply = QCoro::waitFor(task);
        ASSERT_TRUE(reply) << reply.error().errorDescription().toStdString();
        EXPECT_TRUE(reply->isObject());
        // The raw path is tried next to the decoded one, because a caller of requestData must be
        // kept off the network as well.
        auto rawTask = demo.client->requestData(endpoint, body);
        const auto raw = QCoro::waitFor(rawTask);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->status, 200);
        EXPECT_TRUE(QJsonDocument::fromJson(raw->body).isObject());
    }
    // Checked once after the loop, so a single request that got through for any endpoint would
    // show here.
    EXPECT_EQ(demo.network.attempts.load(), 0);
    EXPECT_EQ(demo.tokenReads, 0);
    EXPECT_EQ(demo.baseReads, 0);
}

// The demo's fixed replies count back from the client's clock to the
// second: one second later the same request gives other dates.
TEST(DemoMode, RepliesAreMadeAtTheClientsTime)
{
    DemoClient demo;
    // The manual clock moves only when told to, so the offsets below can be compared exactly: 1800
    // s is 30 minutes for the newest call and 90000 s is 25 hours for the oldest.
    const QDateTime asked = demo.clock.now();
    auto task = demo.client->request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
    const auto reply = QCoro::waitFor(task);
    ASSERT_TRUE(reply && reply->data && !reply->data->isEmpty());
    EXPECT_EQ(reply->data->front().startTime.secsTo(asked), 1800);
    EXPECT_EQ(reply->data->back().startTime.secsTo(asked), 90000);

    // What reaches the caller, as text: the newest call's start and the
    // first contact's creation date move on with the clock.
    const auto firstRow = [&](const APIEndpoint &endpoint, const QString &key) {
        // Reads one text field of the first row from the undecoded body. A failed request gives an
        // empty string, which matches none of the expected dates and makes the two contact dates
        // equal, so it cannot pass unnoticed.
        auto raw = demo.client->requestData(endpoint, std::nullopt);
        const auto answer = QCoro::waitFor(raw);
        return answer ? object(answer->body).value(u"data"_s).toArray().first().toObject().value(key).toString()
                      : QString();
    };
    const QString callBefore = firstRow(APIEndpoint::callHistory(), u"start_time"_s);
    const QString contactBefore = firstRow(APIEndpoint::contacts(), u"created_at"_s);
    demo.clock.advance(std::chrono::seconds(1));
    const QString callAfter = firstRow(APIEndpoint::callHistory(), u"start_time"_s);
    const QString contactAfter = firstRow(APIEndpoint::contacts(), u"created_at"_s);
    // The reply writes local time without a zone, so the expected value is converted too. Asked at
    // 10:00:45 UTC, the call began at 09:30:45; after the clock moves one second it is 09:30:46,
    // which is 1799 s before the first request.
    EXPECT_EQ(callBefore, QLocale::c().toString(asked.addSecs(-1800).toLocalTime(), u"yyyy-MM-dd HH:mm:ss"_s));
    EXPECT_EQ(callAfter, QLocale::c().toString(asked.addSecs(-1799).toLocalTime(), u"yyyy-MM-dd HH:mm:ss"_s));
    EXPECT_NE(contactBefore, contactAfter);
}

TEST(DemoMode, RepliesAfterTheirShortPause)
{
    DemoClient demo(std::chrono::milliseconds(120));
    QElapsedTimer timer;
    timer.start();
    auto task = demo.client->request<APIResponse<QJsonValue>>(APIEndpoint::settings());
    const auto reply = QCoro::waitFor(task);
    // Allows 10 ms less than the 120 ms asked for, because a coarse timer may fire a little early.
    EXPECT_GE(timer.elapsed(), 110);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->success);
    // The empty success carries a null data, which the envelope reads as absent even when the
    // wanted type could hold a null.
    EXPECT_FALSE(reply->data);
}

TEST(DemoMode, FixedRepliesDecodeAsTheirRecords)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray contacts = DemoMode::cannedResponse(APIEndpoint::contacts(), std::nullopt, now);
    // The contact search ignores its text: an empty one and one that matches nobody both return
    // the full list. The same time is passed each time because the creation dates are derived from
    // it.
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::contactSearch(QString()), std::nullopt, now), contacts);
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::contactSearch(u"zzz"_s), std::nullopt, now), contacts);
    const QJsonArray rows = object(contacts).value(u"data"_s).toArray();
    ASSERT_EQ(rows.size(), 8);
    QSet<QString> mobiles;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        EXPECT_EQ(row.value(u"id"_s).toInt(), i + 1);
        EXPECT_TRUE(row.value(u"phone_mobile"_s).toString().startsWith(u"+34 6"_s));
        mobiles.insert(row.value(u"phone_mobile"_s).toString());
    }
    // The set drops duplicates, so a size of 8 means that no two contacts share a mobile number.
    EXPECT_EQ(mobiles.size(), 8);

    const auto user =
        APIClient::decodeBody<APIResponse<User>>(DemoMode::cannedResponse(APIEndpoint::me(), std::nullopt, now));
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->data);
    EXPECT_EQ(user->data->name, QString::fromUtf16(canned::demoUserName));
    EXPECT_EQ(user->data->extensionNumber, u"100"_s);

    const auto calls = APIClient::decodeBody<APIResponse<QList<CallRecord>>>(
        DemoMode::cannedResponse(APIEndpoint::callHistory(), std::nullopt, now));
    ASSERT_TRUE(calls);
    ASSERT_EQ(calls->data->size(), 7);
    int missed = 0;
    for (const CallRecord &call : *calls->data) {
        // A missed call is recognised by its missing end time and must have no duration either.
        // For the others the duration has to equal the seconds between start and end.
        if (!call.endTime) {
            ++missed;
            EXPECT_FALSE(call.duration);
        } else {
            EXPECT_EQ(call.duration, call.startTime.secsTo(*call.endTime));
        }
    }
    EXPECT_EQ(missed, 2);
    // One second of tolerance is needed, since the reply holds whole seconds while the current
    // time also has milliseconds.
    EXPECT_NEAR(calls->data->front().startTime.secsTo(now), 1800, 1);
    EXPECT_NEAR(calls->data->back().startTime.secsTo(now), 90000, 1);
}

// Neither the fixed replies nor the simulated backends know these: the PBX
// bridge and the extension's settings included.
TEST(DemoMode, EverythingElseGetsTheEmptySuccess)
{
    // Installed first so that the empty success shows the backends declining these endpoints, and
    // not merely that no backend was there.
    demo::installSimulatedBackends();
    const QJsonObject body{{u"dnd"_s, true}, {u"enabled"_s, true}, {u"rules"_s, QJsonArray()}};
    const APIEndpoint endpoints[] = {APIEndpoint::restaurantReservations(u"2025-03-01"_s), APIEndpoint::settings(),
                                     APIEndpoint::login(), APIEndpoint::logout(), APIEndpoint::extensions(),
                                     APIEndpoint::bridgeStatus(u"100"_s), APIEndpoint::bridgeSaveAll(u"100"_s),
                                     APIEndpoint::bridgeSetDND(u"100"_s), APIEndpoint::extensionByNumber(u"100"_s),
                                     APIEndpoint::voipnowSettings(42), APIEndpoint::updateGeneral(42),
                                     APIEndpoint::updateVoicemail(42), APIEndpoint::updateRecording(42),
                                     APIEndpoint::updateSip(42)};
    // The comparison is byte for byte, so the order of the keys and the explicit null are part of
    // what is checked.
    for (const APIEndpoint &e : endpoints)
        EXPECT_EQ(DemoMode::cannedResponse(e, e.carriesBody() ? std::optional(body) : std::nullopt,
                                           QDateTime::currentDateTime()),
                  QByteArray(R"({"success":true,"data":null})"))
            << e.name().toString().toStdString();
}

TEST(DemoMode, SwitchPersists)
{
    DemoMode demo;
    // The switch is stored in QSettings and outlives the process, so the earlier value is kept and
    // written back at the end.
    const bool before = demo.isActive();
    demo.setActive(true);
    EXPECT_TRUE(demo.isActive());
    EXPECT_TRUE(QSettings().value(DemoMode::key).toBool());
    // The next start reads the switch back.
    EXPECT_TRUE(DemoMode().isActive());
    demo.setActive(false);
    EXPECT_FALSE(QSettings().value(DemoMode::key).toBool());
    // A new object is built each time so that the value must come from the settings and not from
    // the member of the first one.
    EXPECT_FALSE(DemoMode().isActive());
    demo.setActive(before);
}

namespace {

// Answers one endpoint kind from each side and records what was asked.
class RecordingBackends final : public DemoBackends {
public:
    // While a kind is unset, its side declines every request.
    std::optional<APIEndpoint::Case> conversationKind;
    std::optional<APIEndpoint::Case> pbxKind;
    QList<QString> asked;
    int reseeds = 0;

    std::optional<QByteArray> conversations(const APIEndpoint &endpoint, const std::optional<QJsonObject> &) override
    {
        // Noted before the decision, so the list also shows the sides that were asked and
        // declined.
        asked.push_back(u"conversations"_s);
        if (conversationKind && endpoint.kind() == *conversationKind)
            return QByteArrayLiteral("conversations");
        return std::nullopt;
    }
    std::optional<QByteArray> pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &) override
    {
        asked.push_back(u"pbx"_s);
        if (pbxKind && endpoint.kind() == *pbxKind)
            return QByteArrayLiteral("pbx");
        return std::nullopt;
    }
    void reseedConversations() override { ++reseeds; }
};

// Puts the previous backends back whatever the test does.
struct BackendsScope {
    // The initialiser runs before the constructor body, so the old pointer is saved before the new
    // one replaces it.
    DemoBackends *before = DemoMode::backends();
    explicit BackendsScope(DemoBackends *now) { DemoMode::setBackends(now); }
    ~BackendsScope() { DemoMode::setBackends(before); }
};

} // namespace

TEST(DemoMode, AsksTheConversationsFirstAndThePBXAfterTheCannedAnswers)
{
    const QDateTime now = QDateTime::currentDateTime();
    RecordingBackends backends;
    // Declared after the backends, so it is destroyed first and DemoMode is not left pointing at
    // an object that is gone.
    BackendsScope scope(&backends);

    // The conversation side may take any request, even one the canned answers know.
    backends.conversationKind = APIEndpoint::Case::contacts;
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::contacts(), std::nullopt, now), QByteArrayLiteral("conversations"));
    EXPECT_EQ(backends.asked, QList<QString>{u"conversations"_s});

    // The canned answers come before the PBX: it is not even asked.
    backends.asked.clear();
    // With its kind cleared the conversation side declines, and the request moves on to the fixed
    // replies.
    backends.conversationKind.reset();
    backends.pbxKind = APIEndpoint::Case::me;
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::me(), std::nullopt, now), canned::user());
    EXPECT_EQ(backends.asked, QList<QString>{u"conversations"_s});

    // Anything neither side nor the canned answers know gets the empty success.
    backends.asked.clear();
    backends.pbxKind = APIEndpoint::Case::settings;
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::settings(), std::nullopt, now), QByteArrayLiteral("pbx"));
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::logout(), std::nullopt, now), canned::emptySuccess());
    // Both requests pass through the two sides in the same order. For settings the PBX answers;
    // for logout it declines too, and only then is the empty success used.
    EXPECT_EQ(backends.asked, (QList<QString>{u"conversations"_s, u"pbx"_s, u"conversations"_s, u"pbx"_s}));
}

TEST(DemoMode, WithoutBackendsOnlyTheCannedAnswersRemain)
{
    // A null pointer is a valid setting: the steps that need a backend are skipped and the fixed
    // replies still work.
    BackendsScope scope(nullptr);
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::me(), std::nullopt, now), canned::user());
    EXPECT_EQ(DemoMode::cannedResponse(APIEndpoint::settings(), std::nullopt, now), canned::emptySuccess());
}
