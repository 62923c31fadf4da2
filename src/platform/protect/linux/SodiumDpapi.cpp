/*
 * Seals and opens byte arrays with one master key kept in memory. prepare() must have obtained the
 * key first; until then protect() and unprotect() throw. Callers that arrive during a lookup wait
 * for the prepared signal and then read the shared result. After a failed lookup,
 * watchAvailability() tells a caller when another prepare() may succeed.
 */
#include "SodiumDpapi.h"

#include "MasterKeyLocator.h"
#include "SecretService.h"
#include "SecretServiceWatch.h"
#include "crypto/ProtectionError.h"

#include <QLoggingCategory>
#include <QPointer>

#include <QCoroSignal>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcSodiumDpapi, "norvi.protect.sodium")

namespace norvi {

// The locator gets a raw pointer to the service owned here. m_secretService is declared first, so
// it is set before get() runs and outlives the locator.
SodiumDpapi::SodiumDpapi(QString keyDirectory, std::unique_ptr<SecretService> secretService, QObject *parent)
    : QObject(parent)
    , m_secretService(std::move(secretService))
    , m_locator(std::make_unique<MasterKeyLocator>(std::move(keyDirectory), m_secretService.get()))
{}

SodiumDpapi::~SodiumDpapi() = default;

QCoro::Task<bool> SodiumDpapi::prepare()
{
    if (m_key)
        co_return true;
    QPointer<SodiumDpapi> self(this);
    // The object may be destroyed while a coroutine is suspended, so self is tested before any
    // member is touched again.
    if (m_preparing) {
        co_await qCoro(this, &SodiumDpapi::prepared);
        co_return self && self->isReady();
    }
    m_preparing = true;
    std::optional<MasterKey> key = co_await m_locator->obtain();
    if (!self)
        co_return false;
    // The flag and the key are set before the emit, since waiters resumed by it read isReady().
    // After a failure m_key stays empty, and the next call looks again.
    m_preparing = false;
    m_key = std::move(key);
    if (!m_key)
        qCWarning(lcSodiumDpapi) << "no master key this run; protected files cannot be read or written";
    Q_EMIT prepared(m_key.has_value());
    co_return m_key.has_value();
}

void SodiumDpapi::watchAvailability(QObject *context, std::function<void()> onChance)
{
    if (!m_watch)
        m_watch = new SecretServiceWatch(this);
    // Each call adds a connection to the one shared watch; it ends when context is destroyed.
    connect(m_watch, &SecretServiceWatch::mayHaveChanged, context,
            [onChance = std::move(onChance)] { onChance(); });
}

Dpapi::KeyPlace SodiumDpapi::describeProtection() const
{
    if (!m_key)
        return KeyPlace::Unknown;
    return m_locator->place() == MasterKeyLocator::Place::KeyFile ? KeyPlace::UserFile : KeyPlace::Keyring;
}

QByteArray SodiumDpapi::protect(QByteArrayView plain)
{
    if (!m_key)
        throw ProtectionError::keyUnavailable(true);
    // Nonce, tag and ciphertext share one buffer: 5 plain bytes give 24 + 16 + 5 = 45.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under the same key, so each call draws a new one.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // An empty input has no bytes to point at; libsodium reads none of them.
    static const unsigned char none = 0;
    const auto *message = plain.isEmpty() ? &none : reinterpret_cast<const unsigned char *>(plain.data());
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, message, quint64(plain.size()), nonce,
                              m_key->data()) != 0) {
        throw ProtectionError::protectFailed();
    }
    return sealed;
}

QByteArray SodiumDpapi::unprotect(QByteArrayView sealed)
{
    if (!m_key)
        throw ProtectionError::keyUnavailable(false);
    // Anything under 40 bytes cannot hold nonce and tag, and would make the sizes below negative.
    if (sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw ProtectionError::unprotectFailed();
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.data());
    const auto *cipher = nonce + crypto_secretbox_NONCEBYTES;
    const qsizetype cipherSize = sealed.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    // A 45-byte blob leaves 21 bytes of tag and ciphertext, so 5 of plain text. At exactly 40 the
    // result is empty, and scratch supplies a valid pointer.
    QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    unsigned char scratch = 0;
    auto *out = plain.isEmpty() ? &scratch : reinterpret_cast<unsigned char *>(plain.data());
    if (crypto_secretbox_open_easy(out, cipher, quint64(cipherSize), nonce, m_key->data()) != 0)
        throw ProtectionError::unprotectFailed();
    return plain;
}

} // namespace norvi
