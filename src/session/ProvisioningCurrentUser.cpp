#include "session/ProvisioningManager.h"

QCoro::Task<> ProvisioningManager::fetchCurrentUser()
{
    co_return;
}
