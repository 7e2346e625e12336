#include "demo/SimulatedBackends.h"

#include "api/DemoMode.h"

#include <mutex>

namespace demo {

std::optional<QByteArray> SimulatedBackends::conversations(const APIEndpoint &endpoint,
                                                           const std::optional<QJsonObject> &body)
{
    return m_inbox.handleDemoRequest(endpoint, body);
}

std::optional<QByteArray> SimulatedBackends::pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body)
{
    if (auto reply = m_extensionSettings.handleDemoRequest(endpoint, body))
        return reply;
    return m_operatorPanel.handle(endpoint, body);
}

void SimulatedBackends::reseedConversations()
{
    std::lock_guard guard(m_inbox.lock());
    m_inbox.seed();
}

SimulatedBackends &installSimulatedBackends()
{
    static SimulatedBackends backends;
    DemoMode::setBackends(&backends);
    return backends;
}

} // namespace demo
