#pragma once

#include <QSslCertificate>
#include <QSslKey>

#include <optional>

// A throwaway certificate authority and a server certificate it signed for
// 127.0.0.1 and localhost. Made in memory; nothing is trusted system-wide.
struct SimCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    // Nothing when OpenSSL fails (it does not on a sane system).
    static std::optional<SimCertificates> generate(const QString &commonName = QStringLiteral("Corvalto backend-sim"));
};
