/*
 * Encrypts and authenticates byte arrays with AES-256-GCM, laid out as nonce, ciphertext, tag. The
 * in-place pair does the work on the caller's buffer, while the copying pair wraps it for callers
 * that must keep their input. Both directions check sizes, start a context, run the text through
 * it and finish with the tag, calling OpenSSL through pointers resolved once per process. Failure
 * comes back as false or an empty optional, and by then an in-place buffer may already be resized
 * or partly transformed, so its contents must be dropped.
 */
#include "chat/data/SealedBox.h"

#include <QLibrary>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

// OpenSSL's library is loaded the first time a box is sealed or opened, off
// the window's thread, not with the program: the start never needs it.
struct Crypto {
    QLibrary *library = nullptr;
    decltype(&EVP_CIPHER_CTX_new) contextNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) contextFree = nullptr;
    decltype(&EVP_CIPHER_CTX_ctrl) contextCtrl = nullptr;
    decltype(&EVP_aes_256_gcm) aes256gcm = nullptr;
    decltype(&EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&EVP_DecryptInit_ex) decryptInit = nullptr;
    decltype(&EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&EVP_DecryptUpdate) decryptUpdate = nullptr;
    decltype(&EVP_EncryptFinal_ex) encryptFinal = nullptr;
    decltype(&EVP_DecryptFinal_ex) decryptFinal = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;

    // Null when the library or one of its functions is missing.
    static const Crypto *get()
    {
        // A function-local static is initialised once even when threads race here. A failed load
        // is remembered too, so every later call returns null without trying again.
        static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
            Crypto c;
            // Kept for the life of the process.
            c.library = new QLibrary(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
            bool all = c.library->load();
            const auto bind = [&c, &all](auto &function, const char *name) {
                using Function = std::remove_reference_t<decltype(function)>;
                // After one failed lookup `all` stays false, so the remaining pointers become null
                // without asking the library.
                function = all ? reinterpret_cast<Function>(c.library->resolve(name)) : nullptr;
                all = all && function;
            };
            bind(c.contextNew, "EVP_CIPHER_CTX_new");
            bind(c.contextFree, "EVP_CIPHER_CTX_free");
            bind(c.contextCtrl, "EVP_CIPHER_CTX_ctrl");
            bind(c.aes256gcm, "EVP_aes_256_gcm");
            bind(c.encryptInit, "EVP_EncryptInit_ex");
            bind(c.decryptInit, "EVP_DecryptInit_ex");
            bind(c.encryptUpdate, "EVP_EncryptUpdate");
            bind(c.decryptUpdate, "EVP_DecryptUpdate");
            bind(c.encryptFinal, "EVP_EncryptFinal_ex");
            bind(c.decryptFinal, "EVP_DecryptFinal_ex");
            bind(c.randomBytes, "RAND_bytes");
            if (!all) {
                delete c.library;
                return std::nullopt;
            }
            return c;
        }();
        return loaded ? &*loaded : nullptr;
    }
};

struct ContextFree {
    // No null check is needed on `get()`: a context can only have been made through a loaded
    // Crypto, and unique_ptr skips the deleter for a null pointer.
    void operator()(EVP_CIPHER_CTX *context) const { Crypto::get()->contextFree(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// The cipher takes lengths as int: larger texts go through in pieces.
constexpr qsizetype piece = qsizetype(1) << 30;

unsigned char *bytes(char *data)
{
    return reinterpret_cast<unsigned char *>(data);
}

const unsigned char *bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// GCM is a stream mode: each piece is turned where it lies.
bool cipherInPlace(const Crypto &crypto, EVP_CIPHER_CTX *context, bool encrypting, char *text, qsizetype size)
{
    for (qsizetype done = 0; done < size;) {
        // A text of 2^30 + 5 bytes takes two passes, of 2^30 and then 5 bytes. An empty text skips
        // the loop and succeeds.
        const qsizetype length = std::min(piece, size - done);
        unsigned char *at = bytes(text + done);
        int written = 0;
        const int ok = encrypting ? crypto.encryptUpdate(context, at, &written, at, int(length))
                                  : crypto.decryptUpdate(context, at, &written, at, int(length));
        if (ok != 1 || written != length)
            return false;
        done += length;
    }
    return true;
}

// OpenSSL receives the key as a bare pointer, so callers must have compared its length with
// keySize first. An empty Context means failure.
Context startCipher(const Crypto &crypto, bool encrypting, QByteArrayView key, const char *nonce)
{
    Context context(crypto.contextNew());
    if (!context)
        return {};
    const auto init = encrypting ? crypto.encryptInit : crypto.decryptInit;
    // The order matters: the first init only picks the cipher, the nonce length is set next, and
    // the second init then reads key and nonce using that length.
    if (init(context.get(), crypto.aes256gcm(), nullptr, nullptr, nullptr) != 1
        || crypto.contextCtrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(SealedBox::nonceSize), nullptr) != 1
        || init(context.get(), nullptr, nullptr, bytes(key), reinterpret_cast<const unsigned char *>(nonce)) != 1)
        return {};
    return context;
}

} // namespace

// The caller leaves nonceSize bytes free in front of the plain text; whatever they hold is
// overwritten.
bool SealedBox::sealInPlace(QByteArray &box, QByteArrayView key)
{
    const Crypto *crypto = Crypto::get();
    if (!crypto || key.size() != keySize || box.size() < nonceSize)
        return false;
    // Measured before the box grows: nonceSize + 100 bytes give a textSize of 100, and the tag
    // then lands right after those 100. The pointers are taken after the resize, which may move
    // the data.
    const qsizetype textSize = box.size() - nonceSize;
    box.resize(box.size() + tagSize);
    char *nonce = box.data();
    char *text = nonce + nonceSize;
    char *tag = text + textSize;
    // Each seal draws a new nonce, because repeating one under the same key breaks GCM's secrecy
    // and its tag.
    if (crypto->randomBytes(bytes(nonce), int(nonceSize)) != 1)
        return false;
    const Context context = startCipher(*crypto, true, key, nonce);
    if (!context || !cipherInPlace(*crypto, context.get(), true, text, textSize))
        return false;
    unsigned char nothing[16];
    int last = 0;
    // The tag can only be fetched after the final call, which adds no bytes of text in GCM.
    return crypto->encryptFinal(context.get(), nothing, &last) == 1 && last == 0
        && crypto->contextCtrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), tag) == 1;
}

// The view returned points into `box`, so it lasts only while the box is alive and unchanged.
// Decryption overwrites the ciphertext, so the same buffer cannot be opened twice.
std::optional<QByteArrayView> SealedBox::openInPlace(QByteArray &box, QByteArrayView key)
{
    const Crypto *crypto = Crypto::get();
    // A box of exactly `overhead` bytes is accepted as an empty text, and its tag is still
    // checked.
    if (!crypto || key.size() != keySize || box.size() < overhead)
        return std::nullopt;
    const qsizetype textSize = box.size() - overhead;
    char *nonce = box.data();
    char *text = nonce + nonceSize;
    char *tag = text + textSize;
    const Context context = startCipher(*crypto, false, key, nonce);
    if (!context || !cipherInPlace(*crypto, context.get(), false, text, textSize))
        return std::nullopt;
    // The text is only good once the tag says so.
    unsigned char nothing[16];
    int last = 0;
    // The expected tag must be set before the final call, which does the comparison and fails on a
    // mismatch.
    if (crypto->contextCtrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag) != 1
        || crypto->decryptFinal(context.get(), nothing, &last) != 1)
        return std::nullopt;
    return QByteArrayView(text, textSize);
}

std::optional<QByteArray> SealedBox::seal(QByteArrayView plain, QByteArrayView key)
{
    QByteArray box;
    // Reserves the tag's room as well, so sealing need not reallocate.
    box.reserve(overhead + plain.size());
    box.resize(nonceSize);
    box.append(plain);
    if (!sealInPlace(box, key))
        return std::nullopt;
    return box;
}

std::optional<QByteArray> SealedBox::open(QByteArrayView box, QByteArrayView key)
{
    QByteArray copy = box.toByteArray();
    const auto plain = openInPlace(copy, key);
    if (!plain)
        return std::nullopt;
    // A deep copy, since the view points into the local `copy`.
    return plain->toByteArray();
}

std::optional<QByteArray> SealedBox::newKey()
{
    const Crypto *crypto = Crypto::get();
    QByteArray key(keySize, Qt::Uninitialized);
    if (!crypto || crypto->randomBytes(bytes(key.data()), int(keySize)) != 1)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> SealedBox::keyFromText(const QString &text)
{
    // Aborting on errors rejects text with stray characters, which the default decoding would
    // skip. The size check then refuses well-formed text of the wrong length.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keySize)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QString SealedBox::textOf(const QByteArray &key)
{
    return QString::fromLatin1(key.toBase64());
}
