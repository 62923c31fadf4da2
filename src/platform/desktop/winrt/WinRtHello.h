#pragma once

// Windows Hello's consent verifier (Windows.Security.Credentials.UI.UserConsentVerifier). Plain
// C++ (no Qt), compiled only with the WinRT headers. Each request answers once through its
// function, on any thread, with the system's enumeration value; the program maps the values
// (HelloOutcome) and hands the answer on to its own thread.

#include <functional>
#include <string>

namespace norvi::winrt {

// ok is false when the request failed on the way; the value is the enumeration's number then.
using HelloAnswer = std::function<void(bool ok, int value)>;

// Asks whether Hello can verify this user (UserConsentVerifierAvailability). The result is the
// HRESULT of starting the request: when it failed (REGDB_E_CLASSNOTREG where there is no Hello,
// as under Wine) `done` is never called.
long checkHelloAvailability(HelloAnswer done);

// Shows Hello's prompt in front of the window, with the message (UserConsentVerificationResult).
long requestHelloVerification(void *window, const std::wstring &message, HelloAnswer done);

} // namespace norvi::winrt
