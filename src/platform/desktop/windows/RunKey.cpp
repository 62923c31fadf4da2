/*
 * Builds a quoted command line and keeps it as a string value under the current user's Run key.
 * The caller passes the result of runCommand to setRunValue to store it, and to queryRunValue to
 * learn whether the stored text still matches. The functions share no state: each call goes to the
 * registry anew and closes what it opened.
 */
#include "RunKey.h"

#include "RegistryKey.h"

namespace norvi::win {

namespace {

constexpr const wchar_t *runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring quoteArgument(const std::wstring &arg)
{
    // An empty argument must still get quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    // Backslashes count only before a quote: there they are doubled, and the quote escaped.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Two for each pending backslash and one for the quote itself: a\"b has one backslash
            // pending, so three are written before the quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

bool sameCommand(const std::wstring &a, const std::wstring &b)
{
    // Paths on Windows do not tell case apart.
    return a.size() == b.size() &&
           CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

std::wstring runCommand(const std::wstring &executable, const std::vector<std::wstring> &arguments)
{
    // The program path is always quoted: an unquoted path with spaces could start another program.
    std::wstring command = L"\"" + executable + L"\"";
    for (const std::wstring &arg : arguments)
        command += L" " + quoteArgument(arg);
    return command;
}

// Asks for the size first, then reads the text. The value may disappear between the calls, so the
// second one checks for absence again; one that has outgrown the buffer ends as Error.
RunValueState queryRunValue(const std::wstring &name, const std::wstring &command)
{
    DWORD size = 0;
    LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, runKeyPath, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return RunValueState::Absent;
    if (status == ERROR_UNSUPPORTED_TYPE)
        return RunValueState::Differs; // not a plain string: not what we write
    if (status != ERROR_SUCCESS)
        return RunValueState::Error;
    // The size is in bytes: 22 reported bytes give 12 characters here, one of them spare, and the
    // second call is offered 24 bytes.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(value.size() * sizeof(wchar_t));
    status = RegGetValueW(HKEY_CURRENT_USER, runKeyPath, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                          &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return RunValueState::Absent;
    if (status != ERROR_SUCCESS)
        return RunValueState::Error;
    // The terminator and the spare must go, because sameCommand compares lengths first.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return sameCommand(value, command) ? RunValueState::Matches : RunValueState::Differs;
}

bool setRunValue(const std::wstring &name, const std::wstring &command)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ counts its terminator: 10 characters are 22 bytes.
    const DWORD bytes = DWORD((command.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                          bytes) == ERROR_SUCCESS;
}

bool deleteRunValue(const std::wstring &name)
{
    RegistryKey key;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_SET_VALUE, key.out());
    // Without the key there can be no value, so the wanted state is already reached.
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    const LSTATUS deleted = RegDeleteValueW(key.get(), name.c_str());
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

} // namespace norvi::win
