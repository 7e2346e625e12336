/*
 * Chooses the server host from an optional base URL and slug so that the result is the vendor
 * domain or a name under it. resolve tries the base URL, then the slug, then the bare vendor
 * domain. Unusable input moves on to the next choice instead of failing.
 */
#include "session/ServerHost.h"

#include <QUrl>

namespace serverhost {

namespace {

bool onlyFrom(const QString &text, QLatin1StringView allowed)
{
    for (const QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

const QLatin1StringView kHostChars("abcdefghijklmnopqrstuvwxyz0123456789.-");
const QLatin1StringView kSlugChars("abcdefghijklmnopqrstuvwxyz0123456789-");

} // namespace

std::optional<QString> validatedPlatformHost(const QString &host, const QString &vendorDomain)
{
    const QString h = host.trimmed().toLower();
    if (h.isEmpty() || h.size() > 253 || !onlyFrom(h, kHostChars) || h.startsWith(QLatin1Char('.'))
        || h.startsWith(QLatin1Char('-')) || h.contains(QStringLiteral("..")))
        return std::nullopt;
    // The added dot makes the match end at a label: with example.com, a.example.com passes and
    // notexample.com does not. vendorDomain must be lower case, as h is.
    if (h == vendorDomain || h.endsWith(QLatin1Char('.') + vendorDomain))
        return h;
    return std::nullopt;
}

Resolution resolve(const std::optional<QString> &baseURL, const std::optional<QString> &slug,
                   const QString &vendorDomain)
{
    if (baseURL) {
        const QUrl url(baseURL->trimmed(), QUrl::StrictMode);
        const bool acceptable = url.isValid() && url.scheme().toLower() == QStringLiteral("https")
            && url.userName().isEmpty() && url.password().isEmpty() && (url.port() == -1 || url.port() == 443)
            && (url.path().isEmpty() || url.path() == QStringLiteral("/")) && !url.hasQuery()
            && !url.hasFragment() && !url.host().isEmpty();
        if (acceptable) {
            if (auto host = validatedPlatformHost(url.host(), vendorDomain))
                return {*host, false};
        }
    }
    if (slug) {
        const QString s = slug->toLower();
        // Without a dot among the allowed characters, the slug stays a single DNS label, which is
        // limited to 63 characters.
        if (!s.isEmpty() && s.size() <= 63 && onlyFrom(s, kSlugChars) && !s.startsWith(QLatin1Char('-')))
            return {s + QLatin1Char('.') + vendorDomain, true};
    }
    return {vendorDomain, true};
}

} // namespace serverhost
