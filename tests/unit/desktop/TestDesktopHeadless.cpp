#include "QtTrayIcon.h"
#include "time/ManualClock.h"

#include <QtTest>

using namespace norvi;

// The tray needs widgets; in a program without a QApplication it must fail quietly, not abort.
class TestDesktopHeadless : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trayWithoutAWidgetApplicationDoesNothing()
    {
        ManualClock clock;
        QtTrayIcon tray(clock, nullptr, [] { return true; });
        QVERIFY(tray.setToolTip("Norvi ID"));
        QVERIFY(!tray.setMenu(trayMenu::standard(true)));
        QVERIFY(!tray.show());
        QVERIFY(!tray.isShown());
        tray.remove();
        QCOMPARE(clock.activeTimers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopHeadless)
#include "TestDesktopHeadless.moc"
