/*
 * Defines the logging category that carries the name norvi.security.
 */
#include "SecurityLog.h"

Q_LOGGING_CATEGORY(lcSecurity, "norvi.security")
