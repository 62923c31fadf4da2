#pragma once

#include "MasterKey.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace norvi {

class SecretService;

// Finds the per-user master key, or makes one, so that every run finds the same key in the same
// place. The key lives either in the Secret Service or in the file "master.key" (mode 0600) in
// the key directory, never in both for long:
//  1. A key file, when present, is the key. When a Secret Service is on the bus, the key moves
//     there: it is written, read back and compared, the marker is made, and only then is the file
//     removed. A failed move keeps the file and tries again on the next run.
//  2. Otherwise the Secret Service is asked; an entry there is the key.
//  3. When the service answers that it holds no key and no marker file "master.key.keyring" says
//     one was stored there, a new key is made there (the marker first). With the marker present,
//     "no entry" is how a locked keyring or a dismissed unlock prompt looks: this run has no key,
//     and nothing is made that could replace the one the protected files are sealed with.
//  4. When the service does not answer (an error, no answer in time), this run has no key. A new
//     key goes into a file only when there is no marker and the session bus has no Secret
//     Service at all, neither running nor startable: a slow or locked keyring is not a missing one.
// A damaged key in either place is never replaced: that would make every protected file
// unreadable for good, while the user might still repair it.
class MasterKeyLocator
{
public:
    // secretService may be nullptr: there is none on this system.
    MasterKeyLocator(QString keyDirectory, SecretService *secretService);

    QCoro::Task<std::optional<MasterKey>> obtain();

    // Where the key that obtain() last gave is kept (a key file that moved to the keyring counts
    // as the keyring); None before, or when it gave none.
    enum class Place
    {
        None,
        SecretService,
        KeyFile
    };
    Place place() const { return m_place; }

    QString keyFilePath() const;
    QString markerPath() const;

    // The entry name in the Secret Service.
    static QString entryName();

private:
    QCoro::Task<std::optional<MasterKey>> find();
    QCoro::Task<std::optional<MasterKey>> createInSecretService();
    std::optional<MasterKey> readKeyFile(bool *present) const;
    std::optional<MasterKey> createKeyFile();
    QCoro::Task<> moveKeyFileToSecretService(const MasterKey &key);
    bool ensureMarker();

    QString m_keyDirectory;
    SecretService *m_secretService = nullptr;
    Place m_place = Place::None;
};

} // namespace norvi
