// Text frames of the realtime channel. The socket hands the client the frame as text decoded from
// UTF-8, and the client reads the event name from that text; a frame names a non-empty event or
// nothing.
#include "FuzzSupport.h"

#include "push/RealtimeEvent.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString frame = QString::fromUtf8(norvi::fuzz::bytes(data, size));
    const std::optional<QString> name = norvi::realtimeEventName(frame.toUtf8());
    if (name && name->isEmpty())
        norvi::fuzz::fail("an empty event name was accepted");
    return 0;
}
