// Keys, seeds and signatures travel as base64url. Two properties: whatever decodes encodes back
// to the very same text (so no two texts stand for one value), and every byte string survives
// an encode and decode unchanged.
#include "FuzzSupport.h"

#include "Base64Url.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = norvi::fuzz::bytes(data, size);

    const QString text = QString::fromUtf8(input);
    if (const std::optional<QByteArray> decoded = norvi::base64UrlDecode(text)) {
        if (norvi::base64UrlEncode(*decoded) != text)
            norvi::fuzz::fail("a text decodes but is not the encoding of what it decodes to");
    }

    const std::optional<QByteArray> roundTrip = norvi::base64UrlDecode(norvi::base64UrlEncode(input));
    if (!roundTrip || *roundTrip != input)
        norvi::fuzz::fail("bytes do not survive an encode and decode");
    return 0;
}
