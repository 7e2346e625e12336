// Reads served by the keychain cache must stay well under a microsecond:
// every API request reads the token and the server from any thread.
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <benchmark/benchmark.h>

namespace {

using Key = KeychainManager::Key;

struct Warm {
    MemorySecretStore store;
    KeychainManager manager{store};
    Warm()
    {
        (void)store.set(KeychainManager::service(), QStringLiteral("auth_token"),
                        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMDAxIn0.c2lnbmF0dXJl"));
    }
};

KeychainManager &warmManager()
{
    static Warm warm;
    return warm.manager;
}

void cachedValue(benchmark::State &state)
{
    KeychainManager &manager = warmManager();
    manager.get(Key::authToken);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.get(Key::authToken));
}
BENCHMARK(cachedValue)->ThreadRange(1, 4);

void cachedAbsence(benchmark::State &state)
{
    KeychainManager &manager = warmManager();
    manager.get(Key::conversationsCacheKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.get(Key::conversationsCacheKey));
}
BENCHMARK(cachedAbsence)->ThreadRange(1, 4);

} // namespace
