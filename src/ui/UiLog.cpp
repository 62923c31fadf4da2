#include "UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "norvi.ui")
