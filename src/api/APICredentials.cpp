/*
 * Keeps one process-wide credentials pointer, unowned; the release store and acquire load publish
 * the object between threads.
 */
#include "api/APICredentials.h"

#include <atomic>

namespace {

std::atomic<APICredentials *> g_shared{nullptr};

} // namespace

APICredentials *APICredentials::shared()
{
    return g_shared.load(std::memory_order_acquire);
}

void APICredentials::setShared(APICredentials *credentials)
{
    g_shared.store(credentials, std::memory_order_release);
}
