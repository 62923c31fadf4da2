/*
 * Drives the running program by finding its items by name, clicking and typing into them, then
 * checks the outcome both in the page's models and at the service. One AppHarness, made in
 * initTestCase, holds the server, the program and the signed-in session for the whole run. Test
 * data such as devices, sessions and history is planted through the harness's control calls, while
 * security() reads back what the account's own API reports. Later steps need what earlier ones
 * leave behind: the account signed up first, then the security page left open for the recovery key
 * and pairing steps.
 */
#include "AppHarness.h"
#include "AppRoot.h"
#include "IdNav.h"
#include "RunTask.h"
#include "api/NorviApi.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QApplication>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace norvi;
using namespace norvi::test;

namespace {
using Json = ServerProcess::Json;
} // namespace

// The protection tab and the security page in the real program against the reference service:
// the checks and the history with its paging, and on the security page a device removed, a web session ended,
// a passkey renamed and a new recovery key issued and confirmed. The steps build on each other.
class TestSecurityWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order they are declared here, with initTestCase first and
    // cleanupTestCase last, so moving a line changes the state the later steps start from.
    void initTestCase();
    void protectionShowsChecksAndHistory();
    void securityPageTakesAccessAway();
    void aNewRecoveryKeyIsIssuedAndConfirmed();
    void aDeviceJoinsWithTheCodeShown();
    void cleanupTestCase() { m_app.reset(); }

private:
    void press(QQuickItem *item)
    {
        AppHarness::reveal(item);
        m_app->click(item);
    }
    // Clicks the control of that name inside the item of that name.
    void clickIn(const QString &item, const QString &control)
    {
        // A failed check here ends this helper, not the test that called it: the failure is
        // recorded and the caller goes on to its next line.
        QQuickItem *parent = m_app->find(item);
        QVERIFY2(parent, qPrintable(item));
        QQuickItem *target = AppHarness::findIn(parent, control);
        QVERIFY2(target, qPrintable(control));
        press(target);
    }
    // Asks the service anew on each call, so a result shows the account as it is then and may be
    // polled inside waitFor.
    SecurityOverview security() const { return runTask(m_app->session()->api().security()); }

    // Empty until initTestCase has passed its platform check; resetting it in cleanupTestCase ends
    // the harness while main's QApplication still exists.
    std::unique_ptr<AppHarness> m_app;
};

void TestSecurityWindow::initTestCase()
{
    // Skipping in initTestCase skips the test functions too, so none of them meets an empty m_app.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (CTest starts an Xvfb for each test)");
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(m_app->signUp(QStringLiteral("Vera Petrova"), QStringLiteral("vera")));
}

void TestSecurityWindow::protectionShowsChecksAndHistory()
{
    // Planted before the tab is opened, and enough to overflow the first page of history: hasMore
    // has to be true below.
    m_app->control("POST", QStringLiteral("/accounts/vera/activity"),
                   Json{{"type", "signin.denied"}, {"suspicious", true}, {"count", 40}});
    IdNav::instance().open(IdNav::Protection);
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_protection")));
    QVERIFY(m_app->waitForShown(QStringLiteral("check_noAlerts")));
    QVERIFY(m_app->waitForShown(QStringLiteral("events")));
    QObject *history = m_app->objectOf(QStringLiteral("tabPage_protection"), "history");
    QVERIFY(history);
    QVERIFY(m_app->waitFor([&] { return history->property("hasMore").toBool(); }));
    m_app->shoot(QStringLiteral("s01-protection"));
    // This computer's row: the test's keyring holds the key.
    QVERIFY(m_app->waitForShown(QStringLiteral("keyProtection")));
    AppHarness::reveal(m_app->find(QStringLiteral("keyProtection")));
    m_app->shoot(QStringLiteral("s02-this-computer"));

    // One press has to bring all the rest: hasMore turns false and the button goes.
    press(m_app->find(QStringLiteral("showMore")));
    QVERIFY(m_app->waitFor([&] { return !history->property("hasMore").toBool(); }));
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("showMore"))));
    QObject *items = history->property("items").value<QObject *>();
    // Strictly more than 40, so the list holds the 40 planted events and at least one other.
    QVERIFY(items->property("count").toInt() > 40);
}

void TestSecurityWindow::securityPageTakesAccessAway()
{
    // The ids returned here name the rows later: the phone's row is "device_" followed by this id,
    // and the session and passkey rows follow the same pattern.
    const QString phone = QString::fromStdString(
        m_app->control("POST", QStringLiteral("/accounts/vera/devices"), Json{{"name", "Pixel 8"}})
            .value("deviceId", std::string()));
    const QString web =
        QString::fromStdString(m_app
                                   ->control("POST", QStringLiteral("/accounts/vera/sessions"),
                                             Json{{"browser", "Edge"}, {"location", "Berlin"}})
                                   .value("id", std::string()));
    const QString passkey = QString::fromStdString(
        m_app->control("POST", QStringLiteral("/accounts/vera/passkeys"), Json{{"name", "YubiKey"}})
            .value("id", std::string()));
    // Gives the account a trusted contact, whose avatar is looked for as avatar_0 below.
    m_app->control("POST", QStringLiteral("/accounts/vera/contacts"),
                   Json{{"helper", "anna"}, {"create", true}});

    // Devices are two now, and sessions one: opened from the protection tab's check.
    IdNav::instance().open(IdNav::Protection);
    QVERIFY(m_app->waitForShown(QStringLiteral("check_twoDevices")));
    m_app->find(QStringLiteral("tabPage_protection"));
    QObject *pages = m_app->objectOf(QStringLiteral("tabPage_protection"), "pages");
    QVERIFY(pages);
    // Invoked by name through Qt's meta-object system, so the test needs no header for the type of
    // pages.
    QMetaObject::invokeMethod(pages, "openSecurity");
    QVERIFY(m_app->waitForShown(QStringLiteral("securityPage")));
    QVERIFY(m_app->waitForShown(QStringLiteral("device_") + phone));
    QVERIFY(m_app->waitForShown(QStringLiteral("session_") + web));
    QVERIFY(m_app->waitForShown(QStringLiteral("passkey_") + passkey));
    // Devices and web sessions are counted under headers of their own, each over its own rows.
    QObject *securityModel = m_app->objectOf(QStringLiteral("securityPage"), "model");
    QVERIFY(securityModel);
    // The labels below are compared as English text, so the locale is fixed first.
    AppSettings::instance().setLocale(QStringLiteral("en"));
    // Two devices are this computer and the planted Pixel 8; the one web session is the planted
    // Edge.
    QVERIFY(m_app->waitFor(
        [&] { return securityModel->property("devicesLabel").toString() == QStringLiteral("Devices · 2"); }));
    QCOMPARE(securityModel->property("sessionsLabel").toString(), QStringLiteral("Web sessions · 1"));
    // A trusted contact's avatar shows the contact's initials, not "?".
    QVERIFY(m_app->waitForShown(QStringLiteral("avatar_0")));
    QQuickItem *avatar = m_app->find(QStringLiteral("avatar_0"));
    QVERIFY(avatar && !avatar->childItems().isEmpty());
    QCOMPARE(avatar->childItems().first()->property("initials").toString().contains(QLatin1Char('?')), false);
    // An empty string has no "?" either, so the check above would pass on missing initials without
    // this one.
    QVERIFY(!avatar->childItems().first()->property("initials").toString().isEmpty());
    m_app->shoot(QStringLiteral("s03-security"));
    AppHarness::reveal(m_app->find(QStringLiteral("session_") + web));
    m_app->shoot(QStringLiteral("s03-security-sessions"));

    // This computer's row has no remove button.
    const QString self = security().devices.first().id;
    // The first device the service lists is taken to be this computer.
    QQuickItem *ownRow = m_app->find(QStringLiteral("device_") + self);
    QVERIFY(ownRow);
    QVERIFY(!AppHarness::shown(AppHarness::findIn(ownRow, QStringLiteral("removeDevice"))));
    // With the rename button shown, the row's controls are known to be up, so the missing remove
    // button is not just a row still loading.
    QVERIFY(AppHarness::shown(AppHarness::findIn(ownRow, QStringLiteral("renameDevice"))));

    clickIn(QStringLiteral("device_") + phone, QStringLiteral("removeDevice"));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->shoot(QStringLiteral("s04-remove-device"));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("device_") + phone); }, 15000));
    // The service's own record still counts both devices after the removal, while the account's
    // security overview lists one. The two checks differ on purpose: 2 here, 1 below.
    QCOMPARE(m_app->server()
                 .control("GET", QStringLiteral("/accounts/vera"))
                 .value("devices", Json::array())
                 .size(),
             std::size_t(2));
    QVERIFY(security().devices.size() == 1);

    // The dialogs share the name confirmButton. Without this wait the next waitForShown could be
    // met by the closing dialog, and the click would land there.
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("confirmButton")); }));
    clickIn(QStringLiteral("session_") + web, QStringLiteral("endSession"));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("session_") + web); }, 15000));
    QVERIFY(security().sessions.isEmpty());

    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("confirmButton")); }));
    clickIn(QStringLiteral("passkey_") + passkey, QStringLiteral("renamePasskey"));
    QVERIFY(m_app->waitForShown(QStringLiteral("promptField")));
    // Emptied first so that the typed text becomes the whole name instead of being added to what
    // the field held.
    m_app->find(QStringLiteral("promptField"))->setProperty("text", QString());
    m_app->type(QStringLiteral("Backup key"));
    m_app->click(m_app->find(QStringLiteral("actionButton")));
    // Polls the service rather than the row, so it passes once the new name is stored.
    QVERIFY(m_app->waitFor([&] { return security().passkeys.first().name == QLatin1String("Backup key"); },
                           15000));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("promptField")); }));
    m_app->shoot(QStringLiteral("s05-security-after"));
}

void TestSecurityWindow::aNewRecoveryKeyIsIssuedAndConfirmed()
{
    // Still on the security page; the key kept at sign-up is replaced from its recovery key row.
    QVERIFY(m_app->waitForShown(QStringLiteral("securityPage")));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("confirmButton")); }));
    press(m_app->find(QStringLiteral("newKeyButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("newRecoveryKeyPage"), 15000));
    QVERIFY(m_app->waitForShown(QStringLiteral("keyPanel")));
    m_app->shoot(QStringLiteral("s06-new-key"));

    QObject *model = m_app->objectOf(QStringLiteral("newRecoveryKeyPage"), "model");
    QVERIFY(model);
    // Read from the model, since the last four of its 29 characters have to be typed back to
    // confirm it.
    const QString key = model->property("key").toString();
    QCOMPARE(key.size(), 29);
    // Copying comes before confirming: the last check of this test expects the service to have
    // recorded "copied" as the way the key was saved.
    m_app->click(m_app->find(QStringLiteral("copyButton")));
    m_app->click(m_app->find(QStringLiteral("checkField")));
    m_app->type(key.right(4));
    QVERIFY(m_app->waitFor([&] { return model->property("confirmed").toBool(); }));
    m_app->click(m_app->find(QStringLiteral("doneButton")));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("newRecoveryKeyPage")); }, 15000));
    // The expected value is wrapped in an optional, so a method that was never recorded fails the
    // comparison as well.
    QCOMPARE(security().recovery.keyMethod, std::optional<RecoverySaveMethod>(RecoverySaveMethod::copied));
}

void TestSecurityWindow::aDeviceJoinsWithTheCodeShown()
{
    QVERIFY(m_app->waitForShown(QStringLiteral("securityPage")));
    press(m_app->find(QStringLiteral("addDevice")));
    QVERIFY(m_app->waitForShown(QStringLiteral("addDevicePage"), 15000));
    QVERIFY(m_app->waitForShown(QStringLiteral("codeGroups"), 15000));
    QQuickItem *qr = m_app->find(QStringLiteral("qrCode"));
    QVERIFY(qr);
    // 21 modules a side is the smallest QR code there is, so a lower number means no real code was
    // drawn.
    QVERIFY(qr->property("modules").toInt() >= 21);
    m_app->shoot(QStringLiteral("s07-add-device"));

    QObject *model = m_app->objectOf(QStringLiteral("addDevicePage"), "model");
    QVERIFY(model);
    const QString link = model->property("link").toString();
    QVERIFY(link.startsWith(QLatin1String("norviid://pair?code=")));
    const QString code = link.mid(link.indexOf(QLatin1Char('=')) + 1);
    // Plays the second device by claiming the code at the service. Nothing is clicked afterwards:
    // the page has to close by itself once the claim is noticed.
    m_app->control("POST", QStringLiteral("/pairing/claim"),
                   Json{{"code", code.toStdString()}, {"name", "Pixel 9"}});
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("addDevicePage")); }, 15000));
    QVERIFY(m_app->waitForShown(QStringLiteral("securityPage")));
    QVERIFY(m_app->waitForShown(QStringLiteral("addDevice")));
    AppHarness::reveal(m_app->find(QStringLiteral("addDevice")));
    m_app->shoot(QStringLiteral("s08-device-joined"));
}

int main(int argc, char *argv[])
{
    // Declared first so that it is destroyed last: the temporary home outlives both the
    // application and the test.
    QTemporaryDir home;
    // Has to run before QApplication is constructed, because Qt reads its environment at that
    // point.
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestSecurityWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSecurityWindow.moc"
