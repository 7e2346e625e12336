// The API client's token and base address come through the credentials it
// is handed, not from the keychain itself.
#include "api/APIClient.h"
#include "api/APICredentials.h"
#include "api/APIResponse.h"
#include "api/DemoMode.h"
#include "platform/Clock.h"
#include "platform/StartGate.h"
#include "model/CallRecord.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks that a client configuration built from a credentials object reads that object again when
// it is used. FakeCredentials hands back whatever the test last stored in its public fields, so a
// test can change the answers after the configuration or client exists. The first test calls the
// configured base address function against changing fields; the second sends requests to a local
// backend and inspects what arrived. The fake, switch, gate and clock are declared before the
// client, so they outlive it.
class FakeCredentials final : public APICredentials {
public:
    std::optional<QString> bearerToken() const override { return token; }
    std::optional<QString> provisionedServer() const override { return server; }
    std::optional<QString> tenantSubdomain() const override { return subdomain; }

    std::optional<QString> token;
    std::optional<QString> server;
    std::optional<QString> subdomain;
};

TEST(APICredentials, BaseAddressFollowsTheCredentials)
{
    FakeCredentials fake;
    DemoMode demo;
    StartGate gate;
    ManualClock clock;
    // The callable is taken once, before the loop changes the fake, so the cases pass only if it
    // looks up the credentials at call time.
    const auto baseURL = APIClient::productionConfig(fake, demo, gate, clock).baseURL;
    const struct {
        const char *name;
        std::optional<QString> server;
        std::optional<QString> subdomain;
    } cases[] = {
        {"provisioned server wins", u"pbx.example.net:8443"_s, u"acme"_s},
        {"empty server: the tenant's subdomain", QString(), u"acme"_s},
        {"nothing stored", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.server = c.server;
        fake.subdomain = c.subdomain;
        // A server counts only when present and not empty; otherwise the subdomain is used.
        const bool useServer = c.server && !c.server->isEmpty();
        EXPECT_EQ(baseURL(),
                  APIEndpoint::baseURL(useServer ? c.server : std::nullopt, useServer ? std::nullopt : c.subdomain));
    }
}

TEST(APICredentials, ClientCarriesTheBearerTokenAndFollowsTheDemoSwitch)
{
    BackendServer server;
    server.sim().setTokens(u"cred-tok"_s, u"refresh"_s);
    FakeCredentials fake;
    DemoMode demo;
    demo.setActive(false);
    StartGate gate;
    ManualClock clock;
    APIClient::Config config = APIClient::productionConfig(fake, demo, gate, clock); // the token is the credentials'
    config.baseURL = [&server] { return server.baseURL(); };
    config.tls = server.sslConfiguration();
    APIClient client(config);

    // Set after the client was built, so the header below proves the token is fetched per request.
    fake.token = u"cred-tok"_s;
    auto first = client.request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
    EXPECT_TRUE(QCoro::waitFor(first).has_value());
    EXPECT_EQ(server.sim().requests().back().header("Authorization"), "Bearer cred-tok");

    // Without a token the header must be absent altogether; the reply itself is irrelevant here.
    fake.token.reset();
    auto second = client.requestData(APIEndpoint::callHistory());
    (void)QCoro::waitFor(second);
    EXPECT_FALSE(server.sim().requests().back().hasHeader("Authorization"));

    // With the switch on, the same client answers locally and sends nothing.
    const auto sent = server.sim().requests().size();
    demo.setActive(true);
    auto local = client.request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
    EXPECT_TRUE(QCoro::waitFor(local).has_value());
    // An unchanged count shows the successful answer did not come from the backend.
    EXPECT_EQ(server.sim().requests().size(), sent);
    demo.setActive(false);
}

} // namespace
