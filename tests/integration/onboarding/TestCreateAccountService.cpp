#include "ServiceRig.h"
#include "create/CreateAccountViewModel.h"
#include "kit/OnbSession.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

using HandleState = CreateAccountViewModel::HandleState;

namespace {

// The create account page over a signed-out session of the reference service.
struct Page
{
    ServiceRig rig;
    std::unique_ptr<CreateAccountViewModel> model;

    // Why start() failed, for QVERIFY2.
    QString why;

    bool start()
    {
        if (!rig.started) {
            why = rig.server.failure();
            return false;
        }
        auto init = norvi::test::start(rig.session->init());
        if (!init->settle() || rig.session->status() != SessionStatus::signedOut) {
            why = QStringLiteral("the session did not start signed out: ") + init->detail();
            return false;
        }
        model = std::make_unique<CreateAccountViewModel>();
        model->setSession(rig.session.get());
        return true;
    }
    // Types the handle, lets the pause pass and waits until the answer has been taken in.
    HandleState check(const QString &handle)
    {
        model->setHandleText(handle);
        rig.clock.advance(CreateAccountViewModel::kCheckDelay);
        if (!QTest::qWaitFor([this] { return model->handleState() != HandleState::Checking; }, 10000))
            qWarning() << "no answer to the handle check";
        return model->handleState();
    }
    bool fault(const Json &body)
    {
        return !rig.server.control("POST", QStringLiteral("/faults"), body).is_null();
    }
    // Submits and waits until the page is no longer busy.
    bool submit()
    {
        model->submit();
        if (!model->busy())
            return false;
        return QTest::qWaitFor([this] { return !model->busy(); }, 15000);
    }
};

} // namespace

// The create account page against the reference service over real sockets: each state of the
// handle, a handle taken between its check and the creation, and a creation that signs in.
class TestCreateAccountService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void handleStates()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(!page.rig.createAccount(QStringLiteral("anna")).is_null());

        QCOMPARE(page.check(QStringLiteral("Vera")), HandleState::Free);
        QCOMPARE(page.model->handleHelp(), QStringLiteral("The name is available"));
        QCOMPARE(page.check(QStringLiteral("anna")), HandleState::Taken);
        QCOMPARE(page.check(QStringLiteral(" ANNA ")), HandleState::Taken);
        // Names the service keeps for itself count as taken.
        QCOMPARE(page.check(QStringLiteral("admin")), HandleState::Taken);
        QCOMPARE(page.check(QStringLiteral("an")), HandleState::Invalid);
        QCOMPARE(page.check(QString()), HandleState::Empty);

        // The service answers the check with an error once, then cannot be reached at all.
        QVERIFY(page.fault(Json{{"status", 503}, {"code", "MAINTENANCE"}, {"path", "/handles"}}));
        QCOMPARE(page.check(QStringLiteral("vera")), HandleState::Unknown);
        QCOMPARE(page.check(QStringLiteral("anna")), HandleState::Taken);
        page.rig.server.stop();
        QCOMPARE(page.check(QStringLiteral("boris")), HandleState::Unknown);
        QCOMPARE(page.model->handleHelp(),
                 QStringLiteral("Could not check the name — we will check it when creating."));
    }

    void handleTakenBeforeSubmit()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QCOMPARE(page.check(QStringLiteral("vera")), HandleState::Free);
        page.model->setDisplayName(QStringLiteral("Vera"));
        QVERIFY(page.model->canSubmit());
        // Someone else takes the name in the meantime.
        QVERIFY(!page.rig.createAccount(QStringLiteral("vera")).is_null());

        QVERIFY(page.submit());
        QCOMPARE(page.model->handleState(), HandleState::Taken);
        QCOMPARE(page.model->handleError(),
                 QStringLiteral("This name is already taken. Choose another one."));
        QVERIFY(page.model->error().isEmpty());
        QVERIFY(!page.model->canSubmit());
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!page.rig.deviceStore->content);
    }

    // The check could not be done; the service decides when the account is created.
    void createdAfterFailedCheck()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QVERIFY(page.fault(Json{{"status", 503}, {"code", "MAINTENANCE"}, {"path", "/handles"}}));
        QCOMPARE(page.check(QStringLiteral("vera")), HandleState::Unknown);
        page.model->setDisplayName(QStringLiteral("Vera"));
        QVERIFY(page.submit());
        QVERIFY(page.model->error().isEmpty());
        QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
    }

    void createdAndSignedIn()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        OnbSession onb;
        onb.setSession(page.rig.session.get());
        QSignalSpy close(&onb, &OnbSession::closeRequested);
        // The pages close after the session's notification, never inside it.
        int closedDuringNotification = -1;
        // Goes before the spy and the counter, and its connection with it.
        QObject listener;
        connect(page.rig.session.get(), &IdSession::changed, &listener, [&] {
            if (page.rig.session->status() == SessionStatus::signedIn && closedDuringNotification < 0)
                closedDuringNotification = int(close.count());
        });

        QCOMPARE(page.check(QStringLiteral(" Vera.K ")), HandleState::Free);
        page.model->setDisplayName(QStringLiteral("  Vera K. "));
        page.model->setEmail(QStringLiteral(" vera@example.com "));
        QVERIFY(page.submit());
        QVERIFY(page.model->error().isEmpty());

        QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
        QCOMPARE(page.rig.session->me()->handle, QStringLiteral("vera.k"));
        QVERIFY(page.rig.session->pendingRecoveryKey() && !page.rig.session->pendingRecoveryKey()->isEmpty());
        QVERIFY(page.rig.deviceStore->content);
        const Json account = page.rig.account(QStringLiteral("vera.k"));
        QCOMPARE(account.value("displayName", std::string()), std::string("Vera K."));
        QCOMPARE(account.value("email", std::string()), std::string("vera@example.com"));

        QCOMPARE(closedDuringNotification, 0);
        QTRY_VERIFY(close.count() >= 1);
        QVERIFY(onb.signedIn());
    }

    void emptyEmailIsNotSent()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QCOMPARE(page.check(QStringLiteral("vera")), HandleState::Free);
        page.model->setDisplayName(QStringLiteral("Vera"));
        page.model->setEmail(QStringLiteral("   "));
        QVERIFY(page.submit());
        QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
        const Json account = page.rig.account(QStringLiteral("vera"));
        QVERIFY(account.value("email", Json()).is_null());
    }
};

QTEST_GUILESS_MAIN(TestCreateAccountService)
#include "TestCreateAccountService.moc"
