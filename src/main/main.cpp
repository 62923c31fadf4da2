#include "Startup.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"
#include "theme/BundledFonts.h"
#include "theme/NorviTheme.h"

#include <QApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <exception>
#include <memory>

Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Norvi_AppPlugin)
#ifdef NORVI_WITH_ONBOARDING
Q_IMPORT_QML_PLUGIN(Norvi_OnboardingPlugin)
#endif

int main(int argc, char *argv[])
{
    // Widgets for the tray icon and its menu; the window itself is Qt Quick.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));

    try {
        norvi::AppPaths::init();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Norvi ID cannot start: %s\n", e.what());
        return 1;
    }
    norvi::AppSettings::instance().load();

    norvi::loadBundledFonts();
    std::unique_ptr<norvi::NorviTheme> theme(norvi::buildNorviTheme());
    QApplication::setFont(theme->applicationFont());

    norvi::Startup startup;
    QObject::connect(&startup, &norvi::Startup::quit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    // Inside the event loop, so the steps that wait can wait.
    QTimer::singleShot(0, &startup, [&startup, &app] { startup.run(app.arguments()); });
    return app.exec();
}
