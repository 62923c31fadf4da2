#pragma once

#include "platform/Autostart.h"
#include "platform/ComputerInfo.h"
#include "platform/Notifier.h"
#include "platform/UserVerifier.h"

#include "QtDesktopOpener.h"
#include "QtTrayIcon.h"
#include "QtWindowControl.h"

#include <memory>

namespace norvi {

class Clock;

// The real desktop services of this platform, made once at start-up. Tests hand fakes to the code
// that uses them instead. The tray is declared before the notifier, which may show its messages
// through it, so the notifier goes first.
struct DesktopServices
{
    std::unique_ptr<QtTrayIcon> tray;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<UserVerifier> userVerifier;
    std::unique_ptr<ComputerInfo> computerInfo;
    std::unique_ptr<QtDesktopOpener> opener;
    std::unique_ptr<QtWindowControl> window;

    static DesktopServices create(Clock &clock);

    // "NorviID", starting this program's resolved executable minimised.
    static AutostartEntry autostartEntry();
};

} // namespace norvi
