/*
 * Registers, checks and removes a link scheme in the current user's part of the registry. Each
 * entry point that takes a scheme first passes it through isValidScheme, since the name becomes
 * part of a key path. registerUrlScheme writes the open command built by urlOpenCommand, and
 * queryUrlScheme reads that command back and compares it with the one expected.
 */
#include "UrlScheme.h"

#include "RegistryKey.h"

namespace norvi::win {

namespace {

const std::wstring classesPath = L"Software\\Classes\\";

// A scheme is a name, never a path into another part of the registry.
bool isValidScheme(const std::wstring &scheme)
{
    // An empty scheme would make the path name Software\Classes itself, whose whole tree
    // unregisterUrlScheme would then delete.
    if (scheme.empty() || scheme.size() > 64)
        return false;
    for (wchar_t c : scheme) {
        // Upper case is refused, not converted: "norviid" passes, "Norviid" does not. Leaving out
        // the backslash keeps the scheme a single key name.
        const bool ok =
            (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!ok)
            return false;
    }
    return true;
}

// Creates the key, with missing parents, if it is not there yet. A null name writes the key's
// default value.
bool setString(const std::wstring &subKey, const wchar_t *name, const std::wstring &value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD bytes = DWORD((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), bytes) ==
           ERROR_SUCCESS;
}

} // namespace

std::wstring urlOpenCommand(const std::wstring &executable)
{
    // Both quoted: a path with spaces could otherwise start another program, and a link with
    // spaces would arrive as several arguments.
    return L"\"" + executable + L"\" \"%1\"";
}

UrlSchemeState queryUrlScheme(const std::wstring &scheme, const std::wstring &command)
{
    if (!isValidScheme(scheme))
        return UrlSchemeState::Error;
    // Only the open command decides the state; the description and the icon are not compared.
    const std::wstring commandKey = classesPath + scheme + L"\\shell\\open\\command";
    DWORD size = 0;
    LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, commandKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return UrlSchemeState::Absent;
    if (status == ERROR_UNSUPPORTED_TYPE)
        return UrlSchemeState::Differs;
    if (status != ERROR_SUCCESS)
        return UrlSchemeState::Error;
    // Reported bytes become characters plus one spare: 40 bytes give room for 21, offered as 42
    // bytes.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(value.size() * sizeof(wchar_t));
    status = RegGetValueW(HKEY_CURRENT_USER, commandKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                          value.data(), &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return UrlSchemeState::Absent;
    if (status != ERROR_SUCCESS)
        return UrlSchemeState::Error;
    value.resize(wcsnlen(value.c_str(), value.size()));
    // Case is ignored, as for paths. A failed comparison returns 0, which is not CSTR_EQUAL, and
    // so counts as different.
    const bool same = value.size() == command.size() &&
                      CompareStringOrdinal(value.c_str(), int(value.size()), command.c_str(),
                                           int(command.size()), TRUE) == CSTR_EQUAL;
    return same ? UrlSchemeState::Matches : UrlSchemeState::Differs;
}

bool registerUrlScheme(const std::wstring &scheme, const std::wstring &displayName,
                       const std::wstring &executable)
{
    if (!isValidScheme(scheme) || executable.empty())
        return false;
    const std::wstring root = classesPath + scheme;
    // The chain stops at the first failure and leaves earlier writes in place. The open command
    // comes last, so a new scheme that was only partly written still reads as Absent.
    return setString(root, nullptr, L"URL:" + displayName) && setString(root, L"URL Protocol", L"") &&
           setString(root + L"\\DefaultIcon", nullptr, L"\"" + executable + L"\",0") &&
           setString(root + L"\\shell\\open\\command", nullptr, urlOpenCommand(executable));
}

bool unregisterUrlScheme(const std::wstring &scheme)
{
    if (!isValidScheme(scheme))
        return false;
    const std::wstring root = classesPath + scheme;
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
    const LSTATUS deleted = RegDeleteKeyW(HKEY_CURRENT_USER, root.c_str());
    // Not found is accepted here too, so the result is the same whether or not the tree call left
    // the key behind.
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

} // namespace norvi::win
