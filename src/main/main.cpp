#include "Startup.h"
#ifndef Q_OS_WIN
#include "linux/TerminationSignal.h"
#endif
#include "Version.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"
#include "system/CommandLine.h"
#include "system/LogFile.h"
#include "system/SceneChoice.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

#include <QApplication>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

// The program is a Windows GUI program, which has no console of its own: when it is started from
// one, its answers on the terminal go to that console, unless they are redirected already.
void attachTerminal()
{
#ifdef Q_OS_WIN
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!std::freopen("CONOUT$", "w", stdout) || !std::freopen("CONOUT$", "w", stderr))
            return;
    }
#endif
}

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool isQtOption(QString option)
{
    while (option.startsWith(QLatin1Char('-')))
        option.remove(0, 1);
    static const QStringList qtOptions = {
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowtitle"),  QStringLiteral("qwindowicon"),
        QStringLiteral("reverse"),       QStringLiteral("session"),
        QStringLiteral("display"),       QStringLiteral("name"),
        QStringLiteral("title"),         QStringLiteral("geometry"),
        QStringLiteral("style"),         QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),   QStringLiteral("nograb"),
        QStringLiteral("dograb"),        QStringLiteral("visual"),
        QStringLiteral("ncols"),         QStringLiteral("cmap")};
    return qtOptions.contains(option);
}

int refuse(const QString &option)
{
    attachTerminal();
    const bool russian = norvi::CommandLine::systemIsRussian();
    print(stderr, (russian ? QStringLiteral("norvi-id: неизвестный параметр %1\n")
                           : QStringLiteral("norvi-id: unknown option %1\n"))
                          .arg(option) +
                      norvi::CommandLine::helpText(russian));
    return 2;
}

#ifdef Q_OS_WIN
// The arguments as the application object will read them: on Windows Qt takes them from the
// process's command line, not from argv, and the two are split by different rules.
QStringList windowsArguments()
{
    QStringList arguments;
    int count = 0;
    LPWSTR *list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments << QString::fromWCharArray(list[i]);
    LocalFree(list);
    return arguments;
}
#endif

int refuseBesideLink()
{
    print(stderr, norvi::CommandLine::linkNotAloneText(norvi::CommandLine::systemIsRussian()));
    return 2;
}

// --help and --version answer before the application object exists, so they work on a terminal
// with no display and never reach a running instance. A link with anything beside it is refused
// here too: the application object would act on Qt's options among them as it is made.
std::optional<int> answerOnTerminal(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#ifdef Q_OS_WIN
    if (norvi::CommandLine::parse(windowsArguments()).action == norvi::CommandLine::Action::LinkNotAlone)
        return refuseBesideLink();
#endif
    switch (norvi::CommandLine::parse(arguments).action) {
    case norvi::CommandLine::Action::LinkNotAlone:
        return refuseBesideLink();
    case norvi::CommandLine::Action::Help:
        attachTerminal();
        print(stdout, norvi::CommandLine::helpText(norvi::CommandLine::systemIsRussian()));
        return 0;
    case norvi::CommandLine::Action::Version:
        attachTerminal();
        print(stdout, norvi::CommandLine::versionText());
        return 0;
    case norvi::CommandLine::Action::Invalid:
        // An unknown option may still be one of Qt's, which the application object takes out; any
        // other is refused here, where no display is needed to say so.
        if (!isQtOption(norvi::CommandLine::parse(arguments).problem))
            return refuse(norvi::CommandLine::parse(arguments).problem);
        break;
    case norvi::CommandLine::Action::Run:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> code = answerOnTerminal(argc, argv))
        return *code;

    const norvi::SceneChoice::Renderer renderer =
        norvi::SceneChoice::choose(norvi::SceneChoice::thisMachine());
    norvi::SceneChoice::prepare(renderer);
    // Widgets for the tray icon and its menu; the window itself is Qt Quick.
    QApplication app(argc, argv);
    norvi::SceneChoice::settle();
    if (renderer == norvi::SceneChoice::Renderer::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    QApplication::setApplicationVersion(QString::fromLatin1(norvi::kVersion));
    // The Wayland app id and the window's grouping under the installed desktop entry.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(norvi::kAppId));

    const norvi::CommandLine line = norvi::CommandLine::parse(app.arguments().mid(1));
    if (line.action == norvi::CommandLine::Action::Invalid)
        return refuse(line.problem);
    if (line.action == norvi::CommandLine::Action::LinkNotAlone)
        return refuseBesideLink();

    try {
        norvi::AppPaths::init();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Norvi ID cannot start: %s\n", e.what());
        return 1;
    }
    norvi::Startup startup;
    // Before anything reads or writes the data directory: another instance may own it.
    if (const std::optional<int> code = startup.claimInstance(app.arguments()))
        return *code;
    // Only the instance that runs keeps a log; a launch that handed over has nothing to add.
    norvi::LogFile log(norvi::AppPaths::logDir());
    if (log.open())
        norvi::LogFile::install(&log);
    const auto unhook = qScopeGuard([] { norvi::LogFile::uninstall(); });
    qInfo("Norvi ID %s started on %s%s", norvi::kVersion, qPrintable(QGuiApplication::platformName()),
          renderer == norvi::SceneChoice::Renderer::Software ? ", drawn in software (no GPU)" : "");
    norvi::AppSettings::instance().load();

    norvi::Startup::prepareInterface();

    QObject::connect(&startup, &norvi::Startup::quit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
#ifndef Q_OS_WIN
    // The session ending asks politely; the program then ends like any other quit.
    norvi::TerminationSignal termination;
    QObject::connect(&termination, &norvi::TerminationSignal::received, &app,
                     [] { QCoreApplication::exit(0); });
#endif
    // Inside the event loop, so the steps that wait can wait.
    QTimer::singleShot(0, &startup, [&startup, &app] { startup.run(app.arguments()); });
    return app.exec();
}
