/*
 * Creates a short-lived certificate authority and a server certificate signed by it, using
 * OpenSSL, and hands them over as Qt objects. generate() makes both keys, then the authority, then
 * the server certificate, which needs the authority's name, key identifier and private key. The
 * results pass from OpenSSL to Qt as PEM text in memory. A failure that is detected on the way
 * yields an empty result, never a partly filled one.
 */
#include "SimCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// The free function is a template argument, so the deleter holds no data. It must return void,
// which BIO_free_all does and BIO_free does not.
template <typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

PKeyPtr makeKey()
{
    return PKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies the keys behind computed values: "hash" is taken from the certificate's
    // own public key and "keyid" from the issuer's key identifier. Both must be in place before
    // this is called.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding it worked.
    X509_EXTENSION_free(ext);
    return ok;
}

X509Ptr makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, bool isAuthority)
{
    X509Ptr cert(X509_new());
    if (!cert)
        return {};
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the number fits in 16 bytes as a positive DER integer, without an
    // extra leading zero.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour ago, so a clock that runs slightly behind still accepts it, until seven
    // days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // Without an issuer the certificate signs itself. Its subject name must be filled in by now,
    // because it is then copied as the issuer name.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isAuthority) {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
            && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment")
            && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth")
            && addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
            && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers everything set above.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return {};
    return cert;
}

QByteArray certificatePem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    // The data pointer belongs to the BIO; QByteArray copies the bytes before the BIO is freed.
    return QByteArray(data, len);
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and QSslKey can read it without a
    // passphrase.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, len);
}

} // namespace

std::optional<SimCertificates> SimCertificates::generate(const QString &commonName)
{
    PKeyPtr caKey = makeKey();
    PKeyPtr serverKey = makeKey();
    if (!caKey || !serverKey)
        return std::nullopt;
    // The given name goes to the authority only. Its key is not part of the result and is freed on
    // return, so nothing more can be signed with it.
    const QByteArray caName = (commonName + QStringLiteral(" CA")).toUtf8();
    X509Ptr ca = makeCertificate(caKey.get(), caName.constData(), nullptr, nullptr, true);
    if (!ca)
        return std::nullopt;
    X509Ptr server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    if (!server)
        return std::nullopt;
    SimCertificates out;
    out.authority = QSslCertificate(certificatePem(ca.get()), QSsl::Pem);
    out.server = QSslCertificate(certificatePem(server.get()), QSsl::Pem);
    out.serverKey = QSslKey(keyPem(serverKey.get()), QSsl::Ec, QSsl::Pem);
    // Qt reports PEM it cannot parse as a null object, not as an error.
    if (out.authority.isNull() || out.server.isNull() || out.serverKey.isNull())
        return std::nullopt;
    return out;
}
