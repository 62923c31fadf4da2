#include "AppHarness.h"
#include "AppRoot.h"
#include "IdNav.h"
#include "RunTask.h"
#include "api/NorviApi.h"
#include "helpers/DataLoader.h"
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
    void eachTabAsksOnce_data();
    void eachTabAsksOnce();
    void overviewShowsTheAccount();
    void contactsCallForHelpIsConfirmed();
    void strangersRecoveryIsCancelled();
    void aliasesAreManaged();
    void cleanupTestCase() { m_app.reset(); }

private:
    // How often the service was asked for each of operations since the counts were cleared.
    QList<int> asked(const QStringList &operations)
    {
        const Json counts = m_app->control("GET", QStringLiteral("/requests"))["counts"];
        QList<int> times;
        for (const QString &operation : operations)
            times << counts.value(operation.toStdString(), 0);
        return times;
    }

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

void TestPagesWindow::eachTabAsksOnce_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("operations");
    QTest::newRow("protection") << int(IdNav::Protection) << "tabPage_protection"
                                << QStringList{"GET /api/v1/security", "GET /api/v1/activity"};
    QTest::newRow("aliases") << int(IdNav::Aliases) << "tabPage_aliases"
                             << QStringList{"GET /api/v1/aliases"};
    QTest::newRow("account") << int(IdNav::Account) << "tabPage_account"
                             << QStringList{"GET /api/v1/me", "GET /api/v1/apps"};
    QTest::newRow("overview") << int(IdNav::Overview) << "tabPage_overview"
                              << QStringList{"GET /api/v1/overview", "GET /api/v1/security"};
}

// Opening a tab shows one page, which loads once: each of its operations is asked for once.
void TestPagesWindow::eachTabAsksOnce()
{
    QFETCH(int, tab);
    QFETCH(QString, page);
    QFETCH(QStringList, operations);

    // From another tab, so that the page is made afresh; the first row is the shell's first
    // switch of tabs.
    if (IdNav::instance().tab() == tab)
        IdNav::instance().open(tab == int(IdNav::Aliases) ? IdNav::Account : IdNav::Aliases);
    QVERIFY(m_app->waitFor([&] { return IdNav::instance().tab() != tab; }));
    m_app->control("DELETE", QStringLiteral("/requests"));
    IdNav::instance().open(IdNav::Tab(tab));
    QVERIFY(m_app->waitForShown(page));
    // The page on screen has its data: whatever a second page or a second load would have asked
    // was asked before that.
    QVERIFY(m_app->waitFor([&] {
        QObject *model = m_app->objectOf(page);
        return model && model->property("state").toInt() == int(DataLoader::State::Ready);
    }));
    QVERIFY(m_app->waitFor([&] { return !asked(operations).contains(0); }));
    // The overview left behind may still have had a reload on its way (the realtime channel's
    // resync after sign-up), which asks for the security overview beside its own: each of those
    // is counted by its GET /overview.
    const QString shared = QStringLiteral("GET /api/v1/security");
    const int overviewReloads =
        tab == int(IdNav::Overview) ? 0 : asked({QStringLiteral("GET /api/v1/overview")}).constFirst();
    QList<int> once;
    for (const QString &operation : operations)
        once << 1 + (operation == shared ? overviewReloads : 0);
    QCOMPARE(asked(operations), once);
}

void TestPagesWindow::contactsCallForHelpIsConfirmed()
{
    m_app->control("POST", QStringLiteral("/accounts"), Json{{"handle", "lena"}, {"displayName", "Lena"}});
    m_app->control("POST", QStringLiteral("/accounts/lena/contacts"), Json{{"helper", "vera"}});
    m_app->control("POST", QStringLiteral("/accounts/lena/contacts"),
                   Json{{"helper", "boris"}, {"create", true}});
    const Json started = m_app->control("POST", QStringLiteral("/accounts/lena/recovery"));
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
    const Json web = m_app->control("POST", QStringLiteral("/accounts/vera/signin"),
                                    Json{{"clientName", "Firefox on Linux"}, {"product", "mail"}});
    const int number = web.value("number", 0);
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalScreen")));
    QVERIFY(m_app->waitForShown(QStringLiteral("number_%1").arg(number)));
    m_app->shoot(QStringLiteral("p04-approval-over-assist"));
    m_app->click(m_app->find(QStringLiteral("number_%1").arg(number)));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("approvalScreen")); }, 15000));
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
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("assistScreen")); }, 15000));
    QCOMPARE(m_app->control("GET", QStringLiteral("/recovery/") + recoveryId).value("approvals", -1), 1);
    // The banner goes once the inbox says the request is answered.
    QVERIFY(m_app->waitFor([&] { return !AppHarness::shown(m_app->find(QStringLiteral("openAssist"))); }));
}

void TestPagesWindow::strangersRecoveryIsCancelled()
{
    for (const char *helper : {"anna", "boris"})
        m_app->control("POST", QStringLiteral("/accounts/vera/contacts"),
                       Json{{"helper", helper}, {"create", true}});
    QVERIFY(!m_app->control("POST", QStringLiteral("/accounts/vera/recovery")).is_null());
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryWarning")));
    m_app->shoot(QStringLiteral("p05-recovery-warning"));
    m_app->click(m_app->find(QStringLiteral("cancelRecovery")));
    QVERIFY(
        m_app->waitFor([&] { return !AppHarness::shown(m_app->find(QStringLiteral("recoveryWarning"))); }));
    QVERIFY(
        m_app->control("GET", QStringLiteral("/accounts/vera")).value("activeRecovery", Json()).is_null());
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
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("promptField")); }));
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
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("promptField")); }));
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
