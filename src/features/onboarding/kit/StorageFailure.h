#pragma once

#include <QString>

#include <exception>

namespace norvi {

// The failure came from this computer's protected storage (a locked or missing keyring), not
// from the service: an enrollment cannot keep its key here right now.
bool isStorageFailure(const std::exception_ptr &failure);

// What an onboarding page says for such a failure, in the current language.
QString storageFailureText();

} // namespace norvi
