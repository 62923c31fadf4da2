/*
 * Receives the system's suspend and resume broadcasts through a hidden window and passes them to a
 * callback. The constructor hands its this pointer to CreateWindowExW, windowProc stores it with
 * the window, and later WM_POWERBROADCAST messages go through powerChangeOf() to deliver(). The
 * creating thread must dispatch messages, and the object must stay at its address while the window
 * exists.
 */
#include "PowerBroadcast.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace norvi::win {

namespace {

const wchar_t className[] = L"NorviIdPowerBroadcast";

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // lpCreateParams is the constructor's this pointer. The default procedure still runs
    // afterwards, since its result lets the creation go on.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_POWERBROADCAST) {
        const auto *owner =
            reinterpret_cast<const PowerBroadcast *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const PowerChange change = powerChangeOf(wparam);
        if (owner && change != PowerChange::none)
            owner->deliver(change);
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

PowerChange powerChangeOf(unsigned long long wparam)
{
    switch (wparam) {
    case PBT_APMSUSPEND:
        return PowerChange::suspending;
    // A wake by the user sends both events, automatic first, so one sleep can report resumed
    // twice.
    case PBT_APMRESUMEAUTOMATIC:
    case PBT_APMRESUMESUSPEND:
        return PowerChange::resumed;
    default:
        return PowerChange::none;
    }
}

PowerBroadcast::PowerBroadcast(Callback callback)
    : m_callback(std::move(callback))
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    // A second instance of this class in one process finds it registered already.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return;
    // Top-level and never shown: broadcasts reach top-level windows only.
    m_window = CreateWindowExW(WS_EX_TOOLWINDOW, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               instance, this);
}

PowerBroadcast::~PowerBroadcast()
{
    // DestroyWindow works only on the thread that created the window, so the object must be
    // destroyed there.
    if (m_window)
        DestroyWindow(static_cast<HWND>(m_window));
}

void PowerBroadcast::deliver(PowerChange change) const
{
    if (m_callback)
        m_callback(change);
}

} // namespace norvi::win
