#include "chat/WAInboxStore.h"

#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "session/ProvisioningManager.h"

WAInboxStore &WAInboxStore::shared()
{
    static WAInboxStore *instance = new WAInboxStore;
    return *instance;
}

WAInboxStore::WAInboxStore(QObject *parent)
    : QObject(parent)
{
}

void WAInboxStore::start()
{
    if (m_started)
        return;
    const ProvisioningManager &provisioning = ProvisioningManager::shared();
    if (!provisioning.isProvisioned() || !provisioning.operatorEnabled())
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
