// Unlinking forgets the former user's inbox, the simulated one included.
#include "api/DemoBackends.h"
#include "api/DemoMode.h"
#include "chat/WAInboxStore.h"

#include <gtest/gtest.h>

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

TEST(WAInboxStore, ResetReseedsTheSimulatedInboxAndDropsOlderReplies)
{
    CountingBackends backends;
    DemoBackends *const before = DemoMode::backends();
    DemoMode::setBackends(&backends);

    WAInboxStore store([] { return false; });
    const quint64 generation = store.generation();
    store.reset();
    EXPECT_EQ(backends.reseeds, 1);
    EXPECT_GT(store.generation(), generation);
    EXPECT_FALSE(store.isStarted());

    // Without simulated backends the reset still does its own part.
    DemoMode::setBackends(nullptr);
    store.reset();
    EXPECT_EQ(backends.reseeds, 1);
    EXPECT_GT(store.generation(), generation + 1);

    DemoMode::setBackends(before);
}
