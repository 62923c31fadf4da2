#pragma once

// Whether the lock file of a running program is still held. Windows closes every handle of a
// process that ends, however it ends, and the lock's holder keeps the file open without letting
// anyone delete it: a lock file nobody holds open is left over, whatever process id it names
// (ids are reused at once on Windows and under Wine). Plain C++ and Win32 only, so it is compiled
// (and run under Wine) without Qt.

#include <string>

namespace norvi::win {

enum class LockFileState
{
    Absent,
    // A process has it open the way the lock's holder does.
    Held,
    // Nobody has it open: its holder is gone.
    Left,
    // The system did not say (access refused, a strange file system).
    Unknown,
};

LockFileState lockFileState(const std::wstring &path);

enum class ProcessAge
{
    // No such process.
    Gone,
    // It started after the moment given: it cannot be the process that wrote the lock then.
    Younger,
    Older,
    Unknown,
};

// The process with this id compared with a moment, in FILETIME units (100 ns since 1601, UTC).
ProcessAge processAgainst(unsigned long processId, unsigned long long moment);
// When the file was last written, in FILETIME units; 0 when that cannot be read.
unsigned long long lastWritten(const std::wstring &path);

} // namespace norvi::win
