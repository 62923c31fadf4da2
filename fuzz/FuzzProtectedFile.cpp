// The protected files of the data directory ("device.bin", "recovery.bin"), read the way the
// program reads them at start-up. The input is used twice: as the raw file (what a damaged or
// planted file looks like to the real backend) and sealed under the real key, so the bytes reach
// the text decoding and the record parsers behind the seal. Reading may fail only with the
// storage errors; a record that is accepted must come back the same after being saved again.
#include "FuzzSupport.h"

#include "crypto/DeviceIdentity.h"
#include "crypto/ProtectedFileStore.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretStoreError.h"
#include "linux/SecretService.h"
#include "linux/SodiumDpapi.h"
#include "state/RecoveryRecord.h"

#include <QCoroTask>
#include <QFile>

#include <memory>

namespace {

using namespace norvi;

struct Fixture
{
    QString dir;
    std::unique_ptr<SodiumDpapi> dpapi;
    std::unique_ptr<ProtectedFileStore> store;
    std::unique_ptr<ProtectedFileStore> copy;
};

Fixture *s_fixture = nullptr;

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fuzz::fail("cannot write the fuzz file");
}

// Only the storage errors may leave a load. They are caught inside a coroutine: an exception
// that leaves a task QCoro::waitFor runs would never end its event loop.
QCoro::Task<std::optional<DeviceIdentity>> loadCatching(ProtectedFileStore &store, bool &unexpected)
{
    try {
        co_return co_await DeviceIdentity::load(store);
    } catch (const SecretStoreError &) {
    } catch (const ProtectionError &) {
    } catch (...) {
        unexpected = true;
    }
    co_return std::nullopt;
}

std::optional<DeviceIdentity> loadIdentity(ProtectedFileStore &store)
{
    bool unexpected = false;
    std::optional<DeviceIdentity> identity = QCoro::waitFor(loadCatching(store, unexpected));
    if (unexpected)
        fuzz::fail("loading the device identity threw something other than a storage error");
    return identity;
}

QCoro::Task<bool> saveCatching(const DeviceIdentity &identity, ProtectedFileStore &store)
{
    try {
        co_await identity.save(store);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void checkIdentityRoundTrip(const DeviceIdentity &identity)
{
    if (!QCoro::waitFor(saveCatching(identity, *s_fixture->copy)))
        fuzz::fail("a loaded device identity cannot be saved again");
    const std::optional<DeviceIdentity> again = loadIdentity(*s_fixture->copy);
    if (!again || again->deviceId != identity.deviceId || again->server != identity.server ||
        again->key.publicKey() != identity.key.publicKey())
        fuzz::fail("a device identity does not load back as it was saved");
}

void checkRecoveryRecord(const QString &text)
{
    const std::optional<RecoveryRecord> record = RecoveryRecord::parse(text);
    if (!record)
        return;
    const QString saved = record->serialize();
    const std::optional<RecoveryRecord> again = RecoveryRecord::parse(saved);
    if (!again || again->serialize() != saved)
        fuzz::fail("a recovery record does not read back as it was saved");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    // The folder holds the master key the harness makes: it is removed when the run ends.
    s_fixture = new Fixture;
    s_fixture->dir = fuzz::scratchDirectory("protected-file");
    s_fixture->dpapi = std::make_unique<SodiumDpapi>(s_fixture->dir, nullptr);
    if (!QCoro::waitFor(s_fixture->dpapi->prepare()))
        fuzz::fail("the data protection backend did not get a key");
    s_fixture->store = std::make_unique<ProtectedFileStore>(s_fixture->dir, QStringLiteral("device"),
                                                            s_fixture->dpapi.get());
    s_fixture->copy =
        std::make_unique<ProtectedFileStore>(s_fixture->dir, QStringLiteral("copy"), s_fixture->dpapi.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    ProtectedFileStore &store = *s_fixture->store;

    writeFile(store.filePath(), input);
    (void)loadIdentity(store);

    writeFile(store.filePath(), s_fixture->dpapi->protect(input));
    if (const std::optional<DeviceIdentity> identity = loadIdentity(store))
        checkIdentityRoundTrip(*identity);

    checkRecoveryRecord(QString::fromUtf8(input));
    return 0;
}
