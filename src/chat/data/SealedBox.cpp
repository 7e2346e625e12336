#include "chat/data/SealedBox.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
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
bool cipherInPlace(EVP_CIPHER_CTX *context, bool encrypting, char *text, qsizetype size)
{
    for (qsizetype done = 0; done < size;) {
        const qsizetype length = std::min(piece, size - done);
        unsigned char *at = bytes(text + done);
        int written = 0;
        const int ok = encrypting ? EVP_EncryptUpdate(context, at, &written, at, int(length))
                                  : EVP_DecryptUpdate(context, at, &written, at, int(length));
        if (ok != 1 || written != length)
            return false;
        done += length;
    }
    return true;
}

Context startCipher(bool encrypting, QByteArrayView key, const char *nonce)
{
    Context context(EVP_CIPHER_CTX_new());
    if (!context)
        return {};
    const auto init = encrypting ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    if (init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(SealedBox::nonceSize), nullptr) != 1
        || init(context.get(), nullptr, nullptr, bytes(key), reinterpret_cast<const unsigned char *>(nonce)) != 1)
        return {};
    return context;
}

} // namespace

bool SealedBox::sealInPlace(QByteArray &box, QByteArrayView key)
{
    if (key.size() != keySize || box.size() < nonceSize)
        return false;
    const qsizetype textSize = box.size() - nonceSize;
    box.resize(box.size() + tagSize);
    char *nonce = box.data();
    char *text = nonce + nonceSize;
    char *tag = text + textSize;
    if (RAND_bytes(bytes(nonce), int(nonceSize)) != 1)
        return false;
    const Context context = startCipher(true, key, nonce);
    if (!context || !cipherInPlace(context.get(), true, text, textSize))
        return false;
    unsigned char nothing[16];
    int last = 0;
    return EVP_EncryptFinal_ex(context.get(), nothing, &last) == 1 && last == 0
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), tag) == 1;
}

std::optional<QByteArrayView> SealedBox::openInPlace(QByteArray &box, QByteArrayView key)
{
    if (key.size() != keySize || box.size() < overhead)
        return std::nullopt;
    const qsizetype textSize = box.size() - overhead;
    char *nonce = box.data();
    char *text = nonce + nonceSize;
    char *tag = text + textSize;
    const Context context = startCipher(false, key, nonce);
    if (!context || !cipherInPlace(context.get(), false, text, textSize))
        return std::nullopt;
    // The text is only good once the tag says so.
    unsigned char nothing[16];
    int last = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag) != 1
        || EVP_DecryptFinal_ex(context.get(), nothing, &last) != 1)
        return std::nullopt;
    return QByteArrayView(text, textSize);
}

std::optional<QByteArray> SealedBox::seal(QByteArrayView plain, QByteArrayView key)
{
    QByteArray box;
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
    return plain->toByteArray();
}

std::optional<QByteArray> SealedBox::newKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    if (RAND_bytes(bytes(key.data()), int(keySize)) != 1)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> SealedBox::keyFromText(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keySize)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QString SealedBox::textOf(const QByteArray &key)
{
    return QString::fromLatin1(key.toBase64());
}
