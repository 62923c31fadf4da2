/*
 * Passes the suspending and resumed changes of a win::PowerBroadcast on as aboutToSleep() and
 * resumed(), and ignores other changes.
 */
#include "WinPowerEvents.h"

#include "windows/PowerBroadcast.h"

#include <QLoggingCategory>

namespace norvi {

namespace {
Q_LOGGING_CATEGORY(lcWinPower, "norvi.platform.power")
} // namespace

WinPowerEvents::WinPowerEvents(QObject *parent)
    : PowerEvents(parent)
{
    m_broadcast = std::make_unique<win::PowerBroadcast>([this](win::PowerChange change) {
        if (change == win::PowerChange::suspending)
            Q_EMIT aboutToSleep();
        else if (change == win::PowerChange::resumed)
            Q_EMIT resumed();
    });
    // Not listening is only logged: the object stays usable but has no broadcasts to turn into
    // signals.
    if (!m_broadcast->isListening())
        qCInfo(lcWinPower) << "no window for power broadcasts; sleep and wake are noticed by the clocks only";
}

WinPowerEvents::~WinPowerEvents() = default;

} // namespace norvi
