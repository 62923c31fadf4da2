#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by every fuzz target: one QCoreApplication for the whole run (coroutines and files need
// it) and the input as the types the parsers take.
namespace norvi::fuzz {

// Creates the application once and silences the program's logging: a log line per input would
// cost more than the parsing under test.
void initialize(int *argc, char ***argv);

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of the target's own for the files it reads and writes, in memory (/dev/shm) where
// the system has one, so an input costs no disk write. It is removed when the run ends, and
// folders that runs which crashed or were killed left behind are removed by the next run.
QString scratchDirectory(const char *target);

// A broken invariant: libFuzzer keeps the input that led here.
[[noreturn]] void fail(const char *what);

} // namespace norvi::fuzz
