#pragma once

#include <QString>

#include <optional>

// Where the API client finds the bearer token and the tenant's server. The
// session layer implements it over the keychain and the composition root
// hands it to the client; the API layer knows only this interface. Every
// member may be called from any thread.
class APICredentials {
public:
    virtual ~APICredentials() = default;

    // The bearer token of every request, read when the request is built.
    virtual std::optional<QString> bearerToken() const = 0;
    // The provisioned server host ("host[:port]"), when this computer has one.
    virtual std::optional<QString> provisionedServer() const = 0;
    // The tenant's subdomain under the vendor domain.
    virtual std::optional<QString> tenantSubdomain() const = 0;

protected:
    APICredentials() = default;
    APICredentials(const APICredentials &) = default;
    APICredentials &operator=(const APICredentials &) = default;
};
