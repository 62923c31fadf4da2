#include "MasterKeyLocator.h"

#include "PrivateFile.h"
#include "SecretService.h"
#include "crypto/MemoryWipe.h"

#include <QDir>
#include <QLoggingCategory>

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
    bool filePresent = false;
    std::optional<MasterKey> fileKey = readKeyFile(&filePresent);
    if (filePresent)
        co_return fileKey;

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
            // Only the marker lets a later run without the service know where the key is.
            if (!PrivateFile::exists(markerPath()) &&
                PrivateFile::create(markerPath(), "secret-service\n") == PrivateFile::Created::Failed) {
                qCWarning(lcMasterKey) << "cannot record that the master key is in the Secret Service";
            }
            co_return key;
        }
        case SecretService::Outcome::NotFound:
            co_return co_await createInSecretService();
        case SecretService::Outcome::Unavailable:
        case SecretService::Outcome::TimedOut:
            break;
        }
    }

    if (PrivateFile::exists(markerPath())) {
        qCWarning(lcMasterKey) << "the master key is in the Secret Service, which does not answer";
        co_return std::nullopt;
    }
    co_return createKeyFile();
}

QCoro::Task<std::optional<MasterKey>> MasterKeyLocator::createInSecretService()
{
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
        co_return std::nullopt;
    case SecretService::Outcome::NotFound:
    case SecretService::Outcome::Unavailable:
        break;
    }
    // The service refused the entry, so nothing is stored there: the key goes to the file.
    qCInfo(lcMasterKey) << "the Secret Service refused the master key; keeping it in a file";
    if (!PrivateFile::remove(markerPath())) {
        qCWarning(lcMasterKey) << "cannot remove" << markerPath();
        co_return std::nullopt;
    }
    co_return createKeyFile();
}

std::optional<MasterKey> MasterKeyLocator::readKeyFile(bool *present) const
{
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
