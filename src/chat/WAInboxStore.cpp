#include "chat/WAInboxStore.h"

#include "api/DemoBackends.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "platform/Required.h"
#include "platform/SharedInstance.h"
#include "session/ProvisioningManager.h"

WAInboxStore &WAInboxStore::shared()
{
    return SharedInstance<WAInboxStore>::get();
}

WAInboxStore::WAInboxStore(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
}

ConversationsCacheQueue &WAInboxStore::conversationsCache() const
{
    return required(m_with.conversationsCache, "WAInboxStore: conversationsCache");
}

void WAInboxStore::start()
{
    if (m_started)
        return;
    if (!m_with.mayStart || !m_with.mayStart())
        return;
    m_started = true;
}

void WAInboxStore::reset()
{
    m_started = false;
    ++m_generation;
    // Not waited for: the queue runs it before any later load or write.
    conversationsCache().removeCache(false);
    // What the former user did in the simulated inbox goes too.
    if (DemoBackends *simulated = m_with.simulated ? m_with.simulated() : nullptr)
        simulated->reseedConversations();
}
