#pragma once

#include "async/DescribeFailure.h"

#include <QLoggingCategory>

namespace norvi {

// norvi.session: state changes and failures of the session and its flows. Seeds, tokens, request
// secrets, recovery keys and verification codes never go to this category.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

} // namespace norvi
