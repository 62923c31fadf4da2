#include "AppHarness.h"
#include "AppRoot.h"
#include "DataProtectionBlob.h"
#include "IdNav.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "WindowHost.h"
#include "state/IdSession.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#ifdef Q_OS_WIN
#include "windows/UrlScheme.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>
#endif

using namespace norvi;
using namespace norvi::test;

namespace {
const QString kHandle = QStringLiteral("vera");

// The window host on a clock of the test's, counting its trims instead of making them; back on the
// system clock when it goes.
struct DrivenHost
{
    explicit DrivenHost(WindowHost *host)
        : host(host)
    {
        host->setClock(clock);
        host->setTrim([this] { ++trims; });
    }
    ~DrivenHost()
    {
        host->setClock(Clock::system());
        host->setTrim([] {});
    }
    DrivenHost(const DrivenHost &) = delete;
    DrivenHost &operator=(const DrivenHost &) = delete;

    WindowHost *host;
    ManualClock clock;
    int trims = 0;
};

} // namespace

// The program as a user meets it, in a real window against the reference service: the first
// start, a new account, the recovery key, the shell, sign-in requests decided by number, the
// window coming back from the tray, and a restart. The steps build on each other in order.
class TestAppWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstStartShowsWelcome();
    void createAccountShowsRecoveryKey();
    void confirmedRecoveryKeyOpensShell();
    void navigationFollowsWidth();
    void webSigninIsApprovedByNumber();
    void hiddenWindowComesBackForRequest();
    void floodOfRequestsIsBlockedAtOnce();
    void restartGoesFromSplashToShell();
    // Before the minimised start, whose request blocks further sign-ins from this address.
    void longHiddenWindowIsLetGo();
    void minimizedStartShowsNoWindow();
    void secondLaunchBringsTheWindowBack();
    void linkOpensThroughTheRegisteredKeys();
    void keyOutOfReachShowsItsOwnView();
    // Last: the service's clock moves on and stays ahead.
    void clockOffIsNamedOnTheOverview();
    void cleanupTestCase();

private:
    // A web sign-in to the account as a browser makes it; the service's answer.
    ServerProcess::Json webSignin(const QString &client);
    QString signinStatus(const QString &requestId);
    // norvi-id started again beside the program under test, with the same folders; its exit code,
    // or -1 when it did not end in time.
    int launchAgain(const QStringList &arguments);

    std::unique_ptr<AppHarness> m_app;
};

void TestAppWindow::initTestCase()
{
    // X (CTest starts an Xvfb for each test), a Wayland compositor (test_app_window_wayland) or Windows
    // (under Wine on Xvfb: scripts/check-windows).
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland") &&
        platform != QLatin1String("windows")) {
        QSKIP("needs an X server, a Wayland compositor or Windows (CTest starts an Xvfb for each test)");
    }
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
}

void TestAppWindow::cleanupTestCase()
{
    m_app.reset();
}

ServerProcess::Json TestAppWindow::webSignin(const QString &client)
{
    auto answer = m_app->server().control(
        "POST", QStringLiteral("/accounts/%1/signin").arg(kHandle),
        ServerProcess::Json{{"clientName", client.toStdString()}, {"product", "mail"}});
    return answer.is_object() ? answer : ServerProcess::Json::object();
}

QString TestAppWindow::signinStatus(const QString &requestId)
{
    const auto answer = m_app->server().control("GET", QStringLiteral("/signin/") + requestId);
    return answer.is_object() ? QString::fromStdString(answer.value("status", std::string())) : QString();
}

int TestAppWindow::launchAgain(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(NORVI_APP_BIN), arguments);
    // This process keeps serving while it waits: the new launch talks to it.
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestAppWindow::firstStartShowsWelcome()
{
    m_app->launch();
    QQuickWindow *window = m_app->window();
    QVERIFY(window);
    // The window is on screen before the session has loaded, with its fixed options.
    QVERIFY(window->isVisible());
    QCOMPARE(window->title(), QStringLiteral("Norvi ID"));
    QCOMPARE(window->size(), QSize(1100, 760));
    QCOMPARE(window->minimumSize(), QSize(380, 600));
    QCOMPARE(window->color().rgba(), 0xFF0A0004u);
    // Under Wine the window takes longer to come up than the empty data directory to be read.
    if (!test::runsUnderWine()) {
        QCOMPARE(m_app->home(), AppRoot::Home::Splash);
    }

    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(m_app->waitForShown(QStringLiteral("createButton")));
    m_app->shoot(QStringLiteral("01-welcome"));
}

void TestAppWindow::createAccountShowsRecoveryKey()
{
    m_app->click(m_app->find(QStringLiteral("createButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("createAccountScreen")));
    QQuickItem *page = m_app->find(QStringLiteral("createAccountScreen"));
    // The page takes input once it has slid in.
    QVERIFY(
        m_app->waitFor([&] { return !m_app->find(QStringLiteral("pageStack"))->property("busy").toBool(); }));
    m_app->click(AppHarness::findIn(m_app->find(QStringLiteral("handleField")), QStringLiteral("field")));
    m_app->type(kHandle);
    m_app->click(AppHarness::findIn(m_app->find(QStringLiteral("nameField")), QStringLiteral("field")));
    m_app->type(QStringLiteral("Vera"));
    QObject *model = QQmlProperty::read(page, QStringLiteral("model")).value<QObject *>();
    QVERIFY(model);
    // The name is checked with the service after a pause in typing.
    const bool ready = m_app->waitFor([&] { return model->property("canSubmit").toBool(); });
    if (!ready) {
        m_app->shoot(QStringLiteral("02-create-account-stuck"));
    }
    QVERIFY2(ready, qPrintable(QStringLiteral("handle \"%1\", state %2, name \"%3\"")
                                   .arg(model->property("handleText").toString())
                                   .arg(model->property("handleState").toInt())
                                   .arg(model->property("displayName").toString())));
    QVERIFY(m_app->waitForShown(QStringLiteral("availableMark")));
    m_app->shoot(QStringLiteral("02-create-account"));
    m_app->click(AppHarness::findIn(page, QStringLiteral("createButton")));
    QVERIFY(m_app->waitForHome(AppRoot::Home::RecoveryKey));
    QVERIFY(m_app->session()->pendingRecoveryKey().has_value());
}

void TestAppWindow::confirmedRecoveryKeyOpensShell()
{
    QVERIFY(m_app->waitForShown(QStringLiteral("checkField")));
    m_app->shoot(QStringLiteral("04-recovery-key"));
    const QString key = m_app->session()->pendingRecoveryKey().value_or(QString());
    QVERIFY(key.size() > 4);
    m_app->click(m_app->find(QStringLiteral("checkField")));
    m_app->type(key.right(4));
    QQuickItem *done = m_app->find(QStringLiteral("doneButton"));
    QVERIFY(m_app->waitFor([&] { return done->isEnabled(); }));
    m_app->shoot(QStringLiteral("05-recovery-key-checked"));
    m_app->click(done);
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
    QVERIFY(!m_app->session()->pendingRecoveryKey().has_value());
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
}

void TestAppWindow::navigationFollowsWidth()
{
    QQuickWindow *window = m_app->window();
    QVERIFY(m_app->waitFor([&] { return m_app->root()->online(); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("connectionText")));
    m_app->shoot(QStringLiteral("06-shell"));

    window->resize(719, 760);
    QVERIFY(m_app->waitForShown(QStringLiteral("bottomBar")));
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("sideBar"))));
    m_app->click(m_app->find(QStringLiteral("barEntry_aliases")));
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_aliases")));

    window->resize(720, 760);
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("bottomBar"))));
    m_app->click(m_app->find(QStringLiteral("navEntry_overview")));
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_overview")));
    window->resize(1100, 760);
}

void TestAppWindow::webSigninIsApprovedByNumber()
{
    QElapsedTimer timer;
    timer.start();
    const auto request = webSignin(QStringLiteral("Firefox on Linux"));
    const QString id = QString::fromStdString(request.value("requestId", std::string()));
    const int number = request.value("number", 0);
    QVERIFY2(!id.isEmpty(), "the service made no sign-in request");

    QVERIFY(m_app->waitForShown(QStringLiteral("approvalScreen")));
    qInfo("the approval screen was on screen %lld ms after the request was made", qint64(timer.elapsed()));
    QVERIFY(m_app->waitForShown(QStringLiteral("number_%1").arg(number)));
    m_app->shoot(QStringLiteral("07-approval"));

    m_app->click(m_app->find(QStringLiteral("number_%1").arg(number)));
    QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
    m_app->shoot(QStringLiteral("08-approval-confirmed"));
    QCOMPARE(signinStatus(id), QStringLiteral("approved"));
    // The outcome closes itself and the shell is back.
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("approvalScreen")); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
}

void TestAppWindow::hiddenWindowComesBackForRequest()
{
    QQuickWindow *window = m_app->window();
    window->hide();
    QVERIFY(m_app->waitFor([&] { return !window->isVisible(); }));

    const auto request = webSignin(QStringLiteral("Chrome on Windows"));
    const QString id = QString::fromStdString(request.value("requestId", std::string()));
    const int number = request.value("number", 0);
    QVERIFY(!id.isEmpty());
    QVERIFY(m_app->waitFor([&] { return window->isVisible(); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalScreen")));

    // A number the browser does not show declines the sign-in.
    int wrong = 0;
    const auto numbers = request.value("numbers", ServerProcess::Json::array());
    for (const auto &n : numbers) {
        if (n.get<int>() != number) {
            wrong = n.get<int>();
        }
    }
    if (wrong == 0) {
        // The answer to a web request lists only the right number; any other one is wrong.
        wrong = number == 11 ? 12 : 11;
    }
    QQuickItem *button = m_app->find(QStringLiteral("number_%1").arg(wrong));
    if (button) {
        m_app->click(button);
        QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
        m_app->shoot(QStringLiteral("09-approval-declined"));
        QCOMPARE(signinStatus(id), QStringLiteral("denied"));
    }
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("approvalScreen")); }));
}

// Someone who knows the sign-in name sends five requests from five addresses: the approval screen
// names the flood above the request and blocks all five at once, and the overview names it after.
void TestAppWindow::floodOfRequestsIsBlockedAtOnce()
{
    QStringList ids;
    for (int i = 1; i <= 5; ++i) {
        const auto answer =
            m_app->server().control("POST", QStringLiteral("/accounts/%1/signin").arg(kHandle),
                                    ServerProcess::Json{{"clientName", "Firefox on Linux"},
                                                        {"product", "mail"},
                                                        {"ip", "198.51.100." + std::to_string(i)}});
        ids.append(QString::fromStdString(answer.value("requestId", std::string())));
        QVERIFY2(!ids.last().isEmpty(), "the service made no sign-in request");
    }
    QVERIFY(m_app->waitForShown(QStringLiteral("floodBanner")));
    const auto floodText = [&] {
        QQuickItem *notice = m_app->find(QStringLiteral("floodNotice"));
        return notice ? QQmlProperty::read(notice, QStringLiteral("message")).toString() : QString();
    };
    // The two requests of the steps before came within the ten minutes too.
    const bool counted =
        m_app->waitFor([&] { return floodText().startsWith(QLatin1String("7 sign-in requests in ")); });
    QVERIFY2(counted, qPrintable(floodText()));
    m_app->shoot(QStringLiteral("09b-flood"));

    m_app->click(m_app->find(QStringLiteral("blockAllButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
    for (const QString &id : std::as_const(ids))
        QCOMPARE(signinStatus(id), QStringLiteral("blocked"));
    // Nothing is left to open.
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("approvalScreen")); }));
    QVERIFY(m_app->session()->approvals().isEmpty());

    IdNav::instance().open(IdNav::Overview);
    QVERIFY(m_app->waitForShown(QStringLiteral("notice_flood")));
    m_app->shoot(QStringLiteral("09c-overview-flood"));
}

void TestAppWindow::restartGoesFromSplashToShell()
{
    const QString deviceFile = AppPaths::dataDir() + QStringLiteral("/device.bin");
    QVERIFY(QFile::exists(deviceFile));
#ifdef Q_OS_WIN
    // The device identity is sealed by the system's data protection for this user.
    QFile device(deviceFile);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const QByteArray sealed = device.readAll();
    QVERIFY2(test::isDataProtectionBlob(sealed), sealed.left(20).toHex().constData());
#endif
    m_app->quit();
    m_app->launch();
    // The splash first (it may already be fading out: reading a local identity is quick), then
    // the shell as soon as the identity has been read.
    QVERIFY(AppHarness::findIn(m_app->window()->contentItem(), QStringLiteral("splash")));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
    // The tab that was open before.
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_overview")));
    QVERIFY(m_app->waitFor([&] { return m_app->root()->online(); }));
    // The flood of a moment ago is still named: it was kept for the day.
    QVERIFY(m_app->waitForShown(QStringLiteral("notice_flood")));
    m_app->shoot(QStringLiteral("10-restart-shell"));
}

// The key is recorded as living in a keyring that is not on the bus this run: the window says so
// instead of offering onboarding, and a try once the key is back opens the shell.
void TestAppWindow::keyOutOfReachShowsItsOwnView()
{
#ifdef Q_OS_WIN
    QSKIP("the system's data protection has no key of the program's own to lose");
#endif
    m_app->quit();
    const QDir keyDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/NorviID"));
    const QString keyFile = keyDir.filePath(QStringLiteral("master.key"));
    const QString aside = keyDir.filePath(QStringLiteral("master.key.away"));
    const QString marker = keyDir.filePath(QStringLiteral("master.key.keyring"));
    QVERIFY(QFile::rename(keyFile, aside));
    QFile markerFile(marker);
    QVERIFY(markerFile.open(QIODevice::WriteOnly));
    markerFile.close();

    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::KeyUnavailable));
    QVERIFY(m_app->waitForShown(QStringLiteral("keyRetryButton")));
    QQuickItem *retry = m_app->find(QStringLiteral("keyRetryButton"));
    QVERIFY(retry->hasActiveFocus());
    QCOMPARE(QQmlProperty(retry, QStringLiteral("Accessible.name"), qmlContext(retry)).read().toString(),
             QStringLiteral("Try again"));
    QCOMPARE(QQmlProperty::read(m_app->find(QStringLiteral("keyUnavailableTitle")), QStringLiteral("text"))
                 .toString(),
             QStringLiteral("The keyring is locked or not answering"));
    QVERIFY(!m_app->find(QStringLiteral("createButton")));
    m_app->shoot(QStringLiteral("11-key-unavailable"));
    // The stored identity is untouched.
    QVERIFY(QFile::exists(AppPaths::dataDir() + QStringLiteral("/device.bin")));

    QVERIFY(QFile::remove(marker));
    QVERIFY(QFile::rename(aside, keyFile));
    QTest::keyClick(m_app->window(), Qt::Key_Space);
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
}

// The service's clock moves five minutes ahead of this computer's: the overview says so once the
// next answer has brought the service's time.
void TestAppWindow::clockOffIsNamedOnTheOverview()
{
    m_app->server().control("POST", QStringLiteral("/clock/advance"), ServerProcess::Json{{"seconds", 300}});
    // A new overview page loads its data, and the answers carry the service's time.
    IdNav::instance().open(IdNav::Account);
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_account")));
    IdNav::instance().open(IdNav::Overview);
    QVERIFY(m_app->waitForShown(QStringLiteral("notice_clock")));
    QCOMPARE(
        QQmlProperty::read(m_app->find(QStringLiteral("notice_clock")), QStringLiteral("message")).toString(),
        QStringLiteral("Your computer's clock is 5 minutes slow. Sign-in requests still show the right "
                       "time here, but other programs may fail."));
    m_app->shoot(QStringLiteral("12-overview-clock"));
}

void TestAppWindow::minimizedStartShowsNoWindow()
{
    m_app->quit();
    m_app->launch({QStringLiteral("--minimized")});
    // Everything but the window comes up: the session, its realtime channel. Not even a hidden
    // window or its engine is made.
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
    QVERIFY(m_app->waitFor([&] { return m_app->root()->online(); }));
    QVERIFY(m_app->waitFor([&] { return m_app->root()->approvalWatch()->started(); }));
    QVERIFY(!m_app->window());

    // Once it has waited a while with no window, it gives back the memory it does not use, once.
    WindowHost *host = m_app->startup()->windowHost();
    QVERIFY(host->releasePending());
    DrivenHost driven(host);
    driven.clock.advance(host->releaseDelay() - std::chrono::seconds(1));
    QCOMPARE(driven.trims, 0);
    driven.clock.advance(std::chrono::seconds(2));
    QCOMPARE(driven.trims, 1);
    driven.clock.advance(host->releaseDelay() * 2);
    QCOMPARE(driven.trims, 1);
    QVERIFY(m_app->root()->online());

    // A sign-in request makes the window and brings it up; blocking it ends the request for good.
    const auto request = webSignin(QStringLiteral("Safari on macOS"));
    const QString id = QString::fromStdString(request.value("requestId", std::string()));
    QVERIFY(!id.isEmpty());
    QVERIFY(m_app->waitFor([&] { return m_app->window() && m_app->window()->isVisible(); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("reportButton")));
    m_app->click(m_app->find(QStringLiteral("reportButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->shoot(QStringLiteral("11-block-question"));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
    QCOMPARE(signinStatus(id), QStringLiteral("blocked"));
    // A window is there: nothing is trimmed while it is.
    QVERIFY(!host->releasePending());
    QCOMPARE(driven.trims, 1);
}

void TestAppWindow::secondLaunchBringsTheWindowBack()
{
    QQuickWindow *window = m_app->window();
    SingleInstance *instance = m_app->startup()->instance();
    QVERIFY(instance);
    QVERIFY(instance->isListening());
    QSignalSpy received(instance, &SingleInstance::messageReceived);
    window->hide();
    QVERIFY(m_app->waitFor([&] { return !window->isVisible(); }));

    // Started with the system while the program already runs: it hands over, ends, and the
    // window stays hidden.
    QCOMPARE(launchAgain({QStringLiteral("--minimized")}), 0);
    QCOMPARE(received.size(), 1);
    QVERIFY(!window->isVisible());

    // Started by the user: it ends at once and the running window comes to the front.
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(launchAgain({}), 0);
    QVERIFY2(elapsed.elapsed() < 15000, "the second launch did not end at once");
    QCOMPARE(received.size(), 2);
    QVERIFY(m_app->waitFor([&] { return window->isVisible(); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
    // Still the one program: its session stayed online throughout.
    QVERIFY(m_app->root()->online());
}

// A link from a web page reaches the running program the way Windows opens it: through the
// per-user keys of the norviid: scheme, as the program and its installer write them, which start
// norvi-id with the link; that launch hands the link over and ends.
void TestAppWindow::linkOpensThroughTheRegisteredKeys()
{
#ifndef Q_OS_WIN
    QSKIP("the Windows link keys; the desktop entry's link is walked in tests/ui/links");
#else
    SingleInstance *instance = m_app->startup()->instance();
    QVERIFY(instance);
    QList<InstanceMessage> messages;
    connect(instance, &SingleInstance::messageReceived, this,
            [&](const InstanceMessage &message) { messages.append(message); });
    const std::wstring program = QDir::toNativeSeparators(QStringLiteral(NORVI_APP_BIN)).toStdWString();
    // The program in this process is the test: the keys are made to name the real one.
    QVERIFY(win::registerUrlScheme(L"norviid", L"Norvi ID", program));
    const auto restore = qScopeGuard([] { win::unregisterUrlScheme(L"norviid"); });
    QCOMPARE(win::queryUrlScheme(L"norviid", L"\"" + program + L"\" \"%1\""), win::UrlSchemeState::Matches);

    const QString link = QStringLiteral("norviid://pair?code=ABCD-EFGH");
    const std::wstring target = link.toStdWString();
    // As a browser opens it: through the shell, which finds the scheme's keys. Wine's shell takes
    // a link of a scheme it does not know itself for a file name (ERROR_INVALID_NAME); there the
    // keys' command is run as the shell would run it, %1 replaced by the link.
    HANDLE process = nullptr;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        process = info.hProcess;
    } else {
        QVERIFY2(test::runsUnderWine(),
                 qPrintable(QStringLiteral("ShellExecuteEx failed: %1").arg(GetLastError())));
        std::wstring command(2048, L'\0');
        DWORD size = DWORD(command.size() * sizeof(wchar_t));
        QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\norviid\\shell\\open\\command", nullptr,
                              RRF_RT_REG_SZ, nullptr, command.data(), &size),
                 LSTATUS(ERROR_SUCCESS));
        command.resize(wcslen(command.c_str()));
        const auto at = command.find(L"%1");
        QVERIFY(at != std::wstring::npos);
        command.replace(at, 2, target);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        QVERIFY(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &started));
        CloseHandle(started.hThread);
        process = started.hProcess;
    }
    QVERIFY(process);
    const auto closeProcess = qScopeGuard([&] { CloseHandle(process); });
    // This process keeps serving while the launch talks to it.
    QVERIFY(m_app->waitFor([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 30000));
    DWORD code = 1;
    QVERIFY(GetExitCodeProcess(process, &code));
    QCOMPARE(code, DWORD(0));
    QVERIFY(m_app->waitFor([&] { return !messages.isEmpty(); }));
    QVERIFY2(messages.constLast().arguments.contains(link),
             qPrintable(messages.constLast().arguments.join(u' ')));
    QVERIFY(m_app->waitFor([&] { return m_app->window() && m_app->window()->isVisible(); }));
#endif
}

// A window hidden for minutes is let go with its engine; the program stays online, and a sign-in
// request makes a new window on the tab the user had open, without the pages pushed over it.
void TestAppWindow::longHiddenWindowIsLetGo()
{
    WindowHost *host = m_app->startup()->windowHost();
    DrivenHost driven(host);
    ManualClock &clock = driven.clock;
    const auto delay = host->releaseDelay();
    QQuickWindow *window = m_app->window();
    QVERIFY(window && window->isVisible());
    IdNav::instance().open(IdNav::Aliases);
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_aliases")));
    QObject *pages = m_app->find(QStringLiteral("shell"))->property("pages").value<QObject *>();
    QVERIFY(QMetaObject::invokeMethod(pages, "openSecurity"));
    QObject *stack = window->property("stack").value<QObject *>();
    QVERIFY(m_app->waitFor([&] { return stack->property("depth").toInt() == 2; }));

    // Shown again before the time is up, the window starts its wait anew when hidden once more.
    window->hide();
    clock.advance(delay - std::chrono::seconds(1));
    QCOMPARE(m_app->window(), window);
    window->show();
    window->hide();
    clock.advance(delay - std::chrono::seconds(1));
    QCOMPARE(m_app->window(), window);
    QSignalSpy released(host, &WindowHost::released);
    clock.advance(std::chrono::seconds(2));
    QCOMPARE(released.size(), 1);
    QVERIFY(!m_app->window());
    QVERIFY(m_app->root()->online());
    // Then it gives back the memory the window used.
    QVERIFY(m_app->waitFor([&] { return driven.trims == 1; }));

    QElapsedTimer timer;
    timer.start();
    const auto request = webSignin(QStringLiteral("Edge on Windows"));
    const QString id = QString::fromStdString(request.value("requestId", std::string()));
    const int number = request.value("number", 0);
    QVERIFY(!id.isEmpty());
    QVERIFY(m_app->waitFor([&] { return m_app->window() && m_app->window()->isVisible(); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalScreen")));
    qInfo("from no window to the approval screen in %lld ms", qint64(timer.elapsed()));
    QVERIFY(m_app->waitForShown(QStringLiteral("number_%1").arg(number)));
    m_app->click(m_app->find(QStringLiteral("number_%1").arg(number)));
    QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
    QCOMPARE(signinStatus(id), QStringLiteral("approved"));
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("approvalScreen")); }));

    // The tab is kept; the page pushed over it went with the old window.
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_aliases")));
    QCOMPARE(m_app->window()->property("stack").value<QObject *>()->property("depth").toInt(), 1);
    IdNav::instance().open(IdNav::Overview);
}

int main(int argc, char *argv[])
{
    // The program's folders and buses are set before anything of Qt reads them.
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestAppWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAppWindow.moc"
