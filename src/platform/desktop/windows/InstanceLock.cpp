/*
 * Gathers evidence on whether a lock file's holder still lives. lockFileState() probes how the
 * file can be opened; processAgainst() compares a process's start time with a moment, such as the
 * one lastWritten() returns. Both answer Unknown when the system gives no clear result.
 */
#include "InstanceLock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace norvi::win {

namespace {

unsigned long long ticks(const FILETIME &time)
{
    // The cast comes first because shifting a 32-bit value by 32 is undefined; high 1 and low 5
    // give 4294967301.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

LockFileState lockFileState(const std::wstring &path)
{
    // Asking to delete clashes with any handle that does not share deletion, as the holder's does;
    // sharing everything else, the probe itself stands in nobody's way.
    HANDLE probe = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return LockFileState::Left;
    }
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
        return LockFileState::Held;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return LockFileState::Absent;
    default:
        return LockFileState::Unknown;
    }
}

ProcessAge processAgainst(unsigned long processId, unsigned long long moment)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER ? ProcessAge::Gone : ProcessAge::Unknown;
    FILETIME created{}, exited{}, kernel{}, user{};
    ProcessAge age = ProcessAge::Unknown;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        // A process object outlives its process while a handle to it is open, so opening the id is
        // no proof of life.
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE)
            age = ProcessAge::Gone;
        else
            age = ticks(created) > moment ? ProcessAge::Younger : ProcessAge::Older;
    }
    CloseHandle(process);
    return age;
}

unsigned long long lastWritten(const std::wstring &path)
{
    // Check for 0 before using the result as a moment: a running process would then count as
    // Younger.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return ticks(data.ftLastWriteTime);
}

} // namespace norvi::win
