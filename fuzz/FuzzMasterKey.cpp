// The master key file ("master.key") and its marker, as the key locator finds them at start-up,
// beside a Secret Service that answers each way it can. The first byte sets the scene (file,
// marker, service and its answers), the rest is the key file, and the entry the service holds.
// Whatever the scene, a damaged key file is never replaced or removed, a key read from a file is
// the file's bytes, and the file goes away only once the service holds the same key.
#include "FuzzSupport.h"

#include "linux/MasterKeyLocator.h"
#include "linux/SecretService.h"

#include <QCoroTask>
#include <QFile>

#include <cstring>

namespace {

using namespace norvi;

QString s_dir;

class FakeSecretService final : public SecretService
{
public:
    Presence presenceAnswer = Presence::Present;
    // Done: what is stored (NotFound when nothing is); the others as they are.
    Outcome readAnswer = Outcome::Done;
    Outcome writeAnswer = Outcome::Done;
    std::optional<QByteArray> stored;

    QCoro::Task<Presence> presence() override { co_return presenceAnswer; }
    QCoro::Task<Reply> read(QString) override
    {
        if (readAnswer != Outcome::Done)
            co_return Reply{readAnswer, {}};
        if (!stored)
            co_return Reply{Outcome::NotFound, {}};
        co_return Reply{Outcome::Done, *stored};
    }
    QCoro::Task<Reply> write(QString, QByteArray data) override
    {
        if (writeAnswer == Outcome::Done)
            stored = data;
        co_return Reply{writeAnswer, {}};
    }
};

constexpr SecretService::Outcome Outcomes[] = {SecretService::Outcome::Done, SecretService::Outcome::NotFound,
                                               SecretService::Outcome::Unavailable,
                                               SecretService::Outcome::TimedOut};

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fuzz::fail("cannot read the key file back");
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size() ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        fuzz::fail("cannot write the fuzz file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    s_dir = fuzz::scratchDirectory("master-key");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t scene = data[0];
    const QByteArray content = fuzz::bytes(data + 1, size - 1);
    const bool filePresent = scene & 0x01;
    const bool marked = scene & 0x02;
    const bool withService = scene & 0x04;

    FakeSecretService service;
    service.readAnswer = Outcomes[(scene >> 3) & 0x03];
    service.writeAnswer = Outcomes[(scene >> 5) & 0x03];
    service.presenceAnswer = (scene & 0x80) ? SecretService::Presence::Absent
                                            : (content.size() % 2 ? SecretService::Presence::Unknown
                                                                  : SecretService::Presence::Present);
    // Half the time the service already holds an entry: the file's bytes or a part of them.
    if (content.size() % 3 == 0)
        service.stored = content;
    else if (content.size() % 3 == 1)
        service.stored = content.left(MasterKey::Size);

    MasterKeyLocator locator(s_dir, withService ? &service : nullptr);
    QFile::remove(locator.keyFilePath());
    QFile::remove(locator.markerPath());
    if (filePresent)
        writeFile(locator.keyFilePath(), content);
    if (marked)
        writeFile(locator.markerPath(), "secret-service\n");

    const std::optional<MasterKey> key = QCoro::waitFor(locator.obtain());
    const std::optional<QByteArray> after = readFile(locator.keyFilePath());

    if (filePresent) {
        const bool valid = content.size() == MasterKey::Size;
        if (!valid) {
            if (key)
                fuzz::fail("a damaged key file gave a key");
            if (after != content)
                fuzz::fail("a damaged key file was replaced or removed");
        } else {
            if (!key || key->view() != QByteArrayView(content))
                fuzz::fail("a key file's key is not its bytes");
            if (!after && !(withService && service.stored == content))
                fuzz::fail("the key file went away although the service does not hold its key");
            if (after && after != content)
                fuzz::fail("a valid key file was changed");
        }
    } else {
        if (after && (!key || key->view() != QByteArrayView(*after)))
            fuzz::fail("a new key file does not hold the key of this run");
        if (after && withService && service.presenceAnswer != SecretService::Presence::Absent)
            fuzz::fail("a key file was made although a Secret Service is there");
        if (after && marked)
            fuzz::fail("a key file was made although the marker says the key is in the service");
    }
    return 0;
}
