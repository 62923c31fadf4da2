/*
 * Defines the logging category under which the approval screen's messages appear.
 */
#include "ApprovalLog.h"

Q_LOGGING_CATEGORY(lcApproval, "norvi.approval")
