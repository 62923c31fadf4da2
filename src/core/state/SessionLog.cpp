#include "SessionLog.h"

namespace norvi {

Q_LOGGING_CATEGORY(lcSession, "norvi.session")

} // namespace norvi
