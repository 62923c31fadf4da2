/*
 * Runs the whole program in its window and works through the account tab the way a user would,
 * with one AppHarness kept for all steps. Each step opens the tab or continues from the screen the
 * last one left, clicks and types, then compares the item texts with the state of the session, the
 * settings and the service. The first account, "vera", is made in initTestCase() and serves every
 * step up to signing out; the deletion step signs up a second one. Other people and linked apps
 * are created straight on the service through control().
 */
#include "AppHarness.h"
#include "AppRoot.h"
#include "IdNav.h"
#include "RunTask.h"
#include "Version.h"
#include "api/NorviApi.h"
#include "dialogs/DialogHost.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>

#include <QQmlProperty>
#include <QTest>
#include <algorithm>

using namespace norvi;
using namespace norvi::test;

namespace {
using Json = ServerProcess::Json;
} // namespace

// The account tab in the real program against the reference service: the language changed in
// the profile editor, a trusted contact invited and accepted, sign out, and deleting the
// account. The steps build on each other.
class TestAccountWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slots in the order declared here. Moving signOutLandsOnWelcome() up would
    // leave the tab steps without an account, and deleteTheAccount() needs the welcome screen that
    // signing out leaves behind.
    void initTestCase();
    void accountTabShowsTheAccount();
    void languageSwitchesAtOnce();
    void languageFromAppSettings();
    void contactIsInvitedAndAccepted();
    void signOutLandsOnWelcome();
    void deleteTheAccount();
    // Ends the program under test while the QApplication and the temporary folder in main() still
    // exist. If initTestCase() skipped, the pointer is empty and reset() does nothing.
    void cleanupTestCase() { m_app.reset(); }

private:
    // Rows and buttons keep their words in "title" or "label", so the property can be chosen. A
    // missing item or property gives an empty string, so a comparison with the expected text fails
    // with a readable message instead of crashing.
    QString textOf(const QString &objectName, const char *property = "text") const
    {
        QQuickItem *item = m_app->find(objectName);
        return item ? item->property(property).toString() : QString();
    }
    bool openAccountTab();

    std::unique_ptr<AppHarness> m_app;
};

// Can be called from any tab, since it goes through the navigation singleton and not through
// clicks. It returns true only when both the page and the profile card are on screen; if the page
// never shows, the second wait is not started.
bool TestAccountWindow::openAccountTab()
{
    IdNav::instance().open(IdNav::Account);
    return m_app->waitForShown(QStringLiteral("tabPage_account")) &&
           m_app->waitForShown(QStringLiteral("profileCard"));
}

void TestAccountWindow::initTestCase()
{
    // A skip in initTestCase() skips all the steps after it, so on another platform, such as
    // offscreen, no harness is created and no step touches m_app.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (CTest starts an Xvfb for each test)");
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    // Signing up starts from the welcome screen, hence the wait before it. It leaves vera signed
    // in on this device for the steps that follow.
    QVERIFY(m_app->signUp(QStringLiteral("Vera Petrova"), QStringLiteral("vera")));
}

void TestAccountWindow::accountTabShowsTheAccount()
{
    AppSettings::instance().setLocale(QStringLiteral("en"));
    // Registered before the tab is opened, so the app is already there when the list loads. Its
    // row is found by the client id: "mail-web" becomes "app_mail-web".
    m_app->control("POST", QStringLiteral("/accounts/vera/apps"),
                   Json{{"clientId", "mail-web"}, {"name", "Norvi Mail"}, {"product", "mail"}});
    QVERIFY(openAccountTab());
    QCOMPARE(textOf(QStringLiteral("profileName")), QStringLiteral("Vera Petrova"));
    QCOMPARE(textOf(QStringLiteral("profileHandle")), QStringLiteral("@vera"));
    // Signing up gave no address, so the line stays hidden until languageSwitchesAtOnce() saves
    // one.
    QVERIFY(!AppHarness::shown(m_app->find(QStringLiteral("profileEmail"))));
    QVERIFY(m_app->waitForShown(QStringLiteral("app_mail-web")));
    QCOMPARE(textOf(QStringLiteral("versionLine")),
             QStringLiteral("Version ") + QString::fromLatin1(kVersion));
    m_app->shoot(QStringLiteral("a01-account"));
}

// The profile editor turns the account English: every text on screen follows at once.
void TestAccountWindow::languageSwitchesAtOnce()
{
    // Starts from Russian so that saving "en" is a real change. The wait for the Russian label
    // makes sure that the later English texts come from the save and not from before.
    AppSettings::instance().setLocale(QStringLiteral("ru"));
    QVERIFY(openAccountTab());
    QVERIFY(m_app->waitFor([&] {
        return textOf(QStringLiteral("signOutButton"), "label") == QStringLiteral("Выйти на этом устройстве");
    }));
    m_app->click(m_app->reveal(QStringLiteral("editProfile")));
    QVERIFY(m_app->waitForShown(QStringLiteral("profileEditor")));
    QObject *editor = m_app->objectOf(QStringLiteral("profileEditor"));
    QVERIFY(editor);
    m_app->shoot(QStringLiteral("a02-profile-editor"));
    // The values are set on the editor object instead of being picked and typed, but Save is
    // clicked as usual, so the saving itself runs in full.
    editor->setProperty("locale", QStringLiteral("en"));
    editor->setProperty("email", QStringLiteral("vera@example.org"));
    m_app->click(m_app->find(QStringLiteral("saveButton")));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("profileEditor")); }, 15000));
    QCOMPARE(AppSettings::instance().locale(), QStringLiteral("en"));
    // Plain comparisons without a wait: by the time the editor is gone, the texts must already be
    // in the new language. Only the address below is waited for.
    QCOMPARE(textOf(QStringLiteral("signOutButton"), "label"), QStringLiteral("Sign out on this device"));
    QCOMPARE(textOf(QStringLiteral("deleteButton"), "label"), QStringLiteral("Delete account"));
    QCOMPARE(textOf(QStringLiteral("securityRow"), "title"), QStringLiteral("Security"));
    QCOMPARE(textOf(QStringLiteral("startRow"), "title"), QStringLiteral("Start with the system"));
    QVERIFY(m_app->waitFor(
        [&] { return textOf(QStringLiteral("profileEmail")) == QStringLiteral("vera@example.org"); }));
    // The choice must reach the account on the service as well as the local settings.
    QVERIFY(m_app->control("GET", QStringLiteral("/accounts/vera")).value("locale", std::string()) == "en");
}

// App settings on the account tab choose the language too, and everything follows at once.
void TestAccountWindow::languageFromAppSettings()
{
    AppSettings::instance().setLocale(QStringLiteral("en"));
    QVERIFY(openAccountTab());
    // The same item is used again for the switch back, so a change of language must not recreate
    // the control.
    QQuickItem *choice = m_app->reveal(QStringLiteral("appLanguage"));
    QVERIFY(choice);
    QCOMPARE(textOf(QStringLiteral("languageRow"), "title"), QStringLiteral("Language"));
    m_app->shoot(QStringLiteral("a03-app-settings"), {380, 1100});
    // The first segment is Russian and the second English. The setting and the texts are compared
    // right after the click, with no wait, so both must change within it.
    m_app->click(AppHarness::findIn(choice, QStringLiteral("segment0")));
    QCOMPARE(AppSettings::instance().locale(), QStringLiteral("ru"));
    QCOMPARE(textOf(QStringLiteral("languageRow"), "title"), QStringLiteral("Язык"));
    QCOMPARE(textOf(QStringLiteral("startRow"), "title"), QStringLiteral("Запускать вместе с системой"));
    QCOMPARE(textOf(QStringLiteral("signOutButton"), "label"), QStringLiteral("Выйти на этом устройстве"));
    // Going back to English also prepares the next steps, which compare English texts without
    // setting the locale themselves.
    m_app->click(AppHarness::findIn(choice, QStringLiteral("segment1")));
    QCOMPARE(AppSettings::instance().locale(), QStringLiteral("en"));
    QCOMPARE(textOf(QStringLiteral("signOutButton"), "label"), QStringLiteral("Sign out on this device"));
}

void TestAccountWindow::contactIsInvitedAndAccepted()
{
    // Anna exists only on the service: she has no window here, and her part is played through
    // control().
    m_app->control("POST", QStringLiteral("/accounts"),
                   Json{{"handle", "anna"}, {"displayName", "Anna Smirnova"}});
    QVERIFY(openAccountTab());
    m_app->click(m_app->reveal(QStringLiteral("contactsRow")));
    QVERIFY(m_app->waitForShown(QStringLiteral("contactsScreen")));
    QVERIFY(m_app->waitForShown(QStringLiteral("noContacts")));
    // The screen can be shown while the stack is still moving. Waiting for the transition to end
    // keeps the picture and the next click on a page at rest.
    QVERIFY(
        m_app->waitFor([&] { return !m_app->find(QStringLiteral("pageStack"))->property("busy").toBool(); }));
    m_app->shoot(QStringLiteral("a03-contacts-empty"));

    m_app->click(m_app->find(QStringLiteral("inviteButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("inviteDialog")));
    // Read while the dialog is open and kept, because Anna accepts with it after the dialog has
    // closed.
    const QString code = textOf(QStringLiteral("inviteCode"));
    QCOMPARE(code.size(), 8);
    m_app->shoot(QStringLiteral("a04-invitation"));
    // This desktop has no share facility: Share copies the link alone and says so.
    m_app->click(m_app->find(QStringLiteral("share")));
    DialogHost *host = DialogHost::of(m_app->window()->contentItem());
    QVERIFY(host);
    // Visibility and text are tested together, so another toast that happens to be on screen does
    // not end the wait.
    QVERIFY(m_app->waitFor([&] {
        return host->toastShown() &&
               host->toastText() == QStringLiteral("Link copied. It leaves the clipboard in 5 minutes.");
    }));
    // Exact equality shows that the link went out alone, without any words around it. It has to be
    // compared before the dialog closes, since textOf() would then give an empty string.
    QCOMPARE(QGuiApplication::clipboard()->text(), textOf(QStringLiteral("inviteLink")));
    m_app->click(m_app->find(QStringLiteral("doneButton")));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("inviteDialog")); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("mineGroup")));

    m_app->control("POST", QStringLiteral("/contacts/accept"),
                   Json{{"helper", "anna"}, {"code", code.toStdString()}});
    QObject *model = m_app->objectOf(QStringLiteral("contactsScreen"));
    QVERIFY(model);
    // The service tells this device that its contacts changed; the page reloads on it.
    QVERIFY(m_app->waitFor(
        [&] {
            // The row may already be there for the open invitation, so a count of 1 is not enough:
            // the service is also asked whether the contact is active. Because of the &&, that
            // request is made only once the page lists exactly one contact.
            const auto *mine = model->property("mine").value<QObject *>();
            return mine && QQmlProperty::read(mine, QStringLiteral("count")).toInt() == 1 &&
                   runTask(m_app->session()->api().contacts()).mine.first().status == ContactStatus::active;
        },
        15000));
    m_app->shoot(QStringLiteral("a05-contact-active"));

    // A wrong invitation code: the accept dialog stays open with the code and the reason.
    m_app->click(m_app->reveal(QStringLiteral("acceptButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("promptField")));
    // Typed without a click, so the dialog has to put the focus into its field when it opens.
    m_app->type(QStringLiteral("WRONG123"));
    m_app->click(m_app->find(QStringLiteral("actionButton")));
    // The refusal comes from the service, hence the longer limit.
    QVERIFY(m_app->waitForShown(QStringLiteral("promptError"), 15000));
    QCOMPARE(textOf(QStringLiteral("promptError")), QStringLiteral("The code is invalid or has expired."));
    QCOMPARE(textOf(QStringLiteral("promptField")), QStringLiteral("WRONG123"));
    m_app->shoot(QStringLiteral("a05b-accept-refused"));
    m_app->click(m_app->find(QStringLiteral("cancelButton")));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("promptField")); }));
    // Leaves the contacts page, so that the next step finds the account tab without a page on top.
    m_app->click(m_app->find(QStringLiteral("backLink")));
    QVERIFY(m_app->waitFor([&] { return m_app->gone(QStringLiteral("contactsScreen")); }));
}

void TestAccountWindow::signOutLandsOnWelcome()
{
    QVERIFY(openAccountTab());
    m_app->click(m_app->reveal(QStringLiteral("signOutButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->shoot(QStringLiteral("a06-sign-out"), {380, 1100});
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome, 15000));

    // Before any account, the welcome screen has the language switch.
    QVERIFY(m_app->waitForShown(QStringLiteral("welcomeLanguage")));
    m_app->shoot(QStringLiteral("a07-welcome"), {380, 1100});
    m_app->click(
        AppHarness::findIn(m_app->find(QStringLiteral("welcomeLanguage")), QStringLiteral("segment0")));
    QCOMPARE(AppSettings::instance().locale(), QStringLiteral("ru"));
    QCOMPARE(textOf(QStringLiteral("createButton"), "label"), QStringLiteral("Создать Norvi ID"));
    m_app->click(
        AppHarness::findIn(m_app->find(QStringLiteral("welcomeLanguage")), QStringLiteral("segment1")));
    QCOMPARE(AppSettings::instance().locale(), QStringLiteral("en"));
    // The user signed out here, so the session must not report that the device was removed from
    // elsewhere.
    QVERIFY(!m_app->session()->removedRemotely());
    // Signing out ends only this device's session. The account stays on the service and keeps its
    // handle, which is why the next step signs up as vera2.
    QVERIFY(!m_app->control("GET", QStringLiteral("/accounts/vera")).is_null());
}

void TestAccountWindow::deleteTheAccount()
{
    // A new account under another handle: the old one still holds "vera".
    QVERIFY(m_app->signUp(QStringLiteral("Vera Two"), QStringLiteral("vera2")));
    QVERIFY(openAccountTab());
    m_app->click(m_app->reveal(QStringLiteral("deleteButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("promptField")));
    // One character short of "@vera2", and at the same time the handle of the account that still
    // exists. The action must be off for it.
    m_app->type(QStringLiteral("@vera"));
    // Another handle keeps the action off.
    QVERIFY(!m_app->find(QStringLiteral("actionButton"))->property("active").toBool());
    // Added to the text already in the field, which makes "@vera2". The action then turns on, so
    // the handle is accepted with its leading @.
    m_app->type(QStringLiteral("2"));
    QVERIFY(m_app->waitFor(
        [&] { return m_app->find(QStringLiteral("actionButton"))->property("active").toBool(); }));
    m_app->shoot(QStringLiteral("a07-delete-prompt"));
    m_app->click(m_app->find(QStringLiteral("actionButton")));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome, 15000));
    // The account disappears from the service, but at this device's own request, so it must not
    // look like a removal from elsewhere.
    QVERIFY(!m_app->session()->removedRemotely());
    // A null answer means the account is gone, unlike vera, which was still found after signing
    // out.
    QVERIFY(m_app->control("GET", QStringLiteral("/accounts/vera2")).is_null());
}

int main(int argc, char *argv[])
{
    // Declared first and so destroyed last: the folder outlives the application and the test that
    // use it. The environment has to be prepared before QApplication is constructed, because Qt
    // reads parts of it at that point.
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    // The same kVersion that accountTabShowsTheAccount() expects in the version line.
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    TestAccountWindow test;
    // Returns the number of failed checks, so any failure gives a nonzero exit code for CTest.
    return QTest::qExec(&test, argc, argv);
}

#include "TestAccountWindow.moc"
