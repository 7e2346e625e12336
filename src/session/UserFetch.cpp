/*
 * Fetches the signed-in user, and on an unauthorized reply renews the token and asks once more.
 * Both waits for a reply end in a stillCurrent() check, so a result that came too late is dropped
 * as nothing.
 */
#include "session/UserFetch.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "model/Console.h"
#include "session/ProvisioningManager.h"

namespace session {

QCoro::Task<std::optional<User>> fetchSignedInUser(APIClient &api, QPointer<ProvisioningManager> provisioning,
                                                   QString tag, std::function<bool()> stillCurrent)
{
    // The reference may outlive its object while the coroutine is suspended, so the repeat goes
    // through this guarded pointer.
    QPointer<APIClient> client(&api);
    auto firstPending = api.request<APIResponse<User>>(APIEndpoint::me());
    auto first = co_await firstPending;
    if (first) {
        if (stillCurrent() && first->data)
            co_return first->data;
        co_return std::nullopt;
    }
    if (first.error().kind() != APIError::Kind::unauthorized) {
        consolePrint(tag + QStringLiteral(" Fetch user error (non-fatal): ") + first.error().errorDescription());
        co_return std::nullopt;
    }
    if (!provisioning)
        co_return std::nullopt;
    auto outcomePending = provisioning->refreshToken();
    const TokenRefreshOutcome outcome = co_await outcomePending;
    // The renewal suspends as well, so session and client are checked again before the repeat uses
    // them.
    if (outcome != TokenRefreshOutcome::refreshed || !stillCurrent() || !client)
        co_return std::nullopt;
    auto secondPending = client->request<APIResponse<User>>(APIEndpoint::me());
    auto second = co_await secondPending;
    if (!second) {
        consolePrint(tag + QStringLiteral(" Still failing after refresh"));
        co_return std::nullopt;
    }
    if (stillCurrent() && second->data)
        co_return second->data;
    co_return std::nullopt;
}

} // namespace session
