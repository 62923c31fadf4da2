#include "AppHarness.h"
#include "AppRoot.h"
#include "IdNav.h"
#include "RunTask.h"
#include "api/NorviApi.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>

using namespace norvi;
using namespace norvi::test;

namespace {
const QString kHandle = QStringLiteral("vera");
} // namespace

// Joining an existing account in the real program, as a user does it, against the reference
// service: by approval on the account's phone (played by the service's control API), then by the
// code from the web account, typed and pasted. Between the ways this computer signs out again.
class TestJoinAccountWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void joinByApproval();
    void joinByTypedCode();
    void joinByPastedCode();
    void cleanupTestCase() { m_app.reset(); }

private:
    // From the welcome page through "I already have a Norvi ID" to the card's page.
    bool openFromMenu(const QString &choice, const QString &page);
    bool pageSettled() const
    {
        QQuickItem *stack = m_app->find(QStringLiteral("pageStack"));
        return !stack || !stack->property("busy").toBool();
    }
    // The field's own text input on the page on top.
    QQuickItem *input(const QString &field) const
    {
        return AppHarness::findIn(m_app->find(field), QStringLiteral("field"));
    }
    bool signOut();
    QString pendingRequestId();
    // The shell has come up after a join: on the overview, with the greeting, and the welcome
    // screen that lay under the onboarding pages is not shown through the fade.
    bool landedOnOverview();

    std::unique_ptr<AppHarness> m_app;
};

void TestJoinAccountWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (CTest starts an Xvfb for each test)");
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    // The account, made elsewhere, with a phone that can approve.
    QVERIFY(!m_app->server()
                 .control("POST", QStringLiteral("/accounts"),
                          ServerProcess::Json{{"handle", kHandle.toStdString()},
                                              {"displayName", "Vera"},
                                              {"locale", "en"},
                                              {"device", "Phone"}})
                 .is_null());
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
}

bool TestJoinAccountWindow::openFromMenu(const QString &choice, const QString &page)
{
    if (!m_app->waitForShown(QStringLiteral("haveAccountButton")))
        return false;
    m_app->click(m_app->find(QStringLiteral("haveAccountButton")));
    if (!m_app->waitForShown(choice))
        return false;
    m_app->waitFor([&] { return pageSettled(); });
    m_app->click(m_app->find(choice));
    if (!m_app->waitForShown(page))
        return false;
    // The page takes input once it has slid in.
    return m_app->waitFor([&] { return pageSettled(); });
}

bool TestJoinAccountWindow::signOut()
{
    auto out = start(m_app->session()->signOut());
    if (!out->settle(15000))
        return false;
    return m_app->waitForHome(AppRoot::Home::Welcome);
}

bool TestJoinAccountWindow::landedOnOverview()
{
    if (!m_app->waitForHome(AppRoot::Home::Shell, 15000))
        return false;
    if (AppHarness::shown(m_app->find(QStringLiteral("welcome")))) {
        qWarning() << "the welcome screen shows through the fade to the shell";
        return false;
    }
    // The channel is on its way at once: the shell never starts out saying it is offline.
    const QString connection = m_app->root()->connectionText();
    if (connection.startsWith(QStringLiteral("Offline")) ||
        connection.startsWith(QStringLiteral("Нет связи"))) {
        qWarning() << "the shell came up saying" << connection;
        return false;
    }
    if (IdNav::instance().tab() != IdNav::Overview) {
        qWarning() << "the shell opened on tab" << IdNav::instance().tab();
        return false;
    }
    const QString toast = m_app->find(QStringLiteral("overlay"))->property("toastText").toString();
    const QString greeting = AppSettings::instance().isEn()
                                 ? QStringLiteral("This computer is now part of your account")
                                 : QStringLiteral("Этот компьютер добавлен в ваш аккаунт");
    if (toast != greeting) {
        qWarning() << "the toast says" << toast;
        return false;
    }
    return m_app->waitForShown(QStringLiteral("tabPage_overview"));
}

QString TestJoinAccountWindow::pendingRequestId()
{
    const auto pending =
        m_app->server().control("GET", QStringLiteral("/accounts/%1/approvals").arg(kHandle));
    if (!pending.is_array() || pending.empty())
        return QString();
    return QString::fromStdString(pending.back().value("id", std::string()));
}

void TestJoinAccountWindow::joinByApproval()
{
    QVERIFY(m_app->waitForShown(QStringLiteral("haveAccountButton")));
    m_app->click(m_app->find(QStringLiteral("haveAccountButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalChoice")));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    m_app->shoot(QStringLiteral("join-01-menu"));
    m_app->click(m_app->find(QStringLiteral("approvalChoice")));
    QVERIFY(m_app->waitForShown(QStringLiteral("signinApprovalScreen")));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));

    // The field has the focus: typing goes straight in, capitals lowered as typed.
    QVERIFY(m_app->waitFor([&] { return input(QStringLiteral("handleField"))->hasActiveFocus(); }));
    m_app->type(QStringLiteral("Nobody"));
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QVERIFY(m_app->waitFor([&] {
        return AppHarness::shown(
            AppHarness::findIn(m_app->find(QStringLiteral("handleField")), QStringLiteral("error")));
    }));
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("errorNotice"))));
    m_app->shoot(QStringLiteral("join-02-approval-unknown"));

    QQuickItem *handle = input(QStringLiteral("handleField"));
    QCOMPARE(handle->property("text").toString(), QStringLiteral("nobody"));

    // An account without a device to approve: a warning and the way to recovery, with the name.
    QVERIFY(!m_app->server()
                 .control("POST", QStringLiteral("/accounts"),
                          ServerProcess::Json{{"handle", "lena"}, {"displayName", "Lena"}, {"locale", "en"}})
                 .is_null());
    QMetaObject::invokeMethod(handle, "selectAll");
    m_app->type(QStringLiteral("lena"));
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QVERIFY(m_app->waitForShown(QStringLiteral("recoverButton")));
    QVERIFY(AppHarness::shown(m_app->find(QStringLiteral("errorNotice"))));
    m_app->shoot(QStringLiteral("join-03-approval-no-approver"));
    m_app->click(m_app->find(QStringLiteral("recoverButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryScreen")));
    QCOMPARE(m_app->find(QStringLiteral("recoveryScreen"))->property("handle").toString(),
             QStringLiteral("lena"));
    QVERIFY(m_app->waitFor([&] { return pageSettled(); }));
    // Escape goes back, to the name as it was.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("recoveryScreen")) && pageSettled(); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("continueButton")));
    handle = input(QStringLiteral("handleField"));
    QCOMPARE(handle->property("text").toString(), QStringLiteral("lena"));
    handle->forceActiveFocus();
    QMetaObject::invokeMethod(handle, "selectAll");
    m_app->type(QStringLiteral("Vera"));
    m_app->click(m_app->find(QStringLiteral("continueButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("waitingView")));
    QQuickItem *numberItem = m_app->find(QStringLiteral("number"));
    const int number = numberItem->property("text").toString().toInt();
    QVERIFY(number > 0);
    QCOMPARE(
        QQmlProperty(numberItem, QStringLiteral("Accessible.name"), qmlContext(numberItem)).read().toString(),
        QString::number(number));
    QVERIFY(m_app->find(QStringLiteral("countdown"))
                ->property("text")
                .toString()
                .startsWith(QStringLiteral("The request expires in ")));
    m_app->shoot(QStringLiteral("join-04-approval-waiting"));

    // A wrong number on the phone: denied; Try again keeps the name.
    const QString first = pendingRequestId();
    QVERIFY(!first.isEmpty());
    QVERIFY(!m_app->server()
                 .control(
                     "POST", QStringLiteral("/signin/%1/decide").arg(first),
                     ServerProcess::Json{{"decision", "approve"}, {"number", number == 99 ? 98 : number + 1}})
                 .is_null());
    QVERIFY(m_app->waitForShown(QStringLiteral("retryButton"), 15000));
    m_app->shoot(QStringLiteral("join-05-approval-denied"));
    m_app->click(m_app->find(QStringLiteral("retryButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("continueButton")));
    QCOMPARE(input(QStringLiteral("handleField"))->property("text").toString(), kHandle);

    // Again, and the phone taps the right number.
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QVERIFY(m_app->waitForShown(QStringLiteral("waitingView")));
    const int second = m_app->find(QStringLiteral("number"))->property("text").toString().toInt();
    const QString id = pendingRequestId();
    QVERIFY(id != first);
    QVERIFY(!m_app->server()
                 .control("POST", QStringLiteral("/signin/%1/decide").arg(id),
                          ServerProcess::Json{{"decision", "approve"}, {"number", second}})
                 .is_null());
    QVERIFY(landedOnOverview());
    m_app->shoot(QStringLiteral("join-09-joined"), {380, 1100});
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
    QCOMPARE(m_app->session()->me()->handle, kHandle);
    // The account turns Russian: the next join follows its language, greeting included.
    runTask(m_app->session()->api().updateProfile(QStringLiteral("Vera"), std::nullopt, QStringLiteral("ru"),
                                                  false));
    QVERIFY(signOut());
}

void TestJoinAccountWindow::joinByTypedCode()
{
    const auto shown = m_app->server().control("POST", QStringLiteral("/accounts/%1/pairing").arg(kHandle));
    const QString code = QString::fromStdString(shown.value("code", std::string()));
    QCOMPARE(code.size(), 8);
    QVERIFY(openFromMenu(QStringLiteral("pairingChoice"), QStringLiteral("pairingScreen")));
    QQuickItem *field = input(QStringLiteral("codeField"));
    QVERIFY(m_app->waitFor([&] { return field->hasActiveFocus(); }));
    QQuickItem *button = m_app->find(QStringLiteral("signInButton"));
    QVERIFY(!button->property("active").toBool());

    // A code nobody issued first: refused with the page's own text, the code kept.
    m_app->type(QStringLiteral("zzzz zzz"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("ZZZZ-ZZZ"));
    QVERIFY(!button->property("active").toBool());
    m_app->type(QStringLiteral("z"));
    QVERIFY(m_app->waitFor([&] { return button->property("active").toBool(); }));
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QVERIFY(m_app->waitForShown(QStringLiteral("errorNotice"), 15000));
    QCOMPARE(field->property("text").toString(), QStringLiteral("ZZZZ-ZZZZ"));
    m_app->shoot(QStringLiteral("join-06-pairing-refused"));

    // The right code, typed in lower case with o, i and l for their digits where it has them.
    QMetaObject::invokeMethod(field, "selectAll");
    QString typed = code.toLower();
    typed.replace(u'0', u'o').replace(u'1', u'l');
    m_app->type(typed.left(4) + u' ' + typed.mid(4));
    QCOMPARE(field->property("text").toString(), code.left(4) + u'-' + code.mid(4));
    m_app->shoot(QStringLiteral("join-07-pairing-typed"));
    // The tab the last session was on is not where a new member of the account starts; the
    // greeting is in the language of the moment.
    IdNav::instance().open(IdNav::Account);
    m_app->click(button);
    QVERIFY(landedOnOverview());
    QCOMPARE(AppSettings::instance().locale(), QStringLiteral("ru"));
    m_app->shoot(QStringLiteral("join-10-joined-ru"), {380, 1100});
    runTask(m_app->session()->api().updateProfile(QStringLiteral("Vera"), std::nullopt, QStringLiteral("en"),
                                                  false));
    AppSettings::instance().setLocale(QStringLiteral("en"));
    QCOMPARE(m_app->session()->me()->handle, kHandle);
    QVERIFY(signOut());
}

void TestJoinAccountWindow::joinByPastedCode()
{
    const auto shown = m_app->server().control("POST", QStringLiteral("/accounts/%1/pairing").arg(kHandle));
    const QString link = QString::fromStdString(shown.value("link", std::string()));
    const QString code = QString::fromStdString(shown.value("code", std::string()));
    QVERIFY(link.startsWith(QStringLiteral("norviid://pair?code=")));
    QVERIFY(openFromMenu(QStringLiteral("pairingChoice"), QStringLiteral("pairingScreen")));
    QQuickItem *field = input(QStringLiteral("codeField"));

    // Something that is no code is ignored; the link fills the field and does not sign in.
    QGuiApplication::clipboard()->setText(QStringLiteral("Hello there, see you at nine."));
    m_app->click(m_app->find(QStringLiteral("pasteButton")));
    QCOMPARE(field->property("text").toString(), QString());
    QGuiApplication::clipboard()->setText(link);
    m_app->click(m_app->find(QStringLiteral("pasteButton")));
    QVERIFY(m_app->waitFor(
        [&] { return field->property("text").toString() == code.left(4) + u'-' + code.mid(4); }));
    QCOMPARE(m_app->home(), AppRoot::Home::Welcome);
    m_app->shoot(QStringLiteral("join-08-pairing-pasted"));

    IdNav::instance().open(IdNav::Aliases);
    m_app->click(m_app->find(QStringLiteral("signInButton")));
    QVERIFY(landedOnOverview());
    QCOMPARE(m_app->session()->me()->handle, kHandle);
}

int main(int argc, char *argv[])
{
    // The program's folders and buses are set before anything of Qt reads them.
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestJoinAccountWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestJoinAccountWindow.moc"
