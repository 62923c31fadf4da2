#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

namespace norvi {

// norvi.session: state changes and failures of the session and its flows. Seeds, tokens, request
// secrets, recovery keys and verification codes never go to this category.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

// A failure in words that are safe to log: the code of an ApiException, the fixed texts of the
// storage and format errors, and nothing of any other exception (its text could quote data).
QString describeFailure(const std::exception_ptr &failure);

} // namespace norvi
