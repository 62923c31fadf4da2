// Request bodies as the reference service reads them. The first input byte picks an operation
// that reads a body (the ones open without a device signature, and the control surface); the rest
// is the body. Each input runs against a fresh in-memory service holding one account, "fuzz".
// A body may be refused only with ApiError: anything else would be an internal error (500).
#include "FuzzSupport.h"

#include "ApiError.h"
#include "BodyReader.h"
#include "IdentityService.h"
#include "RandomSource.h"
#include "Router.h"
#include "Routes.h"

#include <array>
#include <cstring>

namespace {

using namespace norvi::server;

// Predictable randomness keeps a crashing input reproducible.
class CountingRandom final : public norvi::RandomSource
{
public:
    // Byte n of the sequence is n * 167 + 13 modulo 256, so the first three are 13, 180 and 91
    // (347 - 256). The multiplier is odd, so the values repeat only after 256 bytes.
    void fill(void *buffer, qsizetype size) override
    {
        auto *bytes = static_cast<unsigned char *>(buffer);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(m_next++ * 167u + 13u);
    }

private:
    // Carries on from one fill to the next, so successive short requests get different bytes. Each
    // input makes a new instance, which restarts at 0.
    unsigned m_next = 0;
};

struct Operation
{
    const char *method;
    const char *path;
};

// The position in this table is part of what an input means: adding, removing or moving an entry
// makes saved inputs select other operations. The "fuzz" in the paths must match the handle of the
// account created for each run.
constexpr std::array operations{
    Operation{"POST", "/api/v1/device/session"},
    Operation{"POST", "/api/v1/signup/device"},
    Operation{"POST", "/api/v1/pairing/lookup"},
    Operation{"POST", "/api/v1/pairing/claim"},
    Operation{"POST", "/api/v1/signin/requests"},
    Operation{"POST", "/api/v1/signin/requests/x/status"},
    Operation{"POST", "/api/v1/signin/requests/x/complete"},
    Operation{"POST", "/api/v1/recovery/key/use"},
    Operation{"POST", "/api/v1/recovery/requests"},
    Operation{"POST", "/api/v1/recovery/requests/x/status"},
    Operation{"POST", "/api/v1/recovery/requests/x/complete"},
    Operation{"POST", "/api/v1/recovery/requests/x/cancel"},
    Operation{"POST", "/control/v1/accounts"},
    Operation{"PATCH", "/control/v1/accounts/fuzz"},
    Operation{"POST", "/control/v1/accounts/fuzz/devices"},
    Operation{"POST", "/control/v1/accounts/fuzz/pairing"},
    Operation{"POST", "/control/v1/accounts/fuzz/sessions"},
    Operation{"POST", "/control/v1/accounts/fuzz/passkeys"},
    Operation{"POST", "/control/v1/accounts/fuzz/apps"},
    Operation{"POST", "/control/v1/accounts/fuzz/activity"},
    Operation{"POST", "/control/v1/accounts/fuzz/signin"},
    Operation{"POST", "/control/v1/accounts/fuzz/contacts"},
    Operation{"POST", "/control/v1/contacts/accept"},
    Operation{"POST", "/control/v1/accounts/fuzz/recovery"},
    Operation{"POST", "/control/v1/accounts/fuzz/recovery/answer"},
};

// The table's paths hold no percent escapes, so the decoded path is simply the same text. A path
// with escapes would need real decoding here.
ApiRequest request(const Operation &operation, Json body)
{
    ApiRequest result;
    result.method = QString::fromLatin1(operation.method);
    result.path = QString::fromLatin1(operation.path);
    result.decodedPath = result.path;
    result.body = std::move(body);
    result.peer = QHostAddress::LocalHost;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Without this check data[0] would be read out of bounds and size - 1 would wrap around to a
    // huge length.
    if (size == 0)
        return 0;
    // The modulo keeps any byte in range: with 25 entries, byte 27 picks index 2, the pairing
    // lookup, and byte 255 picks index 5.
    const Operation &operation = operations[data[0] % operations.size()];

    Json body;
    try {
        // Parsing comes before the service is built, so a refused body costs no setup. Any
        // exception other than ApiError escapes and ends the run as a finding.
        body = parseRequestBody(norvi::fuzz::bytes(data + 1, size - 1));
    } catch (const ApiError &) {
        return 0;
    }
    if (!body.is_object())
        norvi::fuzz::fail("a parsed body is not an object");

    // Declaration order matters: the service is built on random, and the routes are given the
    // service, so the router is destroyed first and the random source last.
    CountingRandom random;
    ServerOptions options;
    IdentityService service(options, random);
    Router router;
    addDeviceRoutes(router, service);
    addSigninRoutes(router, service);
    addRecoveryRoutes(router, service);
    addControlPeopleRoutes(router, service);

    // The account is made through the same router, so the "fuzz" paths have something to act on.
    // This dispatch stands outside the try block: here even an ApiError is a failure, since the
    // body is fixed.
    ApiRequest setup = request(Operation{"POST", "/control/v1/accounts"},
                               Json{{"handle", "fuzz"}, {"displayName", "Fuzz"}, {"device", "Phone"}});
    if (router.dispatch(setup).status != 201)
        norvi::fuzz::fail("the account of the fixture was not created");

    ApiRequest fuzzed = request(operation, std::move(body));
    try {
        // An answer and an ApiError are both acceptable, whatever the status. Both are also turned
        // into text, so a fault in building the reply shows up too.
        const ApiResponse response = router.dispatch(fuzzed);
        // By default nlohmann's dump throws on invalid UTF-8; the replace handler writes a
        // replacement character instead, so such bytes in a string are not reported as a fault.
        if (response.body)
            (void)response.body->dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const ApiError &error) {
        (void)error.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return 0;
}
