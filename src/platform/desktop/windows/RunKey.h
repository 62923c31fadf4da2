#pragma once

// Start with Windows for the current user: a value under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run. Plain C++ and Win32 only, so it is compiled
// (and checked with mingw-w64) without Qt; RegistryAutostart wraps it for the program.

#include <string>
#include <vector>

namespace norvi::win {

enum class RunValueState
{
    Absent,
    Matches, // present and starting exactly this command line
    Differs, // present, but starting something else (an old location of the program)
    Error,
};

// The command line for the executable and arguments, quoted as CommandLineToArgvW reads it back.
std::wstring runCommand(const std::wstring &executable, const std::vector<std::wstring> &arguments);

RunValueState queryRunValue(const std::wstring &name, const std::wstring &command);
bool setRunValue(const std::wstring &name, const std::wstring &command);
// Removing a value that is not there is no failure.
bool deleteRunValue(const std::wstring &name);

} // namespace norvi::win
