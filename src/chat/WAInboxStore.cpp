#include "chat/WAInboxStore.h"

#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "platform/SharedInstance.h"
#include "session/ProvisioningManager.h"

WAInboxStore &WAInboxStore::shared()
{
    return SharedInstance<WAInboxStore>::get();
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
