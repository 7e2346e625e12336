#pragma once

#include "api/DemoBackends.h"

namespace demo {

// The demo router's view of the two simulated backends (the shared
// conversation inbox and the shared PBX).
class SimulatedBackends final : public DemoBackends {
public:
    std::optional<QByteArray> conversations(const APIEndpoint &endpoint,
                                            const std::optional<QJsonObject> &body) override;
    std::optional<QByteArray> pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body) override;
    void reseedConversations() override;
};

// Hands the shared simulated backends to DemoMode (idempotent).
void installSimulatedBackends();

} // namespace demo
