// The panel poll through each fault the backend stand-in injects, on one
// clock shared by the client and the stand-in: a large tenant that keeps
// changing, the fault's window, and what the operator sees after it.
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"

#include "LoadProfile.h"
#include "api/APIClient.h"
#include "model/ActivityLogManager.h"
#include "operator/FakeSoftphone.h"
#include "operator/OperatorService.h"
#include "operator/views/panel/ConnectionBanner.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What a poll shows of the tenant: each extension's number, do-not-disturb
// and calls with their state.
QStringList figures(const QList<OperatorExtensionDTO> &extensions)
{
    QStringList out;
    for (const OperatorExtensionDTO &e : extensions) {
        QString line = e.number + (e.dnd ? QStringLiteral(" dnd") : QString());
        for (const LiveCall &c : e.calls)
            line += u' ' + c.id + u'/' + QString::number(int(c.state));
        out.append(line);
    }
    return out;
}

} // namespace

class OperatorServiceFaultsTest : public ::testing::Test {
protected:
    OperatorServiceFaultsTest()
    {
        m_server.sim().setClock(&m_clock);
        // A tenth of the default tenant at the same pace per extension keeps
        // the test quick; the size is the soak script's business.
        LoadProfile::Options load;
        load.extensions = 200;
        load.departments = 5;
        load.calls = 30;
        load.queues = 2;
        load.changesPerSecond = 2.0 / 1.5;
        auto profile = std::make_unique<LoadProfile>(load, m_clock.now());
        m_load = profile.get();
        m_server.sim().setLoadProfile(std::move(profile));
        m_token = m_server.sim().authToken();
        APIClient::Config c;
        c.token = [this] { return std::optional(m_token); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        m_api = std::make_unique<APIClient>(c);
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.api = m_api.get();
        s.clock = &m_clock;
        s.notices = &m_notices;
        s.keychain = &m_keychain;
        s.softphone = &m_softphone;
        // The session's refresh: the stand-in's refresh token still works,
        // so the refresh brings its current auth token.
        s.refreshToken = [this]() -> QCoro::Task<> {
            ++m_refreshes;
            m_token = m_server.sim().authToken();
            co_return;
        };
        m_service = std::make_unique<OperatorService>(s);
    }
    ~OperatorServiceFaultsTest() override
    {
        if (!m_service)
            return;
        m_service->stopPolling();
        m_server.sim().setFaultSchedule({});
        while (m_server.sim().lateInFlight() > 0)
            m_clock.advance(500ms);
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_service->refreshesInFlight() == 0; }, 10000));
        m_service.reset();
    }

    // Every request sent has its answer taken in, or waits for the clock.
    bool settle()
    {
        return QTest::qWaitFor(
            [this] { return m_service->refreshesInFlight() == m_server.sim().lateInFlight(); }, 10000);
    }

    // Moves the clock half a second at a time, each due poll answered before
    // the next step, noting what the operator would have seen.
    bool runFor(std::chrono::milliseconds span)
    {
        for (auto t = 0ms; t < span; t += 500ms) {
            m_clock.advance(500ms);
            if (!settle())
                return false;
            const ConnectionBannerStatus banner = ConnectionBannerStatus::of(*m_service);
            m_bannerShown = m_bannerShown || banner.show;
            m_fewestExtensions = std::min(m_fewestExtensions, m_service->extensions().size());
            if (m_service->lastError() && m_firstError.isEmpty())
                m_firstError = *m_service->lastError();
        }
        return true;
    }

    qsizetype logLines() const { return m_basics.log.entries().size(); }

    BackendServer m_server;
    ManualClock m_clock;
    LoadProfile *m_load = nullptr;
    QString m_token;
    std::unique_ptr<APIClient> m_api;
    Notices m_notices{m_clock};
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/operator-faults.conf")};
    int m_refreshes = 0;
    FakeSoftphone m_softphone;
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;

    bool m_bannerShown = false;
    qsizetype m_fewestExtensions = 0;
    QString m_firstError;
};

// Each fault in turn: the banner shows as the run of failures says, nothing
// reaches the activity log however many polls fail, the last good panel
// stays on screen meanwhile, and the first poll after the fault shows the
// tenant as it is then.
TEST_F(OperatorServiceFaultsTest, EachFaultEndsWithCurrentFiguresAndNothingLogged)
{
    using Fault = BackendSim::Fault;
    struct Case {
        const char *name;
        Fault fault;
        std::chrono::milliseconds length;
        bool banner;        // a single failure with extensions listed is tolerated
        const char *error;  // how the first failure reads; empty: no poll fails
    };
    const Case cases[] = {
        {"500", Fault::refused, 10s, true, "Error del servidor (500): Error interno del servidor"},
        {"cut mid-body", Fault::cut, 10s, true, "El servidor cerró la conexión"},
        {"malformed", Fault::malformed, 10s, true, "Error de datos: la respuesta no es JSON válido"},
        {"30 s outage", Fault::outage, 30s, true, "El servidor cerró la conexión"},
        {"expired token", Fault::unauthorized, 0s, false, "Sesión expirada. Vincula el dispositivo de nuevo."},
        {"late", Fault::late, 10s, false, ""},
    };
    m_service->startPolling(1.5);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_service->hasLoadedOnce(); }, 10000));
    ASSERT_TRUE(m_service->isOnline());
    const qsizetype tenant = m_service->extensions().size();
    ASSERT_EQ(tenant, 202);

    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const qsizetype linesBefore = logLines();
        const int refreshesBefore = m_refreshes;
        m_bannerShown = false;
        m_fewestExtensions = tenant;
        m_firstError.clear();
        m_server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(tc.fault, tc.length));
        ASSERT_TRUE(runFor(std::max<std::chrono::milliseconds>(tc.length, 2s) + 500ms));
        EXPECT_GT(m_server.sim().faultCount(tc.fault), 0);
        // Past the window: the next successful poll, at most the longest
        // transient wait away.
        for (int i = 0; i < 20 && (!m_service->isOnline() || m_service->refreshesInFlight() > 0); ++i)
            ASSERT_TRUE(runFor(500ms));
        ASSERT_TRUE(m_service->isOnline());
        EXPECT_EQ(figures(m_service->extensions()), figures(m_load->snapshot().extensions))
            << "the tenant as it is now";
        EXPECT_EQ(m_firstError, QString::fromUtf8(tc.error));
        EXPECT_EQ(m_bannerShown, tc.banner);
        EXPECT_FALSE(ConnectionBannerStatus::of(*m_service).show) << "gone with the first success";
        EXPECT_EQ(m_fewestExtensions, tenant) << "the last good panel stays meanwhile";
        EXPECT_EQ(logLines(), linesBefore) << "failed polls are shown, not logged";
        EXPECT_EQ(m_refreshes - refreshesBefore, tc.fault == Fault::unauthorized ? 1 : 0);
        EXPECT_EQ(m_service->backoff(), PollBackoff{});
        m_server.sim().setFaultSchedule({});
    }
}

// The services going while polls trickle in (the application quitting with
// the panel's answer half there): the poll and a refresh someone awaits (the
// banner's "Reintentar") end with them, none left suspended.
TEST_F(OperatorServiceFaultsTest, PollsTricklingInWhenTheServicesGoEndWithThem)
{
    m_server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::trickle, 1h));
    m_service->startPolling(1.5);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.sim().faultCount(BackendSim::Fault::trickle) == 1; }, 10000));
    auto retry = m_service->refresh();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.sim().faultCount(BackendSim::Fault::trickle) == 2; }, 10000));
    EXPECT_EQ(m_service->refreshesInFlight(), 2);
    EXPECT_FALSE(retry.isReady());

    m_service->stopPolling();
    m_service.reset();
    m_api.reset();
    EXPECT_TRUE(retry.isReady()) << "the awaited refresh never ended";
    m_server.sim().setFaultSchedule({});
}
