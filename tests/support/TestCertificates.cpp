/*
 * Makes one set of certificates on first use, shares it for the life of the process, and builds
 * TLS settings around one authority.
 */
#include "TestCertificates.h"

#include <cstdlib>

const SimCertificates &testCertificates()
{
    static const SimCertificates certificates = [] {
        auto made = SimCertificates::generate(QStringLiteral("Corvalto test"));
        // The returned reference cannot report failure, so the process ends.
        if (!made)
            std::abort();
        return *made;
    }();
    return certificates;
}

QSslConfiguration trustingOnly(const QSslCertificate &authority)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({authority});
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}
