/*
 * Turns the command line into a ServerOptions, runs an IdentityServer with it and prints where it
 * listens. Values are checked before the server is built, so a bad one never gets as far as
 * opening a database or a port. Exit status 2 stands for a port or lifetime refused here, and 1
 * for a server that threw or could not listen. Once it listens, the status is the event loop's.
 */
#include "IdentityServer.h"
#include "ServerOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using norvi::server::IdentityServer;
using norvi::server::ServerOptions;

namespace {

// An absent option leaves target alone, so the value already in ServerOptions stands. On false,
// error holds the message and target is unchanged: 0, -5, 1.5 and plain text are all refused.
bool readSeconds(const QCommandLineParser &parser, const QString &name, qint64 &target, QString &error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < 1) {
        error = QStringLiteral("--%1 wants a whole number of seconds above zero").arg(name);
        return false;
    }
    target = value;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvi-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference Norvi ID identity service on loopback."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: the system picks)."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("db"), QStringLiteral("SQLite file for the state (in memory when absent)."),
         QStringLiteral("PATH")},
        {QStringLiteral("control"),
         QStringLiteral("Enable the control API under /control/v1 (loopback only).")},
        {QStringLiteral("token-ttl"), QStringLiteral("Device token lifetime (default 900)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("recovery-wait"),
         QStringLiteral("Protective wait of a contact recovery (default 86400)."), QStringLiteral("SECONDS")},
        {QStringLiteral("signin-ttl"), QStringLiteral("Sign-in request lifetime (default 120)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("pairing-ttl"), QStringLiteral("Pairing code lifetime (default 300)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("public-url"), QStringLiteral("Address of the service's web pages in links."),
         QStringLiteral("URL")},
    });
    // For --help or an unknown option process() prints its text and exits the program itself, so
    // the code below sees only known options.
    parser.process(app);

    ServerOptions options;
    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    QString error;
    // An absent --port parses as its default 0. The range is checked on the wide value because
    // 65536 cast to quint16 would become 0, which means any free port.
    if (!portOk || port > 65535)
        error = QStringLiteral("--port wants a number from 0 to 65535");
    options.port = quint16(port);
    options.databasePath = parser.value(QStringLiteral("db"));
    options.control = parser.isSet(QStringLiteral("control"));
    options.publicUrl = parser.value(QStringLiteral("public-url"));
    if (error.isEmpty()) {
        // The chain stops at the first refused value, so error names that one. Its result can be
        // dropped because error is tested next.
        readSeconds(parser, QStringLiteral("token-ttl"), options.tokenTtl, error) &&
            readSeconds(parser, QStringLiteral("recovery-wait"), options.recoveryWait, error) &&
            readSeconds(parser, QStringLiteral("signin-ttl"), options.signinTtl, error) &&
            readSeconds(parser, QStringLiteral("pairing-ttl"), options.pairingTtl, error);
    }
    if (!error.isEmpty()) {
        QTextStream(stderr) << "norvi-server: " << error << '\n';
        return 2;
    }

    try {
        IdentityServer server(options);
        if (!server.listen()) {
            QTextStream(stderr) << "norvi-server: cannot listen on 127.0.0.1:" << options.port << '\n';
            return 1;
        }
        QTextStream out(stdout);
        out << "listening on " << server.baseUrl() << '\n';
        if (options.control)
            out << "control API enabled at " << server.baseUrl() << "/control/v1\n";
        // flush() only hands the text to the C stream; fflush() pushes it out. Without both, a
        // program reading through a pipe could wait for the address as long as exec() runs.
        out.flush();
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &failure) {
        QTextStream(stderr) << "norvi-server: " << failure.what() << '\n';
        return 1;
    }
}
