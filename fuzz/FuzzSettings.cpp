// settings.json as the user (or anything else) left it. Loading never throws, and whatever a load
// accepted is written back by the next save and read again unchanged.
#include "FuzzSupport.h"

#include "system/AppSettings.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *s_dir = nullptr;

bool sameSettings(const norvi::AppSettings &a, const norvi::AppSettings &b)
{
    return a.locale() == b.locale() && a.instantRequests() == b.instantRequests() &&
           a.startWithWindows() == b.startWithWindows() && a.requireUnlock() == b.requireUnlock() &&
           a.server() == b.server();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    s_dir = new QTemporaryDir;
    if (!s_dir->isValid())
        norvi::fuzz::fail("no temporary directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = s_dir->filePath(QStringLiteral("settings.json"));
    {
        QFile file(path);
        const QByteArray input = norvi::fuzz::bytes(data, size);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            norvi::fuzz::fail("cannot write the fuzz file");
    }

    norvi::AppSettings loaded(path);
    loaded.load(QStringLiteral("en_GB"));
    // This setter saves even when nothing changes.
    loaded.setRequireUnlock(loaded.requireUnlock());

    norvi::AppSettings again(path);
    again.load(QStringLiteral("en_GB"));
    if (!sameSettings(loaded, again))
        norvi::fuzz::fail("saved settings do not load back the same");
    return 0;
}
