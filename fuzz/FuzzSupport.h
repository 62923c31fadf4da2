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

// A broken invariant: libFuzzer keeps the input that led here.
[[noreturn]] void fail(const char *what);

} // namespace norvi::fuzz
