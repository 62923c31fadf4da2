#pragma once

#include <QString>

#include <exception>

namespace norvi {

// The one sentence a signed-in page shows for a failure, in the current language. Only the code
// of an ApiException is looked at, never the service's message; anything else, and any code not
// known here, gives the generic text.
QString errorText(std::exception_ptr error);
QString errorTextForCode(const QString &code);

} // namespace norvi
