#pragma once

// The system's share sheet for one text (Windows.ApplicationModel.DataTransfer) over the
// program's window. Plain C++ (no Qt), compiled only with the WinRT headers.

#include <memory>
#include <string>

namespace norvi::winrt {

class ShareSheet
{
public:
    ShareSheet();
    ~ShareSheet();
    ShareSheet(const ShareSheet &) = delete;
    ShareSheet &operator=(const ShareSheet &) = delete;

    // Opens the share sheet over the window with the text under the title; the system then asks
    // for the data. The result is an HRESULT: REGDB_E_CLASSNOTREG where there is no share sheet
    // (Wine), a failure where the window cannot share.
    long show(void *window, const std::wstring &title, const std::wstring &text);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace norvi::winrt
