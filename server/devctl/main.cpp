/*
 * Turns one command line into one control request to the service and prints the answer. main
 * parses the arguments, picks a Command from the table and gathers its Options, then starts the
 * event loop. From inside that loop runAndQuit awaits run, which sends the call and writes the
 * result or the error, and then stops the loop. The exit code tells the outcomes apart: 0 for an
 * answer, 1 for a refusal by the service, 2 when it cannot be reached and 64 for a wrong command
 * line.
 */
#include "Commands.h"
#include "ControlClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <qcorotask.h>

using namespace norvi::devctl;

namespace {

QString usage()
{
    QString text =
        QStringLiteral("Usage: norvi-devctl [--server URL] [--json] COMMAND [options]\n\n"
                       "Plays browsers, the web account and other people's devices against a\n"
                       "norvi-server started with --control. Default server: http://127.0.0.1:8787\n\n"
                       "Commands:\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1 %2\n      %3\n").arg(command.name, command.usage, command.summary);
    return text;
}

// The parameters are taken by value because the coroutine needs them after the co_await, when the
// caller's own copies may be gone. command is only a pointer, so what it points to must live until
// the answer has been printed.
QCoro::Task<int> run(QString server, bool raw, const Command *command, Options options)
{
    ControlClient client(server);
    const ControlCall call = command->call(options);
    const ControlReply reply = co_await client.call(call.method, call.path, call.body);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (reply.status == 0) {
        err << "norvi-devctl: cannot reach " << server << ": " << reply.networkError << '\n';
        co_return 2;
    }
    if (!reply.ok()) {
        const auto &error = reply.body.is_object() ? reply.body.value("error", norvi::server::Json::object())
                                                   : norvi::server::Json::object();
        // Missing fields fall back to defaults, so a 502 whose body is no JSON object prints "HTTP
        // (502): ".
        err << "norvi-devctl: " << QString::fromStdString(error.value("code", std::string("HTTP"))) << " ("
            << reply.status << "): " << QString::fromStdString(error.value("message", std::string()));
        // error is const, and operator[] on a const Json must not be given a missing key, hence
        // the contains test.
        if (error.contains("details"))
            err << ' ' << QString::fromStdString(error["details"].dump());
        err << '\n';
        co_return 1;
    }
    // A null body becomes an empty object, so print gets an object and --json shows {}.
    const norvi::server::Json body = reply.body.is_null() ? norvi::server::Json::object() : reply.body;
    QString text;
    if (!raw) {
        try {
            text = command->print(body);
        } catch (const std::exception &) {
            raw = true; // an answer of another shape is shown as it came
        }
    }
    out << (raw ? QString::fromStdString(body.dump(2)) : text) << '\n';
    co_return 0;
}

// exitCode must stay valid until the coroutine ends; it is written before exit stops the loop that
// main waits in.
QCoro::Task<> runAndQuit(QString server, bool raw, const Command *command, Options options, int *exitCode)
{
    *exitCode = co_await run(std::move(server), raw, command, std::move(options));
    QCoreApplication::exit(*exitCode);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvi-devctl"));

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    parser.addOption({QStringLiteral("server"), QStringLiteral("Base address of the service."),
                      QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:8787")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print the service's answer as JSON.")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show the commands.")});
    for (const auto &[name, takesValue] : optionNames()) {
        if (takesValue)
            parser.addOption({name, name, QStringLiteral("value")});
        else
            parser.addOption({name, name});
    }
    // parse only reports a failure, whereas process would end the program with its own message and
    // exit code.
    if (!parser.parse(app.arguments())) {
        QTextStream(stderr) << "norvi-devctl: " << parser.errorText() << "\n\n" << usage();
        return 64;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.positionalArguments().isEmpty()) {
        QTextStream(parser.isSet(QStringLiteral("help")) ? stdout : stderr) << usage();
        return parser.isSet(QStringLiteral("help")) ? 0 : 64;
    }
    const Command *command = findCommand(parser.positionalArguments().constFirst());
    if (!command || parser.positionalArguments().size() > 1) {
        QTextStream(stderr) << "norvi-devctl: unknown command\n\n" << usage();
        return 64;
    }
    Options options;
    for (const auto &[name, takesValue] : optionNames()) {
        // A flag without a value is stored as "yes". An option that was not given stays out of
        // options, which the check of the required ones below relies on.
        if (parser.isSet(name))
            options.set(name, takesValue ? parser.value(name) : QStringLiteral("yes"));
    }
    for (const QString &name : command->required) {
        if (!options.has(name)) {
            QTextStream(stderr) << "norvi-devctl: " << command->name << " needs --" << name << "\n  "
                                << command->name << ' ' << command->usage << '\n';
            return 64;
        }
    }

    int exitCode = 0;
    // Started from the running event loop, so the exit at its end always reaches the loop.
    QTimer::singleShot(0, &app, [&] {
        auto task = runAndQuit(parser.value(QStringLiteral("server")), parser.isSet(QStringLiteral("json")),
                               command, options, &exitCode);
        Q_UNUSED(task); // runs on after this handle goes away
    });
    app.exec();
    return exitCode;
}
