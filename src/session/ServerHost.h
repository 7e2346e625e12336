#pragma once

#include <QString>

#include <optional>

// Where a provisioned computer may be pointed: only the platform's own domain or a
// subdomain of it, over HTTPS on the standard port.
namespace serverhost {

// The trimmed, lower-cased host when it is the vendor domain or under it.
std::optional<QString> validatedPlatformHost(const QString &host, const QString &vendorDomain);

// The host to store as the provisioned server: a valid base URL's host, else
// the slug under the vendor domain, else the vendor domain itself. The second
// member says whether the base URL was ignored.
struct Resolution {
    QString host;
    bool baseUrlIgnored = false;
};
Resolution resolve(const std::optional<QString> &baseURL, const std::optional<QString> &slug,
                   const QString &vendorDomain);

} // namespace serverhost
