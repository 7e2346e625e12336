// The API client's token and base address come through the credentials the
// session layer registers, not from the keychain itself.
#include "api/APIClient.h"
#include "api/APICredentials.h"
#include "api/APIResponse.h"
#include "model/CallRecord.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class FakeCredentials final : public APICredentials {
public:
    std::optional<QString> bearerToken() const override { return token; }
    std::optional<QString> provisionedServer() const override { return server; }
    std::optional<QString> tenantSubdomain() const override { return subdomain; }

    std::optional<QString> token;
    std::optional<QString> server;
    std::optional<QString> subdomain;
};

// Restores the process-wide credentials whatever the test did.
struct SharedCredentials {
    explicit SharedCredentials(APICredentials *credentials) : previous(APICredentials::shared())
    {
        APICredentials::setShared(credentials);
    }
    ~SharedCredentials() { APICredentials::setShared(previous); }
    APICredentials *previous;
};

TEST(APICredentials, BaseAddressFollowsTheSharedCredentials)
{
    FakeCredentials fake;
    SharedCredentials installed(&fake);
    const auto baseURL = APIClient::productionConfig().baseURL;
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
        const bool useServer = c.server && !c.server->isEmpty();
        EXPECT_EQ(baseURL(),
                  APIEndpoint::baseURL(useServer ? c.server : std::nullopt, useServer ? std::nullopt : c.subdomain));
    }
    APICredentials::setShared(nullptr);
    EXPECT_EQ(baseURL(), APIEndpoint::baseURL(std::nullopt, std::nullopt));
}

TEST(APICredentials, ClientCarriesTheSharedBearerToken)
{
    BackendServer server;
    server.sim().setTokens(u"cred-tok"_s, u"refresh"_s);
    FakeCredentials fake;
    SharedCredentials installed(&fake);
    APIClient::Config config = APIClient::productionConfig(); // the shared credentials'
    config.baseURL = [&server] { return server.baseURL(); };
    config.demoActive = [] { return false; };
    config.tls = server.sslConfiguration();
    APIClient client(config);

    fake.token = u"cred-tok"_s;
    auto first = client.request<APIResponse<QList<CallRecord>>>(APIEndpoint::callHistory());
    EXPECT_TRUE(QCoro::waitFor(first).has_value());
    EXPECT_EQ(server.sim().requests().back().header("Authorization"), "Bearer cred-tok");

    fake.token.reset();
    auto second = client.requestData(APIEndpoint::callHistory());
    (void)QCoro::waitFor(second);
    EXPECT_FALSE(server.sim().requests().back().hasHeader("Authorization"));
}

} // namespace
