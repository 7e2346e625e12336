#include "BackendSim.h"

#include "platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <random>

using namespace Qt::Literals::StringLiterals;

// The large tenant and the fault schedule: what a soak of the console runs
// against, by hand or from the tests on their own clock.

Clock &BackendSim::clock() const
{
    return m_clock ? *m_clock : Clock::system();
}

void BackendSim::setLoadProfile(std::unique_ptr<LoadProfile> profile)
{
    m_load = std::move(profile);
}

BackendSim::FaultSchedule BackendSim::FaultSchedule::only(Fault fault, std::chrono::milliseconds length, double share)
{
    FaultSchedule schedule;
    schedule.windows.push_back({std::chrono::milliseconds(0), length, fault, share});
    return schedule;
}

BackendSim::FaultSchedule BackendSim::FaultSchedule::soak()
{
    using std::chrono::seconds;
    // The gaps outlast the longest transient wait (8 s), so every fault ends
    // in a success before the next begins, and each is a run of its own.
    FaultSchedule schedule;
    schedule.cycle = seconds(120);
    // The expiry has no length because only its start matters to scheduledFault.
    schedule.windows = {
        {seconds(0), seconds(10), Fault::refused, 1.0},
        {seconds(15), seconds(10), Fault::late, 1.0},
        {seconds(30), seconds(10), Fault::cut, 1.0},
        {seconds(50), seconds(10), Fault::malformed, 1.0},
        {seconds(70), seconds(30), Fault::outage, 1.0},
        {seconds(112), seconds(0), Fault::unauthorized, 1.0},
    };
    return schedule;
}

void BackendSim::setFaultSchedule(FaultSchedule schedule)
{
    m_faults = std::move(schedule);
    m_faultsStart = clock().now();
    // Below zero so that a window starting at 0 still counts as not yet passed on the first
    // request.
    m_faultsCheckedMs = -1;
    m_faultRandom.seed(m_faults.seed);
}

void BackendSim::expireAuthToken()
{
    m_authToken = u"expired-"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
}

std::optional<BackendSim::Fault> BackendSim::scheduledFault(const RecordedRequest &request)
{
    if (m_faults.windows.empty())
        return std::nullopt;
    const QString path = request.url.path();
    if (path.startsWith(u"/sim/"_s))
        return std::nullopt;
    const qint64 now = m_faultsStart.msecsTo(clock().now());
    if (now < 0)
        return std::nullopt;
    const qint64 cycle = m_faults.cycle.count();
    const qint64 since = m_faultsCheckedMs;
    m_faultsCheckedMs = now;
    // Tokens expire once per window start passed since the last request.
    for (const FaultWindow &w : m_faults.windows) {
        if (w.fault != Fault::unauthorized)
            continue;
        const qint64 at = w.at.count();
        bool passed = false;
        if (cycle <= 0) {
            passed = since < at && at <= now;
        } else {
            // k numbers the latest repetition that has started. With a start at 112 s, a cycle of
            // 120 s, the last request at 100 s and this one at 240 s, k is 1 and its start, 232 s,
            // is new. The start at 112 s was passed as well, but the token is replaced once.
            const qint64 k = now >= at ? (now - at) / cycle : -1;
            passed = k >= 0 && at + k * cycle > since;
        }
        if (passed) {
            expireAuthToken();
            m_faultCounts[int(Fault::unauthorized)] += 1;
        }
    }
    const qint64 inCycle = cycle > 0 ? now % cycle : now;
    // Outside an outage, faults spare the provisioning call and the paths outside "/api/".
    const bool rest = path.startsWith(u"/api/"_s) && path != u"/api/provision-code.php"_s;
    for (const FaultWindow &w : m_faults.windows) {
        // A window includes its start and excludes its end: 15 s plus 10 s covers 15000 up to
        // 24999 ms.
        if (w.fault == Fault::unauthorized || inCycle < w.at.count() || inCycle >= (w.at + w.length).count())
            continue;
        if (w.fault != Fault::outage && !rest)
            continue;
        // A full share draws no number, so it leaves the random sequence of the others alone; a
        // failed draw moves on to the next window.
        if (w.share < 1.0 && std::uniform_real_distribution<double>(0, 1)(m_faultRandom) >= w.share)
            continue;
        m_faultCounts[int(w.fault)] += 1;
        return w.fault;
    }
    return std::nullopt;
}

BackendSim::Reply BackendSim::stats() const
{
    QJsonObject faults{
        {u"refused"_s, faultCount(Fault::refused)},       {u"late"_s, faultCount(Fault::late)},
        {u"cut"_s, faultCount(Fault::cut)},               {u"malformed"_s, faultCount(Fault::malformed)},
        {u"outage"_s, faultCount(Fault::outage)},         {u"unauthorized"_s, faultCount(Fault::unauthorized)},
        {u"trickle"_s, faultCount(Fault::trickle)},
    };
    QJsonObject out{
        {u"requests"_s, m_total},
        {u"panel"_s, requestCount(u"/api/operator.php?action=panel"_s)},
        {u"refresh"_s, requestCount(u"/api/provision-code.php?action=refresh_token"_s)},
        {u"faults"_s, faults},
    };
    if (m_load) {
        out.insert(u"changes"_s, m_load->changeCount());
        out.insert(u"live_calls"_s, m_load->liveCallCount());
    }
    return {200, QJsonDocument(out).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json")};
}
