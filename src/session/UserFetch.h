#pragma once

#include "model/User.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class ProvisioningManager;

namespace session {

// One fetch of the signed-in user from the `me` endpoint that recovers once
// from an expired token: one shared refresh, one repeat. Failures only print
// a console line behind `tag` ("[AUTH]", "[PROVISION]"). A reply is kept only
// while `stillCurrent` says so, and the repeat only goes out then.
QCoro::Task<std::optional<User>> fetchSignedInUser(APIClient &api, QPointer<ProvisioningManager> provisioning,
                                                   QString tag, std::function<bool()> stillCurrent);

} // namespace session
