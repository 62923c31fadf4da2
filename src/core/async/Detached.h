#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

namespace norvi {

using LogCategory = const QLoggingCategory &(*)();

// Lets task run on its own, for work nobody waits for (a refresh, a cleanup, a tray action).
// A failure is not lost: it is logged to category as "<what> failed: ..." in the words of
// describeFailure, so nothing secret reaches the log, and goes no further.
void runDetached(QCoro::Task<> task, LogCategory category, const char *what);

} // namespace norvi
