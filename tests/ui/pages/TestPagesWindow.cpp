#include "AppHarness.h"
#include "AppRoot.h"
#include "IdNav.h"
#include "RunTask.h"
#include "api/NorviApi.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QApplication>
#include <QTest>

using namespace norvi;
using namespace norvi::test;

namespace {
using Json = ServerProcess::Json;
} // namespace

// The signed-in pages in the real program against the reference service: the overview with a
// contact's call for help and a stranger's recovery of the user's own account, the assist page
// (with a sign-in request opening over it), and the aliases tab. The steps build on each other.
class TestPagesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void overviewShowsTheAccount();
    void contactsCallForHelpIsConfirmed();
    void strangersRecoveryIsCancelled();
    void aliasesAreManaged();
    void cleanupTestCase() { m_app.reset(); }

private:
    Json control(const QByteArray &method, const QString &path,
                 const std::optional<Json> &body = std::nullopt)
    {
        return m_app->server().control(method, path, body);
    }
    // The items of that name inside the window right now.
    bool gone(const QString &objectName) const { return !m_app->find(objectName); }

    std::unique_ptr<AppHarness> m_app;
};

void TestPagesWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (CTest starts an Xvfb for each test)");
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    // The onboarding screens have their own walk; here the account is made directly.
    QVERIFY(m_app->signUp(QStringLiteral("Vera Petrova"), QStringLiteral("vera")));
}

void TestPagesWindow::overviewShowsTheAccount()
{
    IdNav::instance().open(IdNav::Overview);
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_overview")));
    QVERIFY(m_app->waitForShown(QStringLiteral("greeting")));
    QQuickItem *greeting = m_app->find(QStringLiteral("greeting"));
    QVERIFY2(greeting->property("text").toString().endsWith(QLatin1String(", Vera")),
             qPrintable(greeting->property("text").toString()));
    QVERIFY(m_app->waitForShown(QStringLiteral("product_tweak")));
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("recoveryWarning"))));
    m_app->shoot(QStringLiteral("p01-overview"));

    // The avatar leads to the account tab, the protection card to the protection tab.
    m_app->click(m_app->find(QStringLiteral("accountAvatar")));
    QVERIFY(m_app->waitFor([] { return IdNav::instance().tab() == IdNav::Account; }));
    IdNav::instance().open(IdNav::Overview);
    QVERIFY(m_app->waitForShown(QStringLiteral("protectionCard")));
    m_app->click(m_app->find(QStringLiteral("protectionCard")));
    QVERIFY(m_app->waitFor([] { return IdNav::instance().tab() == IdNav::Protection; }));
    IdNav::instance().open(IdNav::Overview);
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_overview")));
}

void TestPagesWindow::contactsCallForHelpIsConfirmed()
{
    control("POST", QStringLiteral("/accounts"), Json{{"handle", "lena"}, {"displayName", "Lena"}});
    control("POST", QStringLiteral("/accounts/lena/contacts"), Json{{"helper", "vera"}});
    control("POST", QStringLiteral("/accounts/lena/contacts"), Json{{"helper", "boris"}, {"create", true}});
    const Json started = control("POST", QStringLiteral("/accounts/lena/recovery"));
    const QString code = QString::fromStdString(started.value("verifyCode", std::string()));
    const QString recoveryId = QString::fromStdString(started.value("requestId", std::string()));
    QCOMPARE(code.size(), 6);

    QVERIFY(m_app->waitForShown(QStringLiteral("openAssist")));
    m_app->shoot(QStringLiteral("p02-help-banner"));
    m_app->click(m_app->find(QStringLiteral("openAssist")));
    QVERIFY(m_app->waitForShown(QStringLiteral("assistScreen")));
    QVERIFY(
        m_app->waitFor([&] { return !m_app->find(QStringLiteral("pageStack"))->property("busy").toBool(); }));
    QVERIFY(m_app->waitFor([&] { return m_app->find(QStringLiteral("codeField"))->hasActiveFocus(); }));
    m_app->type(QStringLiteral("12a"));
    QCOMPARE(m_app->find(QStringLiteral("codeField"))->property("text").toString(), QStringLiteral("12"));
    m_app->shoot(QStringLiteral("p03-assist"));

    // A sign-in request made while the assist page is open opens over it.
    const Json web = control("POST", QStringLiteral("/accounts/vera/signin"),
                             Json{{"clientName", "Firefox on Linux"}, {"product", "mail"}});
    const int number = web.value("number", 0);
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalScreen")));
    QVERIFY(m_app->waitForShown(QStringLiteral("number_%1").arg(number)));
    m_app->shoot(QStringLiteral("p04-approval-over-assist"));
    m_app->click(m_app->find(QStringLiteral("number_%1").arg(number)));
    QVERIFY(m_app->waitFor([&] { return gone(QStringLiteral("approvalScreen")); }, 15000));
    QVERIFY(m_app->waitForShown(QStringLiteral("assistScreen")));

    QQuickItem *field = m_app->find(QStringLiteral("codeField"));
    m_app->click(field);
    field->setProperty("text", QString());
    QObject *model = m_app->objectOf(QStringLiteral("assistScreen"));
    QVERIFY(model);
    model->setProperty("code", QString());
    m_app->type(code);
    QVERIFY(m_app->waitFor([&] { return model->property("canConfirm").toBool(); }));
    m_app->click(m_app->find(QStringLiteral("confirm")));
    QVERIFY(m_app->waitFor([&] { return gone(QStringLiteral("assistScreen")); }, 15000));
    QCOMPARE(control("GET", QStringLiteral("/recovery/") + recoveryId).value("approvals", -1), 1);
    // The banner goes once the inbox says the request is answered.
    QVERIFY(m_app->waitFor([&] { return !AppHarness::shown(m_app->find(QStringLiteral("openAssist"))); }));
}

void TestPagesWindow::strangersRecoveryIsCancelled()
{
    for (const char *helper : {"anna", "boris"})
        control("POST", QStringLiteral("/accounts/vera/contacts"),
                Json{{"helper", helper}, {"create", true}});
    QVERIFY(!control("POST", QStringLiteral("/accounts/vera/recovery")).is_null());
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryWarning")));
    m_app->shoot(QStringLiteral("p05-recovery-warning"));
    m_app->click(m_app->find(QStringLiteral("cancelRecovery")));
    QVERIFY(
        m_app->waitFor([&] { return !AppHarness::shown(m_app->find(QStringLiteral("recoveryWarning"))); }));
    QVERIFY(control("GET", QStringLiteral("/accounts/vera")).value("activeRecovery", Json()).is_null());
}

void TestPagesWindow::aliasesAreManaged()
{
    IdNav::instance().open(IdNav::Aliases);
    QVERIFY(m_app->waitForShown(QStringLiteral("aliasesEmpty")));
    m_app->shoot(QStringLiteral("p06-aliases-empty"));

    // Create with a label through the prompt.
    m_app->click(m_app->find(QStringLiteral("createAlias")));
    QVERIFY(m_app->waitForShown(QStringLiteral("promptField")));
    m_app->type(QStringLiteral("Shops"));
    m_app->click(m_app->find(QStringLiteral("actionButton")));
    QObject *model = m_app->objectOf(QStringLiteral("tabPage_aliases"));
    QVERIFY(model);
    QVERIFY(m_app->waitFor([&] { return model->property("count").toInt() == 1; }));
    const AliasList afterCreate = runTask(m_app->session()->api().aliases());
    QCOMPARE(afterCreate.items.size(), 1);
    QCOMPARE(afterCreate.items.first().label.value_or(QString()), QStringLiteral("Shops"));
    const QString id = afterCreate.items.first().id;
    QVERIFY(m_app->waitForShown(QStringLiteral("alias_") + id));
    QQuickItem *card = m_app->find(QStringLiteral("alias_") + id);

    // Rename it to nothing: the label goes.
    QVERIFY(m_app->waitFor([&] { return gone(QStringLiteral("promptField")); }));
    m_app->click(AppHarness::findIn(card, QStringLiteral("rename")));
    QVERIFY(m_app->waitForShown(QStringLiteral("promptField")));
    QQuickItem *prompt = m_app->find(QStringLiteral("promptField"));
    prompt->setProperty("text", QString());
    m_app->click(m_app->find(QStringLiteral("actionButton")));
    QVERIFY(m_app->waitFor([&] {
        return AppHarness::findIn(card, QStringLiteral("labelLine"))->property("text").toString() ==
               QLatin1String("No label");
    }));
    QVERIFY(!runTask(m_app->session()->api().aliases()).items.first().label.has_value());

    // Switch it off, once the closing prompt no longer covers the page.
    QVERIFY(m_app->waitFor([&] { return gone(QStringLiteral("promptField")); }));
    m_app->click(AppHarness::findIn(card, QStringLiteral("toggle")));
    QVERIFY(m_app->waitFor([&] {
        return AppHarness::findIn(card, QStringLiteral("labelLine"))->property("text").toString() ==
               QStringLiteral("No label · off");
    }));
    QVERIFY(!runTask(m_app->session()->api().aliases()).items.first().enabled);
    m_app->shoot(QStringLiteral("p07-aliases"));

    // Delete it after the confirmation.
    m_app->click(AppHarness::findIn(card, QStringLiteral("delete")));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->shoot(QStringLiteral("p08-alias-delete"));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("aliasesEmpty")));
    QVERIFY(runTask(m_app->session()->api().aliases()).items.isEmpty());
}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestPagesWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestPagesWindow.moc"
