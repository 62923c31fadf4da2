#pragma once

#include "MasterKey.h"
#include "crypto/Dpapi.h"

#include <QObject>

#include <memory>
#include <optional>

namespace norvi {

class MasterKeyLocator;
class SecretService;
class SecretServiceWatch;

// Data protection on Linux: libsodium's secretbox (XSalsa20-Poly1305) under the per-user master
// key. A protected blob is the 24-byte random nonce followed by the ciphertext with its tag; a
// blob sealed under another key, cut short or altered fails to open.
class SodiumDpapi final : public QObject, public Dpapi
{
    Q_OBJECT
public:
    // The master key is looked for in secretService (nullptr: none) and keyDirectory, as
    // MasterKeyLocator describes.
    SodiumDpapi(QString keyDirectory, std::unique_ptr<SecretService> secretService,
                QObject *parent = nullptr);
    ~SodiumDpapi() override;

    // Several callers may wait at once; they share one lookup of the key.
    QCoro::Task<bool> prepare() override;
    bool isReady() const override { return m_key.has_value(); }

    // Watches the session bus for the Secret Service, so a key that a locked or absent keyring
    // kept from this run can be fetched as soon as it may be there.
    void watchAvailability(QObject *context, std::function<void()> onChance) override;

    KeyPlace describeProtection() const override;
    QByteArray protect(QByteArrayView plain) override;
    QByteArray unprotect(QByteArrayView sealed) override;

Q_SIGNALS:
    void prepared(bool ready);

private:
    std::unique_ptr<SecretService> m_secretService;
    std::unique_ptr<MasterKeyLocator> m_locator;
    std::optional<MasterKey> m_key;
    bool m_preparing = false;
    SecretServiceWatch *m_watch = nullptr;
};

} // namespace norvi
