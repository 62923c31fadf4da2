#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvi {

class RandomSource;

// An Ed25519 key pair (RFC 8032). The seed is secret: it is wiped from memory when the key goes
// away and never appears in a log or an error text.
class DeviceKey
{
public:
    static constexpr qsizetype SeedSize = 32;

    // A new key from 32 fresh random bytes.
    static DeviceKey generate(RandomSource &random);
    // None when the seed is not 32 bytes.
    static std::optional<DeviceKey> fromSeed(QByteArrayView seed);

    DeviceKey(const DeviceKey &other);
    DeviceKey &operator=(const DeviceKey &other);
    DeviceKey(DeviceKey &&other) noexcept;
    DeviceKey &operator=(DeviceKey &&other) noexcept;
    ~DeviceKey();

    QByteArray seed() const;
    QByteArray publicKeyBytes() const { return m_publicKey; }
    // base64url without padding, 43 characters.
    QString publicKey() const;

    QByteArray signBytes(QByteArrayView message) const;
    // Signs the UTF-8 bytes of message; base64url without padding, 86 characters.
    QString sign(const QString &message) const;

    // Checks a base64url signature of the UTF-8 message under a base64url public key.
    static bool verify(const QString &publicKey, const QString &message, const QString &signature);
    static bool verifyBytes(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

private:
    DeviceKey() = default;
    void wipe();

    QByteArray m_secretKey; // libsodium's 64-byte form: seed followed by the public key
    QByteArray m_publicKey;
};

} // namespace norvi
