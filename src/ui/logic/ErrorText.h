#pragma once

#include <QString>

#include <exception>

namespace norvi {

// The sentence a screen shows for a failed service call, in the current language. Only the code
// of an ApiException is looked at, exactly, never the service's message; anything else, and any
// code not known here, gives the generic text. Never throws.
//
// Two audiences word the same failure differently: a signed-in page speaks of "the action", an
// onboarding or approval screen (someone who may not have an account yet) gets a sentence that
// also says what to do next. Both come from one table in ErrorText.cpp, one column each.

// The signed-in pages.
QString errorText(std::exception_ptr error);
QString errorTextForCode(const QString &code);

// Onboarding, approval and assist screens.
QString apiErrorText(std::exception_ptr error);
QString apiErrorTextForCode(const QString &code);

} // namespace norvi
