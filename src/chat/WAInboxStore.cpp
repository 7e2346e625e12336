#include "chat/WAInboxStore.h"

#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "session/ProvisioningManager.h"

WAInboxStore &WAInboxStore::shared()
{
    // Asked at each start: the inbox never makes the provisioning service itself.
    static WAInboxStore *instance = new WAInboxStore([] {
        const ProvisioningManager &provisioning = ProvisioningManager::shared();
        return provisioning.isProvisioned() && provisioning.operatorEnabled();
    });
    return *instance;
}

WAInboxStore::WAInboxStore(std::function<bool()> mayStart, QObject *parent)
    : QObject(parent)
    , m_mayStart(std::move(mayStart))
{
}

void WAInboxStore::start()
{
    if (m_started)
        return;
    if (!m_mayStart())
        return;
    m_started = true;
}

void WAInboxStore::reset()
{
    m_started = false;
    ++m_generation;
    // What the former user did in the simulated inbox goes too.
    if (DemoBackends *simulated = DemoMode::backends())
        simulated->reseedConversations();
}
