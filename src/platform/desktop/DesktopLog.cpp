/*
 * Defines the log category of the desktop services, with debug messages off by default.
 */
#include "DesktopLog.h"

Q_LOGGING_CATEGORY(lcDesktop, "norvi.desktop", QtInfoMsg)
