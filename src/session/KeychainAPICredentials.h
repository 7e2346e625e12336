/*
 * Adapts the keychain to the API client's credentials interface without keeping copies of the
 * values.
 */
#pragma once

#include "api/APICredentials.h"

class KeychainManager;

// The API client's credentials as the keychain holds them.
class KeychainAPICredentials final : public APICredentials {
public:
    explicit KeychainAPICredentials(KeychainManager &keychain) : m_keychain(keychain) {}

    std::optional<QString> bearerToken() const override;
    std::optional<QString> provisionedServer() const override;
    std::optional<QString> tenantSubdomain() const override;

private:
    // Not owned: the keychain must outlive this object.
    KeychainManager &m_keychain;
};
