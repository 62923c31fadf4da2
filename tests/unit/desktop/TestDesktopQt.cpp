/*
 * Exercises the desktop side of the program through Qt: the tray icon and its balloons, the window
 * control, and the opener for pages and files. Time and the presence of a tray host are driven by
 * hand, through a ManualClock and a probe lambda, so a wait for a host takes no real time. What
 * the opener passes to QDesktopServices lands in one recorder that the tests share and that is
 * emptied before each of them. The window contract runs the same steps against the real control
 * and the fake, so that the two cannot drift apart unnoticed.
 */
#include "QtDesktopOpener.h"
#include "QtTrayIcon.h"
#include "QtWindowControl.h"
#include "TrayMessageNotifier.h"
#include "fakes/FakeWindowControl.h"
#include "time/ManualClock.h"

#include "RunTask.h"

#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using namespace norvi;
using norvi::test::runTask;
using namespace std::chrono_literals;

// Stands in for the browser and the file manager: QDesktopServices hands it what it would open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening. Tests compare its size, so it has to start empty for each of
    // them.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this slot by its name, "open", so renaming it means changing the
    // string in initTestCase too.
    void open(const QUrl &url) { urls << url; }
};

class TestDesktopQt : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run and is deleted with the test object. Files made by one
    // test stay for the next, so nothing may create "missing.ico" or "missing.pdf" here.
    QTemporaryDir m_dir;
    OpenedUrls m_opened;
    // Has to cover the schemes used in the address rows below. A scheme left out would go to the
    // real desktop if the opener let it through, and the recorder would not see it.
    const QStringList m_schemes{"http", "https", "file", "ftp", "smb", "norviid", "javascript", "mailto"};

    // Writes a small plain image and returns its path, or an empty string when it cannot be saved.
    // Saving again simply overwrites the file.
    QString iconFile()
    {
        const QString path = m_dir.filePath("tray.png");
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::darkRed);
        return image.save(path) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Nothing reaches a real browser or file manager, whatever the code under test does.
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, &m_opened, "open");
    }
    void cleanupTestCase()
    {
        // URL handlers belong to the whole process and point at m_opened, so they are taken back
        // before that object goes.
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Qt Test runs this before each test function and before each data row, so the size checks on
    // the list count from zero.
    void init() { m_opened.urls.clear(); }

    // ---- tray

    void trayWaitsForAHostAndAppearsWhenOneStarts()
    {
        ManualClock clock;
        bool hostRunning = false;
        // The probe captures the flag by reference: flipping hostRunning is how this test starts
        // and ends the tray host.
        QtTrayIcon tray(clock, nullptr, [&] { return hostRunning; });
        QSignalSpy shown(&tray, &TrayIcon::shownChanged);
        QVERIFY(tray.setIcon(iconFile()));
        QVERIFY(tray.setToolTip("Norvi ID"));
        QVERIFY(tray.setMenu(trayMenu::standard(true)));

        // No host: the wish is kept, nothing is shown and nothing fails.
        QVERIFY(tray.show());
        QVERIFY(!tray.isShown());
        QVERIFY(!tray.systemTrayIcon());
        // A full minute of rechecks without a host must leave the tray unshown and must not drop
        // the wish to show it.
        clock.advance(1min);
        QVERIFY(!tray.isShown());

        hostRunning = true;
        // A single recheck interval has to be enough, however long the tray has been waiting
        // already.
        clock.advance(QtTrayIcon::hostRecheckInterval);
        QVERIFY(tray.isShown());
        // The long wait announced nothing; only the real appearance is signalled.
        QCOMPARE(shown.size(), 1);
        QSystemTrayIcon *icon = tray.systemTrayIcon();
        QVERIFY(icon);
        // The tool tip, icon and menu were set before any QSystemTrayIcon existed, so they must
        // have been stored and applied when it was made.
        QCOMPARE(icon->toolTip(), "Norvi ID");
        QVERIFY(!icon->icon().isNull());
        QVERIFY(icon->contextMenu());
        // Once the icon is up the recheck timer has to stop, or it would keep waking the program
        // for nothing.
        QCOMPARE(clock.activeTimers(), 0);

        // The host quits: from that moment the icon no longer counts as shown, so a closed window
        // is not hidden to a tray nobody can see.
        hostRunning = false;
        QVERIFY(!tray.isShown());
        hostRunning = true;
        // The clock has not moved since the host left, so isShown must ask the probe at each call
        // and not remember an earlier answer.
        QVERIFY(tray.isShown());

        tray.remove();
        QVERIFY(!tray.isShown());
        QVERIFY(!tray.systemTrayIcon());
        // One signal more than when the icon appeared: the host's leaving and return in between
        // added none, so listeners hear of the removal but not of the host.
        QCOMPARE(shown.size(), 2);
        // Removal also ends the wish to be shown. The host is running here, so a recheck left
        // active would bring the icon back within this minute.
        clock.advance(1min);
        QVERIFY(!tray.isShown());
    }

    void trayMenuAndClicks_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("labels");
        // The labels are in menu order. The empty string is the text of the separator, which keeps
        // the entries after it at their index.
        QTest::newRow("english") << true << QStringList{"Open Norvi ID", "Reconnect now", "", "Exit"};
        QTest::newRow("russian") << false
                                 << QStringList{"Открыть Norvi ID", "Переподключиться сейчас", "", "Выход"};
    }
    void trayMenuAndClicks()
    {
        QFETCH(bool, english);
        ManualClock clock;
        QtTrayIcon tray(clock, nullptr, [] { return true; });
        QVERIFY(tray.setMenu(trayMenu::standard(english)));
        QVERIFY(tray.show());
        // The icon exists as soon as show returns because this probe reports a host from the
        // start.
        QMenu *menu = tray.systemTrayIcon()->contextMenu();
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        QStringList labels;
        for (QAction *a : actions)
            labels << a->text();
        QTEST(labels, "labels");
        // The fixed indexes below rely on this layout: 0 open, 1 reconnect, 2 separator, 3 exit.
        QVERIFY(actions.at(2)->isSeparator());
        QVERIFY(!actions.at(2)->isEnabled());

        QSignalSpy chosen(&tray, &TrayIcon::menuTriggered);
        QSignalSpy clicked(&tray, &TrayIcon::clicked);
        // Triggered out of menu order (3, 0, 1), so the ids must come from the chosen action
        // itself; ids handed out by order of use would come back as open, reconnect, exit.
        actions.at(3)->trigger();
        actions.at(0)->trigger();
        actions.at(1)->trigger();
        QCOMPARE(chosen.size(), 3);
        QCOMPARE(chosen.at(0).at(0).toString(), "exit");
        QCOMPARE(chosen.at(1).at(0).toString(), "open");
        QCOMPARE(chosen.at(2).at(0).toString(), "reconnect");

        // A left click is a click; the right button only opens the menu.
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(clicked.size(), 0);
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(clicked.size(), 1);
    }

    void trayRefusesUnusableIcons()
    {
        ManualClock clock;
        QtTrayIcon tray(clock, nullptr, [] { return true; });
        QVERIFY(!tray.setIcon(m_dir.filePath("missing.ico")));
        // Has the extension of an icon but holds plain text, so a check of the file name alone
        // would wrongly accept it.
        QFile text(m_dir.filePath("not-an-image.ico"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        // Closing writes the buffered text to disk before setIcon reads the file.
        text.close();
        QVERIFY(!tray.setIcon(text.fileName()));
        // A directory exists as a path but is no icon, so a bare existence check is not enough
        // either.
        QVERIFY(!tray.setIcon(m_dir.path()));
        // Without an icon the tray still gets its tool tip and menu.
        QVERIFY(tray.setToolTip("Norvi ID"));
        QVERIFY(tray.setMenu(trayMenu::standard(true)));
        QVERIFY(tray.show());
        QCOMPARE(tray.systemTrayIcon()->toolTip(), "Norvi ID");
    }

    // Tray clicks carry no balloon id. The notifier therefore has to remember the last balloon it
    // showed and forget it when that one is cancelled.
    void balloonClickBelongsToTheLastBalloonUntilCancelled()
    {
        ManualClock clock;
        bool hostRunning = false;
        QtTrayIcon tray(clock, nullptr, [&] { return hostRunning; });
        TrayMessageNotifier notifier(tray);
        QSignalSpy activated(&notifier, &Notifier::activated);
        QCOMPARE(runTask(notifier.initialize({})), true);
        // Not on a host yet: nothing to show balloons from.
        QCOMPARE(runTask(notifier.show({1, "t", "b", "approval:a", std::nullopt})), false);
        // The refused balloon must not be remembered, or this click would report "approval:a".
        Q_EMIT tray.messageClicked();
        QCOMPARE(activated.size(), 0);

        hostRunning = true;
        QVERIFY(tray.show());
        // Support depends on the platform plugin. The checks without a host have already run by
        // now and still count when the rest is skipped.
        if (!QSystemTrayIcon::supportsMessages())
            QSKIP("this platform plugin shows no tray messages");
        QCOMPARE(runTask(notifier.show({1, "t", "b", "approval:a", std::nullopt})), true);
        QCOMPARE(runTask(notifier.show({2, "t", "b", "recovery", std::nullopt})), true);
        // Two balloons were shown and the click names neither; it has to go to the second, so the
        // argument is "recovery".
        Q_EMIT tray.messageClicked();
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), "recovery");
        // Balloon 1 is no longer the last one. Cancelling it still answers true but must leave
        // balloon 2 clickable, so the next click raises the count from 1 to 2.
        QCOMPARE(runTask(notifier.cancel(1)), true);
        Q_EMIT tray.messageClicked();
        QCOMPARE(activated.size(), 2);
        // Now the remembered balloon itself is cancelled, and the following click must leave the
        // count at 2.
        QCOMPARE(runTask(notifier.cancel(2)), true);
        Q_EMIT tray.messageClicked();
        QCOMPARE(activated.size(), 2);
    }

    // ---- window: one contract for the real control and the fake the service tests use

    void windowControlContract_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("QtWindowControl") << true;
        QTest::newRow("FakeWindowControl") << false;
    }
    void windowControlContract()
    {
        QFETCH(bool, real);
        // The test owns the window and the control only gets a pointer, which lets the end of the
        // test destroy the window while the control still lives.
        auto window = std::make_unique<QWindow>();
        window->resize(320, 240);
        QtWindowControl qt;
        qt.setWindow(window.get());
        fakes::FakeWindowControl fake;
        WindowControl &control = real ? static_cast<WindowControl &>(qt) : fake;
        // Plays the user's side of closing. The real window is sent a close event directly,
        // without going through control.close(), because the two paths must behave differently.
        const auto userCloses = [&] {
            if (!real)
                return fake.requestClose();
            QCloseEvent close;
            QCoreApplication::sendEvent(window.get(), &close);
        };
        QSignalSpy closeRequests(&control, &WindowControl::closeRequested);

        QVERIFY(control.show());
        QVERIFY(control.isVisible());
        QVERIFY(control.focus({}));
        // The windowing system may change activation and window state only after the call has
        // returned, so these checks poll while events are processed.
        QTRY_VERIFY(control.isActive());
        QVERIFY(control.minimise());
        QTRY_VERIFY(control.isMinimised());
        QVERIFY(control.restore());
        QTRY_VERIFY(!control.isMinimised());
        QVERIFY(control.hide());
        QVERIFY(!control.isVisible());
        // Minimising a hidden window puts it on the taskbar: it is there to be found again.
        QVERIFY(control.minimise());
        QTRY_VERIFY(control.isMinimised());
        QVERIFY(control.isVisible());
        QVERIFY(control.restore());
        QTRY_VERIFY(!control.isMinimised());
        QVERIFY(control.show());

        // Intercepted, the user's close request only asks; the window stays.
        QVERIFY(control.setCloseIntercepted(true));
        userCloses();
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(control.isVisible());
        // The program's own close goes through and asks nobody.
        QVERIFY(control.close());
        // Interception is still on here, and yet the window closes and the request count stays at
        // 1.
        QVERIFY(!control.isVisible());
        QCOMPARE(closeRequests.size(), 1);

        // Not intercepted, the user's close closes.
        QVERIFY(control.show());
        QVERIFY(control.setCloseIntercepted(false));
        userCloses();
        QVERIFY(!control.isVisible());
        QCOMPARE(closeRequests.size(), 1);

        // The window is gone: every call answers false, none crashes.
        real ? window.reset() : void(fake.noWindow = true);
        QVERIFY(!control.show());
        QVERIFY(!control.hide());
        QVERIFY(!control.focus({}));
        QVERIFY(!control.restore());
        QVERIFY(!control.minimise());
        QVERIFY(!control.close());
        QVERIFY(!control.isVisible() && !control.isActive() && !control.isMinimised());
    }

    // The program in the tray holds no window: the first show makes one, and one let go later is
    // made again. What was set before it existed (the close interception) holds for it.
    void showMakesTheWindowOnDemand()
    {
        // Declared before the control, so it is destroyed after it. The factory hands out a raw
        // pointer and ownership stays here.
        std::unique_ptr<QWindow> made;
        int calls = 0;
        QtWindowControl control;
        control.setFactory([&]() -> QWindow * {
            ++calls;
            made = std::make_unique<QWindow>();
            made->resize(320, 240);
            return made.get();
        });
        QSignalSpy closeRequests(&control, &WindowControl::closeRequested);
        QVERIFY(control.setCloseIntercepted(true));

        // Questions, focus and the program's own close never make a window.
        QVERIFY(!control.isVisible() && !control.isActive() && !control.isMinimised());
        QVERIFY(!control.focus({}));
        QVERIFY(!control.restore());
        // With a factory set and no window made yet, close counts as done and answers true, while
        // focus and restore answer false.
        QVERIFY(control.close());
        QCOMPARE(calls, 0);

        QVERIFY(control.show());
        QCOMPARE(calls, 1);
        QVERIFY(made->isVisible());
        QVERIFY(control.show());
        // A window that still exists is reused, so the factory is not called a second time.
        QCOMPARE(calls, 1);
        QCloseEvent close;
        // This window was made after setCloseIntercepted, so the request is only intercepted if
        // show applied the stored setting to it.
        QCoreApplication::sendEvent(made.get(), &close);
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(made->isVisible());

        // The window is destroyed behind the control's back. The control must notice this before
        // it next uses its pointer.
        made.reset();
        QVERIFY(!control.isVisible());
        QVERIFY(control.show());
        QCOMPARE(calls, 2);
        QVERIFY(control.isVisible());

        // A window that cannot be made: show answers false and nothing else breaks.
        made.reset();
        control.setFactory([]() -> QWindow * { return nullptr; });
        QVERIFY(!control.show());
        QVERIFY(!control.focus({}));
    }

    // Showing must not reset the window to its normal state. Hiding and showing again covers the
    // way back from the tray.
    void showKeepsAMaximisedWindowMaximised()
    {
        QWindow window;
        QtWindowControl control;
        control.setWindow(&window);
        window.setWindowStates(Qt::WindowMaximized);
        QVERIFY(control.show());
        QVERIFY(control.hide());
        QVERIFY(control.show());
        QVERIFY(window.windowStates().testFlag(Qt::WindowMaximized));
    }

    // ---- opening pages and files

    void onlyWebAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://id.norvi.example/account" << true;
        QTest::newRow("http") << "http://norvi.example/mail?x=1" << true;
        // QUrl turns the scheme into lower case, so this row also reaches the "https" handler.
        QTest::newRow("upper-case scheme") << "HTTPS://norvi.example/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("windows share") << "smb://host/share/run.exe" << false;
        QTest::newRow("custom scheme") << "norviid://pair?code=123" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("mail") << "mailto:someone@norvi.example" << false;
        QTest::newRow("ftp") << "ftp://norvi.example/file" << false;
        // The scheme is acceptable but the host is empty, so the opener has to look at more than
        // the scheme.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "norvi.example/mail" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesAreOpened()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QtDesktopOpener opener;
        QCOMPARE(opener.openUrl(QUrl(url)), opened);
        // Checked along with the answer: an opener that returned false but had already passed the
        // address on would fail here.
        QCOMPARE(m_opened.urls.size(), opened ? 1 : 0);
    }

    void filesOpenWhenTheyExist()
    {
        QtDesktopOpener opener;
        const QString pdf = m_dir.filePath("NorviID-recovery-key_20250307-0905.pdf");
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.7");
        // Closed first, so that the file is complete on disk when the opener looks at it.
        file.close();
        QVERIFY(opener.openFile(pdf));
        QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(pdf)});

        QVERIFY(!opener.openFile(m_dir.filePath("missing.pdf")));
        QVERIFY(!opener.openFile(m_dir.path()));
        // The name of the file just made, but without its directory. A relative name is refused
        // instead of being looked up from the current directory.
        QVERIFY(!opener.openFile("NorviID-recovery-key_20250307-0905.pdf"));
        QVERIFY(!opener.openFile(""));
        // Still only the first file: none of the four refusals passed anything on.
        QCOMPARE(m_opened.urls.size(), 1);
    }
};

// The tray icon and its menu are widgets, so this has to run with a QApplication; the moc file is
// included because the classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestDesktopQt)
#include "TestDesktopQt.moc"
