/*
 * Drives the approval screen's view model through whole sign-in requests and checks both what the
 * screen shows and what the service recorded. A test builds a Stage, calls prepare() to get an
 * account and a waiting request, opens the model on a copy of that request and then picks a
 * number, reports it or lets time pass. Stage keeps the id and number of the latest browser
 * request, and its helpers act on that one. Results that travel over the network are awaited with
 * QTRY macros, while timer effects are checked straight after moving the clock.
 */
#include "ApprovalViewModel.h"
#include "ServiceRig.h"
#include "fakes/ScriptedPrompter.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

using Shown = ApprovalViewModel::Outcome;
using Phase = ApprovalViewModel::Phase;

namespace {

// Toasts are compared by their full English text, which is why init() fixes the locale.
const QString kExpiredToast = QStringLiteral("The sign-in request has expired");
const QString kHandledToast = QStringLiteral("The request has already been handled");

// A session signed in to a new account on the reference service, a browser asking to sign in to
// it, and the approval screen's logic over that request with a scripted prompter.
struct Stage
{
    // The options go to the rig's server, for example a shorter lifetime for sign-in requests.
    explicit Stage(const QStringList &serverOptions = {})
        : rig(serverOptions)
    {}

    // Declared before the model so that it is destroyed after it: the model is given raw pointers
    // to the session and the prompter.
    ServiceRig rig;
    testing::ScriptedPrompter prompter;
    std::unique_ptr<ApprovalViewModel> model;
    // Counts closeRequested signals, so a test can tell one close from a repeated one.
    int closes = 0;
    QString requestId;
    int number = 0; // the one the browser shows

    // Signs in and waits until the browser's request has reached the session's inbox.
    // Why prepare() or requestSignin() failed, for QVERIFY2.
    QString why;

    // Must succeed before a test dereferences pending(), since only then is the request known to
    // be in the inbox.
    bool prepare()
    {
        if (!rig.signUp(QStringLiteral("Vera"), QStringLiteral("vera")))
            return failed(rig.why);
        return requestSignin();
    }

    // Starts a new browser sign-in and overwrites requestId and number. After a second call,
    // pending(), status() and decideElsewhere() refer to the newer request.
    bool requestSignin()
    {
        const Json web = rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                            Json{{"clientName", "Firefox"}, {"product", "mail"}});
        requestId = QString::fromStdString(web.value("requestId", std::string()));
        number = web.value("number", 0);
        if (requestId.isEmpty())
            return failed(
                QStringLiteral("the browser's sign-in was refused (%1)").arg(rig.server.lastStatus()));
        // Waits up to ten seconds of real time while running the event loop, because the request
        // arrives over the network and not through the manual clock.
        if (!QTest::qWaitFor([this] { return pending().has_value(); }, 10000))
            return failed(QStringLiteral("the sign-in request never reached the inbox"));
        return true;
    }

    // Stores the reason and returns false, so a caller can fail in a single return statement.
    bool failed(const QString &reason)
    {
        why = reason;
        return false;
    }

    // The browser's request as the session's inbox holds it.
    std::optional<Approval> pending() const
    {
        for (const Approval &approval : rig.session->approvals()) {
            if (approval.id == requestId)
                return approval;
        }
        return std::nullopt;
    }

    // Replaces any earlier model, which makes references from a previous call invalid. The
    // session, the prompter and the close counter are connected before setApproval() and open(),
    // so a close requested during opening is counted too.
    ApprovalViewModel &open(const Approval &approval)
    {
        model = std::make_unique<ApprovalViewModel>();
        model->setSession(rig.session.get());
        model->setPrompter(&prompter);
        QObject::connect(model.get(), &ApprovalViewModel::closeRequested, [this] { ++closes; });
        model->setApproval(approval);
        model->open();
        return *model;
    }

    // The first offered number that differs from the browser's: with 17, 42 and 63 on offer and 17
    // in the browser it is 42. Without such a number it is -1.
    int wrongNumber(const Approval &approval) const
    {
        for (int offered : approval.numbers) {
            if (offered != number)
                return offered;
        }
        return -1;
    }

    // Asks the service itself, so a test does not have to take the model's word for the result.
    QString status()
    {
        return QString::fromStdString(
            rig.server.control("GET", QStringLiteral("/signin/") + requestId).value("status", std::string()));
    }

    // Approves the request with the right number through the server's control channel, bypassing
    // the model as another device would. False means the server gave no answer body.
    bool decideElsewhere()
    {
        return !rig.server
                    .control("POST", QStringLiteral("/signin/%1/decide").arg(requestId),
                             Json{{"decision", "approve"}, {"number", number}})
                    .is_null();
    }

    // Keeps only the first part of each recorded toast, its text, in the order they were shown.
    QStringList toasts() const
    {
        QStringList texts;
        for (const auto &toast : prompter.toasts)
            texts.append(toast.first);
        return texts;
    }
};

} // namespace

// The approval screen's decisions and automatic closing, against the reference service over real
// sockets with an enrolled session. The client's clock is manual, so the one-second tick, the
// expiry and the close timers move only when a test advances it.
class TestApprovalService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void pickDecidesAndCloses_data();
    void pickDecidesAndCloses();
    void reportBlocksOnlyAfterConfirmation();
    void expiryClosesWithToast();
    void expiryWaitsForDecisionInFlight();
    void handledElsewhereCloses();
    void unlistedRequestIgnoresInbox();
    void requestGoneOnServiceShowsExpired_data();
    void requestGoneOnServiceShowsExpired();
    void refusedVerificationReturnsToNumbers();
    void failureLetsUserPickAgain_data();
    void failureLetsUserPickAgain();
    void pageGoneWhileDeciding_data();
    void pageGoneWhileDeciding();
};

// shownMs is how long the result stays on screen before the page asks to close: 1400 ms after an
// approval, 2200 ms after a mismatch.
void TestApprovalService::pickDecidesAndCloses_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<Shown>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("shownMs");
    QTest::newRow("right number") << true << Shown::Approved << "approved"
                                  << "Sign-in confirmed" << 1400;
    QTest::newRow("wrong number") << false << Shown::WrongNumber << "denied"
                                  << "The number did not match — sign-in declined" << 2200;
}

void TestApprovalService::pickDecidesAndCloses()
{
    QFETCH(bool, right);
    QFETCH(Shown, outcome);
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(int, shownMs);

    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    // A copy, because the request leaves the inbox once it is decided and the test still needs its
    // numbers.
    const Approval approval = *stage.pending();
    ApprovalViewModel &model = stage.open(approval);
    QVERIFY(model.listed());
    QCOMPARE(model.clientText(), QStringLiteral("Firefox · NorviMail"));
    QCOMPARE(model.placeText(), QStringLiteral("Berlin, Germany · 203.0.113.24"));
    QVERIFY(model.timeText().startsWith(QStringLiteral("Now · ")));

    const int picked = right ? stage.number : stage.wrongNumber(approval);
    model.pick(picked);
    // Checked without waiting: pick() has to enter Deciding before it returns, or a second tap
    // could slip in.
    QCOMPARE(model.phase(), Phase::Deciding);
    QCOMPARE(model.pickedNumber(), picked);
    // A second tap while the first is on its way changes nothing.
    model.pick(stage.wrongNumber(approval));
    QCOMPARE(model.pickedNumber(), picked);

    QTRY_COMPARE(model.outcome(), outcome);
    QCOMPARE(model.phase(), Phase::Showing);
    QCOMPARE(model.outcomeTitle(), title);
    QCOMPARE(stage.status(), status);
    QCOMPARE(stage.rig.verifier.lastReason, QStringLiteral("Confirm the sign-in to Norvi ID"));
    // The decision dropped the request from the inbox while busy: that is no reason to close.
    QVERIFY(!stage.pending());
    QCOMPARE(stage.closes, 0);

    // Stops 100 ms short, at 1300 ms for an approval, to show the page does not close early; the
    // next 100 ms reach the limit exactly.
    stage.rig.clock.advance(std::chrono::milliseconds(shownMs - 100));
    QCOMPARE(stage.closes, 0);
    stage.rig.clock.advance(100ms);
    QCOMPARE(stage.closes, 1);
    QCOMPARE(model.phase(), Phase::Closing);
    QVERIFY(stage.prompter.toasts.isEmpty());
    // Neither later ticks nor an explicit close() may request closing a second time.
    stage.rig.advanceClient(5s);
    model.close();
    QCOMPARE(stage.closes, 1);
}

// Runs report() twice on the same page, first with the confirmation declined and then accepted.
// Declining must leave the request pending and the page usable.
void TestApprovalService::reportBlocksOnlyAfterConfirmation()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    ApprovalViewModel &model = stage.open(*stage.pending());

    stage.prompter.setNextConfirm(false);
    model.report();
    QTRY_COMPARE(stage.prompter.confirmsAsked.size(), 1);
    const ConfirmOptions asked = stage.prompter.confirmsAsked.first();
    QCOMPARE(asked.title, QStringLiteral("Block this sign-in?"));
    QCOMPARE(asked.confirmLabel, QStringLiteral("Block"));
    QVERIFY(asked.danger);
    QVERIFY(model.phase() != Phase::Deciding);
    QCOMPARE(stage.status(), QStringLiteral("pending"));

    stage.prompter.setNextConfirm(true);
    model.report();
    QTRY_COMPARE(model.outcome(), Shown::Blocked);
    QCOMPARE(stage.status(), QStringLiteral("blocked"));
    // Blocking asks for no verification of the user.
    QCOMPARE(stage.rig.verifier.verifyCalls, 0);

    // A blocked result stays for 2200 ms, checked as 2100 without a close and then 100 more.
    stage.rig.clock.advance(2100ms);
    QCOMPARE(stage.closes, 0);
    stage.rig.clock.advance(100ms);
    QCOMPARE(stage.closes, 1);
}

void TestApprovalService::expiryClosesWithToast()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    const Approval approval = *stage.pending();
    ApprovalViewModel &model = stage.open(approval);
    // Accepts 1:40 to 2:00, which leaves room for the time spent on setting up a request that
    // lives two minutes.
    QVERIFY(QRegularExpression(QStringLiteral("^The request expires in (1:[45]\\d|2:00)$"))
                .match(model.countdownText())
                .hasMatch());

    // Up to the last second the page stays, counting down.
    const qint64 leftMs = stage.rig.clock.now().msecsTo(approval.expiresAt);
    // Leaves exactly one second on the client's clock; the label may then read 0:01 or 0:02.
    stage.rig.advanceClient(std::chrono::milliseconds(leftMs - 1000));
    QCOMPARE(stage.closes, 0);
    QVERIFY(model.countdownText().endsWith(QStringLiteral(" 0:01")) ||
            model.countdownText().endsWith(QStringLiteral(" 0:02")));
    // Moves to one second past the expiry.
    stage.rig.advanceClient(2s);
    QCOMPARE(stage.closes, 1);
    QCOMPARE(stage.toasts(), QStringList{kExpiredToast});
    // Expiry while nothing is being decided is told by a toast, not as an outcome on the page.
    QCOMPARE(model.outcome(), Shown::None);
    QCOMPARE(model.phase(), Phase::Closing);
    // Nothing more happens once the page is closing.
    stage.rig.advanceClient(3s);
    QCOMPARE(stage.closes, 1);
    QCOMPARE(stage.prompter.toasts.size(), 1);
}

void TestApprovalService::expiryWaitsForDecisionInFlight()
{
    // Requests that expire well before the client gives up on an unanswered call.
    Stage stage(QStringList{QStringLiteral("--signin-ttl"), QStringLiteral("10")});
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    const Approval approval = *stage.pending();
    ApprovalViewModel &model = stage.open(approval);
    // Makes the server hold back its answer to calls about this one request, so the decision stays
    // in flight while the clock moves.
    QVERIFY(!stage.rig.server
                 .control("POST", QStringLiteral("/faults"),
                          Json{{"stall", true}, {"path", ("/approvals/" + stage.requestId).toStdString()}})
                 .is_null());

    model.pick(stage.number);
    QTRY_COMPARE(model.phase(), Phase::Deciding);
    const qint64 leftMs = stage.rig.clock.now().msecsTo(approval.expiresAt);
    // Two seconds past the expiry the page must still be deciding, since the answer could yet be
    // an approval.
    stage.rig.advanceClient(std::chrono::milliseconds(leftMs + 2000));
    QCOMPARE(model.phase(), Phase::Deciding);
    QCOMPARE(stage.closes, 0);

    // The unanswered call gives up after the client's answer limit: the user sees why, and the
    // expiry that was held back closes the page on the next tick.
    stage.rig.advanceClient(30s);
    QTRY_VERIFY(model.phase() != Phase::Deciding);
    QTRY_COMPARE(stage.closes, 1);
    // Only the expiry raises a toast; the connection failure appears in errorText().
    QCOMPARE(stage.toasts(), QStringList{kExpiredToast});
    QCOMPARE(model.errorText(),
             QStringLiteral("No connection to the server. Check your internet and try again."));
}

// The page is open and its request is listed in the inbox when another device decides it. Its
// disappearance from the inbox has to close the page with a toast and no outcome.
void TestApprovalService::handledElsewhereCloses()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    ApprovalViewModel &model = stage.open(*stage.pending());
    QVERIFY(model.listed());

    QVERIFY(stage.decideElsewhere());
    QTRY_COMPARE(stage.closes, 1);
    QCOMPARE(stage.toasts(), QStringList{kHandledToast});
    QCOMPARE(model.outcome(), Shown::None);
}

void TestApprovalService::unlistedRequestIgnoresInbox()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    const Approval approval = *stage.pending();
    QVERIFY(stage.decideElsewhere());
    // The request must be gone from the inbox before the screen opens, otherwise listed() would be
    // true and the test would cover the wrong case.
    QTRY_VERIFY(!stage.pending());

    ApprovalViewModel &model = stage.open(approval);
    QVERIFY(!model.listed());
    // Other requests come and go in the inbox; this screen stays.
    QVERIFY2(stage.requestSignin(), qPrintable(stage.why));
    // Decides the second request, as requestSignin() has replaced the stored id and number.
    QVERIFY(stage.decideElsewhere());
    QTRY_VERIFY(stage.rig.session->approvals().isEmpty());
    QCOMPARE(stage.closes, 0);

    // The inbox says nothing about this request, but its own expiry time still closes the page;
    // this goes one second beyond it.
    stage.rig.advanceClient(
        std::chrono::milliseconds(stage.rig.clock.now().msecsTo(approval.expiresAt) + 1000));
    QCOMPARE(stage.closes, 1);
    QCOMPARE(stage.toasts(), QStringList{kExpiredToast});
}

void TestApprovalService::requestGoneOnServiceShowsExpired_data()
{
    QTest::addColumn<bool>("unknown");
    QTest::newRow("unknown to the service") << true;
    QTest::newRow("already decided") << false;
}

// Both rows must end in the same Expired outcome, which the screen learns only from the service's
// reply to the pick.
void TestApprovalService::requestGoneOnServiceShowsExpired()
{
    QFETCH(bool, unknown);

    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    Approval approval = *stage.pending();
    if (unknown) {
        // Changes only the local copy, so the service is asked about an id it does not know while
        // the real request stays pending.
        approval.id = QStringLiteral("s_nosuchrequest");
    } else {
        // Decided elsewhere before this screen saw it in the inbox, so only the service can tell.
        QVERIFY(stage.decideElsewhere());
        QTRY_VERIFY(!stage.pending());
    }
    ApprovalViewModel &model = stage.open(approval);
    QVERIFY(!model.listed());

    model.pick(stage.number);
    QTRY_COMPARE(model.outcome(), Shown::Expired);
    QVERIFY(model.errorText().isEmpty());
    QCOMPARE(model.outcomeTitle(), QStringLiteral("The request is no longer valid"));
    // This outcome is shown on the page for 2200 ms and then closes it, without the toast that a
    // timed expiry brings.
    stage.rig.clock.advance(2200ms);
    QCOMPARE(stage.closes, 1);
    QVERIFY(stage.prompter.toasts.isEmpty());
}

void TestApprovalService::refusedVerificationReturnsToNumbers()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    ApprovalViewModel &model = stage.open(*stage.pending());
    // The user dismisses the identity check that comes before a decision is sent.
    stage.rig.verifier.result = UserVerifier::Result::Cancelled;

    model.pick(stage.number);
    QTRY_VERIFY(model.phase() != Phase::Deciding);
    // -1 means that no number is picked, so the numbers can be tapped again.
    QCOMPARE(model.pickedNumber(), -1);
    QCOMPARE(model.outcome(), Shown::None);
    QVERIFY(model.errorText().isEmpty());
    QCOMPARE(stage.rig.verifier.verifyCalls, 1);
    // The service still has the request open, which is what makes the second attempt below
    // possible.
    QCOMPARE(stage.status(), QStringLiteral("pending"));

    stage.rig.verifier.result = UserVerifier::Result::Verified;
    model.pick(stage.number);
    QTRY_COMPARE(model.outcome(), Shown::Approved);
    QCOMPARE(stage.status(), QStringLiteral("approved"));
}

// A code the client has no text for gets the general message, while RATE_LIMITED has its own.
void TestApprovalService::failureLetsUserPickAgain_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown code") << 503 << "MAINTENANCE"
                                  << "Something went wrong. Please try again.";
    QTest::newRow("rate limited") << 429 << "RATE_LIMITED"
                                  << "Too many attempts. Wait a little and try again.";
}

void TestApprovalService::failureLetsUserPickAgain()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, text);

    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    ApprovalViewModel &model = stage.open(*stage.pending());
    // The fault is limited to this request's path. The test never lifts it, yet the second pick
    // succeeds, so it relies on the fault being used up by one call.
    QVERIFY(!stage.rig.server
                 .control("POST", QStringLiteral("/faults"),
                          Json{{"status", status},
                               {"code", code.toStdString()},
                               {"path", ("/approvals/" + stage.requestId).toStdString()}})
                 .is_null());

    model.pick(stage.number);
    QTRY_VERIFY(model.phase() != Phase::Deciding);
    QCOMPARE(model.errorText(), text);
    QCOMPARE(model.pickedNumber(), -1);
    QCOMPARE(model.outcome(), Shown::None);
    QCOMPARE(stage.closes, 0);

    model.pick(stage.number);
    // The old error has to vanish as soon as a new pick starts, not when its answer arrives.
    QVERIFY(model.errorText().isEmpty());
    QTRY_COMPARE(model.outcome(), Shown::Approved);
}

void TestApprovalService::pageGoneWhileDeciding_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("page removed") << false;
    QTest::newRow("view model destroyed") << true;
}

// Covers two ways of losing the page in mid-decision: detach() leaves the model alive but
// disconnected from the flow, and reset() destroys it while the call is still running.
void TestApprovalService::pageGoneWhileDeciding()
{
    QFETCH(bool, destroyed);

    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    stage.open(*stage.pending());
    QSignalSpy states(stage.model.get(), &ApprovalViewModel::stateChanged);

    stage.model->pick(stage.number);
    if (destroyed)
        stage.model.reset();
    else
        stage.model->detach();
    // Drops the signals that pick() and detach() caused themselves, so the count below covers only
    // late results.
    states.clear();

    // The decision still reaches the service; what it brings back is dropped.
    QTRY_COMPARE(stage.status(), QStringLiteral("approved"));
    QTRY_VERIFY(!stage.pending());
    // Goes well past the 1400 ms an approval is shown, so a close timer started by mistake would
    // have fired.
    stage.rig.advanceClient(3s);
    QCOMPARE(stage.closes, 0);
    // After reset() there is no model left to inspect; the checks on the close counter and the
    // toasts hold for both rows.
    if (!destroyed) {
        QCOMPARE(stage.model->outcome(), Shown::None);
        QCOMPARE(states.size(), 0);
    }
    QVERIFY(stage.prompter.toasts.isEmpty());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestApprovalService)
#include "TestApprovalService.moc"
