#pragma once

#include "platform/Autostart.h"

#include <QStringList>

namespace norvi::fakes {

// Start with the system held in memory. Records every call in order ("isEnabled", "enable",
// "disable"); each step can be made to fail.
class FakeAutostart final : public Autostart
{
public:
    std::optional<bool> isEnabled() override
    {
        calls << QStringLiteral("isEnabled");
        if (failQuery)
            return std::nullopt;
        return enabled;
    }
    bool enable() override
    {
        calls << QStringLiteral("enable");
        if (failEnable)
            return false;
        if (!enabled)
            ++writes;
        enabled = true;
        return true;
    }
    bool disable() override
    {
        calls << QStringLiteral("disable");
        if (failDisable)
            return false;
        if (enabled)
            ++writes;
        enabled = false;
        return true;
    }

    bool enabled = false;
    bool failQuery = false;
    bool failEnable = false;
    bool failDisable = false;
    // Changes actually made to the (imaginary) system.
    int writes = 0;
    QStringList calls;
};

} // namespace norvi::fakes
