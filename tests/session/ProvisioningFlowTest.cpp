// Pairing, sync and token refresh end to end: the real keyring, the HTTPS
// stand-in on loopback, and a manual clock that stands in for the minutes.
#include "SessionFixture.h"

#include "api/AppNotifications.h"
#include "session/KeychainManager.h"
#include "sip/SIPManager.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using Key = KeychainManager::Key;
using Status = ProvisioningManager::CodeProvisionStatus;
using namespace std::chrono_literals;

namespace {

// Arguments live in the coroutine frame (a capturing lambda would not).
QCoro::Task<> refreshInto(ProvisioningManager *manager, std::optional<TokenRefreshOutcome> *out)
{
    *out = co_await manager->refreshToken();
}

} // namespace

TEST_F(SessionTest, PairingByCodeLinksThisComputer)
{
    ProvisioningManager &m = makeManager();
    EXPECT_FALSE(m.isProvisioned());
    // An unlinked start must not sync, as there is no token to send yet.
    EXPECT_EQ(requests(kSyncRoute), 0);

    m.requestCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.codeStatus() == Status::waiting; }, 10000));
    EXPECT_EQ(m.provisionCode(), sim().lastCode());
    // The exact 600 holds because the manual clock stands still while qWaitFor runs the event
    // loop; time passes here through m_clock.advance().
    EXPECT_EQ(m.codeRemainingSeconds(), 600);
    ASSERT_TRUE(m.codeExpiresAt().has_value());
    EXPECT_EQ(m.codeExpiresAt()->timeSpec(), Qt::UTC);
    const QJsonObject sent = QJsonDocument::fromJson(lastRequest(kRequestRoute).body).object();
    // The code is asked for under the identity kept in the store, the same one the sync sends at
    // the end of this test.
    EXPECT_EQ(sent.value(QStringLiteral("device_id")).toString(), deviceIdInStore());

    // The countdown ticks each second; the first poll goes out after three.
    m_clock.advance(1s);
    EXPECT_EQ(m.codeRemainingSeconds(), 599);
    EXPECT_EQ(requests(kPollRoute), 0);
    m_clock.advance(2s);
    ASSERT_TRUE(waitForRequests(kPollRoute, 1));
    // Before the link there is no bearer token, so the poll proves itself with the secret of its
    // code instead.
    EXPECT_FALSE(lastRequest(kPollRoute).header("X-Code-Secret").isEmpty());
    EXPECT_EQ(m.codeStatus(), Status::waiting);
    EXPECT_FALSE(lastRequest(kPollRoute).hasHeader("Authorization"));

    // This changes the server alone. The computer learns of it from its second poll, six seconds
    // after the code arrived.
    ASSERT_TRUE(sim().activateCode());
    m_clock.advance(3s);
    ASSERT_TRUE(waitForRequests(kPollRoute, 2));
    // The request being counted does not mean that its answer has been handled and stored, so the
    // link is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isProvisioned(); }, 5000));
    EXPECT_EQ(m.codeStatus(), Status::activated);
    EXPECT_FALSE(m.isActivating());
    ASSERT_TRUE(m.currentUser().has_value());
    EXPECT_EQ(m.currentUser()->email, QStringLiteral("ana@tenant.example"));

    // An empty value means that the entry must be absent, as with appModule here. The time of the
    // tokens can be compared to the second because the clock has not moved since the poll that
    // linked the computer.
    const struct {
        Key key;
        std::optional<QString> value;
    } stored[] = {
        {Key::authToken, sim().authToken()},
        {Key::refreshToken, sim().refreshToken()},
        {Key::provisionedServer, QStringLiteral("prueba.corvalto.example")},
        {Key::tenantSubdomain, QStringLiteral("prueba")},
        {Key::sipUsername, QStringLiteral("3*201")},
        {Key::sipPassword, QStringLiteral("sim-sip-password")},
        {Key::sipExtensionShort, QStringLiteral("201")},
        {Key::operatorEnabled, QStringLiteral("true")},
        {Key::isProvisioned, QStringLiteral("true")},
        {Key::appModule, std::nullopt},
        {Key::tokenRefreshedAt, QString::number(m_clock.now().toSecsSinceEpoch())},
    };
    for (const auto &s : stored)
        EXPECT_EQ(keychain().get(s.key), s.value) << KeychainManager::rawValue(s.key).toStdString();
    ASSERT_TRUE(m_sip->provisionedConfig().has_value());
    EXPECT_EQ(m_sip->provisionedConfig()->username, QStringLiteral("3*201"));

    // Polling stopped with the activation; the sync loop took over.
    m_clock.advance(10s);
    // Ten seconds would have brought three more polls, at 3, 6 and 9. Settling lets such stray
    // requests reach the server before they are counted.
    settle();
    EXPECT_EQ(requests(kPollRoute), 2);
    EXPECT_EQ(requests(kSyncRoute), 0);
    // Together with the ten seconds above this makes the full minute after the activation, when
    // the first sync is due.
    m_clock.advance(50s);
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    const auto &sync = lastRequest(kSyncRoute);
    EXPECT_EQ(sync.header("Authorization"), "Bearer " + sim().authToken().toUtf8());
    EXPECT_EQ(QUrlQuery(sync.url).queryItemValue(QStringLiteral("device_id")), deviceIdInStore());
}

TEST_F(SessionTest, CodeAnswersEndThePolling)
{
    const struct {
        const char *answer;
        Status status;
    } cases[] = {{"expired", Status::expired}, {"cancelled", Status::cancelled}};
    for (const auto &c : cases) {
        ProvisioningManager &m = makeManager();
        m.requestCode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.codeStatus() == Status::waiting; }, 10000));
        if (QByteArray(c.answer) == "expired")
            sim().expireCode();
        else
            sim().cancelCode();
        const int polls = requests(kPollRoute);
        m_clock.advance(3s);
        ASSERT_TRUE(waitForRequests(kPollRoute, polls + 1));
        EXPECT_EQ(m.codeStatus(), c.status) << c.answer;
        // Nine seconds cover three more polling periods, so a loop that was still running would
        // show in the count.
        m_clock.advance(9s);
        settle();
        EXPECT_EQ(requests(kPollRoute), polls + 1) << c.answer;
    }
}

TEST_F(SessionTest, CountdownExpiresTheCodeAndStopsPolling)
{
    // Two seconds is shorter than the three before the first poll, so the expiry has to come from
    // the countdown on this computer, with no answer from the server.
    sim().setCodeLifetime(2);
    ProvisioningManager &m = makeManager();
    m.requestCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.codeStatus() == Status::waiting; }, 10000));
    m_clock.advance(2s);
    EXPECT_EQ(m.codeStatus(), Status::expired);
    EXPECT_EQ(m.codeRemainingSeconds(), 0);
    m_clock.advance(10s);
    settle();
    EXPECT_EQ(requests(kPollRoute), 0);
    // The countdown stops at zero and does not go negative in the ten seconds after the expiry.
    EXPECT_EQ(m.codeRemainingSeconds(), 0);
}

TEST_F(SessionTest, AnswerForAnOldCodeIsDropped)
{
    ProvisioningManager &m = makeManager();
    m.requestCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.codeStatus() == Status::waiting; }, 10000));
    const QString first = sim().lastCode();
    // Activated on the server, the first code would link this computer if the answer to its poll
    // were still accepted.
    ASSERT_TRUE(sim().activateCode(first));
    // The poll for the first code is on its way when a new code is asked for.
    m_clock.advance(3s);
    // No turn of the event loop lies between the advance and this call, so the answer cannot have
    // been handled before the first code is given up.
    m.restartCodeRequest();
    // Waiting alone could still describe the first code; a different last code shows that the
    // second one was issued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.codeStatus() == Status::waiting && sim().lastCode() != first; }, 10000));
    // Gives the late answer time to arrive. Without it the checks below could pass simply because
    // nothing had come in yet.
    settle();
    EXPECT_FALSE(m.isProvisioned());
    EXPECT_FALSE(keychain().get(Key::authToken).has_value());
}

TEST_F(SessionTest, LinkedStartSyncsAtOnceThenEveryMinute)
{
    storeLinkedKeychain();
    sim().setOperatorEnabled(false);
    ProvisioningManager &m = makeManager();
    EXPECT_TRUE(m.isProvisioned());
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    EXPECT_FALSE(m.operatorEnabled());
    ASSERT_TRUE(m.currentUser().has_value());

    // 59 seconds and then one more pin the edge of the period: nothing goes out early, and the
    // second sync is sent at 60.
    m_clock.advance(59s);
    settle();
    EXPECT_EQ(requests(kSyncRoute), 1);
    m_clock.advance(1s);
    ASSERT_TRUE(waitForRequests(kSyncRoute, 2));
    EXPECT_EQ(requests(kRefreshRoute), 0);
}

TEST_F(SessionTest, UnauthorizedSyncRefreshesOnceAndRepeatsOnce)
{
    storeLinkedKeychain();
    ProvisioningManager &m = makeManager();
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));

    const QString oldRefresh = sim().refreshToken();
    sim().rotateTokens(); // the stored bearer token stops working
    // The rotation replaced both tokens. Putting the old refresh token back beside the new bearer
    // leaves just the stored bearer stale; otherwise the server would refuse the renewal too.
    sim().setTokens(sim().authToken(), oldRefresh);
    m_clock.advance(60s);
    // Three syncs: the one at the start, the one refused with 401, and its repeat with the renewed
    // token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(kSyncRoute) == 3; }, 10000));
    settle();
    EXPECT_EQ(requests(kRefreshRoute), 1);
    EXPECT_EQ(requests(kSyncRoute), 3);
    EXPECT_EQ(keychain().get(Key::authToken), sim().authToken());
    EXPECT_EQ(keychain().get(Key::refreshToken), sim().refreshToken());
    EXPECT_NE(sim().refreshToken(), oldRefresh);
    EXPECT_TRUE(m.isProvisioned());

    // Still refused after the refresh: no second refresh in the same turn.
    sim().forceStatus(QString::fromLatin1(kSyncRoute), 401, R"({"success":false})", -1);
    m_clock.advance(60s);
    // Three earlier syncs, the refused one and its single repeat make five. The renewal between
    // those two brings the refreshes to two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(kSyncRoute) == 5; }, 10000));
    settle();
    EXPECT_EQ(requests(kRefreshRoute), 2);
}

TEST_F(SessionTest, ConcurrentCallersShareOneRefresh)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value()); // no loops: only the two callers ask
    ProvisioningManager &m = makeManager();
    std::optional<TokenRefreshOutcome> a, b;
    // A coroutine runs at once up to its first suspension, so the second call finds the first
    // renewal still pending and joins it. The results are written through the pointers later, so a
    // and b must live until both callers have ended.
    refreshInto(&m, &a);
    refreshInto(&m, &b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 10000));
    EXPECT_EQ(requests(kRefreshRoute), 1);
    EXPECT_EQ(a, TokenRefreshOutcome::refreshed);
    EXPECT_EQ(b, TokenRefreshOutcome::refreshed);

    // A shared failure is booked once.
    sim().forceStatus(QString::fromLatin1(kRefreshRoute), 500, R"({"success":false})", -1);
    a.reset();
    b.reset();
    refreshInto(&m, &a);
    refreshInto(&m, &b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 10000));
    EXPECT_EQ(requests(kRefreshRoute), 2);
    EXPECT_EQ(a, TokenRefreshOutcome::failed);
    EXPECT_EQ(b, TokenRefreshOutcome::failed);
    // Two callers were told of the failure, but there was one request, and the count that sets the
    // pause must not grow by two.
    EXPECT_EQ(m.refreshFailures(), 1);
}

// A renewal on the wire when the application quits: the manager goes, then
// the network with the reply unfinished, no turn of the event loop between.
// The renewal and the caller that joined it both end, as failed.
TEST_F(SessionTest, ARenewalOnTheWireWhenTheManagerAndItsNetworkGoEndsItsCallers)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value());
    ProvisioningManager &m = makeManager();
    // The held reply keeps the renewal open for as long as the test needs, so both callers are
    // certainly still waiting at the teardown.
    sim().holdReplies(QString::fromLatin1(kRefreshRoute));
    std::optional<TokenRefreshOutcome> started, joined;
    refreshInto(&m, &started);
    refreshInto(&m, &joined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim().heldCount() == 1; }, 10000));
    // One open reply for two callers shows that the second joined the first instead of sending its
    // own request.
    EXPECT_EQ(m_network->repliesOpen(), 1);

    m_manager.reset();
    m_network.reset();
    // Checked without a wait: the caller that started the renewal has to end within the two resets
    // themselves. The one that joined may need a turn of the event loop, hence the wait below.
    EXPECT_EQ(started, TokenRefreshOutcome::failed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return joined.has_value(); }, 5000));
    EXPECT_EQ(joined, TokenRefreshOutcome::failed);
    sim().releaseHeld();
}

TEST_F(SessionTest, RefreshVerdictsAndPauses)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value());
    ProvisioningManager &m = makeManager();
    // Runs one renewal to its end. After a timeout it has already recorded a failure and returns
    // failed, so the empty optional is not read.
    const auto refresh = [&] {
        std::optional<TokenRefreshOutcome> out;
        refreshInto(&m, &out);
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        return out.value_or(TokenRefreshOutcome::failed);
    };
    const QString route = QString::fromLatin1(kRefreshRoute);
    // Just a 401 with a JSON body counts as a rejection. The same status with an HTML page is a
    // plain failure, and so is a 500 even when its body claims that the device was revoked.
    const struct {
        int status;
        const char *body;
        TokenRefreshOutcome outcome;
    } cases[] = {
        {401, R"({"success":false,"error":"x"})", TokenRefreshOutcome::rejected},
        {500, R"({"success":false})", TokenRefreshOutcome::failed},
        {200, R"({"success":false})", TokenRefreshOutcome::failed},
        {401, "<html>401</html>", TokenRefreshOutcome::failed},
        {500, R"({"success":false,"provisioned":false,"reason":"device_revoked"})", TokenRefreshOutcome::failed},
        {502, "", TokenRefreshOutcome::failed},
    };
    int failures = 0;
    for (const auto &c : cases) {
        sim().forceStatus(route, c.status, c.body, 1);
        EXPECT_EQ(refresh(), c.outcome) << c.status << " " << c.body;
        // A rejection adds to the failures like the other outcomes, so the total grows by one in
        // each row.
        ++failures;
        EXPECT_EQ(m.refreshFailures(), failures);
        EXPECT_TRUE(m.isProvisioned() || !keychain().get(Key::isProvisioned)) << c.body;
        // Paused: no request and no booking until the pause is over.
        const int sent = requests(kRefreshRoute);
        EXPECT_EQ(refresh(), TokenRefreshOutcome::failed);
        EXPECT_EQ(requests(kRefreshRoute), sent);
        EXPECT_EQ(m.refreshFailures(), failures);
        // Goes past the pause, so that the next row, or the good renewal after the loop, really
        // sends its request.
        m_clock.advance(61s);
    }
    EXPECT_EQ(keychain().get(Key::sipUsername), QStringLiteral("3*201")); // never unlinked by a 5xx or a bad body
    EXPECT_EQ(m.refreshRejections(), 1);
    // The forced answers are used up, so the server replies normally. One success clears both the
    // failure count and the pause.
    EXPECT_EQ(refresh(), TokenRefreshOutcome::refreshed);
    EXPECT_EQ(m.refreshFailures(), 0);
    EXPECT_FALSE(m.refreshBlockedUntil().has_value());
}

TEST_F(SessionTest, RepeatedRejectionsExpireTheSessionOnce)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value());
    ProvisioningManager &m = makeManager();
    QSignalSpy expired(&m, &ProvisioningManager::sessionExpiredChanged);
    sim().forceStatus(QString::fromLatin1(kRefreshRoute), 401, R"({"success":false})", -1);
    // The session counts as expired from the tenth rejection on. The eleventh is there to show
    // that the signal is not sent a second time.
    for (int i = 1; i <= 11; ++i) {
        std::optional<TokenRefreshOutcome> out;
        refreshInto(&m, &out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        EXPECT_EQ(*out, TokenRefreshOutcome::rejected);
        EXPECT_EQ(m.sessionExpired(), i >= 10) << i;
        m_clock.advance(61s);
    }
    EXPECT_EQ(expired.count(), 1);
    sim().clearForcedStatus(QString::fromLatin1(kRefreshRoute));
    std::optional<TokenRefreshOutcome> out;
    // An expired session can still renew; a success ends the expired state without a new pairing.
    refreshInto(&m, &out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
    EXPECT_EQ(*out, TokenRefreshOutcome::refreshed);
    EXPECT_FALSE(m.sessionExpired());
}

TEST_F(SessionTest, RevocationUnlinksOnlyOnAWellFormedVerdict)
{
    storeLinkedKeychain();
    ProvisioningManager &m = makeManager();
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    const QString route = QString::fromLatin1(kSyncRoute);
    // Each answer misses the verdict by something: a page instead of JSON, a 503 around the right
    // body, a reason in other capitals, no reason at all, or no JSON.
    const struct {
        int status;
        const char *body;
    } notVerdicts[] = {
        {500, "<html>Internal Server Error</html>"},
        {503, R"({"success":false,"provisioned":false,"reason":"device_revoked"})"},
        {200, R"({"success":false,"reason":"Device_Revoked"})"},
        {403, R"({"success":false,"provisioned":false})"},
        {200, "not json"},
    };
    // Starts at one for the sync sent at the start, which was waited for above.
    int syncs = 1;
    for (const auto &c : notVerdicts) {
        sim().forceStatus(route, c.status, c.body, 1);
        m_clock.advance(60s);
        ASSERT_TRUE(waitForRequests(kSyncRoute, ++syncs)) << c.body;
        EXPECT_TRUE(m.isProvisioned()) << c.status << " " << c.body;
    }
    const std::optional<QString> deviceId = deviceIdInStore();
    ASSERT_TRUE(deviceId.has_value());

    sim().revokeDevice();
    m_clock.advance(60s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isProvisioned(); }, 10000));
    // The session number is 1 after one unlinking, so the answers refused as verdicts above did
    // not move it.
    EXPECT_EQ(m.session(), 1u);
    for (Key key : KeychainManager::allKeys)
        EXPECT_FALSE(keychain().get(key).has_value()) << KeychainManager::rawValue(key).toStdString();
    // The identity of the computer is no part of the link: it stays in the store when the
    // keychain's entries go.
    EXPECT_EQ(deviceIdInStore(), deviceId);
    // No loop survives the unlinking.
    const int total = sim().totalRequests();
    // Thirty hours is longer than both the sync period of a minute and the token period of 72000
    // seconds, or 20 hours, so either loop would have sent something.
    m_clock.advance(std::chrono::hours(30));
    settle();
    EXPECT_EQ(sim().totalRequests(), total);
}

TEST_F(SessionTest, RevokedRefreshUnlinks)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value());
    ProvisioningManager &m = makeManager();
    // With the sync loop off, the refresh route alone can bring the news, and its verdict has to
    // unlink just as that of a sync does.
    sim().revokeDevice();
    std::optional<TokenRefreshOutcome> out;
    refreshInto(&m, &out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
    EXPECT_EQ(*out, TokenRefreshOutcome::revoked);
    EXPECT_EQ(m.session(), 1u);
    EXPECT_FALSE(keychain().get(Key::refreshToken).has_value());
}

TEST_F(SessionTest, ReplyAfterUnlinkingChangesNothing)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value());
    ProvisioningManager &m = makeManager();
    std::optional<TokenRefreshOutcome> out;
    refreshInto(&m, &out);
    // The event loop has not run since the renewal began, so its reply is bound to come after the
    // unlinking.
    m.unlinkDevice(); // while the renewal is on its way
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
    settle();
    // The server may well have renewed the tokens, but they belong to a link that is gone: they
    // are not stored, the caller hears failed, and no failure is booked.
    EXPECT_EQ(*out, TokenRefreshOutcome::failed);
    EXPECT_FALSE(keychain().get(Key::authToken).has_value());
    EXPECT_FALSE(keychain().get(Key::refreshToken).has_value());
    EXPECT_EQ(m.refreshFailures(), 0);
}

TEST_F(SessionTest, TokenRefreshLoopRenewsWhenDue)
{
    storeLinkedKeychain();
    ProvisioningManager &m = makeManager();
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    sim().setUserDisabled(true); // keeps the minute syncs quiet (403)
    // The renewal is due at 72000 seconds. At 71999 there must be none, and the single second that
    // follows sends it.
    m_clock.advance(std::chrono::seconds(71999));
    settle();
    EXPECT_EQ(requests(kRefreshRoute), 0);
    m_clock.advance(1s);
    ASSERT_TRUE(waitForRequests(kRefreshRoute, 1));
    // The renewed pair is stored off the UI thread.
    const QString renewedAt = QString::number(m_clock.now().toSecsSinceEpoch());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return keychain().get(Key::authToken) == sim().authToken()
                     && keychain().get(Key::tokenRefreshedAt) == renewedAt; },
        5000));
    EXPECT_EQ(keychain().get(Key::authToken), sim().authToken());
    EXPECT_EQ(keychain().get(Key::tokenRefreshedAt), renewedAt);
    // The next renewal is a full period later.
    m_clock.advance(std::chrono::seconds(71000));
    settle();
    EXPECT_EQ(requests(kRefreshRoute), 1);
    EXPECT_TRUE(m.isProvisioned());
}

TEST_F(SessionTest, SyncStoresANewBusinessModuleAndAnnouncesItOnce)
{
    storeLinkedKeychain();
    // Set before the manager exists, so the sync at the start already brings the module.
    sim().setAppModule(QStringLiteral("restaurant"));
    QSignalSpy announced(&events(), &AppNotifications::appModuleChanged);
    ProvisioningManager &m = makeManager();
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    // The module is stored off the UI thread and announced once stored.
    const auto settled = [&](const QString &stored, int announcements) {
        return QTest::qWaitFor(
            [&] { return keychain().get(Key::appModule) == stored && announced.count() == announcements; }, 5000);
    };
    EXPECT_TRUE(settled(QStringLiteral("restaurant"), 1));
    EXPECT_EQ(keychain().get(Key::appModule), QStringLiteral("restaurant"));
    EXPECT_EQ(announced.count(), 1);

    // The same module again is not announced, and an empty or missing one leaves the stored value
    // alone. Just the change from restaurant to salon is stored and raises the count to 2.
    const struct {
        std::optional<QString> module;
        QString stored;
        int announcements;
    } turns[] = {
        {QStringLiteral("restaurant"), QStringLiteral("restaurant"), 1},
        {QString(), QStringLiteral("restaurant"), 1},
        {std::nullopt, QStringLiteral("restaurant"), 1},
        {QStringLiteral("salon"), QStringLiteral("salon"), 2},
    };
    int syncs = 1;
    for (const auto &t : turns) {
        sim().setAppModule(t.module);
        m_clock.advance(60s);
        ASSERT_TRUE(waitForRequests(kSyncRoute, ++syncs));
        EXPECT_TRUE(settled(t.stored, t.announcements));
        EXPECT_EQ(keychain().get(Key::appModule), t.stored);
        EXPECT_EQ(announced.count(), t.announcements);
    }
    EXPECT_TRUE(m.isProvisioned());
}
