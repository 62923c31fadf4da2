/*
 * Wraps a libsodium Ed25519 key pair that is derived from a seed and used to sign and verify. Both
 * ways of making a key go through fromSeed(), and the text methods are base64url and UTF-8 layers
 * over the byte methods. Each object keeps its secret key in a buffer of its own, so that wipe()
 * can overwrite it when the key is replaced or destroyed.
 */
#include "DeviceKey.h"

#include "Base64Url.h"
#include "RandomSource.h"

#include <sodium.h>

namespace norvi {

DeviceKey DeviceKey::generate(RandomSource &random)
{
    QByteArray seed = random.bytes(SeedSize);
    auto key = fromSeed(seed);
    // The secret key is derived by now, so the seed's bytes are overwritten before the buffer is
    // freed.
    sodium_memzero(seed.data(), size_t(seed.size()));
    return *key;
}

std::optional<DeviceKey> DeviceKey::fromSeed(QByteArrayView seed)
{
    if (seed.size() != SeedSize)
        return std::nullopt;
    RandomSource::system(); // makes sure libsodium is initialised
    DeviceKey key;
    key.m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    key.m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(key.m_publicKey.data()),
                             reinterpret_cast<unsigned char *>(key.m_secretKey.data()),
                             reinterpret_cast<const unsigned char *>(seed.data()));
    return key;
}

// Copying a QByteArray only shares its buffer. Building from pointer and size forces a separate
// one, which wipe() relies on; the public key is no secret and may be shared.
DeviceKey::DeviceKey(const DeviceKey &other)
    : m_secretKey(other.m_secretKey.constData(), other.m_secretKey.size())
    , m_publicKey(other.m_publicKey)
{}

DeviceKey &DeviceKey::operator=(const DeviceKey &other)
{
    if (this != &other) {
        // Plain assignment would release the old secret key's buffer with its bytes still in it.
        wipe();
        m_secretKey = QByteArray(other.m_secretKey.constData(), other.m_secretKey.size());
        m_publicKey = other.m_publicKey;
    }
    return *this;
}

// The buffer itself changes hands, so no second copy of the secret arises and the source is left
// with nothing to wipe.
DeviceKey::DeviceKey(DeviceKey &&other) noexcept
    : m_secretKey(std::move(other.m_secretKey))
    , m_publicKey(std::move(other.m_publicKey))
{}

DeviceKey &DeviceKey::operator=(DeviceKey &&other) noexcept
{
    if (this != &other) {
        wipe();
        m_secretKey = std::move(other.m_secretKey);
        m_publicKey = std::move(other.m_publicKey);
    }
    return *this;
}

DeviceKey::~DeviceKey()
{
    wipe();
}

void DeviceKey::wipe()
{
    // Only wipe storage we own alone; a shared QByteArray would be detached (copied) first.
    if (!m_secretKey.isEmpty() && !m_secretKey.isDetached())
        m_secretKey = QByteArray();
    // Overwriting has to come before clear(), which gives the buffer up.
    if (!m_secretKey.isEmpty())
        sodium_memzero(m_secretKey.data(), size_t(m_secretKey.size()));
    m_secretKey.clear();
}

QByteArray DeviceKey::seed() const
{
    // libsodium's secret key is the seed followed by the public key, so its leading bytes are what
    // fromSeed() takes. The caller gets a separate copy that wipe() does not reach.
    return m_secretKey.left(SeedSize);
}

QString DeviceKey::publicKey() const
{
    return base64UrlEncode(m_publicKey);
}

QByteArray DeviceKey::signBytes(QByteArrayView message) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The call reads a full-length secret key whatever the array's size, so the object must not
    // have been moved from.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.data()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
    return signature;
}

QString DeviceKey::sign(const QString &message) const
{
    return base64UrlEncode(signBytes(message.toUtf8()));
}

bool DeviceKey::verifyBytes(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // libsodium gets bare pointers for these two and reads fixed lengths, so any other size must
    // be turned away first.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    // This is static and may run before any key exists, so it cannot count on fromSeed() having
    // initialised libsodium.
    RandomSource::system();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()),
                                       reinterpret_cast<const unsigned char *>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.data())) == 0;
}

bool DeviceKey::verify(const QString &publicKey, const QString &message, const QString &signature)
{
    // Text that does not decode makes the check fail like a wrong signature. The message is turned
    // into UTF-8 just as in sign(), so both sides work on the same bytes.
    const auto key = base64UrlDecode(publicKey);
    const auto sig = base64UrlDecode(signature);
    if (!key || !sig)
        return false;
    return verifyBytes(*key, message.toUtf8(), *sig);
}

} // namespace norvi
