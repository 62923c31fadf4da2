#include "system/AppPaths.h"
#include "system/LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace norvi;

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    // Text mode: the log has the platform's line ends (CRLF on Windows).
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The folder never holds more than the file and the generations kept, each under the cap,
    // and reading them oldest first gives the newest lines in order.
    void rotatesAtTheCapAndKeepsTwoGenerations()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("logs"));
        LogFile log(folder, 1024, 2);
        QVERIFY(log.open());
        for (int i = 0; i < 200; ++i)
            log.write(QStringLiteral("line %1 ").arg(i, 3, 10, QLatin1Char('0')) +
                      QString(40, QLatin1Char('x')));

        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"norvi-id.1.log", "norvi-id.2.log", "norvi-id.log"}));
        QStringList all;
        for (const char *name : {"norvi-id.2.log", "norvi-id.1.log", "norvi-id.log"}) {
            const QString path = QDir(folder).filePath(QLatin1String(name));
            QVERIFY2(QFileInfo(path).size() <= 1024, name);
#ifndef Q_OS_WIN
            // On Windows the folder's ACL, inherited from the user's profile, keeps others out.
            QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
#endif
            all += linesOf(path);
        }
        QVERIFY(all.size() > 20);
        QVERIFY(all.constLast().startsWith(QStringLiteral("line 199 ")));
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY(all.at(i - 1) < all.at(i));
    }

    void aFullFileFromTheLastRunStartsAFreshOne()
    {
        QTemporaryDir dir;
        {
            QFile old(dir.filePath(QStringLiteral("norvi-id.log")));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(2048, 'o'));
        }
        LogFile log(dir.path(), 1024, 1);
        QVERIFY(log.open());
        log.write(QStringLiteral("new run"));
        QCOMPARE(linesOf(log.filePath()), QStringList{"new run"});
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("norvi-id.1.log"))).size(), 2048);
    }

    void aFolderThatCannotBeMadeWritesNothing()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        LogFile log(dir.filePath(QStringLiteral("file/logs")));
        QVERIFY(!log.open());
        log.write(QStringLiteral("lost"));
    }

    // One message is one line: nothing in a message can forge another entry or hide text.
    void escapeLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "link ignored: malformed"
                               << "link ignored: malformed";
        QTest::newRow("forged entry") << "a\n2026-01-01 E norvi.x: fake"
                                      << "a\\n2026-01-01 E norvi.x: fake";
        QTest::newRow("carriage return") << "a\rb"
                                         << "a\\rb";
        QTest::newRow("tab") << "a\tb"
                             << "a b";
        QTest::newRow("escape sequence") << QStringLiteral("a\x1b[2Jb") << "a\\u001b[2Jb";
        QTest::newRow("right-to-left override") << QStringLiteral("a\u202Eb") << "a\\u202eb";
        QTest::newRow("Cyrillic stays") << "вход"
                                        << "вход";
    }
    void escapeLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, written);
        QCOMPARE(LogFile::escapeLine(line), written);
    }

    void format()
    {
        const QDateTime at(QDate(2026, 12, 15), QTime(16, 0, 1, 250), Qt::UTC);
        QCOMPARE(LogFile::format(QtWarningMsg, "norvi.app.startup", QStringLiteral("link ignored"), at),
                 std::optional<QString>(
                     QStringLiteral("2026-12-15T16:00:01.250Z W norvi.app.startup: link ignored")));
        QCOMPARE(LogFile::format(QtInfoMsg, nullptr, QStringLiteral("x"), at),
                 std::optional<QString>(QStringLiteral("2026-12-15T16:00:01.250Z I default: x")));
        QCOMPARE(LogFile::format(QtDebugMsg, "norvi.api", QStringLiteral("x"), at), std::nullopt);
    }

    void logDir_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("folder");
        QTest::newRow("portable") << true << QStringList{"HOME=/home/u"} << "/data/logs";
        QTest::newRow("LOCALAPPDATA chosen")
            << false << QStringList{"HOME=/home/u", "LOCALAPPDATA=/x"} << "/data/logs";
#ifndef Q_OS_WIN
        QTest::newRow("XDG state home")
            << false << QStringList{"HOME=/home/u", "XDG_STATE_HOME=/state"} << "/state/NorviID/logs";
        QTest::newRow("relative XDG state home ignored")
            << false << QStringList{"HOME=/home/u", "XDG_STATE_HOME=state"}
            << "/home/u/.local/state/NorviID/logs";
        QTest::newRow("home") << false << QStringList{"HOME=/home/u"} << "/home/u/.local/state/NorviID/logs";
#endif
    }
    void logDir()
    {
        QFETCH(bool, portable);
        QFETCH(QStringList, environment);
        QFETCH(QString, folder);
        QProcessEnvironment env;
        for (const QString &pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(AppPaths::resolveLogDir(QStringLiteral("/data"), portable, env), folder);
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "TestLogFile.moc"
