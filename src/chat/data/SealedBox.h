#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// AES-256-GCM over OpenSSL, as one run of bytes: a nonce of 12 bytes, new
// and random for every seal, the ciphertext, and the 16-byte tag that
// authenticates all of it. No additional data, no header. Every call fails
// (false, none) when OpenSSL's library cannot be loaded.
class SealedBox final {
public:
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype nonceSize = 12;
    static constexpr qsizetype tagSize = 16;
    // The shortest box there can be: that of nothing.
    static constexpr qsizetype overhead = nonceSize + tagSize;

    // In place, so that a large text never needs a second buffer: `box` holds
    // nonceSize bytes of room and then the text; the room takes the nonce,
    // the text becomes ciphertext and the tag is appended. False when the key
    // is not 32 bytes, there is no room, or the cipher fails.
    [[nodiscard]] static bool sealInPlace(QByteArray &box, QByteArrayView key);
    // In place: the text, in the clear inside `box`; none for a box too
    // short, a wrong key, or any byte changed (`box` is then of no use).
    [[nodiscard]] static std::optional<QByteArrayView> openInPlace(QByteArray &box, QByteArrayView key);

    // The same on copies.
    [[nodiscard]] static std::optional<QByteArray> seal(QByteArrayView plain, QByteArrayView key);
    [[nodiscard]] static std::optional<QByteArray> open(QByteArrayView box, QByteArrayView key);

    // 32 random bytes; none when the system's generator fails.
    [[nodiscard]] static std::optional<QByteArray> newKey();
    // The key a stored text holds: standard Base64 of exactly 32 bytes.
    [[nodiscard]] static std::optional<QByteArray> keyFromText(const QString &text);
    static QString textOf(const QByteArray &key);

    SealedBox() = delete;
};
