#pragma once

#include <QString>

#include <exception>

namespace norvi {

// The sentence an onboarding, approval or assist screen shows for a failed service call, in the
// current language. Only the code of an ApiException is compared, exactly; any other code and any
// other kind of error give the generic text. Never throws.
QString apiErrorText(std::exception_ptr error);
QString apiErrorTextForCode(const QString &code);

} // namespace norvi
