/*
 * Checks how the settings are read from a JSON file, changed, saved and announced. The tests
 * compare the file byte for byte, so the order of members, the indentation and the absence of a
 * final newline are part of what is fixed here. Loading takes the good members up to the first bad
 * one, and a file that cannot be parsed gives the defaults. Setters save first and emit changed()
 * afterwards, even when saving fails. All tests but one use the same path, which cleanup() empties
 * after every run.
 */
#include "system/AppSettings.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace norvi;

namespace {

// What a save writes when every setting has its default value. There is no server member, since
// none is set. The setter rows derive their expected files from this text by replacing a single
// value.
const QByteArray defaultsFile = "{\n"
                                "  \"locale\": \"ru\",\n"
                                "  \"instantRequests\": true,\n"
                                "  \"startWithWindows\": true,\n"
                                "  \"requireUnlock\": true\n"
                                "}";

// A file that cannot be opened gives an empty array, the same as an empty file, so tests that need
// to tell them apart also ask QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Test files are written with ' for " to keep them readable.
QByteArray json(const char *text)
{
    // Every apostrophe is replaced, so the text passed in cannot contain one as data.
    return QByteArray(text).replace('\'', '"');
}

// QVERIFY and QCOMPARE return only from this function when they fail; the failure is recorded but
// the calling test goes on. The file is closed, and so fully written, when the function ends.
void writeAll(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private Q_SLOTS:
    // Turns off the information messages of these categories for the run, to keep the test output
    // short.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.info=false")); }

    // Qt Test calls this after each data row as well as each test. Without it the rows that expect
    // no file would find the one from the row before.
    void cleanup() { QFile::remove(path()); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no file
        // Matters only when there is no file. Then any spelling of Russian (ru_RU, ru-RU, RU)
        // gives ru and everything else gives en. Once a file exists, a missing or unusable locale
        // falls back to ru even on an en_US system.
        QTest::addColumn<QString>("systemLocale");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("instantRequests");
        QTest::addColumn<bool>("startWithWindows");
        QTest::addColumn<bool>("requireUnlock");
        QTest::addColumn<QVariant>("server"); // null: none

        // A null array means that no file is made. It differs from QByteArray(""), which is empty
        // but not null and makes an empty file.
        const QByteArray none;
        QTest::newRow("no file, ru_RU") << none << "ru_RU"
                                        << "ru" << true << true << true << QVariant();
        QTest::newRow("no file, ru-RU") << none << "ru-RU"
                                        << "ru" << true << true << true << QVariant();
        QTest::newRow("no file, upper case") << none << "RU"
                                             << "ru" << true << true << true << QVariant();
        QTest::newRow("no file, en_US") << none << "en_US"
                                        << "en" << true << true << true << QVariant();
        QTest::newRow("no file, de_DE") << none << "de_DE"
                                        << "en" << true << true << true << QVariant();
        QTest::newRow("no file, C") << none << "C"
                                    << "en" << true << true << true << QVariant();
        QTest::newRow("empty object ignores system") << QByteArray("{}") << "en_US"
                                                     << "ru" << true << true << true << QVariant();
        QTest::newRow("every member")
            << json("{'locale':'en','instantRequests':false,'startWithWindows':false,"
                    "'requireUnlock':false,'server':'https://id.example.test'}")
            << "ru_RU"
            << "en" << false << false << false << QVariant("https://id.example.test");
        // A null member counts as absent and does not stop the reading: requireUnlock, which
        // follows two of them, is still taken as false.
        QTest::newRow("null members keep defaults")
            << json("{'locale':null,'instantRequests':null,'requireUnlock':false,'server':null}") << "en_US"
            << "ru" << true << true << false << QVariant();
        QTest::newRow("unknown members ignored")
            << json("{'theme':[1,2],'locale':'en','extra':{'a':1}}") << "ru_RU"
            << "en" << true << true << true << QVariant();
        // The wrong type in the first member ends the reading, so instantRequests stays true and
        // the server is not taken, although both are valid.
        QTest::newRow("locale 5 stops at once")
            << json("{'locale':5,'instantRequests':false,'server':'https://x.test'}") << "en_US"
            << "ru" << true << true << true << QVariant();
        // Members before the bad one keep the values read from the file, the bad one keeps its
        // default, and the server after it is not read.
        QTest::newRow("requireUnlock yes stops there")
            << json("{'locale':'en','instantRequests':false,'startWithWindows':false,"
                    "'requireUnlock':'yes','server':'https://x.test'}")
            << "ru_RU"
            << "en" << false << false << true << QVariant();
        QTest::newRow("server of wrong type") << json("{'locale':'en','server':5}") << "ru_RU"
                                              << "en" << true << true << true << QVariant();
        // Types are strict: 0 is not accepted as false, so the default true stays.
        QTest::newRow("boolean as number") << json("{'instantRequests':0}") << "en_US"
                                           << "ru" << true << true << true << QVariant();
        QTest::newRow("garbage") << QByteArray("not json at all") << "en_US"
                                 << "ru" << true << true << true << QVariant();
        QTest::newRow("empty file") << QByteArray("") << "en_US"
                                    << "ru" << true << true << true << QVariant();
        // The locale is complete before the cut but is not taken, because the text has to parse as
        // a whole before any member is used.
        QTest::newRow("truncated") << json("{'locale':'en','instantRe") << "en_US"
                                   << "ru" << true << true << true << QVariant();
        QTest::newRow("array at top") << json("[{'locale':'en'}]") << "en_US"
                                      << "ru" << true << true << true << QVariant();
        // The byte 0xff cannot occur in UTF-8, so the whole file is refused.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"locale\":\"e\xff\"}") << "en_US"
                                       << "ru" << true << true << true << QVariant();
        // A settings file is a few hundred bytes; a huge one is damage and is not parsed at all
        // (ten megabytes of "[" took half a minute and gigabytes of memory before).
        QTest::newRow("ten megabytes of [") << QByteArray(10 * 1024 * 1024, '[') << "en_US"
                                            << "ru" << true << true << true << QVariant();
        // Blanks after a JSON value are allowed, so padding changes the size and not the meaning.
        // At exactly 1048576 bytes the values are read; with one blank more the same object is
        // refused and the defaults apply.
        const QByteArray object = json("{'locale':'en','requireUnlock':false}");
        QTest::newRow("valid object of exactly 1 MiB")
            << object + QByteArray((1 << 20) - object.size(), ' ') << "ru_RU"
            << "en" << true << true << false << QVariant();
        QTest::newRow("valid object one byte over 1 MiB")
            << object + QByteArray((1 << 20) - object.size() + 1, ' ') << "en_US"
            << "ru" << true << true << true << QVariant();
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, systemLocale);
        if (!file.isNull())
            writeAll(path(), file);

        AppSettings settings(path());
        // Connected before load(), so a signal sent during loading would be counted.
        QSignalSpy spy(&settings, &AppSettings::changed);
        settings.load(systemLocale);

        QTEST(settings.locale(), "locale");
        QTEST(settings.instantRequests(), "instantRequests");
        QTEST(settings.startWithWindows(), "startWithWindows");
        QTEST(settings.requireUnlock(), "requireUnlock");
        QFETCH(QVariant, server);
        QCOMPARE(settings.server().has_value(), !server.isNull());
        if (!server.isNull())
            QCOMPARE(*settings.server(), server.toString());
        // Loading never notifies and never writes.
        QCOMPARE(spy.count(), 0);
        // Loading creates no file where there was none, and below it must leave an existing one
        // unchanged to the byte, even a damaged one.
        QCOMPARE(QFile::exists(path()), !file.isNull());
        if (!file.isNull())
            QCOMPARE(readAll(path()), file);
    }

#ifndef Q_OS_WIN
    // The file names the service this computer trusts: only its user may read or change it,
    // whatever the umask, and a file left readable by an earlier version is narrowed on load.
    void fileIsOwnerOnly_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 002") << 002;
    }
    void fileIsOwnerOnly()
    {
        QFETCH(int, mask);
        const mode_t before = ::umask(mode_t(mask));
        // When stat fails the result is 0777, so a missing file cannot pass for a private one.
        const auto modeOf = [this] {
            struct stat info
            {};
            return ::stat(QFile::encodeName(path()).constData(), &info) == 0 ? info.st_mode & 0777 : 0777;
        };
        {
            AppSettings settings(path());
            settings.setRequireUnlock(false);
        }
        QCOMPARE(modeOf(), mode_t(0600));

        // In Qt's hex flags 0x6644 is mode 0644, which group and others can read. load() alone has
        // to bring it back to 0600, as no setter is called on this object.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::Permissions(0x6644)));
        AppSettings settings(path());
        settings.load(QStringLiteral("en_US"));
        ::umask(before);
        QCOMPARE(modeOf(), mode_t(0600));
        // The value saved by the first object is still read, so narrowing the mode does not cost
        // the content.
        QVERIFY(!settings.requireUnlock());
    }
#endif

    void unreadableFileKeepsDefaults()
    {
        // A directory in the file's place cannot be read as a file whoever runs the test, whereas
        // permission bits would not stop an administrator.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("settings.json")));
        AppSettings settings(path());
        settings.load(QStringLiteral("en_US"));
        QCOMPARE(settings.locale(), QStringLiteral("ru"));
        QVERIFY(settings.requireUnlock());
        // Removed here because QFile::remove() in cleanup() does not delete directories, and later
        // tests need the path free.
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("settings.json")));
    }

    // Setting the locale it already has does nothing: no signal and no file. The two boolean
    // setters covered here save and notify even when the value stays the same.
    void setters_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QByteArray>("written"); // null: no file
        QTest::newRow("locale unchanged") << "locale ru" << 0 << QByteArray();
        QTest::newRow("locale changed")
            << "locale en" << 1 << QByteArray(defaultsFile).replace("\"ru\"", "\"en\"");
        QTest::newRow("requireUnlock unchanged") << "requireUnlock true" << 1 << defaultsFile;
        QTest::newRow("requireUnlock changed")
            << "requireUnlock false" << 1
            << QByteArray(defaultsFile).replace("\"requireUnlock\": true", "\"requireUnlock\": false");
        QTest::newRow("startWithWindows unchanged") << "startWithWindows true" << 1 << defaultsFile;
        QTest::newRow("startWithWindows changed")
            << "startWithWindows false" << 1
            << QByteArray(defaultsFile).replace("\"startWithWindows\": true", "\"startWithWindows\": false");
    }
    void setters()
    {
        QFETCH(QString, action);
        QFETCH(int, notifications);
        QFETCH(QByteArray, written);

        AppSettings settings(path());
        // With no file and a Russian system every value is at its default, which is the state the
        // expected files start from.
        settings.load(QStringLiteral("ru_RU"));
        QSignalSpy spy(&settings, &AppSettings::changed);
        // The first word names the setter and the second is its value; on has a meaning only for
        // the boolean setters.
        const QStringList parts = action.split(QLatin1Char(' '));
        const bool on = parts[1] == QLatin1String("true");
        if (parts[0] == QLatin1String("locale"))
            settings.setLocale(parts[1]);
        else if (parts[0] == QLatin1String("requireUnlock"))
            settings.setRequireUnlock(on);
        else
            settings.setStartWithWindows(on);

        QCOMPARE(spy.count(), notifications);
        QCOMPARE(QFile::exists(path()), !written.isNull());
        if (!written.isNull())
            QCOMPARE(readAll(path()), written);
    }

    void listenersSeeTheSavedFile()
    {
        AppSettings settings(path());
        QByteArray seen;
        // Reads the file from inside the signal handler, so the new locale is found only if the
        // save is complete before changed() is emitted.
        connect(&settings, &AppSettings::changed, this, [&] { seen = readAll(path()); });
        settings.setLocale(QStringLiteral("en"));
        QVERIFY(seen.contains("\"locale\": \"en\""));
        QVERIFY(settings.isEn());
    }

    void serverIsWrittenOnlyWhenReadFromTheFile()
    {
        // The server stands first here but last in the saved text, because a save uses its own
        // order and not that of the file. Members missing here are written with their defaults,
        // and the address keeps its final slash.
        writeAll(path(), json("{'server':'https://id.example.test/','locale':'en'}"));
        AppSettings settings(path());
        settings.load(QStringLiteral("ru_RU"));
        settings.setRequireUnlock(false);
        QCOMPARE(readAll(path()), QByteArray("{\n"
                                             "  \"locale\": \"en\",\n"
                                             "  \"instantRequests\": true,\n"
                                             "  \"startWithWindows\": true,\n"
                                             "  \"requireUnlock\": false,\n"
                                             "  \"server\": \"https://id.example.test/\"\n"
                                             "}"));

        // What was written loads back to the same values.
        AppSettings again(path());
        again.load(QStringLiteral("ru_RU"));
        QCOMPARE(again.locale(), QStringLiteral("en"));
        QCOMPARE(again.requireUnlock(), false);
        QCOMPARE(again.server(), std::optional<QString>(QStringLiteral("https://id.example.test/")));
    }

    void nonAsciiIsWrittenAsUtf8()
    {
        AppSettings settings(path());
        settings.setLocale(QStringLiteral("рус"));
        QVERIFY(readAll(path()).contains("\"locale\": \"рус\""));
        AppSettings again(path());
        again.load(QStringLiteral("en_US"));
        QCOMPARE(again.locale(), QStringLiteral("рус"));
        QVERIFY(!again.isEn());
    }

    // The parent directories do not exist, so the save fails. The new value must still hold in
    // memory and listeners must still be told.
    void failedWriteStillChangesAndNotifies()
    {
        // setFilterRules() replaces the earlier rules instead of adding to them, so the rule from
        // initTestCase() is set again at the end.
        QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.warning=false"));
        AppSettings settings(m_dir.filePath(QStringLiteral("missing/dir/settings.json")));
        QSignalSpy spy(&settings, &AppSettings::changed);
        settings.setRequireUnlock(false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(settings.requireUnlock(), false);
        QVERIFY(!QFile::exists(settings.filePath()));
        QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.info=false"));
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "TestAppSettings.moc"
