// The WinRT backends where the system has none of their classes, as under Wine and on Windows
// before 10: each one says so at once, with the system's reason, and never calls back, so that the
// program takes its fallback (tray balloons, no user verification, the clipboard). Built with the
// WinRT header overlay and run under Wine by scripts/check-windows; plain C++ like the code under
// test. Every check prints its name; the exit code is the number of failed checks.

#include "platform/desktop/winrt/WinRtHello.h"
#include "platform/desktop/winrt/WinRtShare.h"
#include "platform/desktop/winrt/WinRtToasts.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <ole2.h>

#include <atomic>
#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// No class: the system's own answer for it, or any failure, but never success.
bool missing(long hr)
{
    std::printf("INFO answered 0x%08lx\n", static_cast<unsigned long>(hr));
    return hr < 0;
}

// Gives the system a moment to call back if it wrongly would.
void pumpBriefly()
{
    for (int i = 0; i < 20; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
}

} // namespace

int main()
{
    // As in the program: the GUI thread is a single-threaded apartment before any of this runs.
    OleInitialize(nullptr);
    std::atomic<int> calls{0};

    long why = 0;
    auto toasts = norvi::winrt::ToastCenter::open(
        L"id.norvi.Desktop", [&calls](const std::wstring &) { ++calls; }, &why);
    check(!toasts && missing(why), "toasts: no toast system, and the reason is given");

    const long availability = norvi::winrt::checkHelloAvailability([&calls](bool, int) { ++calls; });
    check(missing(availability), "hello: no consent verifier, said at once");

    HWND window = CreateWindowExW(0, L"STATIC", L"Norvi ID", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    const long verification = norvi::winrt::requestHelloVerification(window, L"Confirm the sign-in",
                                                                     [&calls](bool, int) { ++calls; });
    check(missing(verification), "hello: a verification cannot be asked for");

    norvi::winrt::ShareSheet sheet;
    check(missing(sheet.show(nullptr, L"Norvi ID", L"text")), "share: no window, no share sheet");
    if (window)
        check(missing(sheet.show(window, L"Norvi ID", L"an invitation")),
              "share: no share sheet for the window");
    else
        std::printf("INFO no window can be made here; the share sheet is asked without one only\n");

    pumpBriefly();
    check(calls == 0, "nothing calls back after saying no");
    if (window)
        DestroyWindow(window);
    OleUninitialize();
    std::printf("%d failed\n", failures);
    return failures;
}
