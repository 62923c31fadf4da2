/*
 * Checks how a trusted contact answers somebody else's recovery request. AssistStage builds the
 * situation on the service and opens the view model on the first request in the inbox, so
 * prepareRequest has to succeed before open is called. The tests then type a code and approve or
 * decline, and compare two sides: the model's phase, error text and close requests, and the
 * recovery as the service reports it. The test of the code field needs no service at all.
 */
#include "AssistViewModel.h"
#include "PagesStage.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;

namespace {

using Phase = AssistViewModel::Phase;

// "lena" names the stage's user "vera" and "boris" as trusted contacts and starts a recovery:
// vera's inbox lists the help request.
struct AssistStage : PagesStage
{
    // This and the id below come from the service's answer to starting the recovery: the code is
    // what the tests type into the page, the id is what recovery() reads the request back by.
    QString verifyCode;
    QString recoveryId;
    // Owned here, so the reference returned by open stays valid until the stage goes or open is
    // called again. As a member of the derived struct it is destroyed before the session and
    // prompter in the base, which it points to.
    std::unique_ptr<AssistViewModel> model;
    int closes = 0;

    // The order counts: the accounts must exist before they are linked as contacts, and both
    // contacts must be named before the recovery starts. On failure it returns false with the
    // reason in why, as prepare does.
    bool prepareRequest()
    {
        if (!prepare())
            return false;
        control("POST", QStringLiteral("/accounts"), Json{{"handle", "lena"}, {"displayName", "Lena"}});
        control("POST", QStringLiteral("/accounts/lena/contacts"), Json{{"helper", "vera"}});
        control("POST", QStringLiteral("/accounts/lena/contacts"),
                Json{{"helper", "boris"}, {"create", true}});
        const Json started = control("POST", QStringLiteral("/accounts/lena/recovery"));
        verifyCode = QString::fromStdString(started.value("verifyCode", std::string()));
        recoveryId = QString::fromStdString(started.value("requestId", std::string()));
        // A missing field is read as an empty string, so a recovery that did not start has a code
        // of length 0 and is caught here.
        if (verifyCode.size() != 6)
            return failed(QStringLiteral("the contact's recovery did not start"));
        // The request reaches the inbox asynchronously; qWaitFor keeps the event loop running
        // meanwhile. The wait also guarantees that first() in open has an element.
        if (!QTest::qWaitFor([this] { return !rig.session->assists().isEmpty(); }, 10000))
            return failed(QStringLiteral("the help request never reached the inbox"));
        return true;
    }

    // The session, the prompter and the close counter are connected before the request is set, so
    // nothing the request sets off can miss them.
    AssistViewModel &open()
    {
        model = std::make_unique<AssistViewModel>();
        model->setSession(rig.session.get());
        model->setPrompter(&prompter);
        QObject::connect(model.get(), &AssistViewModel::closeRequested, [this] { ++closes; });
        model->setRequest(rig.session->assists().first());
        return *model;
    }

    // Fetched anew at each call, so it shows the service's present state and not what the page
    // believes.
    Json recovery() { return control("GET", QStringLiteral("/recovery/") + recoveryId); }
};

} // namespace

// The assist page's logic against the reference service: the check code, the verification before
// confirming, declining without one, and the service's refusals.
class TestAssistService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void confirmWithTheCheckCode()
    {
        AssistStage stage;
        QVERIFY2(stage.prepareRequest(), qPrintable(stage.why));
        AssistViewModel &model = stage.open();
        QCOMPARE(model.title(), QStringLiteral("Lena asks you to help restore access to Norvi ID"));
        QCOMPARE(model.progressText(), QStringLiteral("Already confirmed: 0 of 2"));

        // Five digits: Enter does nothing.
        model.setCode(stage.verifyCode.left(5));
        QVERIFY(!model.canConfirm());
        // Called directly, as Enter would, although canConfirm is false: the method has to check
        // the length itself and stop before it asks the verifier.
        runTask(model.approveAsync());
        QCOMPARE(stage.rig.verifier.verifyCalls, 0);
        // The default of -1 keeps a missing field from passing as zero approvals.
        QCOMPARE(stage.recovery().value("approvals", -1), 0);

        model.setCode(stage.verifyCode);
        QVERIFY(model.canConfirm());
        runTask(model.approveAsync());
        // Checked first, so that if the confirmation fails the test output shows the page's own
        // sentence.
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(stage.closes, 1);
        QCOMPARE(model.phase(), Phase::Done);
        QCOMPARE(stage.toasts(), QStringList{QStringLiteral("Thank you, your confirmation was sent")});
        QCOMPARE(stage.rig.verifier.lastReason, QStringLiteral("Confirm helping with the recovery"));
        QCOMPARE(stage.recovery().value("approvals", -1), 1);
        // The inbox refresh that followed marks the request answered.
        QTRY_VERIFY_WITH_TIMEOUT(
            stage.rig.session->assists().isEmpty() || stage.rig.session->assists().first().answered, 10000);
    }

    void refusedVerificationSendsNothing()
    {
        AssistStage stage;
        QVERIFY2(stage.prepareRequest(), qPrintable(stage.why));
        AssistViewModel &model = stage.open();
        // The verifier is asked only on approving, so setting its answer after the page has opened
        // is early enough. A cancelled verification is no error: the page returns to Idle without
        // a sentence and stays open.
        stage.rig.verifier.result = UserVerifier::Result::Cancelled;
        model.setCode(stage.verifyCode);
        runTask(model.approveAsync());
        QCOMPARE(model.phase(), Phase::Idle);
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(stage.closes, 0);
        QCOMPARE(stage.recovery().value("approvals", -1), 0);
    }

    void declineAsksNoVerification()
    {
        AssistStage stage;
        QVERIFY2(stage.prepareRequest(), qPrintable(stage.why));
        AssistViewModel &model = stage.open();
        // Two confirmations are needed from two contacts, so a single refusal leaves at most one
        // and ends the recovery.
        runTask(model.declineAsync());
        QCOMPARE(stage.closes, 1);
        QCOMPARE(stage.rig.verifier.verifyCalls, 0);
        QVERIFY(stage.toasts().isEmpty());
        // With vera's no, lena's two contacts can no longer reach the threshold.
        QCOMPARE(QString::fromStdString(stage.recovery().value("status", std::string())),
                 QStringLiteral("cancelled"));
    }

    void refusals_data()
    {
        // The setup word selects a branch in refusals(). Its last branch has no test of its own
        // and stops the server, so a new word needs a new branch.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong code") << "wrong"
                                    << "The code does not match. Ask the person again by phone.";
        QTest::newRow("expired") << "expire"
                                 << "The request is no longer valid.";
        QTest::newRow("answered elsewhere") << "answered"
                                            << "You have already answered this request.";
        QTest::newRow("no connection") << "network"
                                       << "No connection to the server. Check your internet and try again.";
    }
    // Every refusal leaves the page open with its sentence and the controls usable again.
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        AssistStage stage;
        QVERIFY2(stage.prepareRequest(), qPrintable(stage.why));
        AssistViewModel &model = stage.open();
        QString code = stage.verifyCode;
        if (setup == QLatin1String("wrong")) {
            // The wrong code must have six digits, to get past canConfirm, and must differ from
            // the real one: "000000" serves unless that is the real code, then "111111" does.
            code = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        } else if (setup == QLatin1String("expire")) {
            // Moves the service's clock on by 3 * 24 * 3600 = 259200 seconds, three days, after
            // the page has opened the request.
            stage.control("POST", QStringLiteral("/clock/advance"), Json{{"seconds", 3 * 24 * 3600}});
        } else if (setup == QLatin1String("answered")) {
            // Approves through the API, past the page, which therefore still offers a request the
            // service already counts as answered.
            runTask(stage.rig.session->api().decideAssist(model.request()->id, true, stage.verifyCode));
        } else {
            stage.rig.server.stop();
        }
        model.setCode(code);
        auto sent = start(model.approveAsync());
        // With the server stopped the attempt must still end by itself; 20 seconds is the bound.
        QVERIFY(sent->settle(20000));
        QCOMPARE(model.errorText(), error);
        QCOMPARE(model.phase(), Phase::Idle);
        // True only if the typed code was kept, so the user can try again at once.
        QVERIFY(model.canConfirm());
        QCOMPARE(stage.closes, 0);
    }

    void theCodeTakesDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letters dropped") << "12a3"
                                         << "123";
        QTest::newRow("at most six") << "12345678"
                                     << "123456";
        QTest::newRow("spaces and signs") << " 12-34 "
                                          << "1234";
        // QChar::isDigit accepts these Arabic digits as well, so the filter has to compare with 0
        // to 9 to leave an empty string.
        QTest::newRow("other scripts' digits") << QStringLiteral("١٢٣") << "";
    }
    void theCodeTakesDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        AssistViewModel model;
        model.setCode(typed);
        QCOMPARE(model.code(), kept);
    }

    // The page leaves while the decision is on its way: nothing closes, nothing is shown.
    void decisionInFlightWhenThePageCloses()
    {
        AssistStage stage;
        QVERIFY2(stage.prepareRequest(), qPrintable(stage.why));
        AssistViewModel &model = stage.open();
        // No status is set, so the answer is merely 400 ms late, which leaves time to detach
        // first.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/assist"}, {"delayMs", 400}, {"count", 1}});
        model.setCode(stage.verifyCode);
        auto sent = start(model.approveAsync());
        model.detach();
        QVERIFY(sent->settle(10000));
        QCOMPARE(stage.closes, 0);
        QVERIFY(stage.toasts().isEmpty());
        // The late answer must not turn the closed page's phase into Done.
        QCOMPARE(model.phase(), Phase::Closed);
    }
};

QTEST_GUILESS_MAIN(TestAssistService)
#include "TestAssistService.moc"
