/*
 * Defines the logging category that the account page models write to.
 */
#include "AccountLog.h"

Q_LOGGING_CATEGORY(lcAccount, "norvi.account")
