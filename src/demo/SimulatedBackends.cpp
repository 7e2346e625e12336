#include "demo/SimulatedBackends.h"

#include "api/DemoMode.h"
#include "demo/ExtensionSettingsDemoData.h"
#include "demo/OperatorDemoData.h"
#include "demo/WADemoData.h"

#include <mutex>

namespace demo {

std::optional<QByteArray> SimulatedBackends::conversations(const APIEndpoint &endpoint,
                                                           const std::optional<QJsonObject> &body)
{
    return WADemoData::shared().handleDemoRequest(endpoint, body);
}

std::optional<QByteArray> SimulatedBackends::pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body)
{
    if (auto reply = ExtensionSettingsDemoData::shared().handleDemoRequest(endpoint, body))
        return reply;
    return OperatorDemoData::handleDemoRequest(endpoint, body);
}

void SimulatedBackends::reseedConversations()
{
    WADemoData &inbox = WADemoData::shared();
    std::lock_guard guard(inbox.lock());
    inbox.seed();
}

void installSimulatedBackends()
{
    static SimulatedBackends backends;
    DemoMode::setBackends(&backends);
}

} // namespace demo
