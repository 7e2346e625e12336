// The stand-in's large tenant and its fault schedule, as a soak of the
// console meets them.
#include "LoadProfile.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

#include <QCoro/QCoroNetworkReply>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A fixed UTC start, so that every time in these tests is an exact offset from it and no run
// depends on the real date or zone.
const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Each call builds a new profile, so two runs have only the options and the start time in common.
// Equal lists then show that nothing else feeds the changes.
QList<LoadProfile::Change> changes(LoadProfile::Options options, int count)
{
    LoadProfile profile(options, kStart);
    QList<LoadProfile::Change> out;
    for (int i = 0; i < count; ++i)
        out.append(profile.step());
    return out;
}

// Adds up the calls listed under the extensions; a call shown under two of them would count twice.
int callCount(const OperatorPanelSnapshot &snapshot)
{
    int n = 0;
    for (const OperatorExtensionDTO &e : snapshot.extensions)
        n += int(e.calls.size());
    return n;
}

} // namespace

TEST(LoadProfile, TheSameSeedGivesTheSameTenantAndTheSameChanges)
{
    const LoadProfile::Options options;
    EXPECT_EQ(changes(options, 500), changes(options, 500));
    LoadProfile::Options other = options;
    other.seed = 2;
    EXPECT_NE(changes(options, 500), changes(other, 500));

    LoadProfile a(options, kStart);
    LoadProfile b(options, kStart);
    a.advanceTo(kStart.addSecs(90));
    // Splits the same 90 s into 30 s and 60 s. Both parts are whole numbers of 1.5 s periods, 20
    // and 40, giving 400 and then 800 changes.
    b.advanceTo(kStart.addMSecs(30'000));
    b.advanceTo(kStart.addSecs(90)); // in two steps, the same world
    // 90 s hold 60 periods of 1.5 s, and 60 times 20 changes is 1200.
    EXPECT_EQ(a.changeCount(), 1200) << "20 changes every 1.5 s";
    EXPECT_EQ(a.snapshot().toJson(), b.snapshot().toJson());
    EXPECT_EQ(a.panelReply(), b.panelReply());
    a.advanceTo(kStart); // a clock that went back changes nothing
    EXPECT_EQ(a.changeCount(), 1200);
}

TEST(LoadProfile, ATenantOfTheSizeAsked)
{
    LoadProfile profile({}, kStart);
    profile.advanceTo(kStart.addSecs(600));
    const OperatorPanelSnapshot snapshot = profile.snapshot();
    int users = 0;
    QSet<QString> departments;
    QSet<QString> numbers;
    for (const OperatorExtensionDTO &e : snapshot.extensions) {
        numbers.insert(e.number);
        if (e.type == ExtensionType::user) {
            ++users;
            // Only user extensions are read for a department, and the profile must give each of
            // them one for this dereference to be valid.
            departments.insert(*e.department);
        }
    }
    EXPECT_EQ(users, 2000);
    EXPECT_EQ(departments.size(), 25);
    EXPECT_EQ(numbers.size(), snapshot.extensions.size()) << "numbers are unique";
    EXPECT_EQ(snapshot.queues.size(), 10);
    EXPECT_EQ(snapshot.parked.size(), 6);
    // Calls start and end alike: after ten minutes of changes there are
    // still about as many as asked.
    EXPECT_EQ(callCount(snapshot), profile.liveCallCount());
    // The tolerance accepts 280 to 320 live calls, since starts and ends need not balance at every
    // moment.
    EXPECT_NEAR(profile.liveCallCount(), 300, 20);
    // What the client reads is what the profile holds.
    const auto decoded = OperatorPanelSnapshot::fromJson(
        QJsonDocument::fromJson(profile.panelReply()).object().value(u"data"_s));
    ASSERT_TRUE(decoded);
    // A zero here matters because the decoder can leave out elements and still succeed; the counts
    // below confirm that none were lost.
    EXPECT_EQ(decoded->skippedElements, 0);
    EXPECT_EQ(decoded->extensions.size(), snapshot.extensions.size());
    EXPECT_EQ(callCount(*decoded), callCount(snapshot));
}

// A share of the requests gets the fault, the same ones for the same seed;
// windows follow the stand-in's clock; an expired token is expired once.
TEST(BackendSimFaults, SharesFollowTheSeedAndWindowsTheClock)
{
    BackendServer server;
    ManualClock clock(kStart);
    server.sim().setClock(&clock);
    QNetworkAccessManager network;
    // Sends one GET and returns its HTTP status. A request that gets no answer has no status
    // attribute, so toInt gives 0, which is how the outage shows below. The token is read anew for
    // each call, so a request made after an expiry carries the renewed one.
    const auto status = [&](const QString &path) {
        QNetworkRequest request(QUrl(server.baseURL() + path));
        request.setSslConfiguration(server.sslConfiguration());
        request.setRawHeader("Authorization", (u"Bearer "_s + server.sim().authToken()).toUtf8());
        QNetworkReply *reply = network.get(request);
        QCoro::waitFor(qCoro(reply).waitForFinished());
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    };
    const auto refusals = [&] {
        // Setting the schedule again has to restart the draw of faults, otherwise the second run
        // would not repeat the first.
        server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::refused, 10s, 0.5));
        QList<int> out;
        for (int i = 0; i < 24; ++i)
            out.append(status(u"/api/calls"_s));
        return out;
    };
    const QList<int> first = refusals();
    EXPECT_EQ(refusals(), first);
    const auto refused = first.count(500);
    // With a share of 0.5, about 12 of the 24 requests should fail. The bounds allow 5 to 19, so
    // the test needs no exact count from the seed.
    EXPECT_GT(refused, 4);
    EXPECT_LT(refused, 20);
    EXPECT_EQ(refused + first.count(200), first.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(status(u"/api/provision-code.php?action=sync_config"_s), 200) << "provisioning is spared";

    // The window lasted 10 s, so its end is already outside it.
    clock.advance(10s);
    EXPECT_EQ(status(u"/api/calls"_s), 200) << "the window closed";

    BackendSim::FaultSchedule schedule;
    schedule.cycle = 60s;
    // Each window gives its start within the cycle, its length and its fault. Counted from the
    // moment the schedule is set, the token expires at 20 s and the outage runs from 30 s to 40 s.
    schedule.windows = {{20s, 0s, BackendSim::Fault::unauthorized}, {30s, 10s, BackendSim::Fault::outage}};
    server.sim().setFaultSchedule(schedule);
    const QString refresh = server.sim().refreshToken();
    EXPECT_EQ(status(u"/api/calls"_s), 200);
    clock.advance(20s);
    const QString before = server.sim().authToken();
    EXPECT_EQ(status(u"/api/calls"_s), 401) << "the token expired as the window opened";
    EXPECT_NE(server.sim().authToken(), before);
    EXPECT_EQ(server.sim().refreshToken(), refresh) << "the refresh token still works";
    const QString renewed = server.sim().authToken();
    EXPECT_EQ(status(u"/api/calls"_s), 200);
    EXPECT_EQ(server.sim().authToken(), renewed) << "once per window";
    clock.advance(10s);
    EXPECT_EQ(status(u"/api/calls"_s), 0) << "no answer in an outage";
    EXPECT_EQ(status(u"/sim/stats"_s), 200) << "but the stand-in's own page answers";
    clock.advance(10s);
    EXPECT_EQ(status(u"/api/calls"_s), 200);
    // The clock now stands at 80 s, which is 20 s into the second 60 s cycle, so the token expires
    // for the second time.
    clock.advance(40s); // the next cycle's token
    EXPECT_EQ(status(u"/api/calls"_s), 401);
    EXPECT_EQ(server.sim().faultCount(BackendSim::Fault::unauthorized), 2);
}
