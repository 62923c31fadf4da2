#pragma once

#include <string>
#include <vector>

// The Windows data-protection calls with a plain C++ interface, so that they compile with nothing
// but the Win32 API and the standard library. The Qt side wraps them in WindowsDpapi.

namespace norvi::windows {

struct DataProtectionResult
{
    bool ok = false;
    std::vector<unsigned char> bytes;
    // "DPAPI protect failed" or "DPAPI unprotect failed"; never any of the data.
    std::string error;
    // GetLastError() after a failed call, for diagnostics; 0 when there is none.
    unsigned long systemError = 0;
};

// Protection bound to the current Windows user; no prompt is ever shown.
DataProtectionResult protectData(const std::vector<unsigned char> &plain);
DataProtectionResult unprotectData(const std::vector<unsigned char> &sealed);

} // namespace norvi::windows
