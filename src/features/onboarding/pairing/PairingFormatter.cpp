/*
 * Gives the pairing field a single formatter, the one from PairingCode.h.
 */
#include "PairingFormatter.h"

#include "PairingCode.h"

namespace norvi {

std::vector<InputFormatter> PairingFormatter::formatters() const
{
    return {pairingFormatter()};
}

} // namespace norvi
