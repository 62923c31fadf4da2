#include "WorkingSet.h"

#ifdef Q_OS_WIN
#include "windows/ImagePages.h"
#else
#include <QFile>

#include <sys/mman.h>
#endif

namespace norvi::WorkingSet {

#ifdef Q_OS_WIN

Trim trimCode()
{
    const win::ImagePagesTrim done = win::trimImagePages();
    return {done.regions, qint64(done.bytes)};
}

#else

namespace {
#ifndef MADV_PAGEOUT
// Linux 5.4; older kernels refuse it and nothing is trimmed.
constexpr int MADV_PAGEOUT = 21;
#endif
} // namespace

Trim trimCode()
{
    Trim done;
    QFile file(QStringLiteral("/proc/self/maps"));
    if (!file.open(QIODevice::ReadOnly)) {
        return done;
    }
    // Read whole before any advice, which may change the list while it is read.
    const QByteArray maps = file.readAll();
    for (const Region &region : trimmableRegions(maps)) {
        // Clean pages of a file only this process maps are dropped and read again when used;
        // pages another process maps are left alone. A region the kernel will not page out (a
        // locked one) is refused with EINVAL and skipped.
        if (madvise(reinterpret_cast<void *>(region.start), region.size, MADV_PAGEOUT) == 0) {
            ++done.regions;
            done.bytes += qint64(region.size);
        }
    }
    return done;
}

#endif

QList<Region> trimmableRegions(const QByteArray &maps)
{
    QList<Region> regions;
    for (const QByteArray &line : maps.split('\n')) {
        // "start-end perms offset device inode", then the path after some spaces; the path may
        // hold spaces itself. A line with no path is anonymous memory.
        QList<QByteArray> head;
        qsizetype at = 0;
        while (head.size() < 5 && at < line.size()) {
            const qsizetype space = line.indexOf(' ', at);
            if (space < 0) {
                break;
            }
            head.append(line.mid(at, space - at));
            at = space + 1;
        }
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        const QByteArray path = line.mid(at);
        if (head.size() < 5 || !path.startsWith('/') || path.startsWith("/dev/") ||
            path.startsWith("/memfd:") || path.endsWith(" (deleted)")) {
            continue;
        }
        const QByteArray &perms = head[1];
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != '-') {
            continue;
        }
        const QList<QByteArray> range = head[0].split('-');
        bool startOk = false;
        bool endOk = false;
        const qulonglong start = range.value(0).toULongLong(&startOk, 16);
        const qulonglong end = range.value(1).toULongLong(&endOk, 16);
        if (range.size() != 2 || !startOk || !endOk || end <= start) {
            continue;
        }
        regions.append({quintptr(start), quintptr(end - start)});
    }
    return regions;
}

} // namespace norvi::WorkingSet
