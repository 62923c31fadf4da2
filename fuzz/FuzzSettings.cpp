// settings.json as the user (or anything else) left it. Loading never throws, and whatever a load
// accepted is written back by the next save and read again unchanged.
#include "FuzzSupport.h"

#include "system/AppSettings.h"

#include <QFile>

namespace {

QString s_path;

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
    s_path = norvi::fuzz::scratchDirectory("settings") + QStringLiteral("/settings.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString &path = s_path;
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
