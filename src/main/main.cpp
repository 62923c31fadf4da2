#include "Startup.h"
#include "Version.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

int main(int argc, char *argv[])
{
    // Widgets for the tray icon and its menu; the window itself is Qt Quick.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    QApplication::setApplicationVersion(QString::fromLatin1(norvi::kVersion));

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
    norvi::AppSettings::instance().load();

    norvi::Startup::prepareInterface();

    QObject::connect(&startup, &norvi::Startup::quit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    // Inside the event loop, so the steps that wait can wait.
    QTimer::singleShot(0, &startup, [&startup, &app] { startup.run(app.arguments()); });
    return app.exec();
}
