#pragma once

// Taking a program's code and read-only data out of its working set. Plain C++ and Win32 only, so
// it is compiled (and checked with mingw-w64) without Qt; WorkingSet wraps it for the program.

namespace norvi::win {

struct ImagePagesTrim
{
    int regions = 0;
    long long bytes = 0;
};

// Takes the pages of the loaded images (the program and its DLLs) that cannot be written out of
// the working set: code and read-only data. They go to the standby list and come back from there
// or from their file when used. Writable and private memory stays where it is.
ImagePagesTrim trimImagePages();

} // namespace norvi::win
