/*
 * Turns the command-line arguments into a CommandLine value and supplies the texts for help,
 * version and a refused launch. Parsing first rejects a link accompanied by anything else, then
 * sorts the arguments in one pass, and only afterwards picks the action, so the order of options
 * doesn't matter. The text functions keep no state and return strings ending in a newline; the
 * caller picks the language.
 */
#include "CommandLine.h"

#include "Version.h"

#include <QLocale>

#include <algorithm>

namespace norvi {

// Matches the scheme anywhere in the argument, unlike AppLink::hasScheme, which wants it at the
// start. So "--x=norviid:abc" counts as a link too when parse() looks for one among several
// arguments.
bool CommandLine::mentionsLink(const QString &argument)
{
    return argument.contains(QLatin1String("norviid:"), Qt::CaseInsensitive);
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    // The list must not include the program's name: it would count as a second argument and even a
    // lone link would be refused. This runs before any option is read, so "--help norviid:x" gives
    // LinkNotAlone, with links left empty.
    if (arguments.size() > 1 && std::any_of(arguments.begin(), arguments.end(), &CommandLine::mentionsLink)) {
        line.action = Action::LinkNotAlone;
        return line;
    }
    bool help = false;
    bool version = false;
    bool onlyPositional = false;
    for (const QString &arg : arguments) {
        // A lone "-" and everything after "--" are taken as they stand; nothing here checks that
        // they are links.
        if (onlyPositional || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            line.links << arg;
        } else if (arg == QLatin1String("--")) {
            onlyPositional = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
                   arg == QLatin1String("-?")) {
            help = true;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            version = true;
        } else if (arg == QLatin1String("--minimized")) {
            line.minimized = true;
        } else if (line.problem.isEmpty()) {
            // Only the option's name: a value glued to it with "=" may be anything.
            line.problem = arg.section(QLatin1Char('='), 0, 0).left(64);
        }
    }
    // Help wins over version, and both win over an unknown option: "--bogus -v -h" gives Help,
    // though problem still holds "--bogus".
    if (help)
        line.action = Action::Help;
    else if (version)
        line.action = Action::Version;
    else if (!line.problem.isEmpty())
        line.action = Action::Invalid;
    return line;
}

QString CommandLine::helpText(bool russian)
{
    if (russian) {
        return QStringLiteral(
            "Использование: norvi-id [--minimized]\n"
            "               norvi-id norviid://pair?code=КОД\n"
            "\n"
            "Norvi ID хранит ключ этого компьютера к вашему аккаунту Norvi и подтверждает входы.\n"
            "\n"
            "Параметры:\n"
            "  --minimized   запуститься в фоне, только со значком в трее\n"
            "  -h, --help    показать эту справку и выйти\n"
            "  -v, --version показать версию и выйти\n"
            "\n"
            "Ссылка norviid://pair?code=ABCD-EFGH открывает добавление устройства с уже\n"
            "введённым кодом; если программа уже запущена, ссылку открывает её окно. Рядом\n"
            "со ссылкой не принимается ничего: ни параметры, ни параметры Qt.\n");
    }
    return QStringLiteral(
        "Usage: norvi-id [--minimized]\n"
        "       norvi-id norviid://pair?code=CODE\n"
        "\n"
        "Norvi ID keeps this computer's key to your Norvi account and confirms your sign-ins.\n"
        "\n"
        "Options:\n"
        "  --minimized   start in the background, with only the tray icon\n"
        "  -h, --help    show this help and exit\n"
        "  -v, --version show the version and exit\n"
        "\n"
        "A link norviid://pair?code=ABCD-EFGH opens adding this device with the code\n"
        "filled in; when the program is already running, its window opens the link. Nothing\n"
        "is taken beside a link: no option, and none of Qt's.\n");
}

QString CommandLine::linkNotAloneText(bool russian)
{
    if (russian) {
        return QStringLiteral(
            "norvi-id: ссылка norviid: открывается только одна, без других параметров; запуск "
            "отклонён.\n");
    }
    return QStringLiteral(
        "norvi-id: a norviid: link is opened on its own, with no other arguments; the launch is "
        "refused.\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("Norvi ID %1\n").arg(QString::fromLatin1(kVersion));
}

bool CommandLine::systemIsRussian()
{
    // Asks the system, not AppSettings, so a language saved there has no effect here.
    return QLocale::system().language() == QLocale::Russian;
}

} // namespace norvi
