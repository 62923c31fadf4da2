#pragma once

#include <QString>
#include <QStringList>

namespace norvi {

// What the program was asked to do on its command line. Qt's own options are taken out by the
// application object first; whatever else starts with a dash must be one of ours.
//
// A launch that carries a link carries nothing else. Any web page can open a link, and on some
// systems what a page puts into one can break out into arguments of their own; beside a link
// nothing is taken, not --minimized and not Qt's options (-platformpluginpath would load plugins
// from wherever it names). Such a launch is refused whole before the application object exists.
struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        // An option the program does not know; `problem` names it.
        Invalid,
        // An argument names the program's link scheme and others stand beside it; nothing of
        // the launch is taken.
        LinkNotAlone
    };

    Action action = Action::Run;
    bool minimized = false;
    // The arguments that are not options, in order: links to open. Read with AppLink.
    QStringList links;
    QString problem;

    // arguments: without the program's own path. A link beside anything else is LinkNotAlone,
    // whatever else stands there; otherwise --help and --version win over anything else, so they
    // answer even beside an option this version does not know.
    static CommandLine parse(const QStringList &arguments);
    // The argument is meant as a link: it names the program's scheme anywhere in it, even
    // malformed or after other text, so that no shape of link slips past the rule above.
    static bool mentionsLink(const QString &argument);

    // Why a launch beside a link was refused, for the terminal; it names no argument, since a
    // link carries a one-time code.
    static QString linkNotAloneText(bool russian);

    static QString helpText(bool russian);
    static QString versionText();
    // The system's language decides: the settings are not read for a question on the terminal.
    static bool systemIsRussian();
};

} // namespace norvi
