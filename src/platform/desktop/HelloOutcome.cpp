/*
 * Turns the bare integers Windows Hello answers with into this program's own decisions.
 * Availability and verification are numbered separately and both arrive as int, so the compiler
 * cannot catch a mix-up: 0 is "available" in one and "verified" in the other.
 */
#include "HelloOutcome.h"

namespace norvi::hello {

namespace {

// UserConsentVerifierAvailability
enum Availability
{
    Available = 0,
    AvailabilityDeviceNotPresent = 1,
    AvailabilityNotConfiguredForUser = 2,
    AvailabilityDisabledByPolicy = 3,
    AvailabilityDeviceBusy = 4,
};

// UserConsentVerificationResult
enum Verification
{
    Verified = 0,
    DeviceNotPresent = 1,
    NotConfiguredForUser = 2,
    DisabledByPolicy = 3,
    DeviceBusy = 4,
    RetriesExhausted = 5,
    Canceled = 6,
};

} // namespace

bool isSupported(int availability)
{
    // Only the three definite refusals give false; busy (4) and an unlisted value such as 9 give
    // true.
    switch (availability) {
    case AvailabilityDeviceNotPresent:
    case AvailabilityNotConfiguredForUser:
    case AvailabilityDisabledByPolicy:
        return false;
    case Available:
    case AvailabilityDeviceBusy:
    default:
        return true;
    }
}

UserVerifier::Result resultOf(int verification)
{
    switch (verification) {
    case Verified:
        return UserVerifier::Result::Verified;
    case DeviceNotPresent:
        return UserVerifier::Result::NoHardware;
    case NotConfiguredForUser:
        return UserVerifier::Result::NoCredentials;
    case DisabledByPolicy:
        return UserVerifier::Result::NotSupported;
    case Canceled:
        return UserVerifier::Result::Cancelled;
    // Numbers outside the enumeration end here too: the -1 that HelloUserVerifier passes on when
    // no answer came becomes Failed, never Verified.
    case DeviceBusy:
    case RetriesExhausted:
    default:
        return UserVerifier::Result::Failed;
    }
}

} // namespace norvi::hello
