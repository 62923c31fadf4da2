/*
 * Defines the logging category under which the aliases page writes.
 */
#include "AliasesLog.h"

Q_LOGGING_CATEGORY(lcAliases, "norvi.aliases")
