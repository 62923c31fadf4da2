/*
 * Runs the recovery pages, by key and through trusted contacts, in a window over a reference
 * service. A test prepares the service with startService(), gives a view model the rig's session,
 * pushes a page with that model and checks what it shows. The recovery is moved along from two
 * sides: clicks and keys in the window, and control requests that answer for the contacts or plant
 * a fault. The flow polls on rig.clock, so the clock has to be advanced before the page can notice
 * such a change. A started recovery is kept with the session, so it outlives the view model that
 * began it.
 */
#include "ServiceRig.h"
#include "recovery/ContactRecoveryViewModel.h"
#include "recovery/RecoveryViewModel.h"
#include "support/PageStackHarness.h"
#include "support/QuickItems.h"
#include "system/AppSettings.h"
#include "theme/BundledFonts.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

// Every test executable has to pull in the static QML plugins itself; the imports in kHarness
// depend on them.
Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Norvi_OnboardingPlugin)

using namespace norvi;
using namespace norvi::test;
using namespace norvi::testing;

namespace {

// The way the app hosts onboarding: a StackView over a first page.
const char *const kHarness = R"(
import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

Item {
    id: top
    readonly property alias stack: stack

    function pushRecovery(model, handle) { return stack.push(recoveryPage, { model: model, handle: handle }) }
    function pushContacts(model) { return stack.push(contactPage, { model: model }) }

    C.StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item { objectName: "first" }
    }
    NOverlay { anchors.fill: parent; backdrop: stack }
    Component {
        id: recoveryPage
        RecoveryScreen {}
    }
    Component {
        id: contactPage
        ContactRecoveryScreen {}
    }
}
)";

struct Harness : PageStackHarness
{
    explicit Harness(QSize size)
        : PageStackHarness(kHarness, size)
    {}
    // Serves both QML functions: pushContacts takes the model alone, pushRecovery takes a handle
    // too. invokeMethod finds a function by its full signature, so the number of arguments has to
    // fit, and a valid extra selects the two-argument call. An empty string is still a valid
    // QVariant and would be passed on.
    void push(const char *function, QObject *model, const QVariant &extra = QVariant())
    {
        QVariant page;
        if (extra.isValid()) {
            QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, page),
                                      Q_ARG(QVariant, QVariant::fromValue(model)), Q_ARG(QVariant, extra));
        } else {
            QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, page),
                                      Q_ARG(QVariant, QVariant::fromValue(model)));
        }
    }
};

// Gives six rows. Widths 719 and 720 are one pixel apart, so a layout that changes between them is
// seen in both forms.
void addLayouts()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    for (const char *locale : {"en", "ru"}) {
        for (int width : {719, 720, 1100})
            QTest::addRow("%s %d", locale, width) << QString::fromLatin1(locale) << width;
    }
}

// Both languages, at the narrowest window and a wide one.
void addNarrowAndWide()
{
    // Four rows, for the tests that are about what is offered and less about the layout at each
    // width.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    for (const char *locale : {"en", "ru"}) {
        for (int width : {380, 1100})
            QTest::addRow("%s %d", locale, width) << QString::fromLatin1(locale) << width;
    }
}

QString accessibleName(QQuickItem *item)
{
    // Accessible.name is an attached property, so property() cannot read it. QQmlProperty finds it
    // through the item's QML context.
    return QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
}

// A signed-out session of the reference service; vera has two trusted contacts.
bool startService(ServiceRig &rig)
{
    // The callers print the server's failure text when this function returns false, so a service
    // that did not start shows its reason in the test log.
    if (!rig.started)
        return false;
    // The account has to exist before contacts can be added to it.
    rig.createAccount(QStringLiteral("vera"));
    for (const char *helper : {"anna", "boris"}) {
        rig.server.control("POST", QStringLiteral("/accounts/vera/contacts"),
                           Json{{"helper", helper}, {"create", true}});
    }
    // The session has to finish init() before its status means anything. Any result but signedOut
    // fails the setup, since recovery is for a user who is not signed in.
    runTask(rig.session->init());
    return rig.session->status() == SessionStatus::signedOut;
}

} // namespace

// The recovery pages in a real window over the reference service: what each shows, in both
// languages and at the three widths, and how they answer the keyboard.
class TestRecoveryScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadBundledFonts(); }
    // Needed because the locale outlives a row: the last row of recoveryPage is "ru 1100", and
    // wholeKeyFitsTheNarrowestWindow after it sets no locale of its own.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void recoveryPage_data() { addLayouts(); }
    void recoveryPage()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        // Set before the page is created, so its texts are built in the language of the row.
        AppSettings::instance().setLocale(locale);
        ServiceRig rig;
        QVERIFY2(startService(rig), qPrintable(rig.server.failure()));
        RecoveryViewModel model;
        model.setSession(rig.session.get());
        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));

        // Opened with a name, as from a blocked sign-in: the field holds it, nothing has the focus.
        h.push("pushRecovery", &model, QStringLiteral("vera"));
        QTRY_COMPARE(h.depth(), 2);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("keyField"))));
        QQuickItem *handleInput = findItem(h.onTop(QStringLiteral("handleField")), QStringLiteral("field"));
        QCOMPARE(handleInput->property("text").toString(), QStringLiteral("vera"));
        // The handle was given to the page and not to the model, so this shows that the page hands
        // it on.
        QCOMPARE(model.handle(), QStringLiteral("vera"));
        QVERIFY(!handleInput->hasActiveFocus());
        QQuickItem *button = h.onTop(QStringLiteral("useKeyButton"));
        // The name alone is not enough; the button waits for a complete key.
        QVERIFY(!button->property("active").toBool());
        QCOMPARE(accessibleName(h.onTop(QStringLiteral("pasteButton"))),
                 locale == QLatin1String("en") ? QStringLiteral("Paste") : QStringLiteral("Вставить"));
        h.screenshot(screenshotTag() + QStringLiteral("_empty"));

        // A key that does not match: typed in lower case, grouped as typed, refused in a notice.
        QQuickItem *keyInput = findItem(h.onTop(QStringLiteral("keyField")), QStringLiteral("field"));
        h.click(keyInput);
        typeText(&h.window, QStringLiteral("aaaabbbbccccddddeeeeffff"));
        // The 24 letters are raised and split into six groups of four, with five dashes between
        // them, 29 characters in all. The test types no dashes itself.
        QCOMPARE(keyInput->property("text").toString(), QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF"));
        QTRY_VERIFY(button->property("active").toBool());
        QTest::keyClick(&h.window, Qt::Key_Return);
        // The refusal comes back from the service, so this waits up to 15 seconds instead of the
        // default five.
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("errorNotice"))), 15000);
        // After a refusal the field must be open again, so that the user can correct the key.
        QVERIFY(keyInput->isEnabled());
        h.screenshot(screenshotTag() + QStringLiteral("_refused"));

        // Contacts: the notice of the key goes, the explanation comes; the key stays.
        h.click(h.onTop(QStringLiteral("segment1")));
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("checkCodeButton"))));
        QVERIFY(!shown(h.onTop(QStringLiteral("errorNotice"))));
        QVERIFY(shown(h.onTop(QStringLiteral("howNotice"))));
        h.screenshot(screenshotTag() + QStringLiteral("_contacts"));
        h.click(h.onTop(QStringLiteral("segment0")));
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("keyField"))));
        // keyInput was looked up before the switch to the contacts. Reading it here relies on the
        // page hiding the key field and not building a new one.
        QCOMPARE(keyInput->property("text").toString(), QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF"));

        // Escape goes back.
        h.current()->forceActiveFocus();
        // The focus was moved to the page itself first, so the key goes to the page and not to the
        // control that was clicked last.
        QTest::keyClick(&h.window, Qt::Key_Escape);
        QTRY_COMPARE(h.depth(), 1);
    }

    // In the narrowest window the whole key stays in view as it is typed: a field that scrolls
    // hides the first group, which the user then cannot check against the sheet.
    void wholeKeyFitsTheNarrowestWindow_data()
    {
        // There is no locale column: only the width of the key matters here, and init() has
        // already set English.
        QTest::addColumn<int>("width");
        QTest::addRow("380") << 380;
        QTest::addRow("719") << 719;
    }
    void wholeKeyFitsTheNarrowestWindow()
    {
        QFETCH(int, width);
        ServiceRig rig;
        QVERIFY2(startService(rig), qPrintable(rig.server.failure()));
        RecoveryViewModel model;
        model.setSession(rig.session.get());
        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.push("pushRecovery", &model, QStringLiteral("vera"));
        QTRY_COMPARE(h.depth(), 2);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("keyField"))));

        QQuickItem *keyInput = findItem(h.onTop(QStringLiteral("keyField")), QStringLiteral("field"));
        h.click(keyInput);
        // W and M are among the widest letters, and they make up 16 of the 24 characters, so a key
        // that fits here leaves little chance for a wider one.
        typeText(&h.window, QStringLiteral("WWWWMMMM00008888WWWWMMMM"));
        QCOMPARE(keyInput->property("text").toString(), QStringLiteral("WWWW-MMMM-0000-8888-WWWW-MMMM"));
        // The room for text is the field's width less its padding. A field 300 wide with 12 on
        // each side, for example, has 276.
        const qreal room = keyInput->width() - keyInput->property("leftPadding").toReal() -
                           keyInput->property("rightPadding").toReal();
        // contentWidth is the width of the whole text, also of a part that is scrolled out of
        // view. If it is larger than the room, the field has to scroll.
        QVERIFY2(keyInput->property("contentWidth").toReal() <= room,
                 qPrintable(QStringLiteral("%1 px of key in %2 px")
                                .arg(keyInput->property("contentWidth").toReal())
                                .arg(room)));
        h.screenshot(screenshotTag());
    }

    void contactPage_data() { addLayouts(); }
    void contactPage()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        AppSettings::instance().setLocale(locale);
        ServiceRig rig;
        QVERIFY2(startService(rig), qPrintable(rig.server.failure()));
        ContactRecoveryViewModel model;
        model.setSession(rig.session.get());
        // Tells the model whose recovery to start. contactPageFailed leaves this out and ends at
        // the retry button.
        model.setHandle(QStringLiteral("vera"));
        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));

        h.push("pushContacts", &model);
        QTRY_COMPARE(h.depth(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("codePanel"))), 15000);
        // The panel and the first state of the flow are waited for separately; the checks below,
        // and the code, need both.
        QTRY_VERIFY(model.flow()->hasState());
        QVERIFY(shown(h.onTop(QStringLiteral("howText"))));
        QVERIFY(!shown(h.onTop(QStringLiteral("waitNotice"))));
        // Read while the contacts are still being asked, because each of them has to send this
        // code along with the approval.
        const QString code = model.flow()->verifyCode();
        h.screenshot(screenshotTag() + QStringLiteral("_collecting"));

        // Both contacts confirm: the protective wait begins.
        for (const char *helper : {"anna", "boris"}) {
            rig.server.control(
                "POST", QStringLiteral("/accounts/vera/recovery/answer"),
                Json{{"helper", helper}, {"decision", "approve"}, {"code", code.toStdString()}});
        }
        // The flow learns of the answers only by polling. Without this step the rig's clock stands
        // still, no poll falls due and the wait notice does not come.
        rig.clock.advance(RecoveryFlow::PollInterval);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("waitNotice"))), 15000);
        QVERIFY(!shown(h.onTop(QStringLiteral("howText"))));
        h.screenshot(screenshotTag() + QStringLiteral("_waiting"));

        // The service no longer knows the request: the recovery is interrupted.
        rig.server.control("POST", QStringLiteral("/faults"),
                           Json{{"status", 404}, {"code", "NOT_FOUND"}, {"path", "/recovery/requests"}});
        // The fault was planted before the clock moves, so the next poll is the request that meets
        // it.
        rig.clock.advance(RecoveryFlow::PollInterval);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("endView"))), 15000);
        QVERIFY(shown(h.onTop(QStringLiteral("closeButton"))));
        h.screenshot(screenshotTag() + QStringLiteral("_interrupted"));

        // Close goes back; the recovery stays for later.
        h.click(h.onTop(QStringLiteral("closeButton")));
        QTRY_COMPARE(h.depth(), 1);
        // Closing ends the view model's part, while the session still reports a pending recovery.
        // Both are checked, because a close that also dropped the stored recovery would leave
        // nothing to continue.
        QCOMPARE(model.phase(), ContactRecoveryViewModel::Phase::Closed);
        QVERIFY(rig.session->contactRecoveryPending());
    }

    void contactPageFailed_data() { addLayouts(); }
    void contactPageFailed()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        AppSettings::instance().setLocale(locale);
        ServiceRig rig;
        QVERIFY2(startService(rig), qPrintable(rig.server.failure()));
        // Nothing is stored: the welcome screen's Continue finds no recovery.
        ContactRecoveryViewModel model;
        // The model gets a session but no handle, so it can only look for a stored recovery, and
        // there is none.
        model.setSession(rig.session.get());
        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));

        h.push("pushContacts", &model);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("retryButton"))), 15000);
        QCOMPARE(h.onTop(QStringLiteral("startError"))->property("message").toString(),
                 locale == QLatin1String("en") ? QStringLiteral("The request is no longer valid.")
                                               : QStringLiteral("Запрос уже не действует."));
        h.screenshot(screenshotTag());
        // The focus is not set by hand here, unlike in recoveryPage: Escape has to work on the
        // page just as it opened.
        QTest::keyClick(&h.window, Qt::Key_Escape);
        QTRY_COMPARE(h.depth(), 1);
    }

    // The recovery store fails only after the service made the recovery: the page offers to
    // withdraw it, then to try again.
    void contactPageNotKept_data() { addNarrowAndWide(); }
    void contactPageNotKept()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        AppSettings::instance().setLocale(locale);
        ServiceRig rig;
        QVERIFY2(startService(rig), qPrintable(rig.server.failure()));
        // Set after startService(), so that the setup is not disturbed, and before the page is
        // pushed, so that saving the new recovery fails.
        rig.recoveryStore->failWrite = true;
        ContactRecoveryViewModel model;
        model.setSession(rig.session.get());
        model.setHandle(QStringLiteral("vera"));
        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));

        h.push("pushContacts", &model);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("withdrawButton"))), 15000);
        // The service still holds a recovery that could not be saved here, so withdrawing comes
        // first. Retry is offered once that is done, and the two buttons are not shown together.
        QVERIFY(!shown(h.onTop(QStringLiteral("retryButton"))));
        QCOMPARE(accessibleName(h.onTop(QStringLiteral("withdrawButton"))),
                 locale == QLatin1String("en") ? QStringLiteral("Cancel the recovery")
                                               : QStringLiteral("Отменить восстановление"));
        h.screenshot(screenshotTag() + QStringLiteral("_not_kept"));

        h.click(h.onTop(QStringLiteral("withdrawButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("retryButton"))), 15000);
        QVERIFY(!shown(h.onTop(QStringLiteral("withdrawButton"))));
        // Asks the service itself and not the page. value() returns the null default if the field
        // is absent, so an absent field and a null one both count as no recovery.
        QVERIFY(rig.account(QStringLiteral("vera")).value("activeRecovery", Json()).is_null());
        h.screenshot(screenshotTag() + QStringLiteral("_withdrawn"));
    }

    // A recovery started here still runs: the contacts way offers to continue it, and a new start
    // that the service refuses offers the same.
    void runningRecoveryIsOffered_data() { addNarrowAndWide(); }
    void runningRecoveryIsOffered()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        AppSettings::instance().setLocale(locale);
        ServiceRig rig;
        QVERIFY2(startService(rig), qPrintable(rig.server.failure()));
        {
            // This model lives only inside the block. It starts a recovery without any page and is
            // closed without withdrawing it, which leaves the recovery running with no view model
            // attached, as when a user has left the page.
            ContactRecoveryViewModel first;
            first.setSession(rig.session.get());
            first.setHandle(QStringLiteral("vera"));
            runTask(first.startAsync());
            QVERIFY(first.flow());
            first.close();
        }
        RecoveryViewModel recover;
        recover.setSession(rig.session.get());
        // Chosen before the page is pushed, so it opens on the contacts way and the notice shows
        // without a click on the segment.
        recover.setMode(RecoveryViewModel::Mode::Contacts);
        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.push("pushRecovery", &recover, QStringLiteral("vera"));
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("runningNotice"))));
        QVERIFY(shown(h.onTop(QStringLiteral("continueRecoveryButton"))));
        h.screenshot(screenshotTag() + QStringLiteral("_running"));

        // A second model for the same handle asks for a new recovery while the first still runs.
        // The service refuses it, and the page has to answer with the resume button instead of a
        // dead end.
        ContactRecoveryViewModel again;
        again.setSession(rig.session.get());
        again.setHandle(QStringLiteral("vera"));
        h.push("pushContacts", &again);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("resumeButton"))), 15000);
        h.screenshot(screenshotTag() + QStringLiteral("_refused"));
        h.click(h.onTop(QStringLiteral("resumeButton")));
        // The code panel shows that the refused start has turned into the recovery that was
        // already running.
        QTRY_VERIFY_WITH_TIMEOUT(shown(h.onTop(QStringLiteral("codePanel"))), 15000);
    }
};

// Supplies main() for this executable. The class with Q_OBJECT is defined in this .cpp, so the
// generated .moc has to be included after it.
QTEST_MAIN(TestRecoveryScreens)
#include "TestRecoveryScreens.moc"
