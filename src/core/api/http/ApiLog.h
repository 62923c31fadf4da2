#pragma once

#include <QLoggingCategory>

namespace norvi::http {

// norvi.api: method, path, status and timings only. Tokens, proofs, signatures, seeds, recovery
// keys and bodies never go to this category.
Q_DECLARE_LOGGING_CATEGORY(lcApi)

} // namespace norvi::http
