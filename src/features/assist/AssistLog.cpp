/*
 * Defines the category that the help page's log messages carry.
 */
#include "AssistLog.h"

Q_LOGGING_CATEGORY(lcAssist, "norvi.assist")
