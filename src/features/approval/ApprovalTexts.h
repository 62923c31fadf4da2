#pragma once

#include <QString>

#include <chrono>
#include <exception>

// The texts the approval screen shares with the onboarding screens. They live here under their
// own namespace so that this module needs nothing from the onboarding module.
namespace norvi::approval {

// The one sentence shown for a failed service call, in the current language. Only the code of an
// ApiException is looked at; any other code and any other error give the generic text.
QString apiErrorText(std::exception_ptr error);
QString apiErrorTextForCode(const QString &code);

// A time left: "0:00" when it has passed, "m:ss" under an hour, "h:mm:ss" from an hour on.
QString leftText(std::chrono::microseconds left);

} // namespace norvi::approval
