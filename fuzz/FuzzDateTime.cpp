// Date-times in the service's answers. A text is either refused or gives a valid date-time.
#include "FuzzSupport.h"

#include "api/ApiJson.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(norvi::fuzz::bytes(data, size));
    const std::optional<QDateTime> when = norvi::parseDateTime(text);
    if (when && !when->isValid())
        norvi::fuzz::fail("an accepted date-time is not valid");
    return 0;
}
