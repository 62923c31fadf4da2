#include "ApiLog.h"

namespace norvi::http {

Q_LOGGING_CATEGORY(lcApi, "norvi.api")

} // namespace norvi::http
