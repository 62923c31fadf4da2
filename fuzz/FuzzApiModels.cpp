// Answers of the identity service as the client reads them: the body bytes are decoded the way
// every call decodes them, then handed to every record parser. A parser may refuse an answer
// only with FormatError; any other exception, crash or sanitizer report is a fault.
#include "FuzzSupport.h"

#include "api/ApiException.h"
#include "api/FormatError.h"
#include "api/Models.h"
#include "api/http/Answer.h"

namespace {

using norvi::FormatError;
using Json = nlohmann::ordered_json;

template <typename... Records> void parseAs(const Json &value)
{
    (
        [&] {
            try {
                (void)Records::fromJson(value);
            } catch (const FormatError &) {
            }
        }(),
        ...);
}

void parseEveryRecord(const Json &value)
{
    using namespace norvi;
    parseAs<Challenge, Me, DeviceEnrolled, HandleCheck, PairingAccount, TrustedContact, HelpingContact,
            ContactsOverview, ContactInvite, Alias, AliasList, Protection, ProductTile, Overview,
            ConnectedApp, DeviceInfo, WebSessionInfo, PasskeyInfo, ActiveRecovery, RecoveryInfo,
            SecurityOverview, ActivityEvent, ActivityPage, SigninRequestCreated, SigninRequestState,
            RecoveryRequestCreated, RecoveryRequestState, ProductRef, Approval, AssistRequest>(value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = norvi::fuzz::bytes(data, size);

    std::optional<Json> answer;
    try {
        answer = norvi::http::decodeAnswer(200, body);
    } catch (const FormatError &) {
        return 0;
    }
    if (!answer)
        return 0;
    parseEveryRecord(*answer);
    // A list answer arrives wrapped; its items are parsed one by one.
    const auto items = answer->find(norvi::http::wrappedMember);
    if (items != answer->end() && items->is_array()) {
        for (const Json &item : *items)
            parseEveryRecord(item);
    }

    // The same bytes as an error answer: only ApiException may come out.
    try {
        (void)norvi::http::decodeAnswer(400 + int(size % 200), body);
        norvi::fuzz::fail("an error status decoded without an exception");
    } catch (const norvi::ApiException &) {
    } catch (const FormatError &) {
    }
    return 0;
}
