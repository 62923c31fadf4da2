#include "QtTrayIcon.h"
#include "WorkingSet.h"
#include "time/ManualClock.h"

#include <QtTest>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

using namespace norvi;

namespace {
#ifdef Q_OS_LINUX
// The resident size of the mapping that holds an address, from /proc/self/smaps; -1 if none does.
int residentKiB(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const auto at = quintptr(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QList<QByteArray> range = fields[0].split('-');
            inside = range[0].toULongLong(nullptr, 16) <= at && at < range[1].toULongLong(nullptr, 16);
        } else if (inside && fields.value(0) == "Rss:") {
            return fields.value(1).toInt();
        }
    }
    return -1;
}
#endif
} // namespace

// Desktop services that need no display: the tray without widgets, and the memory an idle program
// gives back.
class TestDesktopHeadless : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trayWithoutAWidgetApplicationDoesNothing()
    {
        ManualClock clock;
        QtTrayIcon tray(clock, nullptr, [] { return true; });
        QVERIFY(tray.setToolTip("Norvi ID"));
        QVERIFY(!tray.setMenu(trayMenu::standard(true)));
        QVERIFY(!tray.show());
        QVERIFY(!tray.isShown());
        tray.remove();
        QCOMPARE(clock.activeTimers(), 0);
    }

    // Only code and read-only data of files are given back: never memory the program writes (its
    // keys and tokens live there), the heap, the stack, a device's or the display's memory.
    void trimmableRegions_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        const QByteArray range = "7f1000000000-7f1000200000 ";
        QTest::newRow("library code")
            << range + "r-xp 00001000 08:01 131 /usr/lib/libQt6Quick.so.6.4.2" << true;
        QTest::newRow("library read-only data")
            << range + "r--p 00000000 08:01 131        /usr/lib/libQt6Quick.so.6.4.2" << true;
        QTest::newRow("shared read-only file")
            << range + "r--s 00000000 08:01 77 /var/cache/fontconfig/a.cache-8" << true;
        QTest::newRow("path with spaces")
            << range + "r-xp 00000000 08:01 9 /opt/Norvi ID/lib/libnorvi.so" << true;
        QTest::newRow("library writable data")
            << range + "rw-p 00200000 08:01 131 /usr/lib/libQt6Quick.so.6.4.2" << false;
        QTest::newRow("writable and executable")
            << range + "rwxp 00000000 08:01 131 /usr/lib/libx.so" << false;
        QTest::newRow("no access") << range + "---p 00000000 08:01 131 /usr/lib/libx.so" << false;
        QTest::newRow("anonymous") << range + "rw-p 00000000 00:00 0 " << false;
        QTest::newRow("anonymous read-only") << range + "r--p 00000000 00:00 0" << false;
        QTest::newRow("heap") << range + "rw-p 00000000 00:00 0                          [heap]" << false;
        QTest::newRow("vdso") << range + "r-xp 00000000 00:00 0                          [vdso]" << false;
        QTest::newRow("device") << range + "r--s 00000000 00:05 12 /dev/dri/renderD128" << false;
        QTest::newRow("memory file") << range + "r--s 00000000 00:01 1042 /memfd:xorg (deleted)" << false;
        QTest::newRow("deleted file") << range + "r-xp 00000000 08:01 131 /tmp/libold.so (deleted)" << false;
        QTest::newRow("not hex") << QByteArray("zz-yy r-xp 00000000 08:01 131 /usr/lib/libx.so") << false;
        QTest::newRow("empty range") << QByteArray(
                                            "7f1000200000-7f1000000000 r-xp 0 08:01 131 /usr/lib/libx.so")
                                     << false;
        QTest::newRow("cut short") << QByteArray("7f1000000000-7f1000200000 r-xp") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void trimmableRegions()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        // Among other lines, as the kernel lists them.
        const QByteArray maps = "55d0aa000000-55d0aa001000 rw-p 00000000 00:00 0 [heap]\n" + line +
                                "\n7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n";
        const QList<WorkingSet::Region> regions = WorkingSet::trimmableRegions(maps);
        if (taken) {
            QCOMPARE(regions, (QList<WorkingSet::Region>{{0x7f1000000000, 0x200000}}));
        } else {
            QVERIFY(regions.isEmpty());
        }
    }

    // The pages of a file mapped read-only leave memory and come back unchanged when read again;
    // a file mapped so that the program can write through it keeps its pages.
    void trimGivesBackPagesOfFiles()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads the resident size from /proc");
#else
        // Beside the test, not in a temporary file system, whose pages have nowhere to go.
        QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/trim-XXXXXX"));
        QVERIFY(dir.isValid());
        QByteArray content(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i) {
            content[i] = char(i * 7 + i / 4096);
        }
        // Two files, so that no page of one mapping is also a page of the other.
        QFile written(dir.filePath(QStringLiteral("written")));
        QFile readOnly(dir.filePath(QStringLiteral("read-only")));
        for (QFile *file : {&written, &readOnly}) {
            QVERIFY(file->open(QIODevice::ReadWrite));
            QCOMPARE(file->write(content), content.size());
            QVERIFY(file->flush());
            QCOMPARE(::fsync(file->handle()), 0);
        }
        readOnly.close();
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        const auto bytes = [&](const uchar *mapped) {
            return QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), content.size());
        };
        const uchar *writable = written.map(0, content.size());
        const uchar *pages = readOnly.map(0, content.size());
        QVERIFY(writable && pages);
        QCOMPARE(bytes(writable), content);
        QCOMPARE(bytes(pages), content);
        QCOMPARE(residentKiB(writable), 1024);
        QCOMPARE(residentKiB(pages), 1024);

        const WorkingSet::Trim done = WorkingSet::trimCode();
        if (done.regions == 0) {
            QSKIP("this kernel cannot page out on request (before Linux 5.4)");
        }
        QVERIFY(done.bytes >= content.size());
        QCOMPARE(residentKiB(pages), 0);
        QCOMPARE(residentKiB(writable), 1024);
        QCOMPARE(bytes(pages), content);
        QCOMPARE(residentKiB(pages), 1024);
#endif
    }
};

QTEST_GUILESS_MAIN(TestDesktopHeadless)
#include "TestDesktopHeadless.moc"
