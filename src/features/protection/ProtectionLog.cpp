/*
 * Defines the log category that the history and protection models share.
 */
#include "ProtectionLog.h"

Q_LOGGING_CATEGORY(lcProtection, "norvi.protection")
