/*
 * Checks how a program is entered in and removed from the XDG autostart folder, using real files
 * below a temporary directory that is renewed for each test. The entries are compared as bytes,
 * read back through isEnabled(), and handed to GLib through a Python script where that is
 * installed, so quoting is judged by a reader other than the code that writes it. The later tests
 * turn to configuration paths and failures, then run the file-based class and its fake through the
 * same sequence of calls. The last one uses the fake's call log to pin down what apply() asks and
 * does.
 */
#include "fakes/FakeAutostart.h"
#include "linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;

namespace {

// Part of the expected command: an entry that lacks this argument counts as not enabled.
const QStringList minimized{QStringLiteral("--minimized")};

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing parent folders first, since a fresh configuration directory does not exist
// yet. The file is closed when f goes out of scope, so the data is on disk for whoever reads it
// after the return.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// How GLib, which launches autostart entries on most desktops, reads the Exec key back: the key
// file's string unescaping, then its shell-style argument parsing, then %% for a literal %.
QString glibPython()
{
    // The probe runs once per process; later calls reuse its answer, even an empty one meaning
    // that GLib is not usable.
    static const QString python = [] {
        // Only /usr/bin is searched, so another python3 earlier in PATH is not picked up.
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
        if (exe.isEmpty())
            return QString();
        QProcess probe;
        probe.start(exe, {"-c", "from gi.repository import GLib"});
        // Finding python3 is not enough: the import must also succeed, or the empty path makes the
        // caller skip.
        return probe.waitForFinished(20000) && probe.exitCode() == 0 ? exe : QString();
    }();
    return python;
}

// Expects the script to print a JSON array of strings. A failed run returns a single element
// holding the error output, so the caller's comparison fails and shows the reason instead of an
// empty list.
QStringList argvAsGlibReadsIt(const QString &desktopFile)
{
    QProcess p;
    p.start(glibPython(), {QStringLiteral(NORVI_TEST_DIR "/desktop_entry_argv.py"), desktopFile});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {QStringLiteral("<glib failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()))};
    QStringList out;
    const QJsonArray array = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const auto &v : array)
        out << v.toString();
    return out;
}

} // namespace

class TestXdgAutostart : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not created in advance, so a test starts without any autostart folder and enable() has to
    // make it.
    QString config() const { return m_dir->path() + QStringLiteral("/config"); }
    QString exe() const { return QStringLiteral("/opt/Norvi ID/NorviID"); }
    // An empty executable stands for exe(). Passing config() keeps the object away from the
    // autostart folder of the user who runs the tests.
    XdgAutostart autostart(const QString &executable = {}) const
    {
        return XdgAutostart({"NorviID", executable.isEmpty() ? exe() : executable, minimized, "Norvi ID"},
                            config());
    }

private Q_SLOTS:
    // QtTest calls this before each test function and before each data row. Replacing the pointer
    // deletes the former directory with its contents, so no row sees the entry of another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void execValueQuotesAndEscapes_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/usr/bin/norvi" << minimized << "\"/usr/bin/norvi\" --minimized";
        QTest::newRow("space") << "/opt/Norvi ID/NorviID" << minimized
                               << "\"/opt/Norvi ID/NorviID\" --minimized";
        // Inside quotes ", `, $ and \ take a backslash; the string level then doubles each backslash.
        QTest::newRow("quote") << "/a\"b" << QStringList() << "\"/a\\\\\"b\"";
        QTest::newRow("dollar and backtick")
            << "/a$HOME`id`" << QStringList() << "\"/a\\\\$HOME\\\\`id\\\\`\"";
        // One backslash becomes two inside the quotes and four at the string level; the C++
        // literal doubles them once more to eight.
        QTest::newRow("backslash") << "/a\\b" << QStringList() << "\"/a\\\\\\\\b\"";
        // A single % would start a field code, so it is doubled in the path and in the arguments
        // alike. 50% needs no quotes and becomes 50%%.
        QTest::newRow("percent is no field code") << "/a%f" << QStringList{"50%"} << "\"/a%%f\" 50%%";
        // An empty argument has to be written as a pair of quotes, or it would vanish from the
        // command line.
        QTest::newRow("argument with space") << "/a" << QStringList{"x y", ""} << "\"/a\" \"x y\" \"\"";
        // Newline and tab are escaped at the string level alone, so they carry one backslash, not
        // the two seen in the rows for quotes and dollars.
        QTest::newRow("newline and tab") << "/a\nb\tc" << QStringList() << "\"/a\\nb\\tc\"";
        QTest::newRow("unicode") << "/home/пётр/NorviID" << minimized << "\"/home/пётр/NorviID\" --minimized";
        // No escape is used for other control characters; the whole value comes back empty instead
        // of a damaged command.
        QTest::newRow("other control character") << QStringLiteral("/a\x01") << QStringList() << QString();
    }
    void execValueQuotesAndEscapes()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(XdgAutostart::execValue(executable, arguments), expected);
    }

    // Each path goes through enable() into a file and out again through GLib's parsing. The
    // expected result is simply the original path plus the argument, with no escaping written by
    // hand.
    void desktopLauncherStartsExactlyThisProgram_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("space") << "/opt/Norvi ID/NorviID";
        QTest::newRow("shell characters") << "/tmp/a\"b$c`d\\e;f&g|h*i?j(k)l#m'n";
        QTest::newRow("percent") << "/tmp/100% sure/%u";
        QTest::newRow("newline") << "/tmp/two\nlines";
        QTest::newRow("unicode") << "/home/пётр/Norvi ID";
    }
    void desktopLauncherStartsExactlyThisProgram()
    {
        // Comes before any work, so that a machine without GLib reports a skip and not a failure.
        if (glibPython().isEmpty())
            QSKIP("python3 with GLib introspection is not installed");
        QFETCH(QString, executable);
        XdgAutostart a = autostart(executable);
        QVERIFY(a.enable());
        QCOMPARE(argvAsGlibReadsIt(a.filePath()), QStringList({executable, "--minimized"}));
    }

    void enableWritesOneEntryAndTwiceChangesNothing()
    {
        XdgAutostart a = autostart();
        // With no file there the answer is a definite false. An empty optional is a different
        // answer, meaning that the state could not be told.
        QCOMPARE(a.isEnabled(), std::optional<bool>(false));
        QVERIFY(a.enable());
        QCOMPARE(a.filePath(), config() + "/autostart/NorviID.desktop");
        const QByteArray first = readAll(a.filePath());
        QCOMPARE(first, QByteArray("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Norvi ID\n"
                                   "Exec=\"/opt/Norvi ID/NorviID\" --minimized\nTerminal=false\n"
                                   "X-GNOME-Autostart-enabled=true\n"));
        // Identical bytes alone would not reveal a rewrite, so the modification time is kept and
        // compared after the second enable().
        const QDateTime written = QFileInfo(a.filePath()).lastModified();
        QCOMPARE(a.isEnabled(), std::optional<bool>(true));

        QVERIFY(a.enable());
        QCOMPARE(readAll(a.filePath()), first);
        QCOMPARE(QFileInfo(a.filePath()).lastModified(), written);
        // Written through a temporary file and a rename: nothing else is left behind.
        QCOMPARE(QDir(config() + "/autostart").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"NorviID.desktop"});
    }

    void isEnabledReadsWhatTheSessionWouldDo_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        // Must match the command that autostart() builds, since isEnabled() compares the program
        // and its arguments.
        const QByteArray exec = "Exec=\"/opt/Norvi ID/NorviID\" --minimized\n";
        QTest::newRow("ours") << "[Desktop Entry]\nType=Application\n" + exec << true;
        // Comments, translated keys, spaces around the equals sign and unknown keys do not matter
        // as long as the command is the same.
        QTest::newRow("touched up by the user")
            << QByteArray("# mine\n[Desktop Entry]\nName[ru]=Норви\nType = Application\n"
                          "Exec = \"/opt/Norvi ID/NorviID\" --minimized\nComment=x\n")
            << true;
        QTest::newRow("hidden") << "[Desktop Entry]\n" + exec + "Hidden=true\n" << false;
        QTest::newRow("switched off in the session settings")
            << "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n"
            << false;
        // A valid entry for another path counts as off, which is what lets apply(true) replace it
        // after the program has moved.
        QTest::newRow("program moved")
            << QByteArray("[Desktop Entry]\nExec=\"/old/NorviID\" --minimized\n") << false;
        QTest::newRow("without --minimized")
            << QByteArray("[Desktop Entry]\nExec=\"/opt/Norvi ID/NorviID\"\n") << false;
        // Exec counts only inside the [Desktop Entry] group.
        QTest::newRow("exec in another group") << "[Desktop Action x]\n" + exec << false;
        // The length is given because the data begins with a NUL, where a plain C string would end
        // at once. The 11 bytes are ten characters and the literal's closing NUL.
        QTest::newRow("not a desktop entry") << QByteArray("\x00\xff garbage", 11) << false;
    }
    void isEnabledReadsWhatTheSessionWouldDo()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        XdgAutostart a = autostart();
        QVERIFY(writeFile(a.filePath(), content));
        QCOMPARE(a.isEnabled(), std::optional<bool>(enabled));
        // Applying the setting repairs whatever is there.
        QVERIFY(a.apply(true));
        QCOMPARE(a.isEnabled(), std::optional<bool>(true));
    }

    // Removal goes by file name and does not look at the command inside, so an entry for an old
    // path goes too. With nothing to remove, disable() still reports success, before and after.
    void disableRemovesTheEntryInAnyForm()
    {
        XdgAutostart a = autostart();
        QVERIFY(a.disable());
        QVERIFY(writeFile(a.filePath(), "[Desktop Entry]\nExec=/old/NorviID\n"));
        QVERIFY(a.disable());
        QVERIFY(!QFile::exists(a.filePath()));
        QCOMPARE(a.isEnabled(), std::optional<bool>(false));
        QVERIFY(a.disable());
    }

    // The entry the program writes today carries the application id and its icon; the one an
    // earlier version wrote under the old name goes whichever way the setting is applied.
    void theEntryUnderTheApplicationIdReplacesTheFormerOne_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::newRow("turned on") << true;
        QTest::newRow("turned off") << false;
    }
    void theEntryUnderTheApplicationIdReplacesTheFormerOne()
    {
        QFETCH(bool, wanted);
        // The last list holds former names. Joined to the autostart folder, "../x" would lead to
        // x.desktop in the configuration directory, the file planted below to show that it
        // survives.
        XdgAutostart a(
            {"id.norvi.Desktop", exe(), minimized, "Norvi ID", "id.norvi.Desktop", {"NorviID", "../x"}},
            config());
        const QString former = config() + "/autostart/NorviID.desktop";
        QVERIFY(writeFile(former, "[Desktop Entry]\nExec=/old/NorviID --minimized\n"));
        QVERIFY(writeFile(config() + "/x.desktop", "[Desktop Entry]\n"));

        QVERIFY(a.apply(wanted));
        QVERIFY(!QFile::exists(former));
        // A former name is a name, never a path out of the folder.
        QVERIFY(QFile::exists(config() + "/x.desktop"));
        // The old entry goes in both rows, but the new one exists only when autostart is wanted.
        QCOMPARE(QFile::exists(config() + "/autostart/id.norvi.Desktop.desktop"), wanted);
        if (wanted) {
            // The Icon line stands between Exec and Terminal; an entry made without an icon, as in
            // the earlier test, has no such line.
            QCOMPARE(readAll(a.filePath()),
                     QByteArray("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Norvi ID\n"
                                "Exec=\"/opt/Norvi ID/NorviID\" --minimized\nIcon=id.norvi.Desktop\n"
                                "Terminal=false\nX-GNOME-Autostart-enabled=true\n"));
        }
    }

    // Leaves out the directory argument, so the path is worked out from XDG_CONFIG_HOME and HOME
    // at construction.
    void configDirectoryFollowsTheEnvironment()
    {
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // A failing QCOMPARE returns from the function early, so the restoring is left to a scope
        // guard. A null value means the variable was not set at all and must be unset again, not
        // set to an empty string.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        // HOME moves into the temporary directory as well, because the two later cases fall back
        // to its .config folder.
        qputenv("HOME", m_dir->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        QCOMPARE(XdgAutostart({"NorviID", exe(), minimized}).filePath(),
                 config() + "/autostart/NorviID.desktop");
        // The XDG specification has relative paths ignored, so this must give the same result as
        // an unset variable.
        qputenv("XDG_CONFIG_HOME", "relative/dir");
        QCOMPARE(XdgAutostart({"NorviID", exe(), minimized}).filePath(),
                 m_dir->path() + "/.config/autostart/NorviID.desktop");
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(XdgAutostart({"NorviID", exe(), minimized}).filePath(),
                 m_dir->path() + "/.config/autostart/NorviID.desktop");
    }

    void failuresAreReportedNotThrown()
    {
        // The autostart folder is a file: nothing can be written below it.
        QVERIFY(writeFile(config() + "/autostart", "x"));
        XdgAutostart blocked = autostart();
        QVERIFY(!blocked.enable());
        QVERIFY(!blocked.apply(true));

        // An entry that cannot be written correctly is never written at all.
        XdgAutostart relative({"NorviID", "NorviID", minimized}, m_dir->path());
        QCOMPARE(relative.isEnabled(), std::nullopt);
        QVERIFY(!relative.enable());
        // Followed literally, this name would leave the autostart folder and end up as
        // NorviID.desktop directly in the temporary directory, which is where the last check
        // looks.
        XdgAutostart badName({"../NorviID", exe(), minimized}, m_dir->path());
        QVERIFY(!badName.enable());
        QVERIFY(!QFile::exists(m_dir->path() + "/NorviID.desktop"));
    }

    // The same promises from the real entry and from the fake the service tests rely on.
    void autostartContract_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("XdgAutostart") << true;
        QTest::newRow("FakeAutostart") << false;
    }
    void autostartContract()
    {
        QFETCH(bool, real);
        XdgAutostart xdg = autostart();
        fakes::FakeAutostart fake;
        // The cast gives both branches the common base type, so the reference binds to the chosen
        // object itself and the calls below go through the interface.
        Autostart &a = real ? static_cast<Autostart &>(xdg) : fake;
        // The real class is observed through the bytes of its file, the fake through its flag.
        // Comparing the two snapshots shows that repeated enabling changes nothing.
        const auto state = [&] { return real ? readAll(xdg.filePath()) : QByteArray::number(fake.enabled); };

        QCOMPARE(a.isEnabled(), std::optional<bool>(false));
        QVERIFY(a.disable());
        QVERIFY(a.enable());
        QCOMPARE(a.isEnabled(), std::optional<bool>(true));
        const QByteArray enabled = state();
        QVERIFY(a.enable());
        QVERIFY(a.apply(true));
        QCOMPARE(state(), enabled);
        QVERIFY(a.apply(false));
        QCOMPARE(a.isEnabled(), std::optional<bool>(false));
        QVERIFY(a.apply(false));
        QCOMPARE(a.isEnabled(), std::optional<bool>(false));
    }

    // Turning on asks first and writes only if the entry is absent; turning off calls disable()
    // straight away, without a query.
    void applyFollowsTheSetting_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("failQuery");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("on, absent") << true << false << false << true << true
                                    << QStringList{"isEnabled", "enable"};
        QTest::newRow("on, present") << true << true << false << true << true << QStringList{"isEnabled"};
        QTest::newRow("off, present") << false << true << false << true << false << QStringList{"disable"};
        QTest::newRow("off, absent") << false << false << false << true << false << QStringList{"disable"};
        // When the state cannot be told, apply(true) gives up with false and must not go on to
        // enable().
        QTest::newRow("on, query fails")
            << true << false << true << false << false << QStringList{"isEnabled"};
    }
    void applyFollowsTheSetting()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, enabledBefore);
        QFETCH(bool, failQuery);
        fakes::FakeAutostart fake;
        fake.enabled = enabledBefore;
        fake.failQuery = failQuery;
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH of their own.
        QTEST(fake.apply(wanted), "result");
        QTEST(fake.enabled, "enabledAfter");
        QTEST(fake.calls, "calls");
    }
};

// No window system is needed here either; a QCoreApplication is enough for the files and processes
// used above.
QTEST_GUILESS_MAIN(TestXdgAutostart)
#include "TestXdgAutostart.moc"
