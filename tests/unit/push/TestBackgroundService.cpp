/*
 * Runs BackgroundService against fakes of the notifier, tray, window and autostart entry, with a
 * clock moved by hand and a Realtime whose events the tests emit themselves. A test builds a Rig,
 * changes its fakes or a copy of its Services, calls start(), then drives the service through
 * events, clicks, clock steps or direct calls. Results are read back from what the fakes recorded
 * and from the service's own shownIds() and readiness flags. Fakes and lists are read when the
 * service needs them, so changes made after start() still count, while a null service pointer has
 * to be set before it.
 */
#include "fakes/FakeAutostart.h"
#include "fakes/FakeNotifier.h"
#include "fakes/FakeTrayIcon.h"
#include "fakes/FakeWindowControl.h"

#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "push/BackgroundService.h"
#include "push/Realtime.h"
#include "state/SessionLinkOf.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include "RunTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace norvi;
using fakes::FakeAutostart;
using fakes::FakeNotifier;
using fakes::FakeTrayIcon;
using fakes::FakeWindowControl;

namespace {

// The four window situations the tests set up. Rig::setWindow turns each into the fake window's
// visible, minimised and active flags.
enum class WindowState
{
    focused,
    unfocused,
    minimised,
    hidden,
};

// Everything the service is handed, as fakes, with settings from a file of their own.
struct Rig
{
    // The members are built in declaration order, not in the order of this list: dir comes before
    // settings, whose path lies in it, and clock before realtime, which is given it. The settings
    // file is written here so that each test states its settings as the JSON a user would have on
    // disk.
    explicit Rig(const QByteArray &settingsJson = R"({"locale":"en"})")
        : settings(dir.filePath(QStringLiteral("settings.json")))
        , realtime(unreachableService(), clock, {})
    {
        QFile file(settings.filePath());
        if (file.open(QIODevice::WriteOnly))
            file.write(settingsJson);
        // Closed before load() reads the same path; until then the bytes may still sit in the
        // write buffer.
        file.close();
        settings.load(QStringLiteral("en_US"));
    }

    // Gives a fresh set of pointers into this rig, by value, so that a test can null one of them
    // or empty a callback before passing it to start(). The rig must stay in place and outlive the
    // service, as both the pointers and the lambdas refer to it.
    BackgroundService::Services services()
    {
        BackgroundService::Services s;
        s.notifier = &notifier;
        s.tray = &tray;
        s.window = &window;
        s.autostart = &autostart;
        s.settings = &settings;
        s.clock = &clock;
        // The lambdas read the members at the moment of the call. A test may therefore change
        // assists or enrolled after start(), and the service sees the new value at its next look.
        s.session = SessionLink{[this] { return &realtime; }, [this] { return assists; },
                                [this] { return enrolled; }};
        // With the two directories empty, the packaged resource copied into dir is the one source
        // of an icon. initSetsUpOnce checks that the copy is dir's tray.ico.
        s.icon = TrayIconSources{QStringLiteral(":/assets/tray.ico"), dir.path(), QString(), QString()};
        return s;
    }

    // Builds the service over services() and runs init to its end.
    BackgroundService &start() { return start(services()); }
    // Takes the services after a test has altered them, and keeps the service in the rig, so the
    // reference returned lasts as long as the rig does or until the next start(). An init that has
    // not ended aborts the run with qFatal, since QVERIFY needs a function returning void and this
    // one returns a reference.
    BackgroundService &start(BackgroundService::Services s)
    {
        service = std::make_unique<BackgroundService>(std::move(s));
        // The fakes answer at once, so init ends before it returns.
        if (!test::start(service->init())->done)
            qFatal("init did not finish");
        return *service;
    }

    // Sets the state by writing the flags directly, without going through the window control's
    // operations, so that tests can compare window.calls with what the service itself did. For
    // example, minimised gives visible true, minimised true and active false.
    void setWindow(WindowState state)
    {
        window.visible = state != WindowState::hidden;
        window.minimised = state == WindowState::minimised;
        window.active = state == WindowState::focused;
    }
    // All three flags matter: a minimised window still counts as visible here, and a visible one
    // may lie behind another.
    bool windowInFront() const { return window.visible && window.active && !window.minimised; }
    // Emits the signal as if the service's socket had delivered the event. The tests look at the
    // effects of recovery.started and approval.closed straight afterwards, without running an
    // event loop.
    void event(const QString &name) { Q_EMIT realtime.eventReceived(name); }

    // Declared first, so it exists before settings takes a path in it and is removed after the
    // other members are gone.
    QTemporaryDir dir;
    ManualClock clock;
    AppSettings settings;
    FakeNotifier notifier;
    FakeTrayIcon tray;
    FakeWindowControl window;
    FakeAutostart autostart;
    bool enrolled = true; // this computer holds a device of an account
    // Mostly never started: the tests publish its events themselves. Started, its service
    // cannot be reached.
    Realtime realtime;
    // Goes up by one for each connection attempt that asks for a token, which is how
    // toolTipFollowsTheConnection sees that "Reconnect now" really tried.
    int tokensAsked = 0;

    // The access handed to realtime while the rig is still being constructed. The lambdas just
    // keep the rig's address then; tokensAsked, declared after realtime, is touched when a token
    // is asked for. Each token request fails with a network error, so a started Realtime ends up
    // waiting for its next attempt.
    Realtime::Access unreachableService()
    {
        Realtime::Access access;
        access.token = [this]() -> QCoro::Task<QString> {
            ++tokensAsked;
            throw ApiException(QString(ErrorCode::network), QStringLiteral("connection refused"), 0);
            // Not reached, but its presence makes the lambda a coroutine. Without it the exception
            // would leave the call itself instead of being carried by the task to whoever awaits
            // it.
            co_return QString();
        };
        access.address = [] { return QUrl(QStringLiteral("ws://127.0.0.1:9/api/v1/ws")); };
        return access;
    }
    // The inbox of recovery-help requests as the session reports it. Changing it announces nothing
    // by itself; the service looks at it some time after an assist.new event.
    QList<AssistRequest> assists;
    // Declared last and so destroyed first, while the fakes, the settings and the clock it points
    // to still exist.
    std::unique_ptr<BackgroundService> service;
};

// Builds a recovery-help request. The handle differs from the display name, so a notification body
// built from the wrong one fails the comparison. With answered set, the request stands in the
// inbox but must not be announced.
AssistRequest assist(const QString &id, const QString &displayName, bool answered = false)
{
    AssistRequest request;
    request.id = id;
    request.handle = id + QStringLiteral("-handle");
    request.displayName = displayName;
    request.needed = 2;
    request.answered = answered;
    return request;
}

// Expects the task to be done as soon as it has been started, which holds because the fakes answer
// without waiting. A failed QVERIFY returns from this helper alone: the failure is recorded, and
// the calling test goes on to its next line.
void runToEnd(QCoro::Task<> task)
{
    QVERIFY(test::start(std::move(task))->done);
}

} // namespace

// Makes WindowState a metatype, the form in which Qt Test types its data columns. The macro has to
// stand at global scope, outside the namespace that holds the enum.
Q_DECLARE_METATYPE(WindowState)

class TestBackgroundService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot once for each row made by the slot of the same name ending in _data, or
    // once if there is no such slot. The tests build rigs of their own, so they do not depend on
    // the order below.
    void initSetsUpOnce_data();
    void initSetsUpOnce();
    void initSurvivesFailures_data();
    void initSurvivesFailures();
    void approvalNotification_data();
    void approvalNotification();
    void notificationClickBringsWindowToFront();
    void assistAnnouncedOncePerRequest();
    void approvalClosedWithdrawsEverything();
    void waitingRequestsShareOneNotification();
    void failedWithdrawalKeepsIds();
    void recoveryStartedWhateverTheWindow_data();
    void recoveryStartedWhateverTheWindow();
    void withoutNotificationsTheWindowStillComesUp();
    void withoutSessionNothingIsFollowed();
    void desktopHooks_data();
    void desktopHooks();
    void toolTipFollowsTheConnection();
    void closeHidesOnlyToALiveTray_data();
    void closeHidesOnlyToALiveTray();
    void autostart_data();
    void autostart();
    void autostartWaitsForTheEnrolment();
    void trayIconPath_data();
    void trayIconPath();
    void idOf_data();
    void idOf();
};

// The two rows differ in the locale of the settings file, so they show that the notification
// channel and the tray menu take their words from the settings.
void TestBackgroundService::initSetsUpOnce_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("openLabel");
    QTest::addColumn<QString>("reconnectLabel");
    QTest::addColumn<QString>("exitLabel");

    QTest::newRow("english") << QByteArray(R"({"locale":"en"})") << "Sign-in requests"
                             << "Open Norvi ID"
                             << "Reconnect now"
                             << "Exit";
    QTest::newRow("russian") << QByteArray(R"({"locale":"ru"})") << "Запросы входа"
                             << "Открыть Norvi ID"
                             << "Переподключиться сейчас"
                             << "Выход";
}

// Checks what a first init hands to each fake, then that a second init does nothing more: no
// registration, no tray call, no autostart call and no second subscription to the events.
void TestBackgroundService::initSetsUpOnce()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, channel);
    QFETCH(QString, openLabel);
    QFETCH(QString, reconnectLabel);
    QFETCH(QString, exitLabel);

    Rig rig(settings);
    BackgroundService &service = rig.start();

    QVERIFY(service.isStarted());
    QVERIFY(service.notificationsReady());
    QVERIFY(service.trayReady());
    QVERIFY(rig.notifier.registration);
    QCOMPARE(rig.notifier.registration->appName, QStringLiteral("Norvi ID"));
    QCOMPARE(rig.notifier.registration->appId, QStringLiteral("Norvi.NorviID"));
    // The value itself is left open here; the check is that the registration carries one.
    QVERIFY(!rig.notifier.registration->activatorGuid.isEmpty());
    QCOMPARE(rig.notifier.registration->channelName, channel);

    // Init asks the window for one thing, to pass close requests to the service instead of
    // closing. desktopHooks relies on this.
    QCOMPARE(rig.window.calls, QStringList{QStringLiteral("intercept on")});
    // The order is part of the check: the icon, tooltip and menu are in place before the icon is
    // shown.
    QCOMPARE(rig.tray.calls, (QStringList{"setIcon", "setToolTip", "setMenu", "show"}));
    QCOMPARE(rig.tray.iconPath, rig.dir.filePath(QStringLiteral("tray.ico")));
    QCOMPARE(rig.tray.toolTip, QStringLiteral("Norvi ID"));
    QCOMPARE(rig.tray.menu.size(), 4);
    QCOMPARE(rig.tray.menu.at(0).key, QStringLiteral("open"));
    QCOMPARE(rig.tray.menu.at(0).label, openLabel);
    QCOMPARE(rig.tray.menu.at(1).key, QStringLiteral("reconnect"));
    QCOMPARE(rig.tray.menu.at(1).label, reconnectLabel);
    // The separator counts as a menu entry, hence a size of 4 for three actions. It is disabled as
    // well, so it cannot be chosen.
    QVERIFY(rig.tray.menu.at(2).separator);
    QVERIFY(!rig.tray.menu.at(2).enabled);
    QCOMPARE(rig.tray.menu.at(3).key, QStringLiteral("exit"));
    QCOMPARE(rig.tray.menu.at(3).label, exitLabel);
    // startWithWindows is on by default.
    QVERIFY(rig.autostart.enabled);

    // Copies taken after the first init; one more call made by the second init would make the
    // lists differ.
    const QStringList notifierCalls = rig.notifier.calls;
    const QStringList trayCalls = rig.tray.calls;
    const QStringList autostartCalls = rig.autostart.calls;
    runToEnd(service.init());
    QCOMPARE(rig.notifier.calls, notifierCalls);
    QCOMPARE(rig.tray.calls, trayCalls);
    QCOMPARE(rig.autostart.calls, autostartCalls);

    // One subscription: an event is acted on once.
    rig.event(QStringLiteral("recovery.started"));
    QCOMPARE(rig.notifier.posted.size(), 1);
}

// A failing part costs its own readiness flag and leaves the others alone. The window is the
// exception: the tray depends on it. The fault names are also the keys by which the test below
// decides what to break.
void TestBackgroundService::initSurvivesFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("notificationsReady");
    QTest::addColumn<bool>("trayReady");
    QTest::addColumn<QStringList>("trayCalls");

    const QStringList all{"setIcon", "setToolTip", "setMenu", "show"};
    QTest::newRow("notifier refuses") << "notifier refuses" << false << true << all;
    QTest::newRow("no notifier") << "no notifier" << false << true << all;
    // The first setter fails, so setIcon is the last call made and the tray is given up there.
    QTest::newRow("tray setters fail") << "tray setters fail" << true << false << QStringList{"setIcon"};
    // Here the setters succeed and show is attempted, so the four calls are recorded although the
    // tray does not become ready.
    QTest::newRow("tray cannot show") << "tray cannot show" << true << false << all;
    QTest::newRow("no tray") << "no tray" << true << false << QStringList();
    // Without a window the tray is not touched at all, though the tray fake itself works. The next
    // row gives the same result for a missing window control.
    QTest::newRow("window gone") << "window gone" << true << false << QStringList();
    QTest::newRow("no window") << "no window" << true << false << QStringList();
    // The autostart entry has no part in either readiness flag, so these last two rows look like
    // an undisturbed start.
    QTest::newRow("autostart unreadable") << "autostart unreadable" << true << true << all;
    QTest::newRow("no autostart") << "no autostart" << true << true << all;
}

// Breaks one part in one of two ways: a flag on the fake makes its calls fail, while a null
// pointer in the copied services means that the service has no such part. In the second case the
// rig's own fake still exists and shows that nobody called it.
void TestBackgroundService::initSurvivesFailures()
{
    QFETCH(QString, fault);
    QFETCH(bool, notificationsReady);
    QFETCH(bool, trayReady);
    QFETCH(QStringList, trayCalls);

    Rig rig;
    BackgroundService::Services services = rig.services();
    if (fault == QLatin1String("notifier refuses"))
        rig.notifier.failInitialize = true;
    else if (fault == QLatin1String("no notifier"))
        services.notifier = nullptr;
    else if (fault == QLatin1String("tray setters fail"))
        rig.tray.failSetters = true;
    else if (fault == QLatin1String("tray cannot show"))
        rig.tray.failShow = true;
    else if (fault == QLatin1String("no tray"))
        services.tray = nullptr;
    else if (fault == QLatin1String("window gone"))
        rig.window.noWindow = true;
    else if (fault == QLatin1String("no window"))
        services.window = nullptr;
    else if (fault == QLatin1String("autostart unreadable"))
        rig.autostart.failQuery = true;
    else if (fault == QLatin1String("no autostart"))
        services.autostart = nullptr;

    BackgroundService &service = rig.start(services);
    QVERIFY(service.isStarted());
    QCOMPARE(service.notificationsReady(), notificationsReady);
    QCOMPARE(service.trayReady(), trayReady);
    QCOMPARE(rig.tray.calls, trayCalls);

    // Whatever failed, the realtime subscription was made and exit still closes the window.
    rig.setWindow(WindowState::hidden);
    // Recovery is used as the probe because it is posted whatever the window's state, so the count
    // depends on the notifier alone.
    rig.event(QStringLiteral("recovery.started"));
    QCOMPARE(rig.notifier.posted.size(), notificationsReady ? 1 : 0);
    service.exit();
    // An icon that was not brought up is not removed either: remove is expected exactly where the
    // tray was ready.
    QCOMPARE(rig.tray.calls.contains(QStringLiteral("remove")), trayReady);
    // Closing can be observed where there is a window to close; in the two window rows the fake
    // stays untouched, and exit() must still get through.
    QCOMPARE(rig.window.closed, fault != QLatin1String("window gone") && fault != QLatin1String("no window"));
}

// The rows pair a window state with an expiry. The timeout is the time left until then: 1500 ms
// left gives 1500. With nothing left there is no timeout, but the notification is posted all the
// same.
void TestBackgroundService::approvalNotification_data()
{
    QTest::addColumn<WindowState>("window");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("product");
    QTest::addColumn<qint64>("expiresInMs");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<qint64>("timeoutMs"); // -1: none

    const QByteArray en = R"({"locale":"en"})";
    const QByteArray ru = R"({"locale":"ru"})";
    const QString question = QStringLiteral("Is this you signing in?");
    QTest::newRow("hidden in the tray") << WindowState::hidden << en << "NorviMail" << qint64(90000) << true
                                        << question << "Firefox on Linux · NorviMail" << qint64(90000);
    QTest::newRow("minimised") << WindowState::minimised << en << QString() << qint64(1500) << true
                               << question << "Firefox on Linux" << qint64(1500);
    QTest::newRow("behind another window")
        << WindowState::unfocused << ru << "NorviVPN" << qint64(60000) << true << "Это вы входите?"
        << "Firefox on Linux · NorviVPN" << qint64(60000);
    QTest::newRow("already expired") << WindowState::hidden << en << QString() << qint64(-5000) << true
                                     << question << "Firefox on Linux" << qint64(-1);
    // The boundary: exactly 0 ms left is treated as expired and gives no timeout, not a timeout of
    // zero.
    QTest::newRow("expires this moment") << WindowState::hidden << en << QString() << qint64(0) << true
                                         << question << "Firefox on Linux" << qint64(-1);
    // The user is already looking at the window, so nothing is posted; the title, body and timeout
    // of this row are not compared.
    QTest::newRow("in front") << WindowState::focused << en << "NorviMail" << qint64(90000) << false
                              << QString() << QString() << qint64(-1);
}

// Checks both halves of notifyApproval: the notification, posted unless the window is in front,
// and the window, which ends up in front in every row.
void TestBackgroundService::approvalNotification()
{
    QFETCH(WindowState, window);
    QFETCH(QByteArray, settings);
    QFETCH(QString, product);
    QFETCH(qint64, expiresInMs);
    QFETCH(bool, shown);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(qint64, timeoutMs);

    Rig rig(settings);
    BackgroundService &service = rig.start();
    rig.setWindow(window);
    // Drops what init recorded, so that a "restore" found below comes from notifyApproval.
    rig.window.calls.clear();

    Approval approval;
    approval.id = QStringLiteral("ap-17");
    approval.clientName = QStringLiteral("Firefox on Linux");
    // An approval without a product leaves the field unset, and the body is then the client name
    // alone, without the dot between the two.
    if (!product.isEmpty())
        approval.product = ProductRef{product};
    // Lies in the past, so that a timeout counted from the creation would show: with 90000 ms left
    // it would be 100000.
    approval.createdAt = rig.clock.now().addSecs(-10);
    // Given in UTC whatever zone the clock's time carries; the time left has to be the distance
    // between two instants, not between two wall-clock readings.
    approval.expiresAt = rig.clock.now().toUTC().addMSecs(expiresInMs);
    runToEnd(service.notifyApproval(approval));

    QCOMPARE(rig.notifier.posted.size(), shown ? 1 : 0);
    if (shown) {
        const Notification &n = rig.notifier.posted.at(0);
        // An approval's number comes from the bare id, while its payload has the "approval:"
        // prefix. For recovery-help requests the prefixed text serves as both.
        QCOMPARE(n.id, BackgroundService::idOf(QStringLiteral("ap-17")));
        QCOMPARE(n.payload, QStringLiteral("approval:ap-17"));
        QCOMPARE(n.title, title);
        QCOMPARE(n.body, body);
        // The -1 of the data rows means that no timeout may be set; zero or more means that one
        // must be.
        QCOMPARE(n.timeout.has_value(), timeoutMs >= 0);
        if (n.timeout)
            QCOMPARE(qint64(n.timeout->count()), timeoutMs);
        QVERIFY(service.shownIds().contains(n.id));
    }
    // In every case the window ends up restored, shown and focused.
    QVERIFY(rig.windowInFront());
    QCOMPARE(rig.window.calls.contains(QStringLiteral("restore")), window == WindowState::minimised);
}

// A click brings the window up whatever its payload, even one the service does not know. An
// activation token that comes with the click is passed on to the window, and without one the
// window gets an empty token.
void TestBackgroundService::notificationClickBringsWindowToFront()
{
    Rig rig;
    rig.start();
    rig.setWindow(WindowState::minimised);
    rig.notifier.click(QStringLiteral("assist:r1"));
    QVERIFY(rig.windowInFront());
    QCOMPARE(rig.window.lastActivationToken, QString());

    // The server's token for the click is what lets the window come forward on Wayland.
    rig.setWindow(WindowState::hidden);
    rig.notifier.click(QStringLiteral("something unexpected"), QStringLiteral("token-for-click"));
    QVERIFY(rig.windowInFront());
    QCOMPARE(rig.window.lastActivationToken, QStringLiteral("token-for-click"));
}

// Follows requests through the pause, the skipping of answered ones and the memory of what was
// announced. That memory is by request, not by event: later assist.new events with the same inbox
// post nothing.
void TestBackgroundService::assistAnnouncedOncePerRequest()
{
    Rig rig;
    BackgroundService &service = rig.start();
    rig.setWindow(WindowState::hidden);
    // Of the three, r2 is already answered, so two notifications are expected: r1 and r3.
    rig.assists = {assist("r1", "Anna"), assist("r2", "Boris", true), assist("r3", "Vera")};

    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(500ms);
    rig.event(QStringLiteral("assist.new"));
    // The pause lets the session's own refresh land first.
    rig.clock.advance(1499ms);
    QVERIFY(rig.notifier.posted.isEmpty());
    rig.clock.advance(1ms);
    QCOMPARE(rig.notifier.posted.size(), 2);
    // Goes on to 3000 ms, well past a full two seconds from the second event, to show that this
    // event repeats nothing.
    rig.clock.advance(1s);
    QCOMPARE(rig.notifier.posted.size(), 2);

    const Notification &first = rig.notifier.posted.at(0);
    QCOMPARE(first.title, QStringLiteral("A request to help restore access"));
    QCOMPARE(first.body, QStringLiteral("Anna asks you to confirm a recovery"));
    QCOMPARE(first.payload, QStringLiteral("assist:r1"));
    QCOMPARE(first.id, BackgroundService::idOf(QStringLiteral("assist:r1")));
    QCOMPARE(rig.notifier.posted.at(1).payload, QStringLiteral("assist:r3"));
    QVERIFY(!service.shownIds().contains(BackgroundService::idOf(QStringLiteral("assist:r2"))));

    // A request announced while the window was in front counts as announced.
    rig.assists << assist("r4", "Gleb");
    // With the window in front, r4 is noted in shownIds without being posted. Hiding the window
    // and sending the event again must not bring it up late.
    rig.setWindow(WindowState::focused);
    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(2s);
    QCOMPARE(rig.notifier.posted.size(), 2);
    QVERIFY(service.shownIds().contains(BackgroundService::idOf(QStringLiteral("assist:r4"))));
    rig.setWindow(WindowState::hidden);
    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(2s);
    QCOMPARE(rig.notifier.posted.size(), 2);
}

// One approval.closed withdraws the sign-in, recovery-help and recovery notifications alike and
// forgets their ids. Forgetting them is what lets a request still unanswered be announced again,
// as the end of the test shows.
void TestBackgroundService::approvalClosedWithdrawsEverything()
{
    Rig rig;
    BackgroundService &service = rig.start();
    rig.setWindow(WindowState::hidden);
    rig.assists = {assist("r1", "Anna")};

    Approval approval;
    approval.id = QStringLiteral("ap-1");
    approval.clientName = QStringLiteral("Chrome");
    approval.expiresAt = rig.clock.now().addSecs(60);
    runToEnd(service.notifyApproval(approval));
    // notifyApproval has just brought the window to the front. Left there, the recovery-help
    // request would be noted without a notification, and two would be shown instead of three.
    rig.setWindow(WindowState::hidden);
    rig.event(QStringLiteral("recovery.started"));
    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(2s);
    QCOMPARE(rig.notifier.shown.size(), 3);

    rig.event(QStringLiteral("approval.closed"));
    QVERIFY(rig.notifier.shown.isEmpty());
    QVERIFY(service.shownIds().isEmpty());
    // Both lists are sorted, as the order in which the notifications are withdrawn does not
    // matter, just that each is withdrawn once.
    QStringList cancels = rig.notifier.calls.filter(QStringLiteral("cancel "));
    cancels.sort();
    QStringList expected{
        QStringLiteral("cancel %1").arg(BackgroundService::idOf(QStringLiteral("ap-1"))),
        QStringLiteral("cancel %1").arg(BackgroundService::idOf(QStringLiteral("assist:r1"))),
        QStringLiteral("cancel %1").arg(BackgroundService::idOf(QStringLiteral("recovery.started")))};
    expected.sort();
    QCOMPARE(cancels, expected);

    // The same unanswered request is announced again after the clearing.
    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(2s);
    QCOMPARE(rig.notifier.shown.keys(), QList{BackgroundService::idOf(QStringLiteral("assist:r1"))});
}

// Several sign-in requests waiting make one notification that counts them, replaced in place as
// the count changes, naming the request again once one is left, withdrawn when none is.
void TestBackgroundService::waitingRequestsShareOneNotification()
{
    Rig rig;
    BackgroundService &service = rig.start();
    rig.setWindow(WindowState::hidden);
    // Expiry is counted from the clock's present time. The clock is not moved in this test, so the
    // seconds given stay the time left.
    const auto request = [&](const QString &id, const QString &client, int expiresIn) {
        Approval approval;
        approval.id = id;
        approval.clientName = client;
        approval.expiresAt = rig.clock.now().addSecs(expiresIn);
        return approval;
    };
    // The caller supplies the words for the group. They are used while two or more requests wait;
    // with a single one left, the notification is built from the request itself.
    const auto waiting = [&](QList<Approval> list) {
        service.setWaitingApprovals(list, QStringLiteral("%1 waiting").arg(list.size()),
                                    QStringLiteral("Block them"));
    };
    const Approval a1 = request("ap-1", "Chrome", 60);
    // Expires last although it is neither first nor last in the list, so the group's 62 seconds
    // must come from the latest expiry, not from a position: the largest of 60, 62 and 61.
    const Approval a2 = request("ap-2", "Firefox", 62);
    const Approval a3 = request("ap-3", "Edge", 61);
    // The number of the first request told. The group keeps it after ap-1 itself is gone, so the
    // system replaces one notification instead of stacking several.
    const int id = BackgroundService::idOf(QStringLiteral("ap-1"));

    // One waiting is told as the watch opens it, not before.
    waiting({a1});
    QVERIFY(rig.notifier.posted.isEmpty());
    runToEnd(service.notifyApproval(a1));
    // Telling a1 raised the window; it goes away again so that the following changes are told by
    // notification.
    rig.setWindow(WindowState::hidden);
    QCOMPARE(rig.notifier.shown.value(id).body, QStringLiteral("Chrome"));

    waiting({a1, a2});
    waiting({a1, a2, a3});
    QCOMPARE(rig.notifier.shown.keys(), QList{id});
    QCOMPARE(rig.notifier.shown.value(id).title, QStringLiteral("3 waiting"));
    QCOMPARE(rig.notifier.shown.value(id).body, QStringLiteral("Block them"));
    // Until the last of them expires.
    QCOMPARE(rig.notifier.shown.value(id).timeout, std::optional(std::chrono::milliseconds(62'000)));

    // One of them closed on the service: the others keep their notification.
    rig.event(QStringLiteral("approval.closed"));
    waiting({a2, a3});
    QCOMPARE(rig.notifier.shown.keys(), QList{id});
    QCOMPARE(rig.notifier.shown.value(id).title, QStringLiteral("2 waiting"));
    waiting({a3});
    QCOMPARE(rig.notifier.shown.value(id).title, QStringLiteral("Is this you signing in?"));
    QCOMPARE(rig.notifier.shown.value(id).body, QStringLiteral("Edge"));
    // The number is still that of ap-1, but the payload names the request that is left.
    QCOMPARE(rig.notifier.shown.value(id).payload, QStringLiteral("approval:ap-3"));
    // Looks back over what has been posted up to here, replaced notifications included: not one
    // used another number.
    for (const Notification &posted : std::as_const(rig.notifier.posted))
        QCOMPARE(posted.id, id);

    waiting({});
    QVERIFY(rig.notifier.shown.isEmpty());
    QVERIFY(!service.shownIds().contains(id));

    // New ones while the window is away are told at once as a group; the window coming to the
    // front takes the notification away.
    waiting({a1, a2});
    // Which number the new group takes is left open; the check is that there is one notification
    // for both.
    QCOMPARE(rig.notifier.shown.size(), 1);
    QCOMPARE(rig.notifier.shown.first().title, QStringLiteral("2 waiting"));
    rig.setWindow(WindowState::focused);
    waiting({a1, a2, a3});
    QVERIFY(rig.notifier.shown.isEmpty());
}

// The counterpart of approvalClosedWithdrawsEverything. When the notifier fails to cancel, the ids
// must stay, because the notifications may still be on screen.
void TestBackgroundService::failedWithdrawalKeepsIds()
{
    Rig rig;
    BackgroundService &service = rig.start();
    rig.setWindow(WindowState::hidden);
    rig.assists = {assist("r1", "Anna")};
    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(2s);
    rig.event(QStringLiteral("recovery.started"));
    const QSet<int> before = service.shownIds();
    QCOMPARE(before.size(), 2);

    rig.notifier.failCancel = true;
    rig.event(QStringLiteral("approval.closed"));
    QCOMPARE(service.shownIds(), before);
    rig.event(QStringLiteral("assist.new"));
    rig.clock.advance(2s);
    // The two are those posted before the failure. Since r1 still counts as announced, the last
    // assist.new does not add a third.
    QCOMPARE(rig.notifier.posted.size(), 2);
}

// The first row has the window in front, where sign-in and recovery-help requests post nothing;
// the start of a recovery is posted there too.
void TestBackgroundService::recoveryStartedWhateverTheWindow_data()
{
    QTest::addColumn<WindowState>("window");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    const QString enTitle = QStringLiteral("Recovery of your account has started");
    const QString enBody = QStringLiteral("If this is not you, open Norvi ID and cancel the recovery.");
    QTest::newRow("in front") << WindowState::focused << QByteArray(R"({"locale":"en"})") << enTitle
                              << enBody;
    QTest::newRow("hidden") << WindowState::hidden << QByteArray(R"({"locale":"en"})") << enTitle << enBody;
    QTest::newRow("russian") << WindowState::hidden << QByteArray(R"({"locale":"ru"})")
                             << "Начато восстановление вашего аккаунта"
                             << "Если это не вы, откройте Norvi ID и отмените восстановление.";
}

void TestBackgroundService::recoveryStartedWhateverTheWindow()
{
    QFETCH(WindowState, window);
    QFETCH(QByteArray, settings);
    QFETCH(QString, title);
    QFETCH(QString, body);

    Rig rig(settings);
    rig.start();
    rig.setWindow(window);
    rig.event(QStringLiteral("recovery.started"));
    QCOMPARE(rig.notifier.posted.size(), 1);
    const Notification &n = rig.notifier.posted.at(0);
    QCOMPARE(n.title, title);
    QCOMPARE(n.body, body);
    QCOMPARE(n.payload, QStringLiteral("recovery"));
    QCOMPARE(n.id, BackgroundService::idOf(QStringLiteral("recovery.started")));
    // Unlike a sign-in request, it is given no timeout, so a user who is away can still find it
    // later.
    QVERIFY(!n.timeout);
}

// With registration refused, the service does not try to show anything, neither for the approval
// nor for the recovery, but notifyApproval still raises the window. The sign-in question thus
// reaches the user without notifications.
void TestBackgroundService::withoutNotificationsTheWindowStillComesUp()
{
    Rig rig;
    rig.notifier.failInitialize = true;
    BackgroundService &service = rig.start();
    rig.setWindow(WindowState::hidden);

    Approval approval;
    approval.id = QStringLiteral("ap-2");
    approval.expiresAt = rig.clock.now().addSecs(60);
    runToEnd(service.notifyApproval(approval));
    rig.event(QStringLiteral("recovery.started"));
    QVERIFY(rig.notifier.calls.filter(QStringLiteral("show")).isEmpty());
    QVERIFY(rig.windowInFront());
}

// Covers two degrees of a missing session: none at all, where the events of the rig's realtime
// reach nobody, and one with events but no way to read the inbox. The tray is set up even without
// a session.
void TestBackgroundService::withoutSessionNothingIsFollowed()
{
    Rig rig;
    BackgroundService::Services services = rig.services();
    // A link to no session.
    services.session = sessionLinkOf(nullptr);
    BackgroundService &service = rig.start(services);
    QVERIFY(service.trayReady());
    rig.setWindow(WindowState::hidden);
    rig.event(QStringLiteral("recovery.started"));
    rig.event(QStringLiteral("assist.new"));
    // Longer than the two seconds after which assistAnnouncedOncePerRequest sees its
    // notifications, so an announcement still pending would have appeared.
    rig.clock.advance(5s);
    QVERIFY(rig.notifier.posted.isEmpty());

    // A session whose inbox cannot be read announces nothing and breaks nothing.
    Rig other;
    // Taken anew from the second rig, since the old set points to the fakes of the first.
    services = other.services();
    // Leaves the link without a function to call, so the service has to notice that before it
    // reads the inbox.
    services.session.assists = {};
    other.start(services);
    other.setWindow(WindowState::hidden);
    other.event(QStringLiteral("assist.new"));
    other.clock.advance(5s);
    QVERIFY(other.notifier.posted.isEmpty());
}

// Here the real Realtime is started, and its token request fails. The tooltip must follow its
// state, a change of language and the loss of the network, each without a call from the test to
// refresh it.
void TestBackgroundService::toolTipFollowsTheConnection()
{
    Rig rig;
    rig.start();
    QCOMPARE(rig.tray.toolTip, QStringLiteral("Norvi ID"));

    rig.realtime.start();
    QTRY_COMPARE(rig.realtime.state(), Realtime::State::waiting);
    // Taken from Realtime itself instead of being computed, as the length of the back-off is its
    // own affair. The tooltip shows the time in the local zone.
    const QString next = rig.realtime.nextAttempt().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    QCOMPARE(rig.tray.toolTip,
             QStringLiteral("Norvi ID · Offline: the service cannot be reached · next attempt at ") + next);

    // The tray's "Reconnect now" tries at once, without waiting out the back-off.
    const int asked = rig.tokensAsked;
    rig.tray.choose(QStringLiteral("reconnect"));
    // Exactly one more request: the attempt is made at once, and choosing the entry does not start
    // two.
    QCOMPARE(rig.tokensAsked, asked + 1);

    rig.realtime.setNetworkDown(true);
    QCOMPARE(rig.tray.toolTip, QStringLiteral("Norvi ID · Offline: no network"));
    // The connection has not changed here, so the new text comes from the change of language
    // alone.
    rig.settings.setLocale(QStringLiteral("ru"));
    QCOMPARE(rig.tray.toolTip, QStringLiteral("Norvi ID · Нет связи: нет сети"));
    // Nothing is tried from the tray while there is no network either.
    rig.tray.choose(QStringLiteral("reconnect"));
    QCOMPARE(rig.tokensAsked, asked + 1);
}

// Each row is one way for the user to reach the service from the desktop. The instantRequests
// setting decides what closing the window means: on, it hides to the tray; off, it ends the
// program.
void TestBackgroundService::desktopHooks_data()
{
    QTest::addColumn<bool>("instantRequests");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<bool>("inFront");

    QTest::newRow("close hides to the tray") << true << "close" << false << false;
    QTest::newRow("close exits when asked to") << false << "close" << true << false;
    QTest::newRow("left click on the icon") << true << "click" << false << true;
    QTest::newRow("menu: open") << true << "open" << false << true;
    QTest::newRow("menu: exit") << true << "exit" << true << false;
    // A key the menu does not have must neither raise the window nor exit.
    QTest::newRow("menu: unknown key") << true << "other" << false << false;
}

void TestBackgroundService::desktopHooks()
{
    QFETCH(bool, instantRequests);
    QFETCH(QString, action);
    QFETCH(bool, exits);
    QFETCH(bool, inFront);

    Rig rig(instantRequests ? R"({"locale":"en","instantRequests":true})"
                            : R"({"locale":"en","instantRequests":false})");
    BackgroundService &service = rig.start();
    QSignalSpy exited(&service, &BackgroundService::exited);
    // The window is put away first, so being in front afterwards shows that the click or menu
    // entry raised it. For a close it is left as the rig made it.
    if (action != QLatin1String("close"))
        rig.setWindow(WindowState::hidden);

    if (action == QLatin1String("close"))
        rig.window.requestClose();
    else if (action == QLatin1String("click"))
        rig.tray.leftClick();
    else
        rig.tray.choose(action);

    QCOMPARE(exited.size(), exits ? 1 : 0);
    QCOMPARE(rig.window.closed, exits);
    QCOMPARE(rig.tray.calls.contains(QStringLiteral("remove")), exits);
    QCOMPARE(rig.tray.isShown(), !exits);
    QCOMPARE(rig.windowInFront(), inFront);
    // Interception has to be off by the time of the exit, or the program's own close would come
    // back to the service as one more request.
    if (exits)
        QVERIFY(!rig.window.intercepted);
    if (action == QLatin1String("close") && !exits) {
        QVERIFY(!rig.window.visible);
        QVERIFY(rig.window.intercepted);
        // Opened again from the tray.
        rig.tray.choose(QStringLiteral("open"));
        QVERIFY(rig.windowInFront());
    }
}

// Hiding makes sense where an icon can bring the window back. The column hidden gives that answer
// for each state of the tray; elsewhere the window is minimised instead.
void TestBackgroundService::closeHidesOnlyToALiveTray_data()
{
    QTest::addColumn<QString>("tray");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("host holds the icon") << "host" << true;
    QTest::newRow("no host yet") << "no host" << false;
    QTest::newRow("host quit after start") << "host quit" << false;
    QTest::newRow("host came late") << "host came late" << true;
    QTest::newRow("icon cannot be shown") << "cannot show" << false;
    QTest::newRow("no tray at all") << "no tray" << false;
}

// Applies some states before the start and others after it, since the host of the icons can come
// and go while the program runs. What counts is whether it is there at the moment of the close.
void TestBackgroundService::closeHidesOnlyToALiveTray()
{
    QFETCH(QString, tray);
    QFETCH(bool, hidden);

    Rig rig(R"({"locale":"en","instantRequests":true})");
    BackgroundService::Services services = rig.services();
    if (tray == QLatin1String("no host") || tray == QLatin1String("host came late"))
        rig.tray.setHostAvailable(false);
    else if (tray == QLatin1String("cannot show"))
        rig.tray.failShow = true;
    else if (tray == QLatin1String("no tray"))
        services.tray = nullptr;
    BackgroundService &service = rig.start(services);
    // The tray counts as ready only while a host really holds the icon.
    QCOMPARE(service.trayReady(), tray == QLatin1String("host") || tray == QLatin1String("host quit"));
    if (tray == QLatin1String("host quit"))
        rig.tray.setHostAvailable(false);
    else if (tray == QLatin1String("host came late"))
        rig.tray.setHostAvailable(true);
    // After the change, readiness and the expected hiding agree in every row, which ties the
    // choice made on close to trayReady().
    QCOMPARE(service.trayReady(), hidden);

    // Removes the calls made by init, so the comparison below can demand a single call, hide or
    // minimise.
    rig.window.calls.clear();
    rig.window.requestClose();
    // With instantRequests on, a close does not end the program even without a tray, and the next
    // close is still intercepted.
    QVERIFY(!rig.window.closed);
    QVERIFY(rig.window.intercepted);
    if (hidden) {
        QCOMPARE(rig.window.calls, QStringList{QStringLiteral("hide")});
        QVERIFY(!rig.window.visible);
    } else {
        // On the taskbar: still there for the user to find.
        QCOMPARE(rig.window.calls, QStringList{QStringLiteral("minimise")});
        QVERIFY(rig.window.visible);
        QVERIFY(rig.window.minimised);
    }

    // From either place a sign-in request brings it to the front.
    runToEnd(service.bringToFront());
    QVERIFY(rig.windowInFront());
}

// The column writes counts creations and removals together. An entry that already agrees with the
// setting is left alone, so the second and fourth rows expect none.
void TestBackgroundService::autostart_data()
{
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("entryBefore");
    QTest::addColumn<int>("writes");

    QTest::newRow("on, no entry: created") << true << false << 1;
    QTest::newRow("on, entry there: left") << true << true << 0;
    QTest::newRow("off, entry there: removed") << false << true << 1;
    QTest::newRow("off, no entry: left") << false << false << 0;
}

// Starts from each combination of setting and entry, then applies the same setting again, turns it
// over, and finally lets the system refuse. In the first row the writes go 1, 1, 2.
void TestBackgroundService::autostart()
{
    QFETCH(bool, setting);
    QFETCH(bool, entryBefore);
    QFETCH(int, writes);

    Rig rig(setting ? R"({"startWithWindows":true})" : R"({"startWithWindows":false})");
    rig.autostart.enabled = entryBefore;
    BackgroundService &service = rig.start();
    QCOMPARE(rig.autostart.enabled, setting);
    QCOMPARE(rig.autostart.writes, writes);

    runToEnd(service.applySettings());
    QCOMPARE(rig.autostart.enabled, setting);
    QCOMPARE(rig.autostart.writes, writes);

    // The account page turns the setting over and applies it.
    rig.settings.setStartWithWindows(!setting);
    runToEnd(service.applySettings());
    QCOMPARE(rig.autostart.enabled, !setting);
    QCOMPARE(rig.autostart.writes, writes + 1);

    // A registry that refuses is no failure of the program.
    rig.autostart.failEnable = rig.autostart.failDisable = true;
    rig.settings.setStartWithWindows(setting);
    runToEnd(service.applySettings());
    QCOMPARE(rig.autostart.enabled, !setting);
}

// A first start, before any account exists, registers nothing; the enrolment does, and what is
// registered stays while the setting is on.
void TestBackgroundService::autostartWaitsForTheEnrolment()
{
    Rig rig(R"({"startWithWindows":true})");
    // Set before start(), because init already applies the autostart setting and would otherwise
    // create the entry.
    rig.enrolled = false;
    BackgroundService &service = rig.start();
    QVERIFY(!rig.autostart.enabled);
    QCOMPARE(rig.autostart.writes, 0);
    service.sessionChanged();
    runToEnd(service.applySettings());
    QVERIFY(!rig.autostart.enabled);
    QCOMPARE(rig.autostart.writes, 0);

    rig.enrolled = true;
    service.sessionChanged();
    // sessionChanged() hands back no task to run to its end, so the check waits for the entry to
    // appear.
    QTRY_VERIFY(rig.autostart.enabled);
    QCOMPARE(rig.autostart.writes, 1);
    // Later changes of the session write nothing more.
    const QStringList calls = rig.autostart.calls;
    service.sessionChanged();
    QCOMPARE(rig.autostart.calls, calls);

    // Signed out, the computer keeps its registration while the setting is on, and loses it
    // when the setting goes off.
    rig.enrolled = false;
    // Being without an account holds back a new entry but does not remove an existing one; removal
    // comes with the setting, a few lines on.
    runToEnd(service.applySettings());
    QVERIFY(rig.autostart.enabled);
    rig.settings.setStartWithWindows(false);
    runToEnd(service.applySettings());
    QVERIFY(!rig.autostart.enabled);
    // One creation at the enrolment and one removal when the setting went off.
    QCOMPARE(rig.autostart.writes, 2);

    // An entry left by an earlier enrolment stays on a start without an account.
    Rig again(R"({"startWithWindows":true})");
    again.enrolled = false;
    again.autostart.enabled = true;
    again.start();
    QVERIFY(again.autostart.enabled);
    QCOMPARE(again.autostart.writes, 0);
}

// The rows walk down the order of choice: the packaged icon copied into the data directory, then
// the one under the working directory, then the one beside the executable, then nothing. The
// second row shows that a packaged icon is no use if it cannot be copied.
void TestBackgroundService::trayIconPath_data()
{
    QTest::addColumn<bool>("resource");
    QTest::addColumn<bool>("dataDirWritable");
    QTest::addColumn<bool>("devIcon");
    QTest::addColumn<bool>("exeIcon");
    QTest::addColumn<QString>("expected"); // data, dev, exe or none

    QTest::newRow("packaged asset") << true << true << true << true << "data";
    QTest::newRow("data dir not writable") << true << false << true << true << "dev";
    QTest::newRow("no asset, development tree") << false << true << true << true << "dev";
    QTest::newRow("no asset, beside the executable") << false << true << false << true << "exe";
    QTest::newRow("nothing anywhere") << false << true << false << false << "none";
}

// Builds the three places under one temporary root and compares the path chosen. The icons for
// "dev" and "exe" hold just those letters, so a file there is picked because it exists, not for
// its content.
void TestBackgroundService::trayIconPath()
{
    QFETCH(bool, resource);
    QFETCH(bool, dataDirWritable);
    QFETCH(bool, devIcon);
    QFETCH(bool, exeIcon);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("data")) &&
            dir.mkpath(QStringLiteral("cwd/windows/runner/resources")) && dir.mkpath(QStringLiteral("exe")));
    const QString dataIcon = dir.filePath(QStringLiteral("data/tray.ico"));
    const QString devPath = dir.filePath(QStringLiteral("cwd/windows/runner/resources/app_icon.ico"));
    const QString exePath = dir.filePath(QStringLiteral("exe/app_icon.ico"));
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // A stale copy from an earlier run is overwritten.
    QVERIFY(write(dataIcon, "stale"));
    if (devIcon)
        QVERIFY(write(devPath, "dev"));
    if (exeIcon)
        QVERIFY(write(exePath, "exe"));

    TrayIconSources sources;
    sources.resource =
        resource ? QStringLiteral(":/assets/tray.ico") : QStringLiteral(":/assets/missing.ico");
    // The unwritable directory is a path below tray.ico, which is a plain file. Nothing can be
    // created there whatever the user's rights, whereas a permission bit might not stop an
    // administrator.
    sources.dataDir = dataDirWritable ? dir.filePath(QStringLiteral("data"))
                                      : dir.filePath(QStringLiteral("data/tray.ico/not-a-dir"));
    sources.workingDir = dir.filePath(QStringLiteral("cwd"));
    sources.executableDir = dir.filePath(QStringLiteral("exe"));

    const std::optional<QString> path = BackgroundService::trayIconPath(sources);
    if (expected == QLatin1String("none")) {
        QVERIFY(!path);
        // Ends the row here, as there is no path to dereference below.
        return;
    }
    QVERIFY(path);
    if (expected == QLatin1String("data")) {
        QCOMPARE(*path, dataIcon);
        QFile packaged(QStringLiteral(":/assets/tray.ico"));
        QFile copy(dataIcon);
        QVERIFY(packaged.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        const QByteArray bytes = packaged.readAll();
        // An icon file: reserved 0, type 1, at least one image.
        QVERIFY(bytes.startsWith(QByteArray("\0\0\1\0", 4)));
        QCOMPARE(copy.readAll(), bytes);
    } else {
        QCOMPARE(*path, expected == QLatin1String("dev") ? devPath : exePath);
    }
}

// The second row is the first with the "assist:" prefix, the pair that must stay apart. The others
// try a fixed word, an empty text and letters outside Latin-1.
void TestBackgroundService::idOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("approval id") << "6f2c0a4e-91d3-4b5e-a8f7-0c1d2e3f4a5b";
    QTest::newRow("assist payload") << "assist:6f2c0a4e-91d3-4b5e-a8f7-0c1d2e3f4a5b";
    QTest::newRow("recovery") << "recovery.started";
    QTest::newRow("empty") << "";
    QTest::newRow("cyrillic") << "запрос";
}

// A notification's number is worked out from its text, so that it can be found again for replacing
// or withdrawing without a stored table. That needs the same number for the same text, and one
// that stays within 0 to 2^30 - 1.
void TestBackgroundService::idOf()
{
    QFETCH(QString, text);
    const int id = BackgroundService::idOf(text);
    QVERIFY(id >= 0);
    QVERIFY(id < (1 << 30));
    QCOMPARE(BackgroundService::idOf(QString(text)), id);
    // The approval and the recovery-help request of the same id never share a notification.
    QVERIFY(BackgroundService::idOf(QStringLiteral("assist:") + text) != id);
}

// Runs under an application object without a GUI; the window and tray are fakes, and QTRY_COMPARE
// and QTRY_VERIFY need no more than its event loop.
QTEST_GUILESS_MAIN(TestBackgroundService)
#include "TestBackgroundService.moc"
