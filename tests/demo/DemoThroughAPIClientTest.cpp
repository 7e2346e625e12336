// The demo backends as the application reaches them: through the API client
// in demo mode, its number normalisation and its ordinary record decoders.
#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "api/TypedRequests.h"
#include "demo/SimulatedBackends.h"
#include "demo/WADemoData.h"
#include "model/CallRecord.h"
#include "model/ConversationMessage.h"
#include "operator/OperatorPanelSnapshot.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <condition_variable>
#include <future>
#include <thread>

namespace {

class DemoClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        WADemoData &inbox = demo::installSimulatedBackends().inbox();
        std::lock_guard guard(inbox.lock());
        inbox.seed();
    }

    static APIClient::Config config()
    {
        APIClient::Config c;
        c.token = [] { return std::optional<QString>(); };
        c.baseURL = [] { return QStringLiteral("https://unused.invalid"); };
        c.demoActive = [] { return true; };
        // The simulated backends keep the system's time.
        c.clock = &Clock::system();
        c.demoDelay = std::chrono::milliseconds(0);
        c.demoDataDelay = std::chrono::milliseconds(0);
        return c;
    }

    template <typename T>
    APIResult<T> get(APIEndpoint endpoint, std::optional<QJsonObject> body = std::nullopt)
    {
        auto task = client.request<T>(std::move(endpoint), std::move(body));
        return QCoro::waitFor(task);
    }

    APIClient client{config()};
};

} // namespace

TEST_F(DemoClient, OperatorEndpoints)
{
    const auto panel = get<APIResponse<OperatorPanelSnapshot>>(APIEndpoint::operatorPanel());
    ASSERT_TRUE(panel) << panel.error().errorDescription().toStdString();
    ASSERT_TRUE(panel->data.has_value());
    EXPECT_EQ(panel->data->extensions.size(), 18);
    EXPECT_EQ(panel->data->queues.size(), 2);
    // The shared PBX keeps whatever earlier tests did to it: check shape only.
    QSet<QString> lots;
    for (const auto &parked : panel->data->parked) {
        EXPECT_FALSE(lots.contains(parked.lot));
        lots.insert(parked.lot);
    }
    for (const auto &ext : panel->data->extensions)
        for (const auto &call : ext.calls)
            EXPECT_TRUE(call.startedAt.has_value() && call.startedAt->toSecsSinceEpoch() > 86400) << call.id.toStdString();

    const auto history = get<APIResponse<QList<CallRecord>>>(APIEndpoint::operatorExtensionCalls(QStringLiteral("100"), 20));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->data->size(), 14);
    EXPECT_EQ(history->data->first().id, 60000);

    const auto copilot = get<replies::Copilot>(APIEndpoint::operatorCopilot(QStringLiteral("c-200")));
    ASSERT_TRUE(copilot);
    ASSERT_TRUE(copilot->data.has_value());
    EXPECT_EQ(copilot->data->intent, QStringLiteral("Ventas / nueva línea"));
    EXPECT_EQ(copilot->data->transcript.size(), 3);

    const auto action = get<APIResponse<QJsonValue>>(APIEndpoint::operatorHold(),
                                                     QJsonObject{{QStringLiteral("call_id"), QStringLiteral("nope")}});
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->success);
}

TEST_F(DemoClient, ConversationEndpoints)
{
    const auto inbox = get<replies::Conversations>(APIEndpoint::conversations());
    ASSERT_TRUE(inbox) << inbox.error().errorDescription().toStdString();
    ASSERT_TRUE(inbox->data.has_value());
    ASSERT_EQ(inbox->data->size(), 9);
    EXPECT_EQ(inbox->data->first().contactName, QStringLiteral("Marta Iglesias"));
    EXPECT_EQ(inbox->data->first().unreadCount, 2);

    const auto compact = get<replies::ConversationList>(APIEndpoint::conversationsCompact());
    ASSERT_TRUE(compact) << compact.error().errorDescription().toStdString();

    const auto chat = get<replies::Messages>(APIEndpoint::conversationMessages(6));
    ASSERT_TRUE(chat) << chat.error().errorDescription().toStdString();
    ASSERT_EQ(chat->data->size(), 7);
    EXPECT_EQ(chat->data->at(3).errorMessage, QStringLiteral("[63016] Fuera de la ventana de 24 h: usa una plantilla"));
    EXPECT_EQ(chat->data->last().mediaContentType, QStringLiteral("audio/ogg"));

    const auto agents = get<replies::ChatAgents>(APIEndpoint::conversationAgents());
    ASSERT_TRUE(agents);
    EXPECT_EQ(agents->data->size(), 4);

    const auto refused = get<APIResponse<QJsonValue>>(APIEndpoint::conversationSendMessage(6),
                                                      QJsonObject{{QStringLiteral("content"), QStringLiteral("Hola")}});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->errorCode, QStringLiteral("whatsapp_window_closed_no_template"));
}

// The first message list makes the demo inbox's voice note, photo and PDF
// (over a hundred milliseconds); the answer is made on a worker, so the
// window's thread keeps running while the simulated backend is busy. The
// PBX's and the canned answers are made at once, without the worker, so a
// busy inbox holds none of them.
TEST_F(DemoClient, SlowInboxAnswersAreMadeOffTheWindowThreadAndHoldNoOther)
{
    std::mutex waitLock;
    std::condition_variable wake;
    bool release = false;
    std::promise<void> held;
    std::thread holder([&] {
        // Keeps the simulated backend busy; gives up after a while so that
        // an answer made on this thread's caller fails the test, not hangs it.
        std::lock_guard busy(demo::installSimulatedBackends().inbox().lock());
        held.set_value();
        std::unique_lock guard(waitLock);
        wake.wait_for(guard, std::chrono::seconds(10), [&] { return release; });
    });
    held.get_future().wait();

    auto task = client.request<APIResponse<QList<ConversationMessage>>>(APIEndpoint::conversationMessages(6));
    bool ticked = false;
    QTimer::singleShot(20, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 5000));
    EXPECT_FALSE(task.isReady()) << "the window's thread waited for the simulated backend";
    for (const APIEndpoint &quick : {APIEndpoint::operatorPanel(), APIEndpoint::contacts(),
                                     APIEndpoint::callHistory(), APIEndpoint::me()}) {
        auto other = client.request<APIResponse<QJsonValue>>(quick);
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.isReady(); }, 3000)) << quick.path().toStdString();
        EXPECT_FALSE(task.isReady());
    }
    {
        std::lock_guard guard(waitLock);
        release = true;
    }
    wake.notify_all();
    holder.join();

    const auto list = QCoro::waitFor(task);
    ASSERT_TRUE(list) << list.error().errorDescription().toStdString();
    ASSERT_TRUE(list->data.has_value());
    int media = 0;
    for (const ConversationMessage &m : *list->data) {
        if (!m.mediaURL)
            continue;
        ++media;
        EXPECT_TRUE(QFileInfo::exists(QUrl(*m.mediaURL).toLocalFile())) << m.mediaURL->toStdString();
    }
    EXPECT_EQ(media, 1);  // the voice note, on disk before the list arrives
}
