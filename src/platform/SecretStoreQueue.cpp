#include "platform/SecretStoreQueue.h"

SecretStoreQueue::SecretStoreQueue()
{
    // One thread keeps the calls in order: a write queued after a read runs after it.
    m_pool.setMaxThreadCount(1);
    // An idle thread ends; the next call starts a new one.
    m_pool.setExpiryTimeout(30000);
}

SecretStoreQueue::~SecretStoreQueue()
{
    m_pool.waitForDone();
}

void SecretStoreQueue::drain()
{
    m_pool.waitForDone();
}
