/*
 * Defines the category that the overview tab's log messages carry.
 */
#include "HubLog.h"

Q_LOGGING_CATEGORY(lcHub, "norvi.hub")
