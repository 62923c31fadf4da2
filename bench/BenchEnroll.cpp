// norvi-bench-enroll --name NAME --handle HANDLE [--email ADDRESS]
//
// Creates an account on the service named by the "server" setting and leaves this computer
// enrolled in it, with the same data directory, settings and protected device identity the
// program uses. The recovery key is reported as kept so the program opens on its shell.

#include "PlatformDpapi.h"
#include "QtComputerInfo.h"
#include "RandomSource.h"
#include "UnsupportedUserVerifier.h"
#include "api/ApiException.h"
#include "api/HttpNorviApi.h"
#include "crypto/SecretBox.h"
#include "state/IdSession.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

struct Request
{
    QString name;
    QString handle;
    // Stays empty unless --email was given, so createAccount can tell a missing address from one
    // given as an empty string.
    std::optional<QString> email;
};

// Gives the exit status: 0 when enrolled, 1 on a failure, 2 when the settings name no server, 3
// when the computer is already enrolled. The request is taken by value so the coroutine frame owns
// its strings across every suspension.
QCoro::Task<int> enroll(Request request)
{
    using namespace norvi;
    AppSettings &settings = AppSettings::instance();
    if (!settings.server()) {
        std::fprintf(stderr, "the settings name no server\n");
        co_return 2;
    }

    // The same protection and storage as the program, prepared before anything is read.
    std::unique_ptr<Dpapi> dpapi = platform::createDpapi();
    Dpapi::setActive(dpapi.get());
    co_await dpapi->prepare();

    // These locals are declared before the session because its services hold plain pointers to
    // them. Destruction runs in reverse, so the session goes first.
    QNetworkAccessManager network;
    HttpNorviApi api(QUrl(*settings.server()), network);
    UnsupportedUserVerifier verifier;
    QtComputerInfo computer;

    IdSession::Services services;
    services.api = &api;
    services.deviceBox = SecretBox::platform(QStringLiteral("device"));
    services.recoveryBox = SecretBox::platform(QStringLiteral("recovery"));
    services.clock = &Clock::system();
    services.random = &RandomSource::system();
    services.verifier = &verifier;
    services.computerInfo = &computer;
    services.settings = &settings;
    IdSession session(std::move(services));

    int code = 0;
    try {
        co_await session.init();
        // The status is read only once init has finished. An enrolled computer leaves here with 3,
        // before any account is created.
        if (session.status() == ApiEnums::SessionStatus::signedIn) {
            std::fprintf(stderr, "this computer is already enrolled\n");
            code = 3;
        } else {
            // Name and handle are both QString, so swapping them would still compile; the order is
            // name, e-mail, handle.
            co_await session.enrollment().createAccount(request.name, request.email, request.handle);
            // Returning without an exception is not taken as success. The identity is checked as
            // well because its deviceId is read below.
            if (session.status() != ApiEnums::SessionStatus::signedIn || !session.identity()) {
                std::fprintf(stderr, "the account was made but this computer is not signed in\n");
                code = 1;
            } else {
                co_await session.recoveryKeyShown(RecoverySaveMethod::written);
                std::printf("enrolled device %s\n", qPrintable(session.identity()->deviceId));
            }
        }
    } catch (const ApiException &e) {
        std::fprintf(stderr, "the service refused: %s\n", qPrintable(e.code()));
        code = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "enrolling failed: %s\n", e.what());
        code = 1;
    }
    // Both handlers fall through to here instead of returning, so the pointer is cleared while
    // dpapi, which owns the object, is still alive.
    Dpapi::setActive(nullptr);
    co_return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Norvi ID"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Enrolls this computer into a new Norvi ID account."));
    parser.addHelpOption();
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("display name"),
                                  QStringLiteral("NAME"));
    const QCommandLineOption handle(QStringLiteral("handle"), QStringLiteral("handle"),
                                    QStringLiteral("HANDLE"));
    const QCommandLineOption email(QStringLiteral("email"), QStringLiteral("e-mail address"),
                                   QStringLiteral("ADDRESS"));
    parser.addOptions({name, handle, email});
    // Qt ends the process itself on --help or an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);
    if (!parser.isSet(handle)) {
        std::fprintf(stderr, "--handle is required\n");
        return 2;
    }

    try {
        norvi::AppPaths::init();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "no data directory: %s\n", e.what());
        return 1;
    }
    norvi::AppSettings::instance().load();

    Request request;
    request.handle = parser.value(handle);
    // Relies on the handle set just above: "--handle ann" without --name gives the display name
    // "ann".
    request.name = parser.isSet(name) ? parser.value(name) : request.handle;
    if (parser.isSet(email)) {
        request.email = parser.value(email);
    }

    // Starts as a failure, so a loop that ends before enroll has finished does not report success.
    int result = 1;
    // The zero timer starts the work inside the running loop. enroll can finish without
    // suspending, and a quit called before exec would have no effect.
    QTimer::singleShot(0, &app, [&] {
        // Request and result are parameters, not captures: the closure dies at the end of this
        // statement, while parameters live in the coroutine frame. The reference stays good
        // because main waits in exec.
        [](Request request, int &result) -> QCoro::Task<> {
            result = co_await enroll(std::move(request));
            QCoreApplication::quit();
        }(std::move(request), result);
    });
    app.exec();
    return result;
}
