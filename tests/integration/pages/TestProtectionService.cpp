#include "HistoryViewModel.h"
#include "PagesStage.h"
#include "ProtectionViewModel.h"
#include "helpers/NewRecoveryKey.h"

#include <QRegularExpression>

using namespace norvi;
using namespace norvi::test;

namespace {

using State = DataLoader::State;
using Verdict = UserVerifier::Result;

// Asks the service afresh and bypasses the page's data, so a test can tell what was recorded from
// what the page happens to show.
SecurityOverview served(PagesStage &stage)
{
    return runTask(stage.rig.session->api().security());
}

// Returns a copy of the row as it is now. Look it up again after a reload, since a map taken
// earlier keeps its old values.
QVariantMap checkRow(const ProtectionViewModel &page, const char *check)
{
    return page.checks()->row(QString::fromLatin1(check));
}

// Plays the shell's part for a new recovery key: shows it and closes its page when asked.
struct KeyPageStandIn
{
    explicit KeyPageStandIn(SubPages &pages)
    {
        QObject::connect(&pages, &SubPages::newRecoveryKeyWanted, &pages, [this](NewRecoveryKey *key) {
            ++shown;
            // Opened before request is set, so a test that sees the pointer finds a page that is
            // already open.
            key->open();
            request = key;
            // Grants the key's wish to close at once. Without this link a kept key would ask for
            // its page to be closed and nobody would answer.
            QObject::connect(key, &NewRecoveryKey::closeWanted, key, &NewRecoveryKey::close);
        });
    }
    // Does not own the key and turns null when the key is destroyed. That is why the number of
    // pages shown is counted separately.
    QPointer<NewRecoveryKey> request;
    int shown = 0;
};

// Joins the types in list order, for example "signin.denied,account.created", so one string
// comparison covers content and order and a failure message can print it.
QString historyTypes(const HistoryViewModel &history)
{
    QStringList types;
    for (const ActivityEvent &event : history.events())
        types << event.type;
    return types.join(QLatin1Char(','));
}

} // namespace

// The protection tab's logic against the reference service: the checks and their fixes, the new
// recovery key along every path, and the history with its paging and reloads.
class TestProtectionService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts are English and the settings object is shared by the whole process.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void checksAndTheirFixes()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<ProtectionViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        // Count and first key pin the list's shape; the other checks are looked up by key, so
        // their order does not matter here.
        QCOMPARE(page->checks()->count(), 5);
        QCOMPARE(page->checks()->rows().first().value(QStringLiteral("key")).toString(),
                 QStringLiteral("passkey"));
        QVERIFY(page->score() < 100);
        QCOMPARE(page->scoreLine(), QStringLiteral("can be improved"));

        // A snapshot from before the passkey is added. The later assertions fetch the row again
        // for that reason.
        const QVariantMap passkey = checkRow(*page, "passkey");
        QVERIFY(!passkey.value(QStringLiteral("done")).toBool());
        QCOMPARE(passkey.value(QStringLiteral("actionLabel")).toString(), QStringLiteral("Open site"));
        QCOMPARE(checkRow(*page, "twoDevices").value(QStringLiteral("actionLabel")).toString(),
                 QStringLiteral("Fix"));
        QCOMPARE(checkRow(*page, "recoveryKey").value(QStringLiteral("actionLabel")).toString(),
                 QStringLiteral("Save a new one"));
        QVERIFY(checkRow(*page, "noAlerts").value(QStringLiteral("done")).toBool());

        // The account website is under the service's own address.
        page->fix(QStringLiteral("passkey"));
        QCOMPARE(stage.desktop.opened.size(), 1);
        // The trailing slash is stripped from the base so that appending "/account" cannot produce
        // a double slash.
        QCOMPARE(stage.desktop.opened.first().toString(),
                 stage.rig.server.url().toString(QUrl::StripTrailingSlash) + QStringLiteral("/account"));
        QVERIFY(stage.toasts().isEmpty());
        stage.desktop.failOpen = true;
        page->fix(QStringLiteral("passkey"));
        QCOMPARE(stage.toasts(), QStringList{QStringLiteral("Could not open the website")});

        QSignalSpy security(&stage.pages, &SubPages::securityWanted);
        QSignalSpy contacts(&stage.pages, &SubPages::contactsWanted);
        // Three fixes but only two signals: devices lead to the security page, contacts to the
        // contacts page, and the alerts row to neither. Counting after all three calls also
        // catches a stray signal from the last one.
        page->fix(QStringLiteral("twoDevices"));
        page->fix(QStringLiteral("trustedContacts"));
        page->fix(QStringLiteral("noAlerts"));
        QCOMPARE(security.size(), 1);
        QCOMPARE(contacts.size(), 1);

        // A second device, a passkey and a suspicious event: the checks follow the revision.
        stage.control("POST", QStringLiteral("/accounts/vera/devices"), Json{{"name", "Pixel 8"}});
        stage.control("POST", QStringLiteral("/accounts/vera/passkeys"), Json{{"name", "YubiKey"}});
        stage.control("POST", QStringLiteral("/accounts/vera/activity"),
                      Json{{"type", "signin.denied"}, {"suspicious", true}});
        // The three service changes may reach the page in different reloads, so each check is
        // awaited on its own. The label comparisons below can then be immediate.
        QTRY_VERIFY(checkRow(*page, "twoDevices").value(QStringLiteral("done")).toBool());
        QTRY_VERIFY(!checkRow(*page, "noAlerts").value(QStringLiteral("done")).toBool());
        QTRY_VERIFY(checkRow(*page, "passkey").value(QStringLiteral("done")).toBool());
        // A check that is done offers no action, so its label is empty.
        QCOMPARE(checkRow(*page, "passkey").value(QStringLiteral("actionLabel")).toString(), QString());
        // An alert has no fix of its own: the row asks for a review.
        QCOMPARE(checkRow(*page, "noAlerts").value(QStringLiteral("actionLabel")).toString(), QString());
        QCOMPARE(checkRow(*page, "noAlerts").value(QStringLiteral("text")).toString(),
                 QStringLiteral("There are suspicious events, check the history below"));
    }

    // A new recovery key along each path. It counts as done only once the service recorded
    // how the user kept it.
    void newRecoveryKey_data()
    {
        // Each row stops the rotation at a later point than a plain success would, or lets it
        // finish: at the question, the verifier, the issue, the key page or the saved mark. Only
        // the last row ends with a kept key.
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("fault");  // the API path refused with 503, if any
        QTest::addColumn<QString>("onPage"); // what the user does on the key page: keep or leave
        QTest::addColumn<bool>("shown");     // the key page appeared
        QTest::addColumn<bool>("kept");      // the rotation's result and the service's mark

        // The verifier would agree in this row, so the expected zero verify calls show that a
        // declined question ends the rotation before verification.
        QTest::newRow("declined") << false << Verdict::Verified << QString() << QString() << false << false;
        QTest::newRow("verification refused")
            << true << Verdict::Cancelled << QString() << QString() << false << false;
        // The refusal comes after verification but before there is a key, so no page appears.
        QTest::newRow("issue refused")
            << true << Verdict::Verified << "/recovery/key/rotate" << QString() << false << false;
        QTest::newRow("key page left") << true << Verdict::Verified << QString() << "leave" << true << false;
        // The user does keep the key here, yet the result is false, because the service never
        // recorded it.
        QTest::newRow("saved mark refused") << true << Verdict::Verified << "/recovery/key/saved"
                                            << "keep" << true << false;
        QTest::newRow("kept and recorded")
            << true << Verdict::Verified << QString() << "keep" << true << true;
    }
    // One body serves all rows: it scripts the answers, starts the rotation, plays the user on the
    // key page if one appears, and compares the end state.
    void newRecoveryKey()
    {
        QFETCH(bool, confirm);
        QFETCH(Verdict, verdict);
        QFETCH(QString, fault);
        QFETCH(QString, onPage);
        QFETCH(bool, shown);
        QFETCH(bool, kept);

        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Connected before anything can ask for a key; a signal emitted earlier would be lost and
        // the rotation would wait on a page nobody shows.
        KeyPageStandIn keyPage(stage.pages);
        auto page = stage.open<ProtectionViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        QVERIFY(!checkRow(*page, "recoveryKey").value(QStringLiteral("done")).toBool());

        stage.prompter.setNextConfirm(confirm);
        stage.rig.verifier.result = verdict;
        // Planted after the page is Ready, so the fault meets the rotation and not the first load.
        if (!fault.isEmpty())
            stage.control("POST", QStringLiteral("/faults"),
                          Json{{"path", fault.toStdString()}, {"status", 503}, {"code", "UNAVAILABLE"}});

        // Must not be runTask: the rotation waits for the key page, and it is this test that has
        // to keep or leave it.
        auto rotation = start(page->newRecoveryKeyAsync());
        // Ends on whichever comes first. The first three rows finish without a page; in the others
        // the key shows up while the rotation is still pending.
        QTRY_VERIFY(rotation->done || keyPage.request);
        QCOMPARE(keyPage.shown, shown ? 1 : 0);
        if (shown) {
            // Six groups of four digits or capital letters joined by five hyphens, 4 + 5 × 5 = 29
            // characters in all.
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Z]{4}(-[0-9A-Z]{4}){5}$"))
                        .match(keyPage.request->key())
                        .hasMatch());
            QVERIFY(!rotation->done);
            // keep is awaited so that the request for the mark has its answer before the rotation
            // is checked. Leaving closes the page without any mark.
            if (onPage == QLatin1String("keep"))
                runTask(NewRecoveryKey::keep(keyPage.request, RecoverySaveMethod::copied));
            else
                keyPage.request->close();
        }
        QVERIFY(rotation->settle(15000));
        QCOMPARE(rotation->value, std::optional<bool>(kept));

        // The question is asked exactly once in every row, also when it is declined.
        QCOMPARE(stage.prompter.confirmsAsked.size(), 1);
        QCOMPARE(stage.prompter.confirmsAsked.first().title, QStringLiteral("Issue a new recovery key?"));
        QVERIFY(!stage.prompter.confirmsAsked.first().danger);
        // Verification follows the confirmation, so a declined question leaves the counter at 0.
        QCOMPARE(stage.rig.verifier.verifyCalls, confirm ? 1 : 0);
        if (confirm)
            QCOMPARE(stage.rig.verifier.lastReason, QStringLiteral("Confirm issuing a new recovery key"));
        const RecoveryInfo recovery = served(stage).recovery;
        QCOMPARE(recovery.keySavedAt.has_value(), kept);
        // The method is compared only for a kept key, and it must be the one passed to keep above.
        if (kept)
            QCOMPARE(recovery.keyMethod, std::optional<RecoverySaveMethod>(RecoverySaveMethod::copied));
        // Reloaded only for a recorded key.
        QCOMPARE(checkRow(*page, "recoveryKey").value(QStringLiteral("done")).toBool(), kept);
        // Only the refused issue speaks: a refused mark is not shown.
        QCOMPARE(stage.toasts().size(), fault == QLatin1String("/recovery/key/rotate") ? 1 : 0);
    }

    // The account could not be fetched at start: the new key's page still names it.
    void newKeyAfterAnOfflineStartNamesTheAccount()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Limited to one request: init is refused, and the next request for the account gets
        // through. Without the limit the session might stay empty.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/me"}, {"status", 503}, {"code", "MAINTENANCE"}, {"count", 1}});
        // A new session stands for a restarted program. The check for a missing account below
        // confirms that the fault hit init.
        stage.rig.makeSession();
        runTask(stage.rig.session->init());
        QVERIFY(!stage.rig.session->me());
        KeyPageStandIn keyPage(stage.pages);
        auto page = stage.open<ProtectionViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        stage.prompter.setNextConfirm(true);
        auto rotation = start(page->newRecoveryKeyAsync());
        QTRY_VERIFY(keyPage.request);
        // By the time the key page appears the session must hold the account again, since the page
        // names it.
        QVERIFY(stage.rig.session->me());
        QCOMPARE(stage.rig.session->me()->handle, QStringLiteral("vera"));
        // Leaving without keeping is enough to let the pending rotation finish; its result is not
        // the point here.
        keyPage.request->close();
        QVERIFY(rotation->settle(15000));
    }

    // The key is issued while the user leaves the page: the old key is void already, so the new
    // one is still shown, and its mark still reaches the service.
    void aKeyIssuedAfterThePageWentIsStillShown()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        KeyPageStandIn keyPage(stage.pages);
        auto page = stage.open<ProtectionViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        stage.prompter.setNextConfirm(true);
        // The service takes a moment to answer; the user leaves meanwhile.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/recovery/key/rotate"}, {"delayMs", 400}});
        auto rotation = start(page->newRecoveryKeyAsync());
        // One verify call shows that question and verification are behind us, so the page goes
        // away while the delayed issue is on its way and not before it was asked for.
        QTRY_COMPARE(stage.rig.verifier.verifyCalls, 1);
        page->detach();
        QTRY_VERIFY(keyPage.request);
        runTask(NewRecoveryKey::keep(keyPage.request, RecoverySaveMethod::file));
        QVERIFY(rotation->settle(15000));
        // The result is still true although the page has detached, and the service confirms the
        // method below.
        QCOMPARE(rotation->value, std::optional<bool>(true));
        QCOMPARE(served(stage).recovery.keyMethod,
                 std::optional<RecoverySaveMethod>(RecoverySaveMethod::file));
        // The page that went is not touched.
        QVERIFY(!checkRow(*page, "recoveryKey").value(QStringLiteral("done")).toBool());
        QVERIFY(stage.toasts().isEmpty());
    }

    void historyPagesThrough()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Forty events exceed the page size of 30, so the first page is full and older ones
        // remain.
        stage.control("POST", QStringLiteral("/accounts/vera/activity"),
                      Json{{"type", "signin.denied"}, {"suspicious", true}, {"count", 40}});
        // Built by hand and not through stage.open, so the test can see the Loading phase before
        // start is called.
        HistoryViewModel history;
        history.setSession(stage.rig.session.get());
        QCOMPARE(history.phase(), HistoryViewModel::Phase::Loading);
        history.start();
        QTRY_COMPARE(history.phase(), HistoryViewModel::Phase::Ready);
        QCOMPARE(history.events().size(), 30);
        QVERIFY(history.hasMore());
        const QVariantMap newest = history.items()->rows().first();
        QCOMPARE(newest.value(QStringLiteral("heading")).toString(), QStringLiteral("Sign-in denied"));
        QVERIFY(newest.value(QStringLiteral("suspicious")).toBool());

        // A failed older page changes nothing and says nothing.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/activity"}, {"status", 503}, {"code", "UNAVAILABLE"}});
        // This one request uses up the fault, which is why the same call succeeds a few lines
        // further down.
        QVERIFY(!runTask(history.showMoreAsync()));
        QCOMPARE(history.events().size(), 30);
        QVERIFY(history.hasMore());
        QCOMPARE(history.phase(), HistoryViewModel::Phase::Ready);
        QVERIFY(!history.loadingMore());

        QVERIFY(runTask(history.showMoreAsync()));
        // More than 40, because the account's own events lie beneath the forty added ones, down to
        // its creation at the very end.
        const qsizetype all = history.events().size();
        QVERIFY2(all > 40, qPrintable(historyTypes(history)));
        QVERIFY(!history.hasMore());
        QCOMPARE(history.events().last().type, QStringLiteral("account.created"));
        QVERIFY(!history.items()->rows().last().value(QStringLiteral("suspicious")).toBool());
        // With nothing older left, asking again reports false.
        QVERIFY(!runTask(history.showMoreAsync()));

        // A change on the account raises the session's revision: back to the newest page alone.
        stage.control("POST", QStringLiteral("/accounts/vera/activity"), Json{{"type", "profile.updated"}});
        QTRY_COMPARE(history.events().first().type, QStringLiteral("profile.updated"));
        // The list shrinks from over 40 back to 30: the reload replaces the older pages that had
        // been fetched, and hasMore is true again.
        QCOMPARE(history.events().size(), 30);
        QVERIFY(history.hasMore());
    }

    // A reload keeps the list on screen until its answer, and a failed one keeps it for good.
    void aReloadKeepsTheListUntilItsAnswer()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        HistoryViewModel history;
        history.setSession(stage.rig.session.get());
        history.start();
        QTRY_COMPARE(history.phase(), HistoryViewModel::Phase::Ready);
        const QString before = historyTypes(history);

        // The service holds back its answer, so the reload stays open long enough to look at the
        // list meanwhile.
        stage.control("POST", QStringLiteral("/faults"), Json{{"path", "/activity"}, {"stall", true}});
        auto reload = start(history.reloadAsync());
        QCOMPARE(historyTypes(history), before);
        // Moves the client's time on by 31 seconds without the test waiting that long, so the
        // stalled request is given up and the reload can settle.
        stage.rig.advanceClient(std::chrono::seconds(31));
        QVERIFY(reload->settle(15000));
        QCOMPARE(historyTypes(history), before);
        QCOMPARE(history.phase(), HistoryViewModel::Phase::Ready);
    }

    void aFailedFirstLoadOffersRetry()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Planted before start, so there is no earlier list to fall back on and the failure has to
        // show as a phase of its own.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/activity"}, {"status", 503}, {"code", "UNAVAILABLE"}});
        HistoryViewModel history;
        history.setSession(stage.rig.session.get());
        history.start();
        QTRY_COMPARE(history.phase(), HistoryViewModel::Phase::Failed);
        QVERIFY(!history.errorText().isEmpty());
        history.retry();
        // Checked without waiting: retry must switch the phase before it returns. The error text
        // has to be gone once the second load succeeds.
        QCOMPARE(history.phase(), HistoryViewModel::Phase::Loading);
        QTRY_COMPARE(history.phase(), HistoryViewModel::Phase::Ready);
        QVERIFY(history.errorText().isEmpty());
    }
};

// Needs no display, as the models run on a QCoreApplication; the moc include below supplies the
// meta-object code for the class defined here.
QTEST_GUILESS_MAIN(TestProtectionService)
#include "TestProtectionService.moc"
