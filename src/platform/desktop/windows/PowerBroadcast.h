#pragma once

// Sleep and wake as Windows tells them to top-level windows (WM_POWERBROADCAST). Plain C++ and
// Win32 only, so it is compiled (and checked with mingw-w64) without Qt; WinPowerEvents wraps it
// for the program.

#include <functional>

namespace norvi::win {

enum class PowerChange
{
    none,
    suspending,
    resumed,
};

// What one WM_POWERBROADCAST says: PBT_APMSUSPEND is the sleep coming; PBT_APMRESUMEAUTOMATIC
// (every wake) and PBT_APMRESUMESUSPEND (a wake the user caused, after the first) are wakes.
PowerChange powerChangeOf(unsigned long long wparam);

// A hidden top-level window of its own (message-only windows get no broadcasts) that hands each
// sleep and wake to the callback on the thread that made it. Broadcasts arrive through that
// thread's message loop.
class PowerBroadcast
{
public:
    using Callback = std::function<void(PowerChange)>;

    explicit PowerBroadcast(Callback callback);
    ~PowerBroadcast();
    PowerBroadcast(const PowerBroadcast &) = delete;
    PowerBroadcast &operator=(const PowerBroadcast &) = delete;

    bool isListening() const { return m_window != nullptr; }
    // The window's handle, for tests that send it a broadcast.
    void *window() const { return m_window; }

    // Called by the window's procedure.
    void deliver(PowerChange change) const;

private:
    Callback m_callback;
    void *m_window = nullptr;
};

} // namespace norvi::win
