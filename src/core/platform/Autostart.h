#pragma once

#include "platform/AutostartEntry.h"

#include <optional>

namespace norvi {

// Start with the system for the current user. Nothing here throws.
class Autostart
{
public:
    virtual ~Autostart() = default;

    // True when our entry is there, active and starts exactly this executable with these
    // arguments; no value when the system could not be asked.
    virtual std::optional<bool> isEnabled() = 0;
    // Writes the entry; writing what is already there changes nothing.
    virtual bool enable() = 0;
    // Removes the entry in any form; removing an absent entry is no failure.
    virtual bool disable() = 0;

    // Brings the system in line with the setting; false when any step failed.
    bool apply(bool wanted);
};

} // namespace norvi
