#pragma once

#include "platform/UserVerifier.h"

namespace norvi::hello {

// What Windows Hello's consent verifier answers, by the numbers of its two enumerations
// (UserConsentVerifierAvailability and UserConsentVerificationResult), so that the meaning of
// each answer is decided here, without the system's headers.

// Whether the program should ask at all. A verifier that is busy right now is there: the request
// itself then says it cannot verify. A value this program does not know is asked as well, so a
// newer system never lets a sensitive action through unasked.
bool isSupported(int availability);

// The answer to a verification request. No Hello hardware and no sign-in method set up for this
// user are the two kinds that let the action go on (the computer has no way to ask); a policy
// that turns Hello off counts as nothing to ask with; everything else is a "no".
UserVerifier::Result resultOf(int verification);

} // namespace norvi::hello
