/*
 * Picks the own extension from the keychain; a stored SIP user wins even in demo mode.
 */
#include "settings/BridgeNumber.h"

#include "session/KeychainManager.h"

QString bridgeNumber(KeychainManager &keychain, bool demoActive)
{
    const QString user = keychain.get(KeychainManager::Key::sipUsername).value_or(QString());
    if (user.isEmpty() && demoActive)
        return keychain.get(KeychainManager::Key::sipExtensionShort).value_or(QString());
    return user;
}
