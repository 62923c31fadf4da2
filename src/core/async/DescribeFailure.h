#pragma once

#include <QString>

#include <exception>

namespace norvi {

// A failure in words that are safe to log: the code of an ApiException, the fixed texts of the
// storage and format errors, and nothing of any other exception (its text could quote data).
QString describeFailure(const std::exception_ptr &failure);

} // namespace norvi
