// The request head as the reference service reads it itself, from raw bytes: the announced
// Content-Length (checked before Qt buffers a body), the Host of control requests, the bearer
// token and the signed proof. The first byte picks the reader, the rest is the header value.
#include "FuzzSupport.h"

#include "RequestHeaders.h"

using namespace norvi::server;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray value = norvi::fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        if (const auto length = announcedLength(value); length && !value.contains("\r\n\r\n"))
            norvi::fuzz::fail("a length was read from a head that has not ended");
        break;
    case 1:
        if (isLoopbackHost(value)) {
            const QByteArray host = value.trimmed().toLower();
            if (!host.startsWith("localhost") && !host.startsWith("127.0.0.1") && !host.startsWith("[::1]"))
                norvi::fuzz::fail("a host that is no loopback name counts as one");
        }
        break;
    case 2:
        if (const QString token = bearerToken(value); !token.isEmpty()) {
            if (token.size() > 128 || !value.contains(token.toLatin1()))
                norvi::fuzz::fail("a bearer token that is not the header's token");
        }
        break;
    default:
        if (const auto proof = splitProof(value)) {
            if (proof->challenge.isEmpty() || proof->signature.isEmpty() ||
                proof->challenge.contains(QLatin1Char('.')) ||
                proof->challenge.size() + proof->signature.size() + 1 > 256)
                norvi::fuzz::fail("a proof split into parts that are not its challenge and signature");
        }
        break;
    }
    return 0;
}
