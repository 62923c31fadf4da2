// The Windows-only sources run for real: built with mingw-w64 and run under Wine by
// scripts/check-windows. Plain C++ and Win32 like the code under test, so no Qt for Windows is
// needed. Every check prints its name; the exit code is the number of failed checks.

#include "Checks.h"

#include "platform/desktop/windows/ImagePages.h"
#include "platform/desktop/windows/PowerBroadcast.h"
#include "platform/desktop/windows/RunKey.h"
#include "platform/desktop/windows/UrlScheme.h"
#include "platform/protect/windows/WindowsDataProtection.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

} // namespace

void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

namespace {

std::wstring readString(const std::wstring &key, const wchar_t *name)
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

bool keyExists(const std::wstring &key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// What a process started with this command line receives as its arguments.
std::vector<std::wstring> argvOf(const std::wstring &command)
{
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(command.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; argv && i < count; ++i)
        out.emplace_back(argv[i]);
    LocalFree(argv);
    return out;
}

void dataProtection()
{
    using namespace norvi::windows;
    const std::vector<unsigned char> secret = {0, 1, 2, 250, 251, 252, 'k', 'e', 'y', 0};
    const DataProtectionResult sealed = protectData(secret);
    check(sealed.ok && !sealed.bytes.empty(), "protect: a blob comes back");
    check(sealed.bytes != secret, "protect: the blob is not the plain bytes");
    const DataProtectionResult opened = unprotectData(sealed.bytes);
    check(opened.ok && opened.bytes == secret, "unprotect: the round trip gives the same bytes");

    // The end of a blob is its encrypted data and signature, which every implementation checks.
    std::vector<unsigned char> damaged = sealed.bytes;
    damaged.back() ^= 0x5a;
    const DataProtectionResult refused = unprotectData(damaged);
    check(!refused.ok && refused.bytes.empty(), "unprotect: a damaged blob is refused, nothing returned");
    check(!unprotectData(std::vector<unsigned char>(sealed.bytes.begin(), sealed.bytes.end() - 1)).ok,
          "unprotect: a cut-off blob is refused");
    // Some header fields are not bound to the data on every system, so a flip anywhere may be
    // refused or give the original back, but never other bytes.
    bool neverOther = true;
    for (std::size_t i = 0; i < sealed.bytes.size(); ++i) {
        std::vector<unsigned char> flipped = sealed.bytes;
        flipped[i] ^= 0x01;
        const DataProtectionResult result = unprotectData(flipped);
        neverOther = neverOther && (!result.ok || result.bytes == secret);
    }
    check(neverOther, "unprotect: a flipped byte never yields other data");
    check(!unprotectData({}).ok, "unprotect: an empty blob is refused");
    const DataProtectionResult empty = protectData({});
    check(empty.ok && unprotectData(empty.bytes).ok && unprotectData(empty.bytes).bytes.empty(),
          "protect: empty data round-trips");
}

void runValue()
{
    using namespace norvi::win;
    const std::wstring name = L"NorviIDTest";
    const std::wstring exe = L"C:\\Program Files\\Norvi ID\\norvi-id.exe";
    const std::wstring command = runCommand(exe, {L"--minimized", L"with \"quote\" and space\\"});
    deleteRunValue(name);
    check(queryRunValue(name, command) == RunValueState::Absent, "run value: absent at first");
    check(setRunValue(name, command), "run value: written");
    check(queryRunValue(name, command) == RunValueState::Matches, "run value: read back as ours");
    const std::wstring stored =
        readString(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str());
    check(argvOf(stored) == std::vector<std::wstring>{exe, L"--minimized", L"with \"quote\" and space\\"},
          "run value: the stored command splits back into the same arguments");
    check(queryRunValue(name, runCommand(L"C:\\old\\norvi-id.exe", {L"--minimized"})) ==
              RunValueState::Differs,
          "run value: another location differs");
    check(deleteRunValue(name), "run value: removed");
    check(queryRunValue(name, command) == RunValueState::Absent, "run value: absent after removal");
    check(deleteRunValue(name), "run value: removing it again is no failure");
}

void urlScheme()
{
    using namespace norvi::win;
    const std::wstring scheme = L"norviid-test";
    const std::wstring root = L"Software\\Classes\\" + scheme;
    const std::wstring exe = L"C:\\Program Files\\Norvi ID\\norvi-id.exe";
    const std::wstring command = urlOpenCommand(exe);
    // Nothing after the link: the program refuses a link with anything beside it, and an
    // option here would reach every launch a web page makes.
    check(command == L"\"" + exe + L"\" \"%1\"", "scheme: the program and the link, nothing else");
    unregisterUrlScheme(scheme);
    check(queryUrlScheme(scheme, command) == UrlSchemeState::Absent, "scheme: absent at first");
    check(registerUrlScheme(scheme, L"Norvi ID", exe), "scheme: written");
    check(queryUrlScheme(scheme, command) == UrlSchemeState::Matches, "scheme: read back as ours");
    check(readString(root, nullptr) == L"URL:Norvi ID", "scheme: described as a URL scheme");
    check(readString(root, L"URL Protocol").empty(), "scheme: marked as a link scheme");
    check(readString(root + L"\\DefaultIcon", nullptr) == L"\"" + exe + L"\",0",
          "scheme: the program's icon");
    const std::wstring link = L"norviid://pair?code=AB CD&from=web page";
    std::wstring opened = readString(root + L"\\shell\\open\\command", nullptr);
    const std::size_t placeholder = opened.find(L"%1");
    if (placeholder != std::wstring::npos)
        opened.replace(placeholder, 2, link);
    check(argvOf(opened) == std::vector<std::wstring>{exe, link},
          "scheme: a link with spaces arrives as one argument");
    check(queryUrlScheme(scheme, urlOpenCommand(L"C:\\old\\norvi-id.exe")) == UrlSchemeState::Differs,
          "scheme: another location differs");
    check(unregisterUrlScheme(scheme), "scheme: removed");
    check(!keyExists(root), "scheme: no key left behind");
    check(unregisterUrlScheme(scheme), "scheme: removing it again is no failure");
    check(!registerUrlScheme(L"..\\Run", L"x", exe) && !unregisterUrlScheme(L""),
          "scheme: a name that is not a scheme is refused");
}

// The program's own code is among the image pages taken out; its data and its code still work.
void imagePages()
{
    using namespace norvi::win;
    static int written = 7;
    std::vector<unsigned char> secret(1 << 20, 0x5a);
    const ImagePagesTrim done = trimImagePages();
    check(done.regions > 0 && done.bytes > 0, "image pages: the program's code is found");
    written += 1;
    check(written == 8 && secret.front() == 0x5a && secret.back() == 0x5a,
          "image pages: writable and private memory is left as it was");
}

void powerBroadcast()
{
    using namespace norvi::win;
    check(powerChangeOf(PBT_APMSUSPEND) == PowerChange::suspending &&
              powerChangeOf(PBT_APMRESUMEAUTOMATIC) == PowerChange::resumed &&
              powerChangeOf(PBT_APMRESUMESUSPEND) == PowerChange::resumed &&
              powerChangeOf(PBT_APMPOWERSTATUSCHANGE) == PowerChange::none,
          "power: suspend and both resumes are told apart from other notices");

    // Wine without a display makes no windows at all; Windows always has a desktop.
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!probe) {
        std::printf("SKIP power: no desktop to make windows on\n");
        return;
    }
    DestroyWindow(probe);

    std::vector<PowerChange> heard;
    PowerBroadcast broadcast([&heard](PowerChange change) { heard.push_back(change); });
    check(broadcast.isListening(), "power: the hidden window is made");
    HWND window = static_cast<HWND>(broadcast.window());
    check(window && !IsWindowVisible(window), "power: the window is never shown");
    // What Windows sends around a sleep, with a battery notice in between that means nothing here.
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    check(heard ==
              std::vector<PowerChange>{PowerChange::suspending, PowerChange::resumed, PowerChange::resumed},
          "power: the sleep and both words of the wake are handed on");
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool child = false;
    const int code = childProcess(argc, argv, &child);
    if (child)
        return code;
    powerBroadcast();
    dataProtection();
    runValue();
    urlScheme();
    imagePages();
    appIdentity();
    darkTitleBar();
    instanceLock(argv[0]);
    instancePipe(argv[0]);
    std::printf("%d failed\n", failures);
    return failures;
}
