#pragma once

#include "platform/Autostart.h"
#include "platform/ComputerInfo.h"
#include "platform/NetworkReach.h"
#include "platform/Notifier.h"
#include "platform/PowerEvents.h"
#include "platform/ShareSheet.h"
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
    // First, so that it outlives the services below that ask it for the window's handle.
    std::unique_ptr<QtWindowControl> window;
    std::unique_ptr<QtTrayIcon> tray;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<UserVerifier> userVerifier;
    std::unique_ptr<ComputerInfo> computerInfo;
    std::unique_ptr<QtDesktopOpener> opener;
    // Sleep and wake as the system tells them (logind, the power broadcasts of Windows).
    std::unique_ptr<PowerEvents> power;
    std::unique_ptr<NetworkReach> network;
    // The system's share sheet; null where the desktop has none.
    std::unique_ptr<ShareSheet> shareSheet;

    static DesktopServices create(Clock &clock);

    // This program's resolved executable, started minimised: the value "NorviID" in the Windows Run
    // key, the entry named by the application id (with its icon) in the XDG autostart folder.
    static AutostartEntry autostartEntry();
    // Makes "norviid:" links open this program where the system learns that from the program
    // itself (Windows); elsewhere the installed desktop entry says it.
    static void registerLinkScheme();
};

} // namespace norvi
