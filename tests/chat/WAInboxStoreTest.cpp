// Unlinking forgets the former user's inbox, the simulated one and the
// snapshot on disk included.
#include "api/DemoBackends.h"
#include "chat/WAInboxStore.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

class CountingBackends final : public DemoBackends {
public:
    int reseeds = 0;
    std::optional<QByteArray> conversations(const APIEndpoint &, const std::optional<QJsonObject> &) override
    {
        return std::nullopt;
    }
    std::optional<QByteArray> pbx(const APIEndpoint &, const std::optional<QJsonObject> &) override
    {
        return std::nullopt;
    }
    void reseedConversations() override { ++reseeds; }
};

} // namespace

// Resets a store that was never started, first with simulated backends and then without them.
TEST(WAInboxStore, ResetReseedsTheSimulatedInboxAndDropsOlderReplies)
{
    CountingBackends backends;
    DemoBackends *simulated = &backends;
    MemorySecretStore secrets;
    KeychainManager keychain(secrets);
    ConversationsCacheQueue cache(keychain, {QStringLiteral("com.corvalto.Corvalto")});
    // The backends are looked up through a callback that holds the variable by reference, so
    // setting it to null below takes them away from this same store.
    WAInboxStore store({[] { return false; }, [&simulated] { return simulated; }, &cache, nullptr, &Clock::system()});
    const quint64 generation = store.generation();
    store.reset();
    EXPECT_EQ(backends.reseeds, 1);
    EXPECT_GT(store.generation(), generation);
    EXPECT_FALSE(store.isStarted());

    // Without simulated backends the reset still does its own part.
    simulated = nullptr;
    store.reset();
    EXPECT_EQ(backends.reseeds, 1);
    // Two resets must raise the generation twice, hence the plus one.
    EXPECT_GT(store.generation(), generation + 1);
}

// Writes a real snapshot first, and makes sure that both the file and its key exist, so that their
// absence after the reset proves something.
TEST(WAInboxStore, ResetDeletesTheSnapshotAndItsKey)
{
    MemorySecretStore secrets;
    KeychainManager keychain(secrets);
    ConversationsCacheQueue cache(keychain, {QStringLiteral("com.corvalto.Corvalto")});
    WAInboxStore store({[] { return false; }, {}, &cache, nullptr, &Clock::system()});
    ASSERT_EQ(&store.conversationsCache(), &cache);

    ConversationsCacheFile snapshot;
    snapshot.identity = QStringLiteral("pbx.example.com|acme|1001");
    snapshot.store(cache, true);
    const QString path = cache.cacheFilePath();
    ASSERT_TRUE(QFileInfo::exists(path));
    const QString account = KeychainManager::rawValue(KeychainManager::Key::conversationsCacheKey);
    ASSERT_TRUE(secrets.peek(KeychainManager::service(), account).has_value());

    store.reset();
    // The deletion goes through the cache's queue, so the queue is emptied before looking at the
    // disk.
    cache.drain();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(secrets.peek(KeychainManager::service(), account).has_value());
}
