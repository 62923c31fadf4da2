#include "AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "norvi.app")
// Off unless asked for: marks the benchmarks measure from.
Q_LOGGING_CATEGORY(lcTiming, "norvi.app.timing", QtWarningMsg)
