#pragma once

#include "platform/PowerEvents.h"

#include <memory>

namespace norvi {

namespace win {
class PowerBroadcast;
}

// Sleep and wake on Windows, from the WM_POWERBROADCAST messages of a hidden window
// (win::PowerBroadcast). Windows gives a program about two seconds after PBT_APMSUSPEND and
// does not wait for it, so readyToSleep() has nothing to let go.
class WinPowerEvents final : public PowerEvents
{
    Q_OBJECT
public:
    explicit WinPowerEvents(QObject *parent = nullptr);
    ~WinPowerEvents() override;

private:
    std::unique_ptr<win::PowerBroadcast> m_broadcast;
};

} // namespace norvi
