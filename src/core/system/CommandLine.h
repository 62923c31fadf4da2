#pragma once

#include <QString>
#include <QStringList>

namespace norvi {

// What the program was asked to do on its command line. Qt's own options are taken out by the
// application object first; whatever else starts with a dash must be one of ours.
struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        // An option the program does not know; `problem` names it.
        Invalid
    };

    Action action = Action::Run;
    bool minimized = false;
    // The arguments that are not options, in order: links to open. Read with AppLink.
    QStringList links;
    QString problem;

    // arguments: without the program's own path. --help and --version win over anything else,
    // so they answer even beside an option this version does not know.
    static CommandLine parse(const QStringList &arguments);

    static QString helpText(bool russian);
    static QString versionText();
    // The system's language decides: the settings are not read for a question on the terminal.
    static bool systemIsRussian();
};

} // namespace norvi
