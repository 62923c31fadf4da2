// The autostart entry the program finds in the user's autostart folder (which the user, or
// anything running as the user, may have edited). Reading it never fails hard; once the program
// writes its own entry over it, that entry reads as enabled, and once removed as disabled.
#include "FuzzSupport.h"

#include "linux/XdgAutostart.h"

#include <QDir>
#include <QFile>

namespace {

QString s_configHome;

norvi::AutostartEntry entry()
{
    norvi::AutostartEntry result;
    result.name = QStringLiteral("norvi-id");
    result.executable = QStringLiteral("/opt/Norvi ID/bin/norvi-id");
    result.arguments = {QStringLiteral("--minimized")};
    result.displayName = QStringLiteral("Norvi ID");
    result.icon = QStringLiteral("norvi-id");
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    s_configHome = norvi::fuzz::scratchDirectory("autostart");
    QDir().mkpath(s_configHome + QStringLiteral("/autostart"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    norvi::XdgAutostart autostart(entry(), s_configHome);
    {
        QFile file(autostart.filePath());
        const QByteArray input = norvi::fuzz::bytes(data, size);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            norvi::fuzz::fail("cannot write the fuzz file");
    }
    (void)autostart.isEnabled();
    if (!autostart.enable() || autostart.isEnabled() != std::optional<bool>(true))
        norvi::fuzz::fail("the program's own entry does not read as enabled");
    if (!autostart.disable() || autostart.isEnabled() != std::optional<bool>(false))
        norvi::fuzz::fail("a removed entry does not read as disabled");
    return 0;
}
