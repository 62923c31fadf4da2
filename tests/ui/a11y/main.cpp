/*
 * Runs two accessibility test suites in turn in one process, sharing one QApplication and one
 * temporary home folder.
 */
#include "AppHarness.h"
#include "TestControlsAccessibility.h"
#include "TestScreensAccessibility.h"
#include "access/AccessibleWindow.h"
#include "support/AccessibleItems.h"
#include "theme/BundledFonts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

int main(int argc, char *argv[])
{
    // The program's folders and buses are set before anything of Qt reads them.
    QTemporaryDir home;
    // `home` is declared before `app`, so the folder is removed only after the application object
    // is gone.
    norvi::test::AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    norvi::testing::enableAccessibility();
    norvi::installAccessibleWindows();
    norvi::loadBundledFonts();

    int failed = 0;
    {
        // The block destroys this suite before the next one is constructed.
        TestControlsAccessibility controls;
        failed += QTest::qExec(&controls, argc, argv);
    }
    {
        TestScreensAccessibility screens;
        failed += QTest::qExec(&screens, argc, argv);
    }
    // Failures add up: 2 and 1 give exit code 3.
    return failed;
}
