/*
 * Owns one key buffer, filled at random or from given bytes. A move hands over the pointer and
 * leaves the source null, so a buffer is freed once and a moved-from key must not be read.
 */
#include "MasterKey.h"

#include "RandomSource.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

namespace norvi {

MasterKey::MasterKey()
{
    RandomSource::system(); // makes sure libsodium is initialised
    m_bytes = static_cast<unsigned char *>(sodium_malloc(Size));
    if (!m_bytes)
        throw std::bad_alloc();
}

MasterKey MasterKey::generate()
{
    MasterKey key;
    crypto_secretbox_keygen(key.m_bytes);
    return key;
}

std::optional<MasterKey> MasterKey::fromBytes(QByteArrayView bytes)
{
    // 31 or 33 bytes give no key, not a padded or cut one.
    if (bytes.size() != Size)
        return std::nullopt;
    MasterKey key;
    std::memcpy(key.m_bytes, bytes.data(), Size);
    return key;
}

MasterKey::MasterKey(MasterKey &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
{}

MasterKey &MasterKey::operator=(MasterKey &&other) noexcept
{
    // Without this check a self-move would free the buffer and keep pointing at it.
    if (this != &other) {
        sodium_free(m_bytes);
        m_bytes = std::exchange(other.m_bytes, nullptr);
    }
    return *this;
}

MasterKey::~MasterKey()
{
    sodium_free(m_bytes); // wipes before freeing; accepts nullptr
}

} // namespace norvi
