#pragma once

// The AppUserModelID of this process: the taskbar groups its windows under it, and the toast
// system shows its notifications under the shortcut that carries the same id. Plain C++ and Win32
// only, like RunKey, so it is compiled (and run under Wine) without Qt.

#include <string>

namespace norvi::win {

// Sets the id for this process; call before the first window is made.
bool setProcessAppUserModelId(const std::wstring &id);

} // namespace norvi::win
