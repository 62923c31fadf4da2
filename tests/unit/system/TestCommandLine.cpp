#include "Version.h"
#include "system/AppLink.h"
#include "system/CommandLine.h"

#include <QTest>

using namespace norvi;

Q_DECLARE_METATYPE(norvi::CommandLine::Action)
Q_DECLARE_METATYPE(norvi::AppLink::Rejection)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("problem");
        using A = CommandLine::Action;
        const QString link = QStringLiteral("norviid://pair?code=ABCD-EFGH");
        QTest::newRow("nothing") << QStringList{} << A::Run << false << QStringList{} << QString();
        QTest::newRow("start with the system")
            << QStringList{"--minimized"} << A::Run << true << QStringList{} << QString();
        QTest::newRow("link from the desktop entry")
            << QStringList{link} << A::Run << false << QStringList{link} << QString();
        QTest::newRow("help wins over everything but a link")
            << QStringList{"--bogus", "file", "--version", "-h"} << A::Help << false << QStringList{"file"}
            << "--bogus";
        QTest::newRow("version") << QStringList{"--version"} << A::Version << false << QStringList{}
                                 << QString();
        QTest::newRow("short version")
            << QStringList{"-v"} << A::Version << false << QStringList{} << QString();
        QTest::newRow("unknown option, named without its value")
            << QStringList{"--server=https://evil.example/x", "--other"} << A::Invalid << false
            << QStringList{} << "--server";
        QTest::newRow("minimized spelled differently is no option of ours")
            << QStringList{"--Minimized"} << A::Invalid << false << QStringList{} << "--Minimized";
        QTest::newRow("after -- a dash is no option")
            << QStringList{"--", "--help", "x"} << A::Run << false << QStringList{"--help", "x"} << QString();
        // Qt's options in a plain launch are left for the application object, which takes them out
        // before the program reads its arguments again.
        QTest::newRow("Qt's option in a plain launch")
            << QStringList{"-platformpluginpath", "/opt/plugins"} << A::Invalid << false
            << QStringList{"/opt/plugins"} << "-platformpluginpath";
    }

    // A link is taken only alone: anything beside it, Qt's options and our own included, refuses
    // the whole launch, and nothing of it (not even the link) is read.
    void linkAlone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("refused");
        const QString link = QStringLiteral("norviid://pair?code=ABCD-EFGH");
        QTest::newRow("the link alone") << QStringList{link} << false;
        QTest::newRow("a malformed link alone") << QStringList{"norviid:\x01"} << false;
        QTest::newRow("a plain launch with Qt's options")
            << QStringList{"-platformpluginpath", "/tmp/p", "-style", "x"} << false;
        QTest::newRow("start with the system") << QStringList{"--minimized"} << false;
        QTest::newRow("plugin path after the link")
            << QStringList{link, "-platformpluginpath", "/tmp/p"} << true;
        QTest::newRow("plugin path before the link")
            << QStringList{"-platformpluginpath", "/tmp/p", link} << true;
        QTest::newRow("plugin") << QStringList{link, "-plugin", "evdevmouse"} << true;
        QTest::newRow("QML debugger") << QStringList{"-qmljsdebugger=port:3768,block", link} << true;
        QTest::newRow("platform") << QStringList{link, "-platform", "offscreen"} << true;
        QTest::newRow("style") << QStringList{link, "-style=fusion"} << true;
        QTest::newRow("double-dash form of Qt's option")
            << QStringList{link, "--platformpluginpath", "/tmp/p"} << true;
        QTest::newRow("minimized") << QStringList{"--minimized", link} << true;
        QTest::newRow("help") << QStringList{link, "--help"} << true;
        QTest::newRow("version") << QStringList{"--version", link} << true;
        QTest::newRow("after --") << QStringList{"--", link} << true;
        QTest::newRow("two links") << QStringList{link, link} << true;
        QTest::newRow("a plain word") << QStringList{link, "x"} << true;
        QTest::newRow("an empty argument") << QStringList{link, ""} << true;
        QTest::newRow("scheme in capitals")
            << QStringList{"NORVIID://PAIR?code=x", "-platform", "xcb"} << true;
        QTest::newRow("link after a space") << QStringList{" norviid://pair?code=x", "-style", "x"} << true;
        QTest::newRow("link as an option's value") << QStringList{"-platform", "norviid:x"} << true;
        QTest::newRow("link glued to an option")
            << QStringList{"-platformpluginpath=norviid://x", "y"} << true;
    }
    void linkAlone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, refused);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action == CommandLine::Action::LinkNotAlone, refused);
        if (refused) {
            QVERIFY(line.links.isEmpty());
            QVERIFY(!line.minimized);
        }
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, minimized);
        QFETCH(QStringList, links);
        QFETCH(QString, problem);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.minimized, minimized);
        QCOMPARE(line.links, links);
        QCOMPARE(line.problem, problem);
    }

    void answersOnTheTerminal()
    {
        QCOMPARE(CommandLine::versionText(), QStringLiteral("Norvi ID %1\n").arg(QLatin1String(kVersion)));
        for (const bool russian : {false, true}) {
            const QString help = CommandLine::helpText(russian);
            for (const char *option : {"--minimized", "--help", "--version", "norviid://pair?code="})
                QVERIFY2(help.contains(QLatin1String(option)), option);
        }
        QVERIFY(CommandLine::helpText(true).contains(QStringLiteral("Использование")));
        // Why a launch beside a link is refused, in both languages and without the link's code.
        QVERIFY(CommandLine::linkNotAloneText(false).contains(QStringLiteral("refused")));
        QVERIFY(CommandLine::linkNotAloneText(true).contains(QStringLiteral("отклонён")));
    }

    void link_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<AppLink::Rejection>("rejection");
        using R = AppLink::Rejection;
        QTest::newRow("pairing") << "norviid://pair?code=ABCD-EFGH"
                                 << "ABCD-EFGH" << R::NotALink;
        QTest::newRow("scheme and host in any case, code upper-cased") << "NorviID://PAIR?code=abcd-efgh"
                                                                       << "ABCD-EFGH" << R::NotALink;
        QTest::newRow("trailing slash, other parameters") << "norviid://pair/?from=web&code=ABCDEFGH"
                                                          << "ABCDEFGH" << R::NotALink;
        QTest::newRow("percent-encoded code") << "norviid://pair?code=ABCD%2DEFGH"
                                              << "ABCD-EFGH" << R::NotALink;
        QTest::newRow("plain text") << "ABCD-EFGH" << QString() << R::NotALink;
        QTest::newRow("web link") << "https://id.norvi.com/pair?code=ABCD-EFGH" << QString()
                                  << R::WrongScheme;
        QTest::newRow("other action") << "norviid://approve?code=ABCD-EFGH" << QString() << R::UnknownAction;
        QTest::newRow("no host") << "norviid:pair?code=ABCD-EFGH" << QString() << R::Malformed;
        QTest::newRow("path") << "norviid://pair/x?code=ABCD-EFGH" << QString() << R::Malformed;
        QTest::newRow("user") << "norviid://me@pair?code=ABCD-EFGH" << QString() << R::Malformed;
        QTest::newRow("port") << "norviid://pair:80?code=ABCD-EFGH" << QString() << R::Malformed;
        QTest::newRow("fragment") << "norviid://pair?code=ABCD-EFGH#x" << QString() << R::Malformed;
        QTest::newRow("two codes") << "norviid://pair?code=AAAA-AAAA&code=BBBB-BBBB" << QString()
                                   << R::Malformed;
        QTest::newRow("no code") << "norviid://pair" << QString() << R::NoCode;
        QTest::newRow("empty code") << "norviid://pair?code=%20" << QString() << R::NoCode;
        QTest::newRow("raw markup") << "norviid://pair?code=<b>x</b>" << QString() << R::Malformed;
        QTest::newRow("encoded markup in the code")
            << "norviid://pair?code=%3Cb%3Ex" << QString() << R::BadCode;
        QTest::newRow("line break in the code") << "norviid://pair?code=AB%0ACD" << QString() << R::BadCode;
        QTest::newRow("code too long")
            << "norviid://pair?code=" + QString(33, QLatin1Char('A')) << QString() << R::BadCode;
        QTest::newRow("link too long")
            << "norviid://pair?code=A&x=" + QString(600, QLatin1Char('x')) << QString() << R::TooLong;
    }
    void link()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(AppLink::Rejection, rejection);
        const AppLink::Parsed parsed = AppLink::parse(text);
        if (code.isEmpty()) {
            QVERIFY(!parsed.link);
            QCOMPARE(parsed.rejection, rejection);
        } else {
            QVERIFY(parsed.link);
            QCOMPARE(parsed.link->kind, AppLink::Kind::Pair);
            QCOMPARE(parsed.link->code, code);
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
