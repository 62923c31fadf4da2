#include "AppHarness.h"
#include "AppRoot.h"
#include "InstanceMessage.h"
#include "LinkInbox.h"
#include "RunTask.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "dialogs/DialogHost.h"
#include "state/IdSession.h"
#include "support/AccessibleItems.h"

#include "system/AppSettings.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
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
// handing its link to the running program, a malformed link, a link with other arguments beside
// it, a link that arrives while the user is in the middle of something, and a link on a computer
// that is in an account already. The steps build on each other in order. Also run on a Wayland
// compositor.
class TestLinkWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstLaunchWithALinkOpensPairingWithTheCode();
    void laterLinkWaitsForTheOpenPage();
    void malformedLinkChangesNothing();
    void nothingIsTakenBesideALink_data();
    void nothingIsTakenBesideALink();
    void linkKeepsASigninWaitingForApproval();
    void linkKeepsAHalfTypedRecoveryKey();
    void theLinkedCodeJoinsOnceTheAccountIsConfirmed();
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
    bool pageSettled() const
    {
        QQuickItem *stack = m_app->find(QStringLiteral("pageStack"));
        return !stack || !stack->property("busy").toBool();
    }
    int depth() const { return m_app->find(QStringLiteral("pageStack"))->property("depth").toInt(); }
    // Back from the page on top; true once it has gone.
    bool goBack();
    // The window's toast says the link waits for the user; clearToast() first, before the launch.
    bool toldToWait() const;
    void clearToast() const
    {
        if (DialogHost *host = DialogHost::of(m_app->window()->contentItem()))
            host->hideToast();
    }
    // The pairing page a waiting link opens once the user is back on the welcome screen.
    bool pairingOpensWith(const QString &code);
    // norvi-id started again beside the program under test; its exit code, -1 when it hung. What
    // it wrote to stderr goes into `errors` when given.
    int launchAgain(const QStringList &arguments, QString *errors = nullptr,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    std::unique_ptr<AppHarness> m_app;
};

void TestLinkWindow::initTestCase()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        QSKIP("needs an X server or a Wayland compositor (CTest starts an Xvfb for each test)");
    AppSettings::instance().setLocale(QStringLiteral("en"));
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

int TestLinkWindow::launchAgain(const QStringList &arguments, QString *errors,
                                const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(NORVI_APP_BIN), arguments);
    // This process keeps serving while it waits: the new launch talks to it.
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool TestLinkWindow::goBack()
{
    QQuickItem *stack = m_app->find(QStringLiteral("pageStack"));
    if (depth() <= 1 || !m_app->waitFor([&] { return pageSettled(); }))
        return false;
    // The back control of the page on top, as the user presses it. The page is gone once another
    // is on top: a waiting link may open its page at once, so the depth alone does not show it.
    QPointer<QQuickItem> top = qvariant_cast<QQuickItem *>(stack->property("currentItem"));
    QQuickItem *back = AppHarness::findIn(top, QStringLiteral("backRow"));
    if (!back || !AppHarness::shown(back))
        return false;
    m_app->click(back);
    return m_app->waitFor([&] {
        return qvariant_cast<QQuickItem *>(stack->property("currentItem")) != top.data() && pageSettled();
    });
}

bool TestLinkWindow::toldToWait() const
{
    DialogHost *host = DialogHost::of(m_app->window()->contentItem());
    return host && m_app->waitFor([&] {
        return host->toastShown() &&
               host->toastText() ==
                   QStringLiteral("The link to add this device opens when you are back on the first screen.");
    });
}

bool TestLinkWindow::pairingOpensWith(const QString &code)
{
    return m_app->waitFor([&] {
        QQuickItem *screen = m_app->find(QStringLiteral("pairingScreen"));
        return screen && AppHarness::shown(screen) && depth() == 2 && fieldText() == formatted(code);
    });
}

void TestLinkWindow::firstLaunchWithALinkOpensPairingWithTheCode()
{
    const auto [link, code] = newPairing();
    QVERIFY(link.startsWith(QStringLiteral("norviid://pair?code=")));
    m_app->launch({link});
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(m_app->waitForShown(QStringLiteral("pairingScreen")));
    QCOMPARE(fieldText(), formatted(code));
    // Filled in and marked, never sent: the user checks the account first.
    QVERIFY(m_app->waitForShown(QStringLiteral("linkNotice")));
    QCOMPARE(m_app->find(QStringLiteral("linkNotice"))->property("message").toString(),
             QStringLiteral("This code came from a link. Check that it is your account."));
    QCOMPARE(m_app->find(QStringLiteral("signInButton"))->property("label").toString(),
             QStringLiteral("Check the account"));
    QCOMPARE(m_app->home(), AppRoot::Home::Welcome);
    m_app->shoot(QStringLiteral("link-01-pairing"));
}

void TestLinkWindow::laterLinkWaitsForTheOpenPage()
{
    QQuickWindow *window = m_app->window();
    window->hide();
    QVERIFY(m_app->waitFor([&] { return !window->isVisible(); }));

    // The page open from the first link is what the user has on screen: the new link brings the
    // window forward and waits until the user goes back.
    const QString before = fieldText();
    clearToast();
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(m_app->waitFor([&] { return window->isVisible(); }));
    QVERIFY(toldToWait());
    QCOMPARE(fieldText(), before);
    QCOMPARE(depth(), 2);
    m_app->shoot(QStringLiteral("link-02-waiting"));
    QVERIFY(goBack());
    QVERIFY(pairingOpensWith(code));
}

void TestLinkWindow::malformedLinkChangesNothing()
{
    const QString before = fieldText();
    QVERIFY(!before.isEmpty());
    clearToast();
    for (const QString &bad :
         {QStringLiteral("norviid://pair?code=%3Cb%3E"), QStringLiteral("norviid://steal?code=AAAA"),
          QStringLiteral("norviid://pair?code=") + QString(5000, u'A'), QStringLiteral("norviid:\x01\x02")}) {
        QCOMPARE(launchAgain({bad}), 0);
    }
    // A last launch that does carry a link shows the earlier ones were all dealt with.
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(toldToWait());
    QCOMPARE(fieldText(), before);
    QVERIFY(goBack());
    QVERIFY(pairingOpensWith(code));
}

void TestLinkWindow::nothingIsTakenBesideALink_data()
{
    QTest::addColumn<QStringList>("beside");
    QTest::addColumn<bool>("before");
    QTest::newRow("Qt's plugin path after the link") << QStringList{"-platformpluginpath"} << false;
    QTest::newRow("Qt's plugin path before the link") << QStringList{"-platformpluginpath"} << true;
    QTest::newRow("Qt's platform") << QStringList{"-platform", "offscreen"} << false;
    QTest::newRow("our own option") << QStringList{"--minimized"} << true;
}

// Qt's options and our own are refused beside a link: the launch says why and ends before the
// application object exists, so no plugin is looked for where the arguments point, and the
// running program is not handed the link either.
void TestLinkWindow::nothingIsTakenBesideALink()
{
    QFETCH(QStringList, beside);
    QFETCH(bool, before);
    QTemporaryDir plugins;
    QVERIFY(QDir(plugins.path()).mkpath(QStringLiteral("platforms")));
    if (beside.constFirst() == QLatin1String("-platformpluginpath"))
        beside << plugins.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt says where it looks for plugins, so a look in the folder would show.
    environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));

    const QString shown = fieldText();
    const auto [link, code] = newPairing();
    clearToast();
    QString errors;
    const int exit =
        launchAgain(before ? beside + QStringList{link} : QStringList{link} + beside, &errors, environment);
    QCOMPARE(exit, 2);
    QVERIFY2(errors.contains(QStringLiteral("no other arguments")), qPrintable(errors));
    QVERIFY2(!errors.contains(plugins.path()), qPrintable(errors));
    QVERIFY2(!errors.contains(code), "the refusal must not repeat the link's code");
    // Nothing reached the running program.
    QCoreApplication::processEvents();
    QCOMPARE(fieldText(), shown);
    QCOMPARE(depth(), 2);
    LinkInbox *inbox = LinkInbox::instance();
    QVERIFY(inbox);
    QCOMPARE(inbox->pending(), LinkInbox::Pending::None);

    // A hand-over that breaks the rule anyway (a process of this user that skipped the launch's
    // own check) is not taken by the running program either; the link alone is.
    SingleInstance *instance = m_app->startup()->instance();
    QVERIFY(instance);
    InstanceMessage message;
    message.arguments = before ? beside + QStringList{link} : QStringList{link} + beside;
    Q_EMIT instance->messageReceived(message);
    QCOMPARE(inbox->pending(), LinkInbox::Pending::None);
    message.arguments = QStringList{link};
    Q_EMIT instance->messageReceived(message);
    QCOMPARE(inbox->pending(), LinkInbox::Pending::Waiting);
    QVERIFY(goBack());
    QVERIFY(pairingOpensWith(code));

    if (before) {
        // The same option in a plain launch is Qt's to take: there Qt does look in the folder, so
        // the check above would have seen it. The launch then hands over to the running program.
        const int plain = launchAgain(beside, &errors, environment);
        QCOMPARE(plain, 0);
        if (beside.constFirst() == QLatin1String("-platformpluginpath"))
            QVERIFY2(errors.contains(plugins.path()), qPrintable(errors));
    }
}

void TestLinkWindow::linkKeepsASigninWaitingForApproval()
{
    QVERIFY(goBack());
    QCOMPARE(depth(), 1);
    QVERIFY(m_app->waitForShown(QStringLiteral("haveAccountButton")));
    m_app->click(m_app->find(QStringLiteral("haveAccountButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalChoice")));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    m_app->click(m_app->find(QStringLiteral("approvalChoice")));
    QVERIFY(m_app->waitForShown(QStringLiteral("signinApprovalScreen")));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    QQuickItem *handle =
        AppHarness::findIn(m_app->find(QStringLiteral("handleField")), QStringLiteral("field"));
    QVERIFY(handle);
    QVERIFY(m_app->waitFor([&] { return handle->hasActiveFocus(); }));
    m_app->type(kHandle);
    QCOMPARE(handle->property("text").toString(), kHandle);
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QVERIFY(m_app->waitForShown(QStringLiteral("waitingView"), 15000));
    const QString number = m_app->find(QStringLiteral("number"))->property("text").toString();
    const auto pending = [&] {
        const auto list =
            m_app->server().control("GET", QStringLiteral("/accounts/%1/approvals").arg(kHandle));
        return list.is_array() ? int(list.size()) : -1;
    };
    QCOMPARE(pending(), 1);

    clearToast();
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(toldToWait());
    // The request is still waiting for the phone, on screen and at the service.
    QVERIFY(AppHarness::shown(m_app->find(QStringLiteral("waitingView"))));
    QCOMPARE(m_app->find(QStringLiteral("number"))->property("text").toString(), number);
    QCOMPARE(pending(), 1);
    QVERIFY(!m_app->find(QStringLiteral("pairingScreen")));

    // The user gives up on it: only then does the link open.
    m_app->click(m_app->find(QStringLiteral("cancelButton")));
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("signinApprovalScreen")); }));
    QCOMPARE(depth(), 2);
    QVERIFY(goBack());
    QVERIFY(pairingOpensWith(code));
}

void TestLinkWindow::linkKeepsAHalfTypedRecoveryKey()
{
    QVERIFY(goBack());
    QVERIFY(m_app->waitForShown(QStringLiteral("haveAccountButton")));
    m_app->click(m_app->find(QStringLiteral("haveAccountButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryChoice")));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    m_app->click(m_app->find(QStringLiteral("recoveryChoice")));
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryScreen")));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    QQuickItem *key = AppHarness::findIn(m_app->find(QStringLiteral("keyField")), QStringLiteral("field"));
    QVERIFY(key);
    key->forceActiveFocus();
    m_app->type(QStringLiteral("ABCD-EFGH-JK"));
    const QString typed = key->property("text").toString();
    QVERIFY(!typed.isEmpty());

    clearToast();
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(toldToWait());
    QVERIFY(AppHarness::shown(m_app->find(QStringLiteral("recoveryScreen"))));
    QCOMPARE(key->property("text").toString(), typed);
    QVERIFY(!m_app->find(QStringLiteral("pairingScreen")));

    // Back from the recovery page is the menu, still a page over the welcome screen.
    QVERIFY(goBack());
    QCOMPARE(depth(), 2);
    QVERIFY(!m_app->find(QStringLiteral("pairingScreen")));
    QVERIFY(goBack());
    QVERIFY(pairingOpensWith(code));
}

// Walked by keyboard and read as a screen reader reads it: the mark, the account the service
// names, and the two answers to it.
void TestLinkWindow::theLinkedCodeJoinsOnceTheAccountIsConfirmed()
{
    using namespace norvi::testing;
    QQuickWindow *window = m_app->window();
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    auto tree = reachable(accessibleOf(window));
    QVERIFY2(findAccessible(tree, QAccessible::AlertMessage,
                            QStringLiteral("This code came from a link. Check that it is your account.")),
             qPrintable(describe(tree)));
    QVERIFY(findAccessible(tree, QAccessible::Button, QStringLiteral("Check the account")));
    QQuickItem *input = AppHarness::findIn(m_app->find(QStringLiteral("codeField")), QStringLiteral("field"));
    QVERIFY(m_app->waitFor([&] { return input->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_Return);

    QVERIFY(m_app->waitForShown(QStringLiteral("accountNotice"), 15000));
    QCOMPARE(m_app->find(QStringLiteral("accountNotice"))->property("message").toString(),
             QStringLiteral("Vera · @vera"));
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("signInButton"))));
    tree = reachable(accessibleOf(window));
    QVERIFY2(findAccessible(tree, QAccessible::AlertMessage,
                            QStringLiteral("This code adds this computer to the account. Vera · @vera")),
             qPrintable(describe(tree)));
    QVERIFY(findAccessible(tree, QAccessible::Button, QStringLiteral("This is not my account")));
    QAccessibleInterface *confirm =
        findAccessible(tree, QAccessible::Button, QStringLiteral("Yes, it is my account — sign in"));
    QVERIFY(confirm);
    QVERIFY(confirm->actionInterface() &&
            confirm->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Shown, not yet joined; the keyboard is on the confirmation.
    QCOMPARE(m_app->home(), AppRoot::Home::Welcome);
    QVERIFY(m_app->waitFor([&] { return m_app->find(QStringLiteral("confirmButton"))->hasActiveFocus(); }));
    m_app->shoot(QStringLiteral("link-03-confirm-account"));
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell, 15000));
    QCOMPARE(m_app->session()->me()->handle, kHandle);
}

void TestLinkWindow::enrolledComputerSaysSo()
{
    DialogHost *host = DialogHost::of(m_app->window()->contentItem());
    QVERIFY(host);
    clearToast();
    const auto [link, code] = newPairing();
    QCOMPARE(launchAgain({link}), 0);
    QVERIFY(m_app->waitFor([&] { return host->toastShown(); }));
    QVERIFY2(host->toastText() == QStringLiteral("This computer is already in an account") ||
                 host->toastText() == QStringLiteral("Этот компьютер уже добавлен в аккаунт"),
             qPrintable(host->toastText()));
    QCOMPARE(m_app->home(), AppRoot::Home::Shell);
    QVERIFY(!m_app->find(QStringLiteral("pairingScreen")) ||
            !AppHarness::shown(m_app->find(QStringLiteral("pairingScreen"))));
    m_app->shoot(QStringLiteral("link-04-already-enrolled"));
}

int main(int argc, char *argv[])
{
    // The program's folders and buses are set before anything of Qt reads them.
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    // The pairing page is read as a screen reader reads it.
    norvi::testing::enableAccessibility();
    TestLinkWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestLinkWindow.moc"
