#include "DarkTitleBar.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace norvi::win {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE since Windows 10 20H1; Windows 10 1809 to 1909 knew it as 19.
constexpr DWORD immersiveDarkMode = 20;
constexpr DWORD immersiveDarkModeBefore20H1 = 19;

using SetWindowAttribute = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// Looked up rather than linked: the attribute is only a wish, and the program must start on a
// system without it.
SetWindowAttribute setWindowAttribute()
{
    static const SetWindowAttribute function = [] {
        HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dwm ? reinterpret_cast<SetWindowAttribute>(
                         reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    return function;
}

} // namespace

bool setDarkTitleBar(void *window, bool dark)
{
    const HWND hwnd = static_cast<HWND>(window);
    const SetWindowAttribute set = setWindowAttribute();
    if (!hwnd || !IsWindow(hwnd) || !set)
        return false;
    const BOOL value = dark ? TRUE : FALSE;
    if (SUCCEEDED(set(hwnd, immersiveDarkMode, &value, sizeof(value))))
        return true;
    return SUCCEEDED(set(hwnd, immersiveDarkModeBefore20H1, &value, sizeof(value)));
}

} // namespace norvi::win
