/*
 * Takes one output folder and an optional name filter from the command line, sets up fonts and
 * theme, and lets a GalleryRunner work inside the Qt event loop. The runner's finished(int) ends
 * that loop, so its code becomes the exit code of the process.
 */
#include "GalleryRunner.h"
#include "theme/BundledFonts.h"
#include "theme/NorviTheme.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("norvi-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the shared views into PNG files."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the PNG files go."));
    QCommandLineOption only(QStringLiteral("only"),
                            QStringLiteral("Render only the sheets whose name contains this."),
                            QStringLiteral("text"));
    parser.addOption(only);
    parser.process(app);
    // showHelp() prints the usage and ends the process with code 2, so past this check there is
    // exactly one positional argument and first() is valid.
    if (parser.positionalArguments().size() != 1) {
        parser.showHelp(2);
    }

    // The settings have no file here; the gallery only switches the language.
    QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.warning=false"));
    // Fonts are loaded before the theme is built, and the application font is set before the
    // runner exists.
    norvi::loadBundledFonts();
    std::unique_ptr<norvi::NorviTheme> theme(norvi::buildNorviTheme());
    QGuiApplication::setFont(theme->applicationFont());

    norvi::GalleryRunner runner(parser.positionalArguments().first(), parser.value(only));
    QObject::connect(&runner, &norvi::GalleryRunner::finished, &app, &QGuiApplication::exit);
    runner.start();
    return app.exec();
}
