#include "RunTask.h"
#include "ServiceRig.h"
#include "api/ErrorCode.h"
#include "signin/SigninApprovalViewModel.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

using Phase = SigninApprovalViewModel::Phase;

namespace {

// The sign-in approval page over a signed-out session of the reference service, with "vera"'s
// phone as the other device. Every flow the page is given is also kept here, so a test can see
// what became of one the page has dropped.
struct Page
{
    ServiceRig rig;
    std::unique_ptr<SigninApprovalViewModel> model;
    QList<QPointer<SigninFlow>> flows;
    QString why;

    bool start(bool withAccount = true)
    {
        if (!rig.started) {
            why = rig.server.failure();
            return false;
        }
        if (withAccount && rig.createAccount(QStringLiteral("vera")).is_null()) {
            why = QStringLiteral("no account made");
            return false;
        }
        auto init = norvi::test::start(rig.session->init());
        if (!init->settle() || rig.session->status() != SessionStatus::signedOut) {
            why = QStringLiteral("the session did not start signed out: ") + init->detail();
            return false;
        }
        model = std::make_unique<SigninApprovalViewModel>();
        model->setSession(rig.session.get());
        IdSession *session = rig.session.get();
        model->setStarter([this, session](QString handle) -> QCoro::Task<std::unique_ptr<SigninFlow>> {
            QCoro::Task<std::unique_ptr<SigninFlow>> call = session->enrollment().startSignin(handle);
            std::unique_ptr<SigninFlow> flow = co_await std::move(call);
            flows.append(QPointer<SigninFlow>(flow.get()));
            co_return flow;
        });
        return true;
    }
    // Starts with the handle typed and waits until the start has ended.
    bool startWith(const QString &typed)
    {
        model->setHandleText(typed);
        model->start();
        return QTest::qWaitFor([this] { return !model->busy(); }, 15000);
    }
    QString requestId() const { return model->flow() ? model->flow()->request().requestId : QString(); }
    // The other device's answer, as the phone gives it.
    bool decide(const std::string &decision, int number) { return decideOn(requestId(), decision, number); }
    bool decideOn(const QString &id, const std::string &decision, int number)
    {
        Json body{{"decision", decision}};
        if (number)
            body["number"] = number;
        return !rig.server.control("POST", QStringLiteral("/signin/%1/decide").arg(id), body).is_null();
    }
    // Lets polls run until the page leaves Waiting (or a few polls have found nothing new).
    void pollUntilDecided()
    {
        for (int i = 0; i < 4 && model->phase() == Phase::Waiting; ++i) {
            rig.clock.advance(SigninFlow::PollInterval);
            (void)QTest::qWaitFor([this] { return !model->flow() || !model->flow()->isWaiting(); }, 10000);
        }
        if (model->phase() == Phase::Confirmed)
            (void)QTest::qWaitFor([this] { return rig.session->status() == SessionStatus::signedIn; }, 10000);
    }
    QString serverStatus(const QString &id)
    {
        return QString::fromStdString(
            rig.server.control("GET", QStringLiteral("/signin/") + id).value("status", std::string()));
    }
    bool fault(const Json &body)
    {
        return !rig.server.control("POST", QStringLiteral("/faults"), body).is_null();
    }
};

} // namespace

// The sign-in approval page against the reference service over real sockets: each way the request
// can end, each refusal of the start, the countdown, and a page that goes while its request runs or
// is still being made.
class TestSigninApprovalService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void approvedByTheRightNumber()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        // Capitals are lowered and spaces around are dropped.
        QVERIFY(page.startWith(QStringLiteral(" Vera ")));
        QCOMPARE(page.model->phase(), Phase::Waiting);
        QVERIFY(page.model->number() >= 10 && page.model->number() <= 99);
        QVERIFY(page.model->notice().isEmpty());
        QCOMPARE(page.rig.server.control("GET", QStringLiteral("/signin/") + page.requestId())
                     .value("target", std::string()),
                 std::string("device"));

        QVERIFY(page.decide("approve", page.model->number()));
        page.pollUntilDecided();
        QCOMPARE(page.model->phase(), Phase::Confirmed);
        QCOMPARE(page.model->outcomeTitle(), QStringLiteral("Sign-in confirmed"));
        QCOMPARE(page.model->outcomeText(), QStringLiteral("Adding this device to your account…"));
        QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
        QCOMPARE(page.rig.session->me()->handle, QStringLiteral("vera"));
        QVERIFY(page.rig.deviceStore->content);
    }

    // How a request that the page follows can end, and what the page then offers.
    void requestEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong number") << "wrong number" << Phase::Denied << "Sign-in denied"
                                      << "A different number was tapped on the other device, or the "
                                         "request was declined. If it was you, try again.";
        QTest::newRow("declined") << "deny" << Phase::Denied << "Sign-in denied"
                                  << "A different number was tapped on the other device, or the request "
                                     "was declined. If it was you, try again.";
        QTest::newRow("this is not me") << "report" << Phase::Blocked << "Sign-in blocked"
                                        << "The account owner answered “This is not me”. Sign-in from "
                                           "this address is closed for an hour. If it was you, wait or "
                                           "use a recovery key.";
        QTest::newRow("expired on the service") << "expire" << Phase::TimeUp << "Time is up"
                                                << "A request is valid for two minutes. Send a new one.";
        // The service refuses the status request: the flow ends on that error, whatever its status.
        QTest::newRow("status refused") << "refuse" << Phase::Failed << "Could not sign in"
                                        << "Something went wrong. Please try again.";
        QTest::newRow("status refused as too many") << "rate limited" << Phase::Failed << "Could not sign in"
                                                    << "Too many attempts. Wait a little and try again.";
        // An answer the client cannot read ends the request too, rather than leaving it waiting.
        QTest::newRow("status unreadable") << "unreadable" << Phase::Failed << "Could not sign in"
                                           << "Something went wrong. Please try again.";
    }
    void requestEnds()
    {
        QFETCH(QString, how);
        QFETCH(Phase, phase);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(page.startWith(QStringLiteral("vera")));
        QCOMPARE(page.model->phase(), Phase::Waiting);
        const int number = page.model->number();

        if (how == QLatin1String("wrong number")) {
            QVERIFY(page.decide("approve", number == 99 ? 98 : number + 1));
        } else if (how == QLatin1String("expire")) {
            QVERIFY(page.rig.server.advance(121));
        } else if (how == QLatin1String("refuse")) {
            QVERIFY(page.fault(Json{{"status", 404}, {"code", "NOT_FOUND"}, {"path", "/signin/requests/"}}));
        } else if (how == QLatin1String("rate limited")) {
            QVERIFY(
                page.fault(Json{{"status", 429}, {"code", "RATE_LIMITED"}, {"path", "/signin/requests/"}}));
        } else if (how == QLatin1String("unreadable")) {
            // A success whose body is not a request's status.
            QVERIFY(
                page.fault(Json{{"status", 200}, {"code", "NOT_A_STATUS"}, {"path", "/signin/requests/"}}));
        } else {
            QVERIFY(page.decide(how.toStdString(), 0));
        }
        page.pollUntilDecided();
        QCOMPARE(page.model->phase(), phase);
        QCOMPARE(page.model->outcomeTitle(), title);
        QCOMPARE(page.model->outcomeText(), text);
        QVERIFY(!page.model->flow()->isPolling());
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);

        // Try again: back to the entry with the same handle and no notice; Continue makes a new
        // request.
        const QString first = page.requestId();
        page.model->reset();
        QCOMPARE(page.model->phase(), Phase::Entering);
        QCOMPARE(page.model->handle(), QStringLiteral("vera"));
        QVERIFY(page.model->notice().isEmpty() && page.model->fieldError().isEmpty());
        QVERIFY(!page.model->flow());
        QTRY_VERIFY(!page.flows.first());
        if (phase == Phase::Blocked) {
            // The owner closed sign-in from this address: the next start is refused.
            QVERIFY(page.startWith(QStringLiteral("vera")));
            QCOMPARE(page.model->phase(), Phase::Entering);
            QCOMPARE(page.model->notice(), QStringLiteral("Sign-in from this address is temporarily blocked "
                                                          "by the account owner. Try again later."));
            return;
        }
        QVERIFY(page.startWith(QStringLiteral("vera")));
        QCOMPARE(page.model->phase(), Phase::Waiting);
        QVERIFY(page.requestId() != first);
    }

    // A start the service refuses: an unknown account on the field, everything else in a notice,
    // NO_APPROVER as a warning that offers recovery. The handle stays.
    void startRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("fieldError");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("noApprover");
        QTest::newRow("no such account") << "none"
                                         << "No account with this name. Check the spelling."
                                         << "" << false;
        QTest::newRow("no device to approve")
            << "deviceless"
            << ""
            << "This account has no device that can confirm the sign-in." << true;
        QTest::newRow("too many requests")
            << "busy account"
            << ""
            << "Too many sign-in requests were sent to this account. Wait a few minutes." << false;
        QTest::newRow("rate limited") << "rate limited"
                                      << ""
                                      << "Too many attempts. Wait a little and try again." << false;
        QTest::newRow("no connection")
            << "offline"
            << ""
            << "No connection to the server. Check your internet and try again." << false;
        // This computer cannot keep a key: said before any request reaches the other device.
        const QString storage = QStringLiteral(
            "This computer cannot keep its key safe right now. Unlock the keyring and try again.");
        QTest::newRow("keyring locked") << "keyring locked"
                                        << "" << storage << false;
        QTest::newRow("store cannot be written") << "store fails"
                                                 << "" << storage << false;
        // A failure that is not the service's reads as the generic text.
        QTest::newRow("not the service") << "local failure"
                                         << ""
                                         << "Something went wrong. Please try again." << false;
    }
    void startRefused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, fieldError);
        QFETCH(QString, notice);
        QFETCH(bool, noApprover);
        Page page;
        QVERIFY2(page.start(setup != QLatin1String("deviceless") && setup != QLatin1String("none")),
                 qPrintable(page.why));
        if (setup == QLatin1String("deviceless")) {
            QVERIFY(!page.rig.server
                         .control("POST", QStringLiteral("/accounts"),
                                  Json{{"handle", "vera"}, {"displayName", "Vera"}, {"locale", "en"}})
                         .is_null());
        } else if (setup == QLatin1String("busy account")) {
            // Browsers have filled the account's queue of pending requests.
            for (int i = 0; i < 20; ++i) {
                const Json made = page.rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                                          Json{{"clientName", "Firefox"}});
                if (made.is_null())
                    break;
            }
        } else if (setup == QLatin1String("rate limited")) {
            QVERIFY(
                page.fault(Json{{"status", 429}, {"code", "RATE_LIMITED"}, {"path", "/signin/requests"}}));
        } else if (setup == QLatin1String("offline")) {
            page.rig.server.stop();
        } else if (setup == QLatin1String("keyring locked")) {
            page.rig.deviceStore->keyUnavailable = true;
        } else if (setup == QLatin1String("store fails")) {
            page.rig.deviceStore->failProbe = true;
        } else if (setup == QLatin1String("local failure")) {
            page.model->setStarter([](QString) -> QCoro::Task<std::unique_ptr<SigninFlow>> {
                throw std::runtime_error("the key could not be made");
                co_return std::unique_ptr<SigninFlow>();
            });
        }

        QVERIFY(page.startWith(QStringLiteral("vera")));
        QCOMPARE(page.model->phase(), Phase::Entering);
        QCOMPARE(page.model->fieldError(), fieldError);
        QCOMPARE(page.model->notice(), notice);
        QCOMPARE(page.model->noApprover(), noApprover);
        QCOMPARE(page.model->handleText(), QStringLiteral("vera"));
        QVERIFY(!page.model->flow());
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        if (setup == QLatin1String("keyring locked") || setup == QLatin1String("store fails")) {
            // Nothing reached the account's devices; once the keyring opens the same page signs in.
            QVERIFY(page.rig.server.control("GET", QStringLiteral("/accounts/vera/approvals")).empty());
            page.rig.deviceStore->keyUnavailable = false;
            page.rig.deviceStore->failProbe = false;
            QVERIFY(page.startWith(QStringLiteral("vera")));
            QCOMPARE(page.model->phase(), Phase::Waiting);
            QVERIFY(page.model->notice().isEmpty());
            QVERIFY(page.decide("approve", page.model->number()));
            page.pollUntilDecided();
            QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
        }
    }

    // A handle that cannot be one is refused on the field and nothing is sent; typing clears it.
    void invalidHandleSendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("two characters") << "ve";
        QTest::newRow("ends with a dot") << "vera.";
    }
    void invalidHandleSendsNothing()
    {
        QFETCH(QString, typed);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(page.startWith(typed));
        QCOMPARE(page.model->phase(), Phase::Entering);
        QCOMPARE(page.model->fieldError(),
                 QStringLiteral("Enter your sign-in name: Latin letters, digits, dot, hyphen, underscore."));
        QVERIFY(page.flows.isEmpty());
        QVERIFY(page.rig.server.control("GET", QStringLiteral("/accounts/vera/approvals")).empty());

        page.model->setHandleText(typed + QStringLiteral("x"));
        QVERIFY(page.model->fieldError().isEmpty());
    }

    // The countdown runs on the session's clock (the service's time as last measured) and stops
    // at 0:00; the flow does not end itself at the request's expiry. Here the service cannot be
    // reached, so its answer never comes and the request keeps waiting.
    void countdownStopsAtZero()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(page.startWith(QStringLiteral("vera")));
        QSignalSpy ticks(page.model.get(), &SigninApprovalViewModel::countdownChanged);
        const QString first = page.model->countdown();
        QVERIFY2(first == QLatin1String("The request expires in 2:00") ||
                     first == QLatin1String("The request expires in 1:59"),
                 qPrintable(first));
        page.rig.clock.advance(1s);
        QVERIFY(!ticks.isEmpty());

        page.rig.server.stop();
        page.rig.advanceClient(125s, 2s);
        QTRY_VERIFY(!page.model->flow()->isWaiting());
        QCOMPARE(page.model->countdown(), QStringLiteral("The request expires in 0:00"));
        QCOMPARE(page.model->phase(), Phase::Waiting);
        QVERIFY(page.model->flow()->isPolling());
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QCOMPARE(page.model->countdown(), QStringLiteral("Запрос истечёт через 0:00"));
    }

    // The page goes while its request runs: the request is not followed any further, and an
    // approval that comes afterwards does not sign this device in.
    void leftWhileWaiting_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("back or cancel") << false;
        QTest::newRow("page destroyed") << true;
    }
    void leftWhileWaiting()
    {
        QFETCH(bool, destroyed);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(page.startWith(QStringLiteral("vera")));
        QPointer<SigninFlow> flow = page.model->flow();
        const int number = page.model->number();
        const QString id = page.requestId();
        QSignalSpy changed(flow.data(), &SigninFlow::changed);
        if (destroyed) {
            page.model.reset();
        } else {
            page.model->leave();
            QVERIFY(page.model->hasLeft());
            QVERIFY(!page.model->flow());
            // A page that has left starts nothing more.
            page.model->start();
            QVERIFY(!page.model->busy());
        }
        // Cancelled first: a pending flow turns expired, then it is dropped.
        QVERIFY(!changed.isEmpty() || !flow);
        QTRY_VERIFY(!flow);

        QVERIFY(page.decideOn(id, "approve", number));
        page.rig.advanceClient(6s, 2s);
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!page.rig.deviceStore->content);
        QCOMPARE(page.serverStatus(id), QStringLiteral("approved"));
    }

    // The page goes while the request is still being made: the flow that then arrives is
    // cancelled at once and never polls.
    void leftWhileStarting_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("back") << false;
        QTest::newRow("page destroyed") << true;
    }
    void leftWhileStarting()
    {
        QFETCH(bool, destroyed);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(page.fault(Json{{"delayMs", 800}, {"count", 1}, {"path", "/signin/requests"}}));
        page.model->setHandleText(QStringLiteral("vera"));
        page.model->start();
        QVERIFY(page.model->busy());
        if (destroyed)
            page.model.reset();
        else
            page.model->leave();

        QTRY_VERIFY_WITH_TIMEOUT(page.flows.size() == 1, 10000);
        QPointer<SigninFlow> flow = page.flows.first();
        // Either gone already or cancelled and silent.
        QVERIFY(!flow || (flow->isCancelled() && !flow->isPolling()));
        if (!destroyed)
            QVERIFY(!page.model->flow());
        const Json pending = page.rig.server.control("GET", QStringLiteral("/accounts/vera/approvals"));
        QCOMPARE(int(pending.size()), 1);
        const QString id = QString::fromStdString(pending[0].value("id", std::string()));
        QVERIFY(page.decideOn(id, "approve", pending[0].value("number", 0)));
        page.rig.advanceClient(6s, 2s);
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        // The service was never asked how the request stands.
        QCOMPARE(page.serverStatus(id), QStringLiteral("approved"));
    }
};

QTEST_GUILESS_MAIN(TestSigninApprovalService)
#include "TestSigninApprovalService.moc"
