/*
 * Drives the onboarding pages in a real window, from the welcome screen to the account options,
 * pairing and account creation. A test builds a Harness, waits for its window to be exposed, then
 * moves between pages by clicks and keys and reads the stack depth to know when a push or pop has
 * landed. The create page runs on a manual clock and a fake service, so the test decides when the
 * handle check goes out and how each call ends. The locale is shared state in AppSettings and has
 * to be set before the Harness builds its pages.
 */
#include "api/ErrorCode.h"
#include "create/CreateAccountViewModel.h"
#include "fakes/FakeAccountService.h"
#include "kit/OnbSession.h"
#include "support/PageStackHarness.h"
#include "support/QuickItems.h"
#include "system/AppSettings.h"
#include "theme/BundledFonts.h"
#include "time/ManualClock.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

// Pulls the statically linked QML plugins into this executable; kHarness imports both modules, and
// its QML fails to load if they cannot be found.
Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Norvi_OnboardingPlugin)

using namespace norvi;
using namespace norvi::test;

using namespace norvi::testing;

namespace {

// The way the app hosts onboarding: a StackView whose first page holds the welcome screen.
const char *const kHarness = R"(
import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

Item {
    id: top
    readonly property alias stack: stack
    readonly property QtObject onb: OnbSession

    function pushCreate(model) { return stack.push(createPage, { model: model }) }

    C.StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {
            WelcomeScreen {
                objectName: "welcome"
                anchors.fill: parent
                stack: stack
            }
        }
    }
    NOverlay { anchors.fill: parent; backdrop: stack }
    Component {
        id: createPage
        CreateAccountScreen {}
    }
}
)";

// The tests declare the model before the Harness, so the window and its pages are destroyed first,
// while the model they use is still alive.
struct Harness : PageStackHarness
{
    explicit Harness(QSize size)
        : PageStackHarness(kHarness, size)
    {}
    void pushCreate(CreateAccountViewModel *model)
    {
        QVariant page;
        // An untyped QML function takes and returns QVariant, so invokeMethod has to look up
        // pushCreate(QVariant). The model is therefore wrapped as a plain QObject *, and the
        // returned page is received although nothing reads it.
        QMetaObject::invokeMethod(root.get(), "pushCreate", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(model)));
    }
    // Goes through the root's property to get the same instance that the pages see in their QML
    // engine. The result is null if the property holds no OnbSession, so callers check it.
    OnbSession *onb() const
    {
        return qobject_cast<OnbSession *>(qvariant_cast<QObject *>(root->property("onb")));
    }
};

// Gives four rows, named like "ru 719". The column names have to match the QFETCH names in the
// tests that use them.
void addLayouts()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    for (const char *locale : {"en", "ru"}) {
        for (int width : {719, 1100})
            QTest::addRow("%s %d", locale, width) << QString::fromLatin1(locale) << width;
    }
}

} // namespace

// Qt Test calls each private slot as a test and runs it once per row of the slot with the same
// name plus _data. A slot without such data runs once.
class TestOnboardingScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first window exists, so the fonts are there when the first page is
    // laid out.
    void initTestCase() { loadBundledFonts(); }
    // Runs before every row. The setting outlives a row, so a "ru" row would otherwise leave its
    // language to the next test.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void welcome_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("recovery");
        for (const char *locale : {"en", "ru"}) {
            for (int width : {719, 1100}) {
                QTest::addRow("%s %d plain", locale, width)
                    << QString::fromLatin1(locale) << width << false << false;
                QTest::addRow("%s %d both notices", locale, width)
                    << QString::fromLatin1(locale) << width << true << true;
            }
        }
        // In the eight rows above the two flags are equal, so a page that tied both notices to one
        // flag would still pass them. This row sets them apart.
        QTest::newRow("en 1100 recovery only") << "en" << 1100 << false << true;
    }
    void welcome()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        QFETCH(bool, removed);
        QFETCH(bool, recovery);
        AppSettings::instance().setLocale(locale);
        Harness h(QSize(width, 800));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QQuickItem *welcome = h.find(QStringLiteral("welcome"));
        // Both flags are set after the page was built, so the notices have to follow the
        // properties and not just their initial values.
        welcome->setProperty("removedRemotely", removed);
        welcome->setProperty("contactRecoveryPending", recovery);

        QVERIFY(shown(h.find(QStringLiteral("mark"))));
        QVERIFY(shown(h.find(QStringLiteral("tagline"))));
        QCOMPARE(shown(h.find(QStringLiteral("removedNotice"))), removed);
        QCOMPARE(shown(h.find(QStringLiteral("recoveryNotice"))), recovery);
        QQuickItem *create = h.find(QStringLiteral("createButton"));
        QQuickItem *have = h.find(QStringLiteral("haveAccountButton"));
        QVERIFY(shown(create) && shown(have));
        QCOMPARE(create->property("label").toString(), locale == QLatin1String("en")
                                                           ? QStringLiteral("Create Norvi ID")
                                                           : QStringLiteral("Создать Norvi ID"));
        // The buttons take the column's full width, at most 440.
        QCOMPARE(create->width(), 440.0);
        // Widths 719 and 1100 both leave the column more room than 440, so every row expects the
        // cap itself.
        QCOMPARE(have->width(), 440.0);
        if (removed && recovery) {
            // mapToScene() turns each notice's top left corner into window coordinates, which
            // makes them comparable whatever their parents are. The check is retried because items
            // may get their places only on a later frame.
            QTRY_VERIFY(h.find(QStringLiteral("removedNotice"))->mapToScene(QPointF()).y() <
                        h.find(QStringLiteral("recoveryNotice"))->mapToScene(QPointF()).y());
        }
        // Nothing runs past the window's right edge.
        QVERIFY(create->mapToScene(QPointF(create->width(), 0)).x() <= width);
        h.screenshot(screenshotTag());
    }

    void welcomeLeadsToBothPages()
    {
        Harness h(QSize(1100, 800));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));

        h.click(h.find(QStringLiteral("createButton")));
        // The click and the page change are worked off in the event loop. QTRY_COMPARE keeps that
        // loop running until the depth fits or five seconds have passed; a plain QCOMPARE could
        // read the old depth.
        QTRY_COMPARE(h.depth(), 2);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("handleField"))));
        // The handle field has the focus when the page opens.
        QQuickItem *handleInput = findItem(h.onTop(QStringLiteral("handleField")), QStringLiteral("field"));
        QTRY_VERIFY(handleInput->hasActiveFocus());

        h.click(h.onTop(QStringLiteral("backRow")));
        // The second button is on the welcome page, so the pop has to be complete before it can be
        // clicked.
        QTRY_COMPARE(h.depth(), 1);

        h.click(h.find(QStringLiteral("haveAccountButton")));
        QTRY_COMPARE(h.depth(), 2);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("pairingChoice"))));
    }

    void haveAccountCards_data() { addLayouts(); }
    void haveAccountCards()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        AppSettings::instance().setLocale(locale);
        Harness h(QSize(width, 800));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.click(h.find(QStringLiteral("haveAccountButton")));
        QTRY_COMPARE(h.depth(), 2);

        const QStringList names{QStringLiteral("approvalChoice"), QStringLiteral("pairingChoice"),
                                QStringLiteral("recoveryChoice")};
        // With -1 as the start, the first card must begin at 10.5 or lower (-1 + 11.5). Each later
        // card must begin at least 11.5 below the bottom of the one before, which also fixes the
        // order of the names from top to bottom.
        qreal lastBottom = -1;
        for (const QString &name : names) {
            QQuickItem *card = h.onTop(name);
            QTRY_VERIFY(shown(card));
            const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(r.top() >= lastBottom + 11.5, qPrintable(name));
            QVERIFY(r.right() <= width);
            lastBottom = r.bottom();
        }
        h.screenshot(screenshotTag());

        // Each card opens a page titled like the card.
        QQuickItem *pairing = h.onTop(QStringLiteral("pairingChoice"));
        // Read before the click, because the page that opens is compared with it once it lies over
        // the card.
        const QString title = pairing->property("title").toString();
        // Accessible.name is an attached property, which property() does not reach. QQmlProperty
        // resolves it, and needs the card's QML context to know the name Accessible.
        QCOMPARE(
            QQmlProperty(pairing, QStringLiteral("Accessible.name"), qmlContext(pairing)).read().toString(),
            title);
        h.click(pairing);
        QTRY_COMPARE(h.depth(), 3);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("codeField"))));
        QCOMPARE(h.onTop(QStringLiteral("title"))->property("text").toString(), title);
        if (width == 719)
            h.screenshot(screenshotTag() + QStringLiteral("_pairing"));
    }

    void createPage_data() { addLayouts(); }
    void createPage()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        AppSettings::instance().setLocale(locale);
        // The clock and the service come before the model and the Harness, so they outlive both.
        ManualClock clock;
        FakeAccountService service;
        CreateAccountViewModel model;
        // There is no session here; the checker and the creator set below take the calls instead.
        model.setSession(nullptr);
        model.setClock(&clock);
        model.setChecker(service.checker());
        model.setCreator(service.creator());

        Harness h(QSize(width, 860));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.pushCreate(&model);
        QTRY_COMPARE(h.depth(), 2);
        QQuickItem *handleField = h.onTop(QStringLiteral("handleField"));
        QQuickItem *handleInput = findItem(handleField, QStringLiteral("field"));
        QTRY_VERIFY(handleInput->hasActiveFocus());
        // The welcome page underneath has a createButton as well, so this one is looked up on the
        // top page.
        QQuickItem *button = h.onTop(QStringLiteral("createButton"));
        QVERIFY(!button->property("active").toBool());
        h.screenshot(screenshotTag() + QStringLiteral("_empty"));

        // Upper case is lowered as typed; other characters are not taken at all.
        typeText(&h.window, QStringLiteral("Vera.K!@ "));
        // Nine keys leave six characters: V and K are lowered, the dot stays, and "!", "@" and the
        // space are dropped. The model must hold the same text as the field.
        QCOMPARE(handleInput->property("text").toString(), QStringLiteral("vera.k"));
        QCOMPARE(model.handleText(), QStringLiteral("vera.k"));
        QVERIFY(shown(h.onTop(QStringLiteral("checkingSpinner"))));
        // The manual clock stands still until it is advanced, which is why the spinner could be
        // checked first. One check for six accepted characters shows that a run of typing is asked
        // about once, after the delay.
        clock.advance(CreateAccountViewModel::kCheckDelay);
        QCOMPARE(service.checks.size(), 1);
        service.answer(0, true, true);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("availableMark"))));
        QVERIFY(!shown(h.onTop(QStringLiteral("checkingSpinner"))));

        h.click(findItem(h.onTop(QStringLiteral("nameField")), QStringLiteral("field")));
        typeText(&h.window, QStringLiteral("Vera"));
        QTRY_VERIFY(button->property("active").toBool());
        h.click(findItem(h.onTop(QStringLiteral("emailField")), QStringLiteral("field")));
        typeText(&h.window, QStringLiteral("a@b"));
        QTRY_VERIFY(!button->property("active").toBool());
        QVERIFY(shown(findItem(h.onTop(QStringLiteral("emailField")), QStringLiteral("error"))));
        h.screenshot(screenshotTag() + QStringLiteral("_typed"));
        typeText(&h.window, QStringLiteral(".c"));
        QTRY_VERIFY(button->property("active").toBool());

        // Enter in the e-mail field creates the account; the inputs are locked meanwhile.
        QTest::keyClick(&h.window, Qt::Key_Return);
        QTRY_COMPARE(service.creations.size(), 1);
        // The fake leaves the call open until the test ends it, so the locked state can be checked
        // without a race.
        QVERIFY(!handleInput->isEnabled());
        QCOMPARE(service.creations[0]->email, std::optional<QString>(QStringLiteral("a@b.c")));
        // A failed call must bring the notice and also unlock the inputs, or the user could not
        // try again.
        service.creations[0]->call->fail(QString(ErrorCode::network));
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("errorNotice"))));
        QVERIFY(handleInput->isEnabled());
        h.screenshot(screenshotTag() + QStringLiteral("_failed"));
    }

    // Three onboarding pages over the welcome page all go when the session signs in, and
    // nothing is popped past the first page.
    void signedInClosesEveryPage()
    {
        CreateAccountViewModel model;
        model.setSession(nullptr);
        Harness h(QSize(800, 700));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.click(h.find(QStringLiteral("haveAccountButton")));
        QTRY_COMPARE(h.depth(), 2);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("recoveryChoice"))));
        h.click(h.onTop(QStringLiteral("recoveryChoice")));
        QTRY_COMPARE(h.depth(), 3);
        QTRY_VERIFY(shown(h.onTop(QStringLiteral("backRow"))));
        // The depth goes 2, 3, 2, 3, 4: one page is opened and left before the others, so the run
        // also covers a page that has already gone when the close request comes.
        h.click(h.onTop(QStringLiteral("backRow")));
        QTRY_COMPARE(h.depth(), 2);
        h.click(h.onTop(QStringLiteral("approvalChoice")));
        QTRY_COMPARE(h.depth(), 3);
        h.pushCreate(&model);
        QTRY_COMPARE(h.depth(), 4);

        OnbSession *onb = h.onb();
        QVERIFY(onb);
        // The signal is emitted directly, so the test needs no real sign-in.
        Q_EMIT onb->closeRequested();
        QTRY_COMPARE(h.depth(), 1);
        QVERIFY(shown(h.find(QStringLiteral("welcome"))));
        Q_EMIT onb->closeRequested();
        // The depth is already 1, so a retrying check would pass at once and prove nothing.
        // Processing the events first gives a reaction that was queued the chance to pop too much.
        QCoreApplication::processEvents();
        QCOMPARE(h.depth(), 1);
        QVERIFY(shown(h.find(QStringLiteral("welcome"))));
    }
};

// Supplies main() with an application object for the window tests. The .moc include is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOnboardingScreens)
#include "TestOnboardingScreens.moc"
