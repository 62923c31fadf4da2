/*
 * Decides where the master key is and makes one only when that cannot hide an existing key.
 * obtain() calls find(), which tries the key file, then the Secret Service, and ends in a new key
 * or none. The marker file carries knowledge between runs: it is written before a key is entrusted
 * to the service, so a later "not found" can be told from a first run. Key bytes in temporary
 * arrays are wiped once they have been used or compared.
 */
#include "MasterKeyLocator.h"

#include "PrivateFile.h"
#include "SecretService.h"
#include "crypto/MemoryWipe.h"

#include <QDir>
#include <QLoggingCategory>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcMasterKey, "norvi.protect.masterkey")

namespace norvi {

MasterKeyLocator::MasterKeyLocator(QString keyDirectory, SecretService *secretService)
    : m_keyDirectory(std::move(keyDirectory))
    , m_secretService(secretService)
{}

QString MasterKeyLocator::keyFilePath() const
{
    return QDir(m_keyDirectory).filePath(QStringLiteral("master.key"));
}

QString MasterKeyLocator::markerPath() const
{
    return QDir(m_keyDirectory).filePath(QStringLiteral("master.key.keyring"));
}

QString MasterKeyLocator::entryName()
{
    return QStringLiteral("master-key");
}

QCoro::Task<std::optional<MasterKey>> MasterKeyLocator::obtain()
{
    std::optional<MasterKey> key = co_await find();
    // The place is worked out after find() because a move may have removed the file meanwhile. A
    // file that moved gives SecretService, and one whose move failed is still there and gives
    // KeyFile.
    if (!key)
        m_place = Place::None;
    else
        m_place = PrivateFile::exists(keyFilePath()) ? Place::KeyFile : Place::SecretService;
    co_return key;
}

QCoro::Task<std::optional<MasterKey>> MasterKeyLocator::find()
{
    bool filePresent = false;
    std::optional<MasterKey> fileKey = readKeyFile(&filePresent);
    // A file that is present but damaged ends the search here with no key. Going on to the service
    // could create a second key beside a file that might still be repaired.
    if (filePresent) {
        if (fileKey && m_secretService)
            co_await moveKeyFileToSecretService(*fileKey);
        // The result of the move does not matter to this run, since the key read from the file is
        // valid wherever it ends up.
        co_return fileKey;
    }

    const bool marked = PrivateFile::exists(markerPath());
    if (m_secretService) {
        SecretService::Reply reply = co_await m_secretService->read(entryName());
        switch (reply.outcome) {
        case SecretService::Outcome::Done: {
            std::optional<MasterKey> key = MasterKey::fromBytes(reply.data);
            wipe(reply.data);
            if (!key) {
                qCWarning(lcMasterKey) << "the master key in the Secret Service is damaged";
                co_return std::nullopt;
            }
            // Only the marker lets a later run know that the key is there.
            ensureMarker();
            co_return key;
        }
        case SecretService::Outcome::NotFound:
            // Without a marker this is a first run, so making a key replaces nothing.
            if (!marked)
                co_return co_await createInSecretService();
            qCWarning(lcMasterKey) << "the Secret Service shows no master key although one was stored "
                                      "there; it may be locked. No key this run";
            co_return std::nullopt;
        // No answer does not yet mean no service, so the marker and then the bus are consulted
        // below.
        case SecretService::Outcome::Unavailable:
        case SecretService::Outcome::TimedOut:
            break;
        }
    }

    // This also covers a null service: a marker without a reachable keyring gives no key, not a
    // new file.
    if (marked) {
        qCWarning(lcMasterKey) << "the master key is in the Secret Service, which does not answer";
        co_return std::nullopt;
    }
    if (m_secretService) {
        const SecretService::Presence presence = co_await m_secretService->presence();
        // Unknown counts as there. Only a definite Absent allows a key file, because a file made
        // while a keyring is slow would become the key on the next run and hide the entry in the
        // keyring.
        if (presence != SecretService::Presence::Absent) {
            qCWarning(lcMasterKey) << "the Secret Service is there but does not answer; no key this run";
            co_return std::nullopt;
        }
    }
    co_return createKeyFile();
}

QCoro::Task<> MasterKeyLocator::moveKeyFileToSecretService(const MasterKey &key)
{
    if (co_await m_secretService->presence() != SecretService::Presence::Present)
        co_return;
    // Reading before writing keeps an entry that is already there from being overwritten. It also
    // resumes an interrupted move: if an earlier run stored the key but did not remove the file,
    // this read gives Done and the work goes on at the comparison.
    SecretService::Reply existing = co_await m_secretService->read(entryName());
    if (existing.outcome == SecretService::Outcome::NotFound) {
        QByteArray copy = key.view().toByteArray();
        const SecretService::Reply written = co_await m_secretService->write(entryName(), copy);
        wipe(copy);
        if (written.outcome != SecretService::Outcome::Done) {
            qCInfo(lcMasterKey) << "the master key stays in its file this run: the Secret Service did not "
                                   "take it";
            co_return;
        }
        // A confirmed write is not enough to give up the file, so the entry is fetched again and
        // compared with the key.
        existing = co_await m_secretService->read(entryName());
    }
    // A read that timed out or failed ends the move here with the key file untouched.
    if (existing.outcome != SecretService::Outcome::Done) {
        wipe(existing.data);
        co_return;
    }
    // The size is compared first because sodium_memcmp reads 32 bytes from both sides, and a
    // 31-byte entry would be read past its end.
    const bool same = existing.data.size() == MasterKey::Size &&
                      sodium_memcmp(existing.data.constData(), key.data(), MasterKey::Size) == 0;
    wipe(existing.data);
    if (!same) {
        // Some other key is stored under our name; the file's key seals our files, so the file
        // stays and the entry is left for the user to look at.
        qCWarning(lcMasterKey) << "the Secret Service holds a different master key; keeping the key file";
        co_return;
    }
    // The marker has to exist before the file goes. A crash between the two steps leaves both, and
    // the file wins on the next run. In the other order neither would be left, and a locked
    // keyring that reports no entry would look like a first run and get a new key.
    if (!ensureMarker())
        co_return;
    if (!PrivateFile::remove(keyFilePath())) {
        qCWarning(lcMasterKey) << "the master key is in the Secret Service now, but its file could not be "
                                  "removed:"
                               << keyFilePath();
        co_return;
    }
    qCInfo(lcMasterKey) << "moved the master key from its file into the Secret Service";
}

bool MasterKeyLocator::ensureMarker()
{
    // An existing marker is enough, and one created by another process in the meantime counts as
    // well, so only Failed is an error.
    if (PrivateFile::exists(markerPath()) ||
        PrivateFile::create(markerPath(), "secret-service\n") != PrivateFile::Created::Failed) {
        return true;
    }
    qCWarning(lcMasterKey) << "cannot record that the master key is in the Secret Service";
    return false;
}

QCoro::Task<std::optional<MasterKey>> MasterKeyLocator::createInSecretService()
{
    // The marker comes before the write, so a crash just after the key was stored cannot leave an
    // entry that no marker tells of.
    if (PrivateFile::create(markerPath(), "secret-service\n") == PrivateFile::Created::Failed) {
        qCWarning(lcMasterKey) << "cannot record where the master key will live; no key made";
        co_return std::nullopt;
    }
    MasterKey key = MasterKey::generate();
    QByteArray copy(reinterpret_cast<const char *>(key.data()), MasterKey::Size);
    const SecretService::Reply reply = co_await m_secretService->write(entryName(), copy);
    wipe(copy);
    switch (reply.outcome) {
    case SecretService::Outcome::Done:
        qCInfo(lcMasterKey) << "made a new master key in the Secret Service";
        co_return std::move(key);
    case SecretService::Outcome::TimedOut:
        // The write may still land; a key file now could split the key in two places.
        qCWarning(lcMasterKey) << "the Secret Service did not confirm the new master key";
        // The marker stays, so the next run looks for the entry in the service and does not make
        // another key.
        co_return std::nullopt;
    case SecretService::Outcome::NotFound:
    case SecretService::Outcome::Unavailable:
        break;
    }
    // The service refused the entry, so nothing is stored there. A keyring that refuses (locked,
    // prompt dismissed) is still the place for the key, so it goes to a file only if the service
    // has left the bus meanwhile.
    if (!PrivateFile::remove(markerPath())) {
        // A marker left behind would make a later "not found" look like a locked keyring.
        qCWarning(lcMasterKey) << "cannot remove" << markerPath();
        co_return std::nullopt;
    }
    if (co_await m_secretService->presence() != SecretService::Presence::Absent) {
        qCWarning(lcMasterKey) << "the Secret Service refused the new master key; no key this run";
        co_return std::nullopt;
    }
    qCInfo(lcMasterKey) << "the Secret Service left the bus; keeping the master key in a file";
    co_return createKeyFile();
}

// Sets *present for anything found at the path, readable or not, so find() can tell a damaged file
// (present, no key) from a missing one (not present, no key).
std::optional<MasterKey> MasterKeyLocator::readKeyFile(bool *present) const
{
    // With a limit of 32 the read returns up to 33 bytes, so an oversized file fails the length
    // check in fromBytes() and is not cut to a key that looks right.
    PrivateFile::Content content = PrivateFile::read(keyFilePath(), MasterKey::Size);
    *present = content.status != PrivateFile::Status::Missing;
    if (content.status == PrivateFile::Status::Missing)
        return std::nullopt;
    std::optional<MasterKey> key;
    if (content.status == PrivateFile::Status::Present)
        key = MasterKey::fromBytes(content.bytes);
    wipe(content.bytes);
    if (!key)
        qCWarning(lcMasterKey) << "the master key file is damaged or unreadable:" << keyFilePath();
    return key;
}

std::optional<MasterKey> MasterKeyLocator::createKeyFile()
{
    MasterKey key = MasterKey::generate();
    switch (PrivateFile::create(keyFilePath(), key.view())) {
    case PrivateFile::Created::Created:
        qCInfo(lcMasterKey) << "made a new master key in" << keyFilePath();
        return key;
    // Another process created the file first. Its key is the one to use, and the key generated
    // here is dropped, so both processes seal with the same one.
    case PrivateFile::Created::AlreadyExists: {
        bool present = false;
        return readKeyFile(&present);
    }
    case PrivateFile::Created::Failed:
        break;
    }
    return std::nullopt;
}

} // namespace norvi
