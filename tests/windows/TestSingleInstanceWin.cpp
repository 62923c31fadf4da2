// The Windows pieces of the single instance and of the window, run for real under Wine: the lock
// left by a killed instance, the pipe's name held against other servers, the same-user checks at
// both ends of the pipe, the process's application id and the dark title bar.

#include "Checks.h"

#include "platform/desktop/windows/AppIdentity.h"
#include "platform/desktop/windows/DarkTitleBar.h"
#include "platform/desktop/windows/InstanceLock.h"
#include "platform/desktop/windows/InstancePipe.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

using namespace norvi::win;

namespace {

std::wstring self()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring tempFile(const wchar_t *name)
{
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// The lock file as QLockFile holds it on Windows: made new, open for writing, shared for reading
// only, with the holder's id in it.
HANDLE holdLock(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::string info = std::to_string(GetCurrentProcessId()) + "\nnorvi-id.exe\nhost\n";
        DWORD written = 0;
        WriteFile(file, info.data(), DWORD(info.size()), &written, nullptr);
    }
    return file;
}

// Starts this test program as a child with the arguments and waits until it says it is ready.
PROCESS_INFORMATION startChild(const std::wstring &arguments, HANDLE *ready)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    *ready = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    std::wstring command = L"\"" + self() + L"\" " + arguments + L" " +
                           std::to_wstring(reinterpret_cast<unsigned long long>(*ready));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return {};
    WaitForSingleObject(*ready, 20000);
    return process;
}

void endChild(PROCESS_INFORMATION &process, HANDLE ready)
{
    if (process.hProcess) {
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 20000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(ready);
}

void signal(const wchar_t *handle)
{
    SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(handle, nullptr, 10))));
}

std::wstring pipeName(const wchar_t *tail)
{
    return L"norvi-id-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + tail;
}

// A server instance as QLocalServer makes them.
HANDLE qtInstance(const std::wstring &name)
{
    return CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0,
                            3000, nullptr);
}

HANDLE connectTo(const std::wstring &name)
{
    return CreateFileW((L"\\\\.\\pipe\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

} // namespace

int childProcess(int argc, wchar_t **argv, bool *handled)
{
    *handled = argc >= 2 && std::wstring(argv[1]).rfind(L"--child-", 0) == 0;
    if (!*handled)
        return 0;
    const std::wstring role = argv[1];
    if (role == L"--child-lock" && argc == 4) {
        // A running instance: it holds the lock until it is killed.
        if (holdLock(argv[2]) == INVALID_HANDLE_VALUE)
            return 2;
        signal(argv[3]);
        Sleep(INFINITE);
    }
    if (role == L"--child-pipe" && argc == 4) {
        // A running instance serving its pipe until it is killed.
        PipeNameClaim::Outcome outcome{};
        auto claim = PipeNameClaim::claim(argv[2], &outcome);
        HANDLE server = qtInstance(argv[2]);
        if (!claim || server == INVALID_HANDLE_VALUE)
            return 2;
        signal(argv[3]);
        Sleep(INFINITE);
    }
    return 3;
}

void instanceLock(const wchar_t *)
{
    const std::wstring path = tempFile(L"norvi-test-instance.lock");
    DeleteFileW(path.c_str());
    check(lockFileState(path) == LockFileState::Absent, "instance lock: no file, no lock");

    HANDLE mine = holdLock(path);
    check(mine != INVALID_HANDLE_VALUE, "instance lock: held the way the program holds it");
    check(lockFileState(path) == LockFileState::Held, "instance lock: a held lock is seen as held");
    CloseHandle(mine);
    check(lockFileState(path) == LockFileState::Left, "instance lock: a closed lock is left over");
    DeleteFileW(path.c_str());

    // A running instance in another process, then killed: its lock is left over, though the file
    // still names its id, which the system may hand to the next process at once.
    HANDLE ready = nullptr;
    PROCESS_INFORMATION child = startChild(L"--child-lock \"" + path + L"\"", &ready);
    check(child.hProcess != nullptr, "instance lock: a running instance started");
    check(lockFileState(path) == LockFileState::Held,
          "instance lock: another process's lock is held while it runs");
    const unsigned long long written = lastWritten(path);
    check(written > 0, "instance lock: its time is read");
    check(processAgainst(child.dwProcessId, written) == ProcessAge::Older,
          "instance lock: the holder started before it wrote the lock");
    check(DeleteFileW(path.c_str()) == FALSE, "instance lock: a held lock cannot be deleted");
    const DWORD childId = child.dwProcessId;
    endChild(child, ready);
    check(lockFileState(path) == LockFileState::Left, "instance lock: a killed instance's lock is left over");
    check(processAgainst(childId, written) != ProcessAge::Older,
          "instance lock: the killed holder is no longer taken for the writer");
    check(DeleteFileW(path.c_str()) != FALSE, "instance lock: a left lock can be deleted and taken over");

    // A process id that now belongs to a process started after the lock was written is not the
    // lock's writer: this process stands in for it.
    check(processAgainst(GetCurrentProcessId(), 1) == ProcessAge::Younger,
          "instance lock: a process younger than the lock did not write it");
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const unsigned long long nowTicks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    check(processAgainst(GetCurrentProcessId(), nowTicks) == ProcessAge::Older,
          "instance lock: a process older than the lock may be its writer");
}

void instancePipe(const wchar_t *)
{
    check(processIsCurrentUser(GetCurrentProcessId()), "instance pipe: this process is this user's");
    check(!processIsCurrentUser(0) && !processIsCurrentUser(0xFFFFFFF0u),
          "instance pipe: no process, or one that cannot be opened, is nobody's");
    check(!pipeServerIsCurrentUser(INVALID_HANDLE_VALUE) && !pipeClientIsCurrentUser(nullptr),
          "instance pipe: no pipe is not trusted");

    const std::wstring name = pipeName(L"a");
    PipeNameClaim::Outcome outcome{};
    auto claim = PipeNameClaim::claim(name, &outcome);
    check(claim && outcome == PipeNameClaim::Outcome::Claimed, "instance pipe: a free name is held");
    PipeNameClaim::Outcome again{};
    check(!PipeNameClaim::claim(name, &again) && again == PipeNameClaim::Outcome::Taken,
          "instance pipe: a held name cannot be held twice");

    // The server's own instances join the held name, and a launch reaches them, never the held
    // instance.
    HANDLE server = qtInstance(name);
    check(server != INVALID_HANDLE_VALUE, "instance pipe: the server's instance joins the held name");
    HANDLE client = connectTo(name);
    check(client != INVALID_HANDLE_VALUE, "instance pipe: a launch connects");
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const BOOL connected = ConnectNamedPipe(server, &overlapped);
    check(!connected && GetLastError() == ERROR_PIPE_CONNECTED,
          "instance pipe: the launch reached the server");
    check(pipeServerIsCurrentUser(client), "instance pipe: the launch sees a server of its own user");
    check(pipeClientIsCurrentUser(server), "instance pipe: the server sees a client of its own user");
    // The server reads what the launch writes (a pipe of no buffer holds the writer until then).
    char received[8] = {};
    DWORD read = 0;
    OVERLAPPED reading{};
    reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ReadFile(server, received, 3, nullptr, &reading);
    DWORD written = 0;
    const bool sent = WriteFile(client, "{}\n", 3, &written, nullptr) && written == 3;
    check(sent && GetOverlappedResult(server, &reading, &read, TRUE) && read == 3 &&
              std::string(received, 3) == "{}\n",
          "instance pipe: the launch's message reaches the server");
    CloseHandle(reading.hEvent);
    CloseHandle(overlapped.hEvent);
    CloseHandle(client);
    CloseHandle(server);
    claim.reset();
    auto later = PipeNameClaim::claim(name, &outcome);
    check(later && outcome == PipeNameClaim::Outcome::Claimed,
          "instance pipe: a name let go can be held again");
    later.reset();

    // Someone made the name first (without holding it as we do): it is not served by us.
    const std::wstring squatted = pipeName(L"b");
    HANDLE stranger = qtInstance(squatted);
    check(stranger != INVALID_HANDLE_VALUE, "instance pipe: a stranger made the name first");
    check(!PipeNameClaim::claim(squatted, &outcome) && outcome == PipeNameClaim::Outcome::Taken,
          "instance pipe: a name served first by someone else is taken");
    CloseHandle(stranger);

    // A running instance in another process of the same user is trusted; once it is killed its
    // name is free again.
    const std::wstring other = pipeName(L"c");
    HANDLE ready = nullptr;
    PROCESS_INFORMATION child = startChild(L"--child-pipe " + other, &ready);
    check(child.hProcess != nullptr, "instance pipe: a running instance started");
    HANDLE toChild = connectTo(other);
    check(toChild != INVALID_HANDLE_VALUE && pipeServerIsCurrentUser(toChild),
          "instance pipe: another process of this user is trusted as the server");
    ULONG serverId = 0;
    check(GetNamedPipeServerProcessId(toChild, &serverId) && serverId == child.dwProcessId,
          "instance pipe: the server's process is the one that serves");
    CloseHandle(toChild);
    check(!PipeNameClaim::claim(other, &outcome) && outcome == PipeNameClaim::Outcome::Taken,
          "instance pipe: a name another instance holds is taken");
    endChild(child, ready);
    auto afterKill = PipeNameClaim::claim(other, &outcome);
    check(afterKill && outcome == PipeNameClaim::Outcome::Claimed,
          "instance pipe: a killed instance's name is free again");
}

void appIdentity()
{
    // Wine keeps no such id (it answers success and forgets it), so only the call is checked here.
    check(setProcessAppUserModelId(L"id.norvi.Desktop"), "application id: set for the process");
}

void darkTitleBar()
{
    check(!setDarkTitleBar(nullptr, true), "title bar: no window, nothing done");
    HWND window = CreateWindowExW(0, L"STATIC", L"Norvi ID", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        // Wine without a display makes no windows.
        std::printf("INFO no window can be made here; the title bar is not tried on one\n");
        return;
    }
    // Wine's window manager may not have the attribute; either way the window must be unharmed.
    const bool dark = setDarkTitleBar(window, true);
    std::printf("INFO the dark title bar was %s\n", dark ? "applied" : "not offered");
    check(IsWindow(window) && setDarkTitleBar(window, false) == dark,
          "title bar: asked without harm, both ways");
    DestroyWindow(window);
    check(!setDarkTitleBar(window, true), "title bar: a window that is gone is left alone");
}
