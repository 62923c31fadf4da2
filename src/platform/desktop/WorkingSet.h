#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace norvi::WorkingSet {

// What one trim asked of the system: the regions and their size it may take back (not what it
// did take: pages shared with other programs stay, and pages of code nobody ran were not in
// memory anyway).
struct Trim
{
    int regions = 0;
    qint64 bytes = 0;
};

// Gives the pages of code and read-only data (of the program and of its libraries) that are in
// memory but not in use back to the system, which reads them again from their files when they
// are next used. For a program that has gone idle in the tray: the window's libraries stay loaded
// but need not stay in memory. Writable and anonymous memory is never touched, so nothing of the
// program's state (its keys and tokens among it) is moved to swap by this.
Trim trimCode();

struct Region
{
    quintptr start = 0;
    quintptr size = 0;
    friend bool operator==(const Region &, const Region &) = default;
};
// The regions of a Linux memory map listing (the text of /proc/<pid>/maps) that trimCode gives
// back: mappings of files the program cannot write through. Not anonymous memory, the heap or the
// stack; not a device's memory; not a deleted file or a memory file (the memory shared with the
// display server, say).
QList<Region> trimmableRegions(const QByteArray &maps);

} // namespace norvi::WorkingSet
