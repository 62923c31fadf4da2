// Date-times in the service's answers. A text is either refused or gives a valid date-time, and
// an accepted date-time survives the form the client stores it in (a recovery in progress keeps
// its expiry that way across a restart).
#include "FuzzSupport.h"

#include "api/ApiJson.h"
#include "state/RecoveryRecord.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(norvi::fuzz::bytes(data, size));
    const std::optional<QDateTime> when = norvi::parseDateTime(text);
    if (!when)
        return 0;
    if (!when->isValid())
        norvi::fuzz::fail("an accepted date-time is not valid");
    const std::optional<QDateTime> stored = norvi::parseDateTime(norvi::RecoveryRecord::formatExpiry(*when));
    if (!stored || *stored != *when)
        norvi::fuzz::fail("an accepted date-time does not survive being stored");
    return 0;
}
