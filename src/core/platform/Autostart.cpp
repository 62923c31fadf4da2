#include "Autostart.h"

namespace norvi {

bool Autostart::apply(bool wanted)
{
    // With the setting off nothing of ours should start, so an entry that no longer matches (the
    // program moved) goes as well; removing an absent entry changes nothing.
    if (!wanted)
        return disable();
    const std::optional<bool> enabled = isEnabled();
    if (!enabled)
        return false;
    return *enabled || enable();
}

} // namespace norvi
