#include "chat/WAInboxStore.h"

#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "platform/Required.h"
#include "platform/SharedInstance.h"
#include "session/ProvisioningManager.h"

WAInboxStore &WAInboxStore::shared()
{
    return SharedInstance<WAInboxStore>::get();
}

WAInboxStore::WAInboxStore(std::function<bool()> mayStart, ConversationsCacheQueue *conversationsCache,
                           QObject *parent)
    : QObject(parent)
    , m_mayStart(std::move(mayStart))
    , m_conversationsCache(conversationsCache)
{
}

ConversationsCacheQueue &WAInboxStore::conversationsCache() const
{
    return required(m_conversationsCache, "WAInboxStore: conversationsCache");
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
    // Not waited for: the queue runs it before any later load or write.
    conversationsCache().removeCache(false);
    // What the former user did in the simulated inbox goes too.
    if (DemoBackends *simulated = DemoMode::backends())
        simulated->reseedConversations();
}
