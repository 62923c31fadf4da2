#pragma once

#include "MasterKey.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace norvi {

class SecretService;

// Finds the per-user master key, or makes one, so that every run finds the same key in the same
// place. The key lives either in the Secret Service or in the file "master.key" (mode 0600) in
// the key directory, never in both:
//  1. A key file, when present, is the key; the Secret Service is not asked.
//  2. Otherwise the Secret Service is asked; an entry there is the key.
//  3. When the service answers that it holds no key, a new key is made there. Before it is
//     stored, the marker file "master.key.keyring" records that the key lives in the service.
//  4. When the service does not answer (no service, an error, no answer in time): with the
//     marker present the key is in the service, so this run has no key and protection fails
//     until the service answers again; without it a new key is made in the key file.
// A damaged key in either place is never replaced: that would make every protected file
// unreadable for good, while the user might still repair it.
class MasterKeyLocator
{
public:
    // secretService may be nullptr: there is none on this system.
    MasterKeyLocator(QString keyDirectory, SecretService *secretService);

    QCoro::Task<std::optional<MasterKey>> obtain();

    QString keyFilePath() const;
    QString markerPath() const;

    // The entry name in the Secret Service.
    static QString entryName();

private:
    QCoro::Task<std::optional<MasterKey>> createInSecretService();
    std::optional<MasterKey> readKeyFile(bool *present) const;
    std::optional<MasterKey> createKeyFile();

    QString m_keyDirectory;
    SecretService *m_secretService = nullptr;
};

} // namespace norvi
