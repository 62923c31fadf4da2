/*
 * Checks the sign-in approval page from the wording of its texts to its behaviour in a real
 * window. The text tests call the formatting functions or a bare model; the others build a Screen,
 * which joins a signed-in session over a scripted service, the model and a QML page stack. A click
 * goes through the page to the model, from there to the service as a POST, and the answer comes
 * back as an outcome or an error. Request time moves when a test advances the rig's clock, while
 * the QTRY_ macros wait in real time for the event loop to catch up.
 */
#include "ApprovalViewModel.h"
#include "SessionRig.h"
#include "api/ApiException.h"
#include "dialogs/DialogHost.h"
#include "fakes/ScriptedPrompter.h"
#include "logic/ErrorText.h"
#include "logic/LeftText.h"
#include "support/AccessibleItems.h"
#include "support/QuickItems.h"
#include "theme/BundledFonts.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules register their types only if their plugins are imported here;
// without these two lines the imports of Norvi.Ui and Norvi.Approval in kHost would not resolve.
Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Norvi_ApprovalPlugin)

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

using namespace norvi::testing;

namespace {

// The window's top-level page stack, as the shell has it, with a first page below.
const char *kHost = R"(
import QtQuick
import QtQuick.Controls
import Norvi.Ui
import Norvi.Approval

Item {
    id: host
    property int closedCount: 0
    property Item page: null
    readonly property int depth: stack.depth

    function open(model) {
        page = stack.push(screen, { model: model }, StackView.Immediate)
        page.closed.connect(() => host.closedCount++)
    }
    function clear() { stack.clear(StackView.Immediate) }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: Rectangle { color: "black" }
    }
    // The model handed in brings its own session.
    Component { id: screen; ApprovalScreen { session: null } }
    NOverlay { objectName: "overlay"; anchors.fill: parent; backdrop: stack }
}
)";

// Builds a request that is 30 s old and has 90 s left at the given moment, which is why the
// countdown opens at 1:30. The caller passes the service's time, not necessarily the computer's.
// The target is left at its default, which gives the web wording.
Approval approvalAt(const QDateTime &now)
{
    Approval approval;
    approval.id = QStringLiteral("a1");
    approval.clientName = QStringLiteral("Firefox on Windows");
    approval.numbers = {12, 47, 85};
    approval.product = ProductRef{QStringLiteral("NorviMail")};
    approval.ip = QStringLiteral("203.0.113.5");
    approval.location = QStringLiteral("Berlin, Germany");
    approval.createdAt = now.addSecs(-30).toUTC();
    approval.expiresAt = now.addSecs(90).toUTC();
    return approval;
}

// A signed-in session over a scripted service, and the screen pushed on a page stack in a window.
struct Screen
{
    // Members are destroyed in reverse order, so the rig and the prompter, declared before the
    // model that points to them, outlive it.
    SessionRig rig;
    testing::ScriptedPrompter prompter;
    QQuickWindow window;
    QQmlEngine engine;
    // Owned here even after it gets a visual parent in the window. It is declared before the model
    // and would by default be destroyed after it, so the destructor releases it explicitly.
    std::unique_ptr<QQuickItem> host;
    ApprovalViewModel model;
    // Kept as a copy because the QML component is local to the constructor; tests print it when
    // the host could not be created.
    QString errors;

    // serviceAhead: how far the service's clock is ahead of this computer's. Every answer then
    // carries the service's time in its Date header, and the request is dated in that time.
    explicit Screen(QSize size, bool scripted = true, std::chrono::seconds serviceAhead = 0s)
    {
        // Installed before signIn(), so that the sign-in answers already carry the shifted date
        // and the session can learn the difference from them. The lambda captures this, so a
        // Screen has to stay where it was built.
        if (serviceAhead != 0s) {
            rig.service.server.setHandler([this, serviceAhead](const RecordedRequest &request) {
                // This handler stands in front of the scripted routes, so it looks them up itself:
                // a request line with no route gets a 404 answer, and either kind of answer then
                // gets the Date header.
                const auto route = rig.service.routes.constFind(request.line());
                ScriptedResponse response = route != rig.service.routes.constEnd()
                                                ? (*route)(request)
                                                : errorAnswer(404, "NOT_FOUND");
                // Read at the moment of each answer, so the date keeps up when a test advances the
                // clock.
                const QDateTime serviceNow = rig.clock.now().addSecs(serviceAhead.count()).toUTC();
                // HTTP dates use English day and month names and end in GMT. The C locale gives
                // these names even while the screen runs in Russian, and the time was turned into
                // UTC first so that the suffix is true.
                response.headers.append(
                    {"Date", QLocale::c()
                                     .toString(serviceNow, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                                     .toLatin1() +
                                 " GMT"});
                return response;
            });
        }
        // The session handed to the model below comes from this sign-in, so it has to run first.
        rig.signIn();
        model.setSession(rig.session.get());
        // With the scripted prompter, questions and toasts are recorded in lists a test can read.
        // Without it they appear in the window's own overlay, where a test has to find and click
        // them.
        if (scripted)
            model.setPrompter(&prompter);
        // Comes after the session is set, so the model can judge the expiry by the session's
        // clock. With the service 600 s ahead, the request expires 690 s after the computer's
        // present time, yet it has 90 s left.
        model.setApproval(approvalAt(rig.clock.now().addSecs(serviceAhead.count())));
        // The model is a plain member of this struct. Without explicit C++ ownership the QML
        // engine could take an object without a parent for its own and delete it during garbage
        // collection.
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);

        // The modules' QML files live in the resource tree; the engine finds the imports of kHost
        // under this path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kHost, QUrl());
        host.reset(qobject_cast<QQuickItem *>(component.create()));
        errors = component.errorString();
        // Leaves the window unshown and the host null. That is why a test checks screen.host right
        // after building a Screen, before calling helpers such as closedCount() that dereference
        // it.
        if (!host)
            return;
        // Sets the visual parent only, so the item is drawn in the window but still deleted by the
        // unique_ptr. Nothing resizes it with the window, hence the explicit size; the page stack
        // and the overlay then fill it through their anchors.
        host->setParentItem(window.contentItem());
        host->setSize(size);
        window.resize(size);
        window.show();
        // QML functions take their arguments as QVariant, so the model travels as a QObject
        // pointer inside one. The push is immediate, so the stack is two pages deep as soon as
        // this returns, with no transition to wait for.
        QMetaObject::invokeMethod(host.get(), "open",
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(&model)));
    }
    // Takes the page down while the model, the engine and the session it uses still exist.
    ~Screen() { host.reset(); }

    QQuickItem *find(const QString &name) const { return findItem(host.get(), name); }
    // Returns a marker with the item's name when the item is not there, so a failed comparison
    // says which one is missing instead of showing an empty string or crashing.
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    int closedCount() const { return host->property("closedCount").toInt(); }
    // Null when there is no overlay or it is not a DialogHost; the dialog test checks this before
    // it relies on it.
    DialogHost *dialogs() const { return qobject_cast<DialogHost *>(find(QStringLiteral("overlay"))); }

    void screenshot(const QString &name) { saveScreenshot(window, name); }
};

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row. Locale, clock and service script are set up anew by the rows that need them, so no
// row builds on an earlier one.
class TestApprovalScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadBundledFonts(); }
    // The locale is process-wide, so it has to be put back after every row. Qt calls this even
    // when a check failed and left the test early; otherwise a Russian row would change the
    // English texts that later tests expect.
    void cleanup() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // The edges of the format: time already passed is held at 0:00, the hour field appears from
    // 3600 s on, and hours are not folded into days, so 108000 s reads 30:00:00. Smaller fields
    // are padded: 3909 s is 1:05:09.
    void leftText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("passed") << qint64(-1) << "0:00";
        QTest::newRow("none left") << qint64(0) << "0:00";
        QTest::newRow("minutes") << qint64(4 * 60 + 7) << "4:07";
        QTest::newRow("just under an hour") << qint64(59 * 60 + 59) << "59:59";
        QTest::newRow("an hour") << qint64(3600) << "1:00:00";
        QTest::newRow("hours") << qint64(3600 + 5 * 60 + 9) << "1:05:09";
        QTest::newRow("past a day") << qint64(30 * 3600) << "30:00:00";
    }
    void leftText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(norvi::leftText(std::chrono::seconds(seconds)), text);
    }

    // A known code has its own text. A code with no text and an exception that is not an
    // ApiException both end in the same general sentence, in the current language.
    void apiErrorText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("apiError");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("network") << "en" << true << "NETWORK"
                                 << "No connection to the server. Check your internet and try again.";
        QTest::newRow("expired, ru") << "ru" << true << "REQUEST_EXPIRED"
                                     << "Запрос уже не действует.";
        QTest::newRow("unknown code") << "en" << true << "TEAPOT"
                                      << "Something went wrong. Please try again.";
        QTest::newRow("not a service error") << "ru" << false << ""
                                             << "Что-то пошло не так. Повторите попытку.";
    }
    void apiErrorText()
    {
        QFETCH(QString, locale);
        QFETCH(bool, apiError);
        QFETCH(QString, code);
        QFETCH(QString, text);
        AppSettings::instance().setLocale(locale);
        // The message texts "ignored" and "disk full" must not reach the user: the expected texts
        // depend on the code and the locale alone.
        const std::exception_ptr error =
            apiError ? std::make_exception_ptr(ApiException(code, QStringLiteral("ignored"), 400))
                     : std::make_exception_ptr(std::runtime_error("disk full"));
        QCOMPARE(norvi::apiErrorText(error), text);
    }

    void detailTexts_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("instruction");
        const QString web = QStringLiteral("Tap the number you see on the computer screen");
        const QString device = QStringLiteral("Tap the number you see on the screen of the new device");
        // The ages are measured back from 09:05:41. An age of 30 s gives 09:05:11 and 59 s gives
        // 09:04:42, both still "Now"; at 60 s, 09:04:41, the wording changes to "Today". The shown
        // minute is that of the creation time, so "Now" can stand beside 09:04.
        QTest::newRow("web, everything known") << "web"
                                               << "NorviMail"
                                               << "Berlin, Germany"
                                               << "203.0.113.5" << 30 << "Firefox · NorviMail"
                                               << "Berlin, Germany · 203.0.113.5"
                                               << "Now · 09:05" << web;
        QTest::newRow("device, place unknown") << "device"
                                               << ""
                                               << ""
                                               << "" << 59 << "Firefox"
                                               << "Location unknown"
                                               << "Now · 09:04" << device;
        QTest::newRow("address only, a minute old") << "web"
                                                    << ""
                                                    << " "
                                                    << "203.0.113.5" << 60 << "Firefox"
                                                    << "203.0.113.5"
                                                    << "Today, 09:04" << web;
        QTest::newRow("two hours old") << "web"
                                       << ""
                                       << "Berlin, Germany"
                                       << "" << 2 * 3600 << "Firefox"
                                       << "Berlin, Germany"
                                       << "Today, 07:05" << web;
    }
    void detailTexts()
    {
        QFETCH(QString, target);
        QFETCH(QString, product);
        QFETCH(QString, location);
        QFETCH(QString, ip);
        QFETCH(int, ageSeconds);
        QFETCH(QString, client);
        QFETCH(QString, place);
        QFETCH(QString, time);
        QFETCH(QString, instruction);

        // Declared before the model, which keeps using it, so it is destroyed after it. No session
        // is set here; the model takes its time from this clock.
        ManualClock clock; // 09:05:41 local
        ApprovalViewModel model;
        model.setClock(&clock);
        // Empty columns are fields the service left out.
        Approval approval;
        approval.id = QStringLiteral("a1");
        approval.clientName = QStringLiteral("Firefox");
        approval.numbers = {12, 47, 85};
        // The web rows set nothing and so also check that web is the default target.
        if (target == QLatin1String("device"))
            approval.target = SigninTarget::device;
        if (!product.isEmpty())
            approval.product = ProductRef{product};
        if (!location.isEmpty())
            approval.location = location;
        if (!ip.isEmpty())
            approval.ip = ip;
        approval.createdAt = clock.now().addSecs(-ageSeconds).toUTC();
        approval.expiresAt = clock.now().addSecs(120).toUTC();
        model.setApproval(approval);
        QCOMPARE(model.clientText(), client);
        QCOMPARE(model.placeText(), place);
        QCOMPARE(model.timeText(), time);
        QCOMPARE(model.instruction(), instruction);
        QCOMPARE(model.countdownText(), QStringLiteral("The request expires in 2:00"));
        QCOMPARE(model.numbers(), (QVariantList{12, 47, 85}));
    }

    void rendersAndDecides_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("countdown");
        QTest::addColumn<QString>("outcome");
        // The rows cross language and width with the two ways of closing, so each language and
        // each width sees both the button and the automatic close.
        QTest::newRow("en-719") << "en" << 719 << false << "Is this you signing in?"
                                << "The request expires in 1:30"
                                << "Sign-in confirmed";
        QTest::newRow("en-1100") << "en" << 1100 << true << "Is this you signing in?"
                                 << "The request expires in 1:30"
                                 << "Sign-in confirmed";
        QTest::newRow("ru-719") << "ru" << 719 << true << "Это вы входите?"
                                << "Запрос истечёт через 1:30"
                                << "Вход подтверждён";
        QTest::newRow("ru-1100") << "ru" << 1100 << false << "Это вы входите?"
                                 << "Запрос истечёт через 1:30"
                                 << "Вход подтверждён";
    }
    void rendersAndDecides()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        QFETCH(bool, byButton);
        QFETCH(QString, title);
        QFETCH(QString, countdown);
        QFETCH(QString, outcome);
        AppSettings::instance().setLocale(locale);
        Screen screen(QSize(width, 820));
        QVERIFY2(screen.host, qPrintable(screen.errors));
        // Scripted after the Screen is built but before the click, which is what sends this
        // request.
        screen.rig.service.on("POST /api/v1/approvals/a1", jsonAnswer(Json{{"status", "approved"}}));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        // The first page and the approval page; the page closing itself later brings this down to
        // 1.
        QCOMPARE(screen.host->property("depth").toInt(), 2);

        QCOMPARE(screen.text(QStringLiteral("title")), title);
        QCOMPARE(screen.text(QStringLiteral("countdown")), countdown);
        QCOMPARE(screen.find(QStringLiteral("placeRow"))->property("text").toString(),
                 QStringLiteral("Berlin, Germany · 203.0.113.5"));
        QVERIFY(screen.find(QStringLiteral("timeRow"))
                    ->property("text")
                    .toString()
                    .contains(QStringLiteral(" · ")));
        // The column is 440 wide and centred; the numbers share its inner width equally.
        QQuickItem *frame = screen.find(QStringLiteral("frame"));
        QCOMPARE(frame->width(), 440.0);
        // At 719 wide the column starts at 139.5, at 1100 wide at 330.
        QCOMPARE(frame->mapToScene(QPointF()).x(), (width - 440) / 2.0);
        QQuickItem *row = screen.find(QStringLiteral("numbers"));
        qreal sum = 0;
        for (int n : {12, 47, 85}) {
            QQuickItem *button = screen.find(QStringLiteral("number_%1").arg(n));
            QVERIFY(button);
            QCOMPARE(button->height(), 64.0);
            // Of the 440, 392 are left inside the column. Two gaps take 20 together, so each
            // button is 372 / 3 = 124 wide. The tolerance covers rounding in the layout.
            QVERIFY(qAbs(button->width() - (392 - 20) / 3.0) < 0.01);
            sum += button->width();
        }
        // Three buttons of 124 and the 20 of gaps must fill the row exactly, 392, with nothing
        // left over at its end.
        QVERIFY(qAbs(sum + 20 - row->width()) < 0.01);
        // Everything fits this window without scrolling.
        QQuickItem *report = screen.find(QStringLiteral("reportButton"));
        QVERIFY(report->mapToScene(QPointF(0, report->height())).y() < 820);
        QVERIFY(!shown(screen.find(QStringLiteral("errorNotice"))));
        screen.screenshot(QStringLiteral("asking-") + QTest::currentDataTag());

        clickOn(screen.window, screen.find(QStringLiteral("number_47")));
        // The answer arrives through the event loop, so this has to wait; once the outcome is up,
        // the asking view must already be gone.
        QTRY_VERIFY(shown(screen.find(QStringLiteral("outcomeView"))));
        QVERIFY(!shown(screen.find(QStringLiteral("askingView"))));
        QCOMPARE(screen.text(QStringLiteral("outcomeTitle")), outcome);
        // The fallback of 0 is not one of the offered numbers, so a body without a number fails
        // here too.
        QCOMPARE(screen.rig.service.lastBody("POST /api/v1/approvals/a1").value("number", 0), 47);
        QVERIFY2(waitUntilStill(screen.window), "the outcome view kept moving"); // its fade
        screen.screenshot(QStringLiteral("outcome-") + QTest::currentDataTag());

        if (byButton) {
            clickOn(screen.window, screen.find(QStringLiteral("closeButton")));
        } else {
            // Brackets the automatic close: at 1.3 s the page must still be there, at 1.4 s in all
            // it must go. The clock is advanced by hand, so the time spent on the fade and the
            // screenshot does not count.
            screen.rig.clock.advance(1300ms);
            QCOMPARE(screen.host->property("depth").toInt(), 2);
            screen.rig.clock.advance(100ms);
        }
        QTRY_COMPARE(screen.host->property("depth").toInt(), 1);
        // Exactly one close, whichever way the page went. The success was shown on the page
        // itself, so no toast may follow it.
        QTRY_COMPARE(screen.closedCount(), 1);
        QVERIFY(screen.prompter.toasts.isEmpty());
    }

    // Three requests waiting: the warning above the request and the one action that blocks all
    // three, by a screen reader's press as by a click; the confirmation through the window's dialog.
    void floodBannerBlocksAll_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("outcome");
        const QString en = QStringLiteral(
            "3 sign-in requests in 1 minute. If you did not start them, someone knows your sign-in name.");
        const QString ru =
            QStringLiteral("3 запроса на вход за 1 минуту. Если это не вы, кто-то знает ваше имя для входа.");
        QTest::newRow("en-719") << "en" << 719 << en << "None of these are me"
                                << "3 sign-in requests blocked";
        QTest::newRow("en-1100") << "en" << 1100 << en << "None of these are me"
                                 << "3 sign-in requests blocked";
        QTest::newRow("ru-719") << "ru" << 719 << ru << "Это всё не я"
                                << "Заблокированы 3 запроса на вход";
        QTest::newRow("ru-1100") << "ru" << 1100 << ru << "Это всё не я"
                                 << "Заблокированы 3 запроса на вход";
    }
    void floodBannerBlocksAll()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        QFETCH(QString, warning);
        QFETCH(QString, action);
        QFETCH(QString, outcome);
        AppSettings::instance().setLocale(locale);
        enableAccessibility();
        // No scripted prompter, so the confirmation has to come up in the overlay.
        Screen screen(QSize(width, 820), false);
        QVERIFY2(screen.host, qPrintable(screen.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        // The model already holds its request, but the session's inbox has not been refreshed yet,
        // so there is nothing to warn about.
        QVERIFY(!shown(screen.find(QStringLiteral("floodBanner"))));

        Json waiting = Json::array();
        const QStringList ids{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
        for (int i = 0; i < ids.size(); ++i) {
            Json request = approvalJson(ids.at(i));
            // The three are created at 09:05:00, 09:05:20 and 09:05:40. They span 40 s, which the
            // warning words as 1 minute.
            request["createdAt"] =
                QStringLiteral("2025-03-07T09:05:%1Z").arg(i * 20, 2, 10, QLatin1Char('0')).toStdString();
            waiting.push_back(request);
            screen.rig.service.on(QStringLiteral("POST /api/v1/approvals/%1").arg(ids.at(i)).toUtf8(),
                                  jsonAnswer(Json{{"status", "blocked"}}));
        }
        screen.rig.service.on("GET /api/v1/approvals", jsonAnswer(waiting));
        // Runs the refresh to its end before going on; the banner then follows from the new list
        // without the page being opened again.
        QVERIFY(start(screen.rig.session->refreshInbox())->settle());
        QTRY_VERIFY(shown(screen.find(QStringLiteral("floodBanner"))));
        QCOMPARE(screen.find(QStringLiteral("floodNotice"))->property("message").toString(), warning);
        // Above the request.
        QVERIFY(screen.find(QStringLiteral("floodBanner"))->mapToScene(QPointF()).y() <
                screen.find(QStringLiteral("details"))->mapToScene(QPointF()).y());
        screen.screenshot(QStringLiteral("flood-") + QTest::currentDataTag());

        // Collected only after the banner is visible, since the list is a snapshot. It is printed
        // in full when the alert or the button is not found in it.
        const QList<QAccessibleInterface *> nodes = reachable(accessibleOf(&screen.window));
        QAccessibleInterface *alert = findAccessible(nodes, QAccessible::AlertMessage, warning);
        QVERIFY2(alert, qPrintable(describe(nodes)));
        QAccessibleInterface *button = findAccessible(nodes, QAccessible::Button, action);
        QVERIFY2(button, qPrintable(describe(nodes)));
        QVERIFY(button->state().focusable);
        // Goes through the accessibility interface, not through a mouse event at the button's
        // position.
        QVERIFY(press(button));
        QQuickItem *confirm = nullptr;
        // The dialog is created after the press, so the button is looked up again on each try; the
        // pointer may be null until then.
        QTRY_VERIFY((confirm = screen.find(QStringLiteral("confirmButton"))) && shown(confirm));
        QCOMPARE(screen.dialogs()->dialogCount(), 1);
        screen.screenshot(QStringLiteral("flood-confirm-") + QTest::currentDataTag());
        clickOn(screen.window, confirm);

        QTRY_COMPARE(screen.model.outcome(), ApprovalViewModel::Outcome::BlockedAll);
        // One confirmation must send a separate POST for each of the three requests, not just for
        // the one on the page.
        for (const QString &id : ids)
            QCOMPARE(screen.rig.service.lastBody(QStringLiteral("POST /api/v1/approvals/%1").arg(id).toUtf8())
                         .value("decision", std::string()),
                     std::string("report"));
        QVERIFY(screen.rig.session->approvals().isEmpty());
        QCOMPARE(screen.text(QStringLiteral("outcomeTitle")), outcome);
        QVERIFY2(waitUntilStill(screen.window), "the outcome view kept moving");
        screen.screenshot(QStringLiteral("flood-outcome-") + QTest::currentDataTag());
        // After a block the page is gone within 2.2 s of clock time; a confirmed sign-in closes
        // sooner, within 1.4 s.
        screen.rig.clock.advance(2200ms);
        QTRY_COMPARE(screen.closedCount(), 1);
    }

    void busyThenError()
    {
        Screen screen(QSize(719, 820));
        QVERIFY2(screen.host, qPrintable(screen.errors));
        // The answer is held back until releaseHeldBodies(), which keeps the model in its deciding
        // phase for as long as the checks below need.
        screen.rig.service.on("POST /api/v1/approvals/a1", held(errorAnswer(503, "MAINTENANCE")));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));

        clickOn(screen.window, screen.find(QStringLiteral("number_12")));
        QTRY_COMPARE(screen.model.phase(), ApprovalViewModel::Phase::Deciding);
        // The picked number stays at full strength while the others and the report button fade to
        // half, so the user can see which choice is being sent.
        QTRY_COMPARE(screen.find(QStringLiteral("number_47"))->opacity(), 0.5);
        QCOMPARE(screen.find(QStringLiteral("number_12"))->opacity(), 1.0);
        QTRY_COMPARE(screen.find(QStringLiteral("reportButton"))->opacity(), 0.5);
        QVERIFY(!screen.find(QStringLiteral("reportArea"))->property("enabled").toBool());
        screen.screenshot(QStringLiteral("busy-en-719"));

        // Inert while busy: another number and the report button do nothing.
        clickOn(screen.window, screen.find(QStringLiteral("number_85")));
        clickOn(screen.window, screen.find(QStringLiteral("reportButton")));
        // A click on 85 that got through would have replaced the 12, and one on the report button
        // would have asked for confirmation.
        QCOMPARE(screen.model.pickedNumber(), 12);
        QVERIFY(screen.prompter.confirmsAsked.isEmpty());

        screen.rig.service.server.releaseHeldBodies();
        QTRY_VERIFY(shown(screen.find(QStringLiteral("errorNotice"))));
        // MAINTENANCE gets the general text here. The failure does not close the page: the other
        // numbers return to full strength, so the user can choose again.
        QCOMPARE(screen.find(QStringLiteral("errorNotice"))->property("message").toString(),
                 QStringLiteral("Something went wrong. Please try again."));
        QTRY_COMPARE(screen.find(QStringLiteral("number_47"))->opacity(), 1.0);
        screen.screenshot(QStringLiteral("error-en-719"));
    }

    // Through the window's own dialogs: a confirmed block, and a question left open while the
    // request expires, which goes away with the page and sends nothing.
    void blockThroughTheDialog_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << true;
        QTest::newRow("left open until expiry") << false;
    }
    void blockThroughTheDialog()
    {
        QFETCH(bool, answer);
        Screen screen(QSize(719, 820), false);
        QVERIFY2(screen.host, qPrintable(screen.errors));
        screen.rig.service.on("POST /api/v1/approvals/a1", jsonAnswer(Json{{"status", "blocked"}}));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QVERIFY(screen.dialogs());

        clickOn(screen.window, screen.find(QStringLiteral("reportButton")));
        QTRY_COMPARE(screen.dialogs()->dialogCount(), 1);
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY((confirm = screen.find(QStringLiteral("confirmButton"))) && shown(confirm));
        QVERIFY2(waitUntilStill(screen.window), "the dialog kept opening");
        screen.screenshot(QStringLiteral("confirm-en-719"));

        if (answer) {
            clickOn(screen.window, confirm);
            QTRY_COMPARE(screen.model.outcome(), ApprovalViewModel::Outcome::Blocked);
            const Json body = screen.rig.service.lastBody("POST /api/v1/approvals/a1");
            QCOMPARE(body.value("decision", std::string()), std::string("report"));
            // A block names no number, so the service cannot mistake it for a choice.
            QVERIFY(!body.contains("number"));
            QVERIFY2(waitUntilStill(screen.window), "the outcome view kept moving");
            screen.screenshot(QStringLiteral("outcome-blocked-en-719"));
            screen.rig.clock.advance(2200ms);
            QTRY_COMPARE(screen.closedCount(), 1);
        } else {
            // One second past the 90 s the request had left. The page closes once, takes the open
            // question with it and leaves a toast in the same overlay.
            screen.rig.clock.advance(91s);
            QTRY_COMPARE(screen.closedCount(), 1);
            QTRY_COMPARE(screen.dialogs()->dialogCount(), 0);
            QCOMPARE(screen.dialogs()->toastText(), QStringLiteral("The sign-in request has expired"));
            QCOMPARE(screen.rig.service.count("POST /api/v1/approvals/a1"), 0);
        }
    }

    // The request's times are the service's. With this computer's clock behind or ahead of it,
    // the countdown still starts at 1:30 and the request expires 90 s later by either clock, not
    // when this computer's own clock reaches the expiry time it was given.
    void expiryFollowsTheServicesClock_data()
    {
        QTest::addColumn<int>("aheadMinutes");
        // In this row the expiry lies 690 s ahead of the computer's clock, which taken as it
        // stands would read 11:30. In the next row it lies 510 s in the past, so the request would
        // seem expired from the start. Both must show 1:30.
        QTest::newRow("computer ten minutes behind") << 10;
        QTest::newRow("computer ten minutes ahead") << -10;
    }
    void expiryFollowsTheServicesClock()
    {
        QFETCH(int, aheadMinutes);
        Screen screen(QSize(719, 820), true, std::chrono::minutes(aheadMinutes));
        QVERIFY2(screen.host, qPrintable(screen.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        // The session's clock runs at the service's time, learned from the Date headers, while the
        // rig's clock stays the computer's own.
        QCOMPARE(screen.rig.session->clock().now(), screen.rig.clock.now().addSecs(aheadMinutes * 60));
        QCOMPARE(screen.text(QStringLiteral("countdown")), QStringLiteral("The request expires in 1:30"));
        QVERIFY(screen.model.isOpen());

        screen.rig.clock.advance(60s);
        QTRY_COMPARE(screen.text(QStringLiteral("countdown")), QStringLiteral("The request expires in 0:30"));
        // 89 s have passed, one short of the expiry, and the request must still be open.
        screen.rig.clock.advance(29s);
        QVERIFY(screen.model.isOpen());
        QCOMPARE(screen.closedCount(), 0);
        QVERIFY(screen.prompter.toasts.isEmpty());

        // Now 91 s have passed. The expiry closes the page once, shows one toast and sends no
        // decision.
        screen.rig.clock.advance(2s);
        QTRY_COMPARE(screen.closedCount(), 1);
        QCOMPARE(screen.prompter.toasts.size(), 1);
        QCOMPARE(screen.prompter.toasts.first().first, QStringLiteral("The sign-in request has expired"));
        QCOMPARE(screen.rig.service.count("POST /api/v1/approvals/a1"), 0);
    }

    void destroyedFromOutside()
    {
        Screen screen(QSize(719, 820));
        QVERIFY2(screen.host, qPrintable(screen.errors));
        QVERIFY(screen.model.isOpen());

        // Removes the page without any decision, as when the stack is emptied around it. The page
        // must still report that it closed, and the model must stop being open.
        QMetaObject::invokeMethod(screen.host.get(), "clear");
        QTRY_COMPARE(screen.closedCount(), 1);
        QVERIFY(!screen.model.isOpen());
        // Its clock is stopped: the expiry passes without a toast or a second close.
        screen.rig.clock.advance(120s);
        QVERIFY(screen.prompter.toasts.isEmpty());
        QCOMPARE(screen.closedCount(), 1);
    }
};

// Supplies main() with an application object and runs the private slots. The moc file is included
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestApprovalScreen)
#include "TestApprovalScreen.moc"
