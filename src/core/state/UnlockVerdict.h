#pragma once

namespace norvi {

// What the local user verification before a sensitive action decided.
enum class UnlockVerdict
{
    allowed, // verified, or not asked for (the setting is off, or this computer has no way to ask)
    refused, // the user cancelled or could not be verified
    // The setting asks for verification but the platform cannot be asked right now (its service
    // failed or did not answer): the action must say so before the user may go on without it.
    unavailable,
};

} // namespace norvi
