// The line a later launch sends to the running instance (the sender may be any local process).
// A decoded message is within the limits and comes back the same through encode and decode.
#include "FuzzSupport.h"

#include "InstanceMessage.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<norvi::InstanceMessage> message =
        norvi::InstanceMessage::decode(norvi::fuzz::bytes(data, size));
    if (!message)
        return 0;
    if (message->arguments.size() > norvi::InstanceMessage::maxArguments)
        norvi::fuzz::fail("a decoded message has more arguments than allowed");
    const QByteArray encoded = message->encode();
    if (!encoded.endsWith('\n') || encoded.count('\n') != 1)
        norvi::fuzz::fail("an encoded message is not one line");
    const std::optional<norvi::InstanceMessage> again = norvi::InstanceMessage::decode(encoded);
    if (!again || again->arguments != message->arguments ||
        again->activationToken != message->activationToken)
        norvi::fuzz::fail("a decoded message does not come back the same");
    return 0;
}
