#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QLatin1StringView>

#include <atomic>
#include <optional>

class APIEndpoint;
class DemoBackends;

// The persistent demo switch, and the router that answers every request
// locally while it is on.
class DemoMode final {
public:
    // The settings key of the persistent switch.
    static constexpr QLatin1StringView key{"corvalto.demoModeActive"};

    // Reads the persisted switch.
    DemoMode();

    bool isActive() const { return m_active.load(std::memory_order_relaxed); }
    // Switches demo mode and persists the switch so it survives a restart.
    void setActive(bool active);

    // The simulated backends the router asks; set once by the composition
    // root before the first request (nothing set: only the canned answers).
    // Not owned; it must outlive every request.
    static void setBackends(DemoBackends *backends);
    static DemoBackends *backends();

    // One whole JSON envelope for the request: the conversation simulation,
    // then the canned contacts, user and call history, then the PBX
    // simulation, else {"success":true,"data":null}. Never fails.
    // `now` is the time the answer is made at: the fixed replies count back
    // from it.
    static QByteArray cannedResponse(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body,
                                     const QDateTime &now);
    // The same answer, made at once on the asking thread when the backends
    // say it is quick (DemoBackends::answersAtOnce), else on a worker thread
    // of its own, one request at a time in the order asked: the simulated
    // backends are safe on any thread, and their slow moments (the demo
    // inbox's media, made on the first message list) must not stall the
    // window. A quick answer costs no worker's wake-up.
    static QFuture<QByteArray> cannedResponseAsync(const APIEndpoint &endpoint,
                                                   const std::optional<QJsonObject> &body, const QDateTime &now);
    DemoMode(const DemoMode &) = delete;
    DemoMode &operator=(const DemoMode &) = delete;

private:
    std::atomic<bool> m_active{false};
};
