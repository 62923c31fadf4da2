/*
 * Starts sessions through a SessionRig and checks what happens when protected storage fails. The
 * faults are flags on a store's state: key out of reach, failed read, failed probe, failed write.
 * A test seeds or breaks a store, lets init() or createAccount() settle, then compares the session
 * status, the stored content and the requests the service received. A locked key is tried again in
 * two ways, by retryKey() or by the clock reaching KeyRetryInterval.
 */
#include "SessionRig.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

const QByteArray SignupLine = "POST /api/v1/signup/device";

// Both the seeded content and the copy expected in keptAside are built here, so that comparison
// covers the whole text and not just the id.
QString storedIdentity(const QString &deviceId)
{
    return QStringLiteral(
               R"({"v":1,"seed":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM","deviceId":"%1","server":"x"})")
        .arg(deviceId);
}

} // namespace

// A stored identity whose key is out of reach this run, and enrollment next to protected
// storage that fails: nothing stored may be replaced, and no account may be left without a key.
class TestKeyUnavailable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unavailableKeyIsNotSignedOut_data()
    {
        QTest::addColumn<QString>("stored"); // which store holds a secret: device or recovery
        QTest::addColumn<bool>("byClock");   // the retry comes from the clock, not from a hint
        QTest::newRow("identity, keyring appears") << "device" << false;
        QTest::newRow("identity, periodic retry") << "device" << true;
        QTest::newRow("contact recovery, keyring appears") << "recovery" << false;
    }

    // The device row must end signed in and the recovery row signed out with contact recovery
    // pending. Until the key returns, both must report keyUnavailable, expose no identity and send
    // no request.
    void unavailableKeyIsNotSignedOut()
    {
        QFETCH(QString, stored);
        QFETCH(bool, byClock);

        SessionRig rig;
        rig.service.on("GET /api/v1/approvals", jsonAnswer(Json::array()));
        rig.service.on("GET /api/v1/assist", jsonAnswer(Json::array()));
        std::shared_ptr<StoreState> store =
            stored == QLatin1String("device") ? rig.deviceStore : rig.recoveryStore;
        if (stored == QLatin1String("device"))
            rig.storeIdentity();
        else
            store->content = QStringLiteral("{}");
        // Taken after the seeding and before the session starts, so the later comparisons show
        // only what the session itself did to the store.
        const std::optional<QString> before = store->content;
        const int touched = store->writes + store->removes;
        store->keyUnavailable = true;

        auto init = start(rig.session->init());
        QVERIFY(init->settle());
        QCOMPARE(init->summary(), QStringLiteral("ok"));
        QCOMPARE(rig.session->status(), SessionStatus::keyUnavailable);
        QVERIFY(!rig.session->identity());
        QVERIFY(rig.service.server.requests().isEmpty());

        // Tries while the keyring stays locked change nothing and touch nothing.
        rig.session->retryKey();
        rig.clock.advance(IdSession::KeyRetryInterval);
        // Waits for the tries to finish. Without this the checks below could pass simply because a
        // try had not yet reached the store.
        QTRY_VERIFY(!rig.session->keyRetrying());
        QCOMPARE(rig.session->status(), SessionStatus::keyUnavailable);
        QCOMPARE(store->content, before);
        QCOMPARE(store->writes + store->removes, touched);

        store->keyUnavailable = false;
        if (byClock) {
            // The clock has stood still since the failed tries, so the next periodic retry is one
            // full interval away. One millisecond short of it the status must not move, even after
            // pending events are handled; the last millisecond completes the interval.
            rig.clock.advance(IdSession::KeyRetryInterval - 1ms);
            QCoreApplication::processEvents();
            QCOMPARE(rig.session->status(), SessionStatus::keyUnavailable);
            rig.clock.advance(1ms);
        } else {
            rig.session->retryKey();
        }
        if (stored == QLatin1String("device")) {
            QTRY_COMPARE(rig.session->status(), SessionStatus::signedIn);
            QCOMPARE(rig.session->identity()->deviceId, QStringLiteral("d1"));
        } else {
            QTRY_COMPARE(rig.session->status(), SessionStatus::signedOut);
            QVERIFY(rig.session->contactRecoveryPending());
        }
        // A retry still running could write after the comparison, so the content is checked only
        // once it has ended.
        QTRY_VERIFY(!rig.session->keyRetrying());
        QCOMPARE(store->content, before);
    }

    // An identity this user cannot open is set aside, never written over, by a new enrollment.
    void enrollmentSetsAnUnreadableIdentityAside()
    {
        SessionRig rig;
        rig.deviceStore->content = storedIdentity(QStringLiteral("old"));
        // A failed read is a different case from a key out of reach: init() ends signed out here,
        // which leaves the way open for a new enrollment.
        rig.deviceStore->failRead = true;
        auto init = start(rig.session->init());
        QVERIFY(init->settle());
        QCOMPARE(rig.session->status(), SessionStatus::signedOut);

        rig.service.on(SignupLine, jsonAnswer(enrolledJson("d5", QStringLiteral("RK-5"))));
        auto created = start(rig.session->enrollment().createAccount(QStringLiteral("Ann"), std::nullopt,
                                                                     QStringLiteral("ann")));
        QVERIFY(created->settle());
        QCOMPARE(created->summary(), QStringLiteral("ok"));
        // Exactly one copy is kept, holding the old text, while the store's content now belongs to
        // d5.
        QCOMPARE(rig.deviceStore->keptAside, QStringList{storedIdentity(QStringLiteral("old"))});
        QVERIFY(rig.deviceStore->content && rig.deviceStore->content->contains(QLatin1String("\"d5\"")));
    }

    void createAccountNeedsWorkingProtection_data()
    {
        QTest::addColumn<int>("failure"); // 0 probe fails, 1 key unavailable, 2 save fails after sign-up
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("signups");
        QTest::addColumn<QString>("keptKey");
        QTest::newRow("store cannot write") << 0 << "SecretStoreError" << 0 << "";
        QTest::newRow("keyring locked") << 1 << "ProtectionError" << 0 << "";
        QTest::newRow("save fails after sign-up") << 2 << "SecretStoreError" << 1 << "RK-5";
    }

    void createAccountNeedsWorkingProtection()
    {
        QFETCH(int, failure);
        QFETCH(QString, summary);
        QFETCH(int, signups);
        QFETCH(QString, keptKey);

        SessionRig rig;
        auto init = start(rig.session->init());
        QVERIFY(init->settle());
        rig.service.on(SignupLine, jsonAnswer(enrolledJson("d5", QStringLiteral("RK-5"))));
        // The faults are switched on only after init() has settled, so they hit createAccount()
        // and not the start of the session.
        rig.deviceStore->failProbe = failure == 0;
        rig.deviceStore->keyUnavailable = failure == 1;
        // A probe can pass and the real write still fail (a full disk at the wrong moment).
        rig.deviceStore->failWrite = failure == 2;

        auto created = start(rig.session->enrollment().createAccount(QStringLiteral("Ann"), std::nullopt,
                                                                     QStringLiteral("ann")));
        QVERIFY(created->settle());
        QCOMPARE(created->summary(), summary);
        // Storage is probed once in every row. In the first two rows no sign-up request follows,
        // so an account is not created when its secret could not be kept.
        QCOMPARE(rig.deviceStore->probes, 1);
        QCOMPARE(rig.service.count(SignupLine), signups);
        QCOMPARE(rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!rig.deviceStore->content);
        // In the last row the service has already answered the sign-up when the save fails, so the
        // recovery key RK-5 from that answer must stay available. The other rows expect none, and
        // a missing key compares equal to the empty text.
        QCOMPARE(rig.session->pendingRecoveryKey().value_or(QString()), keptKey);
    }
};

QTEST_GUILESS_MAIN(TestKeyUnavailable)
#include "TestKeyUnavailable.moc"
