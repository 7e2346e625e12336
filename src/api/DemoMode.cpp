/*
 * Routes each demo request through up to three sources in order, the first answer winning, and
 * keeps the persisted on/off switch. The asynchronous entry only chooses the thread; both ways end
 * in the same synchronous router. The backends pointer is shared by the whole process and read on
 * both the asking and the worker thread, so it has to be set before requests start.
 */
#include "api/DemoMode.h"

#include "api/APIEndpoint.h"
#include "api/CannedResponses.h"
#include "api/DemoBackends.h"

#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Read from the router's worker thread, set on the main thread at start.
std::atomic<DemoBackends *> g_backends{nullptr};

} // namespace

DemoMode::DemoMode()
    : m_active(QSettings().value(key, false).toBool())
{
}

void DemoMode::setActive(bool active)
{
    // Relaxed order is enough because no other data is published through this flag.
    m_active.store(active, std::memory_order_relaxed);
    QSettings settings;
    settings.setValue(key, active);
    settings.sync();
}

void DemoMode::setBackends(DemoBackends *backends)
{
    // Pairs with the acquire load in backends(), so a thread that sees the pointer also sees the
    // object fully built.
    g_backends.store(backends, std::memory_order_release);
}

DemoBackends *DemoMode::backends()
{
    return g_backends.load(std::memory_order_acquire);
}

QByteArray DemoMode::cannedResponse(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body,
                                    const QDateTime &now)
{
    // Read once, so both simulations asked below belong to the same object.
    DemoBackends *const simulated = backends();
    if (simulated) {
        if (auto reply = simulated->conversations(endpoint, body))
            return *reply;
    }
    switch (endpoint.kind()) {
    case APIEndpoint::Case::contactSearch:
    case APIEndpoint::Case::contacts:
        return canned::contacts(now);
    case APIEndpoint::Case::me:
        return canned::user();
    case APIEndpoint::Case::callHistory:
        return canned::callHistory(now);
    default:
        break;
    }
    if (simulated) {
        if (auto reply = simulated->pbx(endpoint, body))
            return *reply;
    }
    return canned::emptySuccess();
}

QFuture<QByteArray> DemoMode::cannedResponseAsync(const APIEndpoint &endpoint,
                                                  const std::optional<QJsonObject> &body, const QDateTime &now)
{
    const DemoBackends *const simulated = backends();
    if (!simulated || simulated->answersAtOnce(endpoint))
        return QtFuture::makeReadyFuture(cannedResponse(endpoint, body, now));
    // One thread keeps the answers in request order, as a server on one
    // connection would. Never deleted: requests may still be queued at exit.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    // Captures copies, since the caller's references may be gone when the queued job runs.
    return QtConcurrent::run(pool, [endpoint, body, now] { return cannedResponse(endpoint, body, now); });
}
