/*
 * Reads the keychain anew on each call, so a changed entry shows at the next one; a failed read
 * looks like a missing entry.
 */
#include "session/KeychainAPICredentials.h"

#include "session/KeychainManager.h"

std::optional<QString> KeychainAPICredentials::bearerToken() const
{
    return m_keychain.get(KeychainManager::Key::authToken);
}

std::optional<QString> KeychainAPICredentials::provisionedServer() const
{
    return m_keychain.get(KeychainManager::Key::provisionedServer);
}

std::optional<QString> KeychainAPICredentials::tenantSubdomain() const
{
    return m_keychain.get(KeychainManager::Key::tenantSubdomain);
}
