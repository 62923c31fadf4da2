#include "AppHarness.h"
#include "AppRoot.h"
#include "RunTask.h"
#include "dialogs/DialogHost.h"
#include "state/IdSession.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvi;
using namespace norvi::test;

namespace {
const QString kHandle = QStringLiteral("vera");
} // namespace

// Links to the program as the desktop opens them: the first launch with a link, a later launch
// handing its link to the running program, a malformed link, and a link on a computer that is in
// an account already. The steps build on each other in order. Also run on a Wayland compositor.
class TestLinkWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstLaunchWithALinkOpensPairingWithTheCode();
    void laterLaunchHandsItsLinkToTheRunningWindow();
    void malformedLinkChangesNothing();
    void theFilledCodeJoinsTheAccount();
    void enrolledComputerSaysSo();
    void cleanupTestCase() { m_app.reset(); }

private:
    // A fresh pairing of the account as the web account shows it: its link and its code.
    std::pair<QString, QString> newPairing();
    QString fieldText() const
    {
        return AppHarness::findIn(m_app->find(QStringLiteral("codeField")), QStringLiteral("field"))
            ->property("text")
            .toString();
    }
    static QString formatted(const QString &code) { return code.left(4) + u'-' + code.mid(4); }
    // norvi-id started again beside the program under test; its exit code, -1 when it hung.
    int launchAgain(const QStringList &arguments);

    std::unique_ptr<AppHarness> m_app;
};

void TestLinkWindow::initTestCase()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        QSKIP("needs an X server or a Wayland compositor (CTest starts an Xvfb for each test)");
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    QVERIFY(!m_app->server()
                 .control("POST", QStringLiteral("/accounts"),
                          ServerProcess::Json{{"handle", kHandle.toStdString()},
                                              {"displayName", "Vera"},
                                              {"locale", "en"},
                                              {"device", "Phone"}})
                 .is_null());
}

std::pair<QString, QString> TestLinkWindow::newPairing()
{
    const auto shown = m_app->server().control("POST", QStringLiteral("/accounts/%1/pairing").arg(kHandle));
    return {QString::fromStdString(shown.value("link", std::string())),
            QString::fromStdString(shown.value("code", std::string()))};
}

int TestLinkWindow::launchAgain(const QStringList &arguments)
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

void TestLinkWindow::firstLaunchWithALinkOpensPairingWithTheCode()
{
    const auto [link, code] = newPairing();
    QVERIFY(link.startsWith(QStringLiteral("norviid://pair?code=")));
    m_app->launch({link});
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(m_app->waitForShown(QStringLiteral("pairingScreen")));
    QCOMPARE(fieldText(), formatted(code));
    // Filled in, never sent: the user confirms with the button.
    QCOMPARE(m_app->home(), AppRoot::Home::Welcome);
    m_app->shoot(QStringLiteral("link-01-pairing"));
}

void TestLinkWindow::laterLaunchHandsItsLinkToTheRunningWindow()
{
    QQuickWindow *window = m_app->window();
    window->hide();
    QVERIFY(m_app->waitFor([&] { return !window->isVisible(); }));

    // Even a launch that asks for the background shows a link it carries.
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({QStringLiteral("--minimized"), link}), 0);
    QVERIFY(m_app->waitFor([&] { return window->isVisible(); }));
    QVERIFY(m_app->waitFor([&] { return fieldText() == formatted(code); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("pairingScreen")));
}

void TestLinkWindow::malformedLinkChangesNothing()
{
    const QString before = fieldText();
    QVERIFY(!before.isEmpty());
    for (const QString &bad :
         {QStringLiteral("norviid://pair?code=%3Cb%3E"), QStringLiteral("norviid://steal?code=AAAA"),
          QStringLiteral("norviid://pair?code=") + QString(5000, u'A'), QStringLiteral("norviid:\x01\x02")}) {
        QCOMPARE(launchAgain({bad}), 0);
    }
    // A last launch that does carry a link shows the earlier ones were all dealt with.
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(m_app->waitFor([&] { return fieldText() == formatted(code); }));
    QVERIFY(before != fieldText());
}

void TestLinkWindow::theFilledCodeJoinsTheAccount()
{
    m_app->click(m_app->find(QStringLiteral("signInButton")));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell, 15000));
    QCOMPARE(m_app->session()->me()->handle, kHandle);
}

void TestLinkWindow::enrolledComputerSaysSo()
{
    DialogHost *host = DialogHost::of(m_app->window()->contentItem());
    QVERIFY(host);
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(m_app->waitFor([&] { return host->toastShown(); }));
    QVERIFY2(host->toastText() == QStringLiteral("This computer is already in an account") ||
                 host->toastText() == QStringLiteral("Этот компьютер уже добавлен в аккаунт"),
             qPrintable(host->toastText()));
    QCOMPARE(m_app->home(), AppRoot::Home::Shell);
    QVERIFY(!m_app->find(QStringLiteral("pairingScreen")) ||
            !AppHarness::shown(m_app->find(QStringLiteral("pairingScreen"))));
    m_app->shoot(QStringLiteral("link-02-already-enrolled"));
}

int main(int argc, char *argv[])
{
    // The program's folders and buses are set before anything of Qt reads them.
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestLinkWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestLinkWindow.moc"
