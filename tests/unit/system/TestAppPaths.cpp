/*
 * Checks how the data directory is chosen, created and protected, and how time stamps for names
 * are written. resolveDataDir() takes the executable's directory and an environment as arguments,
 * so most cases run without touching the process. init() instead fixes the directory for the whole
 * process and may run only once, so a single test calls it and no other test here may do so. The
 * temporary directory is shared by the tests, each of which uses its own names inside it.
 */
#include "system/AppPaths.h"
#include "system/AppSettings.h"

#include <QStandardPaths>
#include <QtTest>

#include <ctime>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif
#include <stdexcept>

using namespace norvi;

class TestAppPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // The stamp test that converts from UTC expects a fixed zone. The call to tzset() makes
        // the C library take up the new value.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void resolveDataDir_data()
    {
        QTest::addColumn<QString>("marker"); // "file", "dir" or ""
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("expected"); // "{exe}" stands for the executable's directory

        const QStringList local{"LOCALAPPDATA=/data/local"};
        // A portable marker wins over LOCALAPPDATA, but only as a regular file; a directory of the
        // same name is ignored.
        QTest::newRow("portable file") << "file" << local << "{exe}/NorviIDData";
        QTest::newRow("directory named portable") << "dir" << local << "/data/local/NorviID";
        QTest::newRow("LOCALAPPDATA") << "" << local << "/data/local/NorviID";
        QTest::newRow("LOCALAPPDATA with trailing separator")
            << "" << QStringList{"LOCALAPPDATA=/data/local/"} << "/data/local/NorviID";
        QTest::newRow("LOCALAPPDATA over XDG")
            << "" << QStringList{"LOCALAPPDATA=/data/local", "XDG_DATA_HOME=/xdg"} << "/data/local/NorviID";
#ifdef Q_OS_WIN
        // Without the variable, the user's local application-data folder as the system knows it;
        // never the temporary folder, which the system empties.
        QTest::newRow("no LOCALAPPDATA") << "" << QStringList{"HOME=/home/u"} << "{local}/NorviID";
        QTest::newRow("empty LOCALAPPDATA counts as unset")
            << "" << QStringList{"LOCALAPPDATA=", "HOME=/home/u"} << "{local}/NorviID";
#else
        QTest::newRow("XDG data home")
            << "" << QStringList{"XDG_DATA_HOME=/xdg", "HOME=/home/u"} << "/xdg/NorviID";
        QTest::newRow("empty LOCALAPPDATA counts as unset")
            << "" << QStringList{"LOCALAPPDATA=", "HOME=/home/u"} << "/home/u/.local/share/NorviID";
        QTest::newRow("relative XDG ignored")
            << "" << QStringList{"XDG_DATA_HOME=xdg", "HOME=/home/u"} << "/home/u/.local/share/NorviID";
        QTest::newRow("home only") << "" << QStringList{"HOME=/home/u"} << "/home/u/.local/share/NorviID";
#endif
    }
    // Each row gets a fresh directory in place of the executable's, with or without the marker in
    // it, and an environment made of that row's pairs only.
    void resolveDataDir()
    {
        QFETCH(QString, marker);
        QFETCH(QStringList, env);
        QFETCH(QString, expected);

        QTemporaryDir exe;
        const QString markerPath = exe.filePath(QStringLiteral("portable"));
        if (marker == QLatin1String("file")) {
            // An empty file is enough: its presence is what counts, not its content.
            QFile file(markerPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (marker == QLatin1String("dir")) {
            QVERIFY(QDir().mkdir(markerPath));
        }
        QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
        environment.clear();
        // Splits at the first equals sign, so the rest of the text is the value. "LOCALAPPDATA="
        // becomes a variable that is present but empty, which is what the "counts as unset" rows
        // need.
        for (const QString &pair : env)
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

        const QString dir = AppPaths::resolveDataDir(exe.path(), environment);
        QCOMPARE(dir, QString(expected)
                          .replace(QLatin1String("{exe}"), exe.path())
                          .replace(QLatin1String("{local}"),
                                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        QVERIFY(!dir.startsWith(QDir::tempPath()) || marker == QLatin1String("file"));
        QVERIFY(!QFileInfo::exists(dir)); // resolving creates nothing
    }

    // The marker is added and removed between calls on the same path, so a remembered answer would
    // fail here.
    void portableIsCheckedOnEveryCall()
    {
        QTemporaryDir exe;
        QVERIFY(!AppPaths::isPortable(exe.path()));
        QFile marker(exe.filePath(QStringLiteral("portable")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QVERIFY(AppPaths::isPortable(exe.path()));
        QVERIFY(marker.remove());
        QVERIFY(!AppPaths::isPortable(exe.path()));
    }

    void executableDirIsResolved()
    {
        const QString dir = AppPaths::executableDir();
        // canonicalFilePath() follows symbolic links, so the directory expected is that of the
        // real file and not of a link used to start it.
        QCOMPARE(
            dir,
            QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).absolutePath());
        QVERIFY(QFileInfo::exists(
            QDir(dir).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName())));
    }

    // Returns the path it was given, creates missing parents, and accepts a directory that already
    // exists.
    void ensure()
    {
        const QString nested = m_dir.filePath(QStringLiteral("a/b/c"));
        QCOMPARE(AppPaths::ensure(nested), nested);
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(AppPaths::ensure(nested), nested);

        const QString file = m_dir.filePath(QStringLiteral("plain"));
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A regular file stands where a parent directory would be needed, so creation cannot
        // succeed and must be reported by an exception.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, AppPaths::ensure(file + QStringLiteral("/sub")));
    }

#ifndef Q_OS_WIN
    // Whatever the umask, the data directory is the user's own, and one left readable by an
    // earlier version is narrowed.
    void dataDirIsOwnerOnly_data()
    {
        // Octal values, as umask takes them. With 000 a plain mkdir would typically leave the
        // directory open to everyone, so that row shows that ensure() does not rely on the mask.
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("existing");
        QTest::newRow("umask 022, new") << 022 << false;
        QTest::newRow("umask 002, new") << 002 << false;
        QTest::newRow("umask 000, new") << 000 << false;
        QTest::newRow("umask 022, left open by an earlier version") << 022 << true;
    }
    void dataDirIsOwnerOnly()
    {
        QFETCH(int, mask);
        QFETCH(bool, existing);
        const QString dir = m_dir.filePath(QStringLiteral("modes/%1").arg(QTest::currentDataTag()));
        // The mask belongs to the whole process, so the old one is kept and put back before the
        // results are compared.
        const mode_t before = ::umask(mode_t(mask));
        if (existing) {
            QVERIFY(QDir().mkpath(dir));
            // Qt's flags use one hex digit each for owner, user, group and others, so 0x7755 is
            // mode 0755.
            QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7755)));
        }
        AppPaths::ensure(dir);
        ::umask(before);
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &info), 0);
        // st_mode also holds the file type, which the 0777 mask removes before the comparison.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
#endif

    // Relies on no earlier test having called init(), since the first checks need the state before
    // it.
    void initSetsTheDirectoryOnce()
    {
        QVERIFY(!AppPaths::isInitialized());
        QVERIFY(AppPaths::settingsFile().isEmpty());
        // The settings may be touched before the directory is known; they pick the file up later.
        QVERIFY(AppSettings::instance().filePath().isEmpty());

        const QString base = m_dir.filePath(QStringLiteral("appdata"));
        // init() is given no arguments, so the directory is steered through the process
        // environment. LOCALAPPDATA is used because it wins over the XDG variable on every
        // platform.
        qputenv("LOCALAPPDATA", base.toLocal8Bit());
        AppPaths::init();
        const QString expected = base + QStringLiteral("/NorviID");
        QCOMPARE(AppPaths::dataDir(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(AppPaths::settingsFile(), expected + QStringLiteral("/settings.json"));
        // The shared settings object was already used above, before the path was known, and must
        // still follow it now.
        QCOMPARE(AppSettings::instance().filePath(), AppPaths::settingsFile());

        // A second call throws and must leave the directory from the first call in place.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppPaths::init());
        QCOMPARE(AppPaths::dataDir(), expected);
    }

    // Month, day and time are padded to two digits, but the year is not padded to four, as the
    // year 987 shows. In July Berlin is two hours ahead of UTC, so 22:30 on 1 July becomes 00:30
    // on 2 July.
    void stamp_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << QDateTime(QDate(2025, 3, 7), QTime(9, 5, 41)) << "2025-03-07_09-05-41";
        QTest::newRow("end of year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
                                     << "2024-12-31_23-59-59";
        QTest::newRow("year 987") << QDateTime(QDate(987, 1, 2), QTime(3, 4, 5)) << "987-01-02_03-04-05";
#ifndef Q_OS_WIN
        // The zone is set through TZ, which Windows reads no zone names from.
        QTest::newRow("UTC in local time")
            << QDateTime(QDate(2025, 7, 1), QTime(22, 30, 0), Qt::UTC) << "2025-07-02_00-30-00";
#endif
    }
    void stamp()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(AppPaths::stamp(now), expected);
    }

    void stampUsesTheCurrentTime()
    {
        const QString before = AppPaths::stamp(QDateTime::currentDateTime());
        const QString now = AppPaths::stamp();
        const QString after = AppPaths::stamp(QDateTime::currentDateTime());
        // The stamps run from year to second with fixed widths, so comparing them as text compares
        // them as times. Taking one before and one after keeps the test valid when the second
        // changes in between.
        QVERIFY(before <= now && now <= after);
        // Ten characters of date, one underscore and eight of time.
        QCOMPARE(now.size(), 19);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "TestAppPaths.moc"
