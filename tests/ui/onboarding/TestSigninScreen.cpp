/*
 * Shows the sign-in approval page in a real window, with a sign-in request made on a reference
 * service that each data row starts for itself. A row builds a rig, a view model over the rig's
 * session and a window, in that order, then pushes the page, types a handle and presses Enter. The
 * answer to the request is given through the service's control calls, and the rig's clock is moved
 * on so that the model learns of it. Results are read from the model, the QML items and the
 * service. The locale in AppSettings is shared by the whole process, so it is reset before each
 * row.
 */
#include "ServiceRig.h"
#include "signin/SigninApprovalViewModel.h"
#include "support/PageStackHarness.h"
#include "support/QuickItems.h"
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

// The imports in kHarness name these modules. When the modules are linked statically, nothing else
// refers to their plugin classes, and without these lines the imports could fail at run time.
Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Norvi_OnboardingPlugin)

using namespace norvi;
using namespace norvi::test;
using namespace norvi::testing;

using Phase = SigninApprovalViewModel::Phase;

namespace {

// The sign-in approval page pushed over a first page, as the existing-account menu pushes it.
const char *const kHarness = R"(
import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

Item {
    id: top
    readonly property alias stack: stack

    function pushSignin(model) { return stack.push(signinPage, { model: model }) }

    C.StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item { objectName: "firstPage" }
    }
    NOverlay { anchors.fill: parent; backdrop: stack }
    Component {
        id: signinPage
        SigninApprovalScreen {}
    }
}
)";

// Accessible is an attached property, so a plain property() call on the item does not find it.
// QQmlProperty resolves the type name through the imports of the item's own QML context, which is
// why that context is passed in.
QString accessibleName(QQuickItem *item)
{
    return QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
}

} // namespace

// The sign-in approval page in a window, its request on the reference service: the views of the
// ends the window test does not reach (blocked, confirmed), their layout, and the keyboard.
class TestSigninScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first row lays out any text, so the geometry checks and the
    // screenshots of all rows use the same fonts.
    void initTestCase() { loadBundledFonts(); }
    // Qt Test calls this before every data row. A row that ran in "ru" leaves that locale behind
    // in the singleton, and the next rig and window would start with it.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // A locked keyring is said before any request is made, on the page the name was typed on.
    void lockedKeyring_data()
    {
        // Two locales by two widths give four rows, named from "en 380" to "ru 1100". The values
        // are streamed in the order in which the columns are added here.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        for (const char *locale : {"en", "ru"}) {
            for (int width : {380, 1100})
                QTest::addRow("%s %d", locale, width) << QString::fromLatin1(locale) << width;
        }
    }
    void lockedKeyring()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        ServiceRig rig;
        QVERIFY2(rig.started, qPrintable(rig.server.failure()));
        QVERIFY(!rig.createAccount(QStringLiteral("vera")).is_null());
        QVERIFY(start(rig.session->init())->settle());
        // Set only after init() has settled: the session starts normally, and the missing key is
        // first met by the sign-in attempt.
        rig.deviceStore->keyUnavailable = true;
        // The order of declaration matters here and in outcomes(): locals are destroyed in
        // reverse, so the window goes first, then the model its bindings read, then the rig with
        // the session the model points to.
        SigninApprovalViewModel model;
        model.setSession(rig.session.get());
        PageStackHarness h(kHarness, QSize(width, 800));
        QVERIFY2(h.root, qPrintable(h.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        AppSettings::instance().setLocale(locale);
        // An untyped QML function takes and returns QVariant, so the model is wrapped as a QObject
        // pointer and the page comes back in a variant. The call's result is not examined; the
        // stack reaching depth 2 shows that the push worked.
        QVariant page;
        QMetaObject::invokeMethod(h.root.get(), "pushSignin", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(&model)));
        QQuickItem *stack = qvariant_cast<QQuickItem *>(h.root->property("stack"));
        QTRY_VERIFY(!stack->property("busy").toBool() && stack->property("depth").toInt() == 2);
        QQuickItem *screen = qvariant_cast<QQuickItem *>(stack->property("currentItem"));
        // Nothing clicks the field: the page has to focus it by itself. Keys go to the item with
        // the focus, so typing earlier would lose the name.
        QTRY_VERIFY(findItem(findItem(screen, QStringLiteral("handleField")), QStringLiteral("field"))
                        ->hasActiveFocus());
        typeText(&h.window, QStringLiteral("vera"));
        QTest::keyClick(&h.window, Qt::Key_Return);
        QQuickItem *notice = findItem(screen, QStringLiteral("errorNotice"));
        QTRY_VERIFY(shown(notice));
        QCOMPARE(notice->property("message").toString(), model.notice());
        // Only the start of the sentence is compared, enough to tell that the notice came in the
        // row's language.
        QVERIFY(model.notice().startsWith(locale == QLatin1String("en")
                                              ? QStringLiteral("This computer cannot")
                                              : QStringLiteral("Этот компьютер")));
        // The notice alone would not show that the request was held back, so the service is asked
        // too: it must have no approval listed for vera.
        QVERIFY(rig.server.control("GET", QStringLiteral("/accounts/vera/approvals")).empty());
        h.screenshot(screenshotTag());
    }

    void outcomes_data()
    {
        // Two decisions, two locales and three widths give 12 rows, and the cancel row makes 13.
        // Widths 719 and 720 are one pixel apart, so a layout that changes at 720 is seen on both
        // sides of the change.
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        for (const char *decision : {"report", "approve"}) {
            for (const char *locale : {"en", "ru"}) {
                for (int width : {719, 720, 1100}) {
                    QTest::addRow("%s %s %d", decision, locale, width)
                        << QString::fromLatin1(decision) << QString::fromLatin1(locale) << width;
                }
            }
        }
        // Cancel while the request waits: the page closes and the request is followed no more.
        QTest::newRow("cancel en 1100") << "cancel"
                                        << "en" << 1100;
    }
    // One route up to the waiting phase, then three ends: cancel returns early with the page
    // closed, approve returns once the session is signed in, and report goes on to the blocked
    // view with its buttons and keyboard order.
    void outcomes()
    {
        QFETCH(QString, decision);
        QFETCH(QString, locale);
        QFETCH(int, width);
        ServiceRig rig;
        QVERIFY2(rig.started, qPrintable(rig.server.failure()));
        QVERIFY(!rig.createAccount(QStringLiteral("vera")).is_null());
        auto init = start(rig.session->init());
        QVERIFY(init->settle());
        SigninApprovalViewModel model;
        model.setSession(rig.session.get());

        PageStackHarness h(kHarness, QSize(width, 800));
        QVERIFY2(h.root, qPrintable(h.errors));
        QQuickWindow &window = h.window;
        const std::unique_ptr<QQuickItem> &root = h.root;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppSettings::instance().setLocale(locale);
        QQuickItem *stack = qvariant_cast<QQuickItem *>(root->property("stack"));
        QVariant page;
        QMetaObject::invokeMethod(root.get(), "pushSignin", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(&model)));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QQuickItem *screen = qvariant_cast<QQuickItem *>(stack->property("currentItem"));

        QQuickItem *input =
            findItem(findItem(screen, QStringLiteral("handleField")), QStringLiteral("field"));
        QTRY_VERIFY(input->hasActiveFocus());
        typeText(&window, QStringLiteral("vera"));
        QTest::keyClick(&window, Qt::Key_Return);
        // The request is made by a real service process, hence the longer limit. flow() and
        // number() are used below only after this phase is reached.
        QTRY_VERIFY_WITH_TIMEOUT(model.phase() == Phase::Waiting, 10000);
        if (decision == QLatin1String("cancel")) {
            // The model drops its flow at once, but the object itself may be destroyed a little
            // later. The QPointer turns null at that moment, so the last check of this branch
            // waits for it.
            QPointer<SigninFlow> flow = model.flow();
            QQuickItem *cancel = findItem(screen, QStringLiteral("cancelButton"));
            QTRY_VERIFY(shown(cancel));
            clickOn(window, cancel);
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            QVERIFY(model.hasLeft());
            QVERIFY(!model.flow());
            QTRY_VERIFY(!flow);
            return;
        }
        // Plays the part of the device that answers the request. The number sent along is the one
        // the model holds for this request.
        QVERIFY(!rig.server
                     .control("POST",
                              QStringLiteral("/signin/%1/decide").arg(model.flow()->request().requestId),
                              Json{{"decision", decision.toStdString()}, {"number", model.number()}})
                     .is_null());
        // The flow polls by the rig's clock, so one interval is stepped over instead of waited
        // for. The decision must be stored before this, or the poll would find the request still
        // open.
        rig.clock.advance(SigninFlow::PollInterval);
        const Phase expected = decision == QLatin1String("report") ? Phase::Blocked : Phase::Confirmed;
        QTRY_VERIFY_WITH_TIMEOUT(model.phase() == expected, 10000);
        QQuickItem *outcome = findItem(screen, QStringLiteral("outcomeView"));
        QTRY_VERIFY(shown(outcome));
        QVERIFY(!shown(findItem(screen, QStringLiteral("waitingView"))));
        QQuickItem *title = findItem(outcome, QStringLiteral("outcomeTitle"));
        QCOMPARE(accessibleName(title), model.outcomeTitle());
        // Left-aligned: the icon starts where the title does.
        QQuickItem *icon = findItem(outcome, QStringLiteral("outcomeIcon"));
        // The two items may have different parents, so their x values are compared in scene
        // coordinates.
        QCOMPARE(icon->mapToScene(QPointF()).x(), title->mapToScene(QPointF()).x());
        QCOMPARE(icon->width(), 40.0);

        if (expected == Phase::Confirmed) {
            // The device is being added: a progress bar, nothing to press.
            QVERIFY(shown(findItem(outcome, QStringLiteral("outcomeProgress"))));
            QCOMPARE(findItem(outcome, QStringLiteral("outcomeProgress"))->height(), 4.0);
            QVERIFY(!shown(findItem(outcome, QStringLiteral("retryButton"))));
            // Nothing more is pressed: after the approval the session signs in on its own. The
            // progress bar is checked before this wait, while the device is still being added.
            QTRY_VERIFY(rig.session->status() == SessionStatus::signedIn);
            saveScreenshot(window, QStringLiteral("signin-confirmed-%1-%2").arg(locale).arg(width));
            return;
        }
        QVERIFY(!shown(findItem(outcome, QStringLiteral("outcomeProgress"))));
        QQuickItem *recovery = findItem(outcome, QStringLiteral("recoveryKeyButton"));
        QQuickItem *close = findItem(outcome, QStringLiteral("closeButton"));
        QVERIFY(shown(recovery) && shown(close));
        QCOMPARE(accessibleName(recovery), locale == QLatin1String("en")
                                               ? QStringLiteral("Recovery key")
                                               : QStringLiteral("Ключ восстановления"));
        // One under the other, 12 apart, the full width of the column.
        const auto sceneRect = [](QQuickItem *item) {
            // Maps the item's own rectangle to the scene, so that edges of items at different
            // depths can be subtracted from each other.
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // The column places its children on its next polish.
        QTRY_COMPARE(sceneRect(close).top() - sceneRect(recovery).bottom(), 12.0);
        // Taken after the gap has settled at 12, when the column has its final layout. The title
        // spans the column, so equal widths mean a full-width button; at a window width of 719 its
        // right edge may be at most 719.
        const QRectF r = sceneRect(recovery);
        QCOMPARE(r.width(), title->width());
        QVERIFY(r.right() <= width);
        saveScreenshot(window, QStringLiteral("signin-blocked-%1-%2").arg(locale).arg(width));

        // The page holds the focus; Tab goes from the back control to the actions in reading
        // order, and Escape goes back from wherever the focus is.
        QTRY_VERIFY(screen->hasActiveFocus());
        // The first press stops at the back control, which is not checked by itself; the second
        // must arrive at the recovery button.
        QTest::keyClick(&window, Qt::Key_Tab);
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(recovery->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(close->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        // Going back from a blocked request leaves the model as Cancel does: marked as left and
        // without a flow.
        QVERIFY(model.hasLeft());
        QVERIFY(!model.flow());
    }
};

// Creates the application object before any slot runs, which the fonts and windows need. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSigninScreen)
#include "TestSigninScreen.moc"
