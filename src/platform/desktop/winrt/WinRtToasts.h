#pragma once

// Toast notifications through Windows.UI.Notifications for a desktop program known by its
// AppUserModelID. Plain C++ (no Qt), compiled only with the WinRT headers; the program's
// notifier wraps it and falls back to tray balloons where it cannot be opened.

#include <functional>
#include <memory>
#include <string>

namespace norvi::winrt {

class ToastCenter
{
public:
    // Called with the launch arguments of the toast or button the user clicked; on any thread.
    using Activated = std::function<void(const std::wstring &arguments)>;

    // The toast system for this AppUserModelID; null where the system has none (every Windows
    // before 10 and Wine answer REGDB_E_CLASSNOTREG) or does not know the id (no shortcut carries
    // it), with the reason in `why`.
    static std::unique_ptr<ToastCenter> open(const std::wstring &appId, Activated onActivated, long *why);
    ~ToastCenter();
    ToastCenter(const ToastCenter &) = delete;
    ToastCenter &operator=(const ToastCenter &) = delete;

    // Shows the toast described by the XML under the tag and group; a toast shown before under
    // the same tag is replaced. The result is an HRESULT.
    long show(const std::wstring &xml, const std::wstring &tag, const std::wstring &group);
    // Takes the toast of this tag off the screen and out of the notification centre.
    long remove(const std::wstring &tag, const std::wstring &group);
    long removeGroup(const std::wstring &group);

private:
    struct State;
    explicit ToastCenter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace norvi::winrt
