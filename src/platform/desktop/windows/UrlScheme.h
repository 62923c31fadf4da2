#pragma once

// Links of the program's own scheme ("norviid://...") open this program on Windows: the per-user
// keys under HKCU\Software\Classes\<scheme>, which need no administrator. Plain C++ and Win32
// only, like RunKey, so it is compiled (and run under Wine) without Qt.

#include <string>

namespace norvi::win {

enum class UrlSchemeState
{
    Absent,
    Matches, // registered, opening exactly this command
    Differs, // registered for another program or an old location of this one
    Error,
};

// The open command for a link: the quoted executable and the link as one quoted argument.
std::wstring urlOpenCommand(const std::wstring &executable);

UrlSchemeState queryUrlScheme(const std::wstring &scheme, const std::wstring &command);
// Writes the scheme's keys: the description "URL:<displayName>", the empty "URL Protocol" value
// that marks it as a link scheme, the executable's icon and the open command.
bool registerUrlScheme(const std::wstring &scheme, const std::wstring &displayName,
                       const std::wstring &executable);
// Removes the scheme's keys with everything below them; a scheme that is not there is no failure.
bool unregisterUrlScheme(const std::wstring &scheme);

} // namespace norvi::win
