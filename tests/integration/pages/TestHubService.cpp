/*
 * Exercises the overview model from outside: PagesStage brings up the service and a signed-in
 * session, stage.open hands out a model that loads on its own, and control requests then change
 * accounts or plant faults on the service behind the model's back. The results are read from the
 * model's properties, the collected toasts, the opened addresses or the service itself. Loads run
 * through the event loop, so a test waits with QTRY for what the service causes and compares
 * plainly for what a call must do before it returns. The locale lives in a settings singleton that
 * the tests share, so it is set again before each of them.
 */
#include "HubViewModel.h"
#include "PagesStage.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;

namespace {

using State = DataLoader::State;

// Keeps the model's row order, so comparing the result checks the order as well as the values. A
// row without the role adds an empty string instead of being skipped, which keeps positions
// aligned with the rows.
QStringList column(const RecordListModel &model, const QString &role)
{
    QStringList values;
    for (const QVariantMap &row : model.rows())
        values << row.value(role).toString();
    return values;
}

} // namespace

// The overview's logic against the reference service: what it loads and shows, the recovery
// warning with its cancel, the help banners that follow the inbox, and its failures.
class TestHubService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function. showsTheLoadedAccount leaves the singleton in
    // Russian, and the English texts expected elsewhere would not match without the reset.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void showsTheLoadedAccount()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Registered before the model opens, so the first load already finds it.
        stage.control("POST", QStringLiteral("/accounts/vera/apps"),
                      Json{{"clientId", "vpn-app"}, {"name", "NorviVPN"}, {"product", "vpn"}});
        auto hub = stage.open<HubViewModel>();
        QTRY_COMPARE(hub->state(), State::Ready);

        // Only the end of the greeting and the start of the summary are pinned. The whole text is
        // printed on failure, since QVERIFY2 would otherwise show just a false condition.
        QVERIFY2(hub->greetingLine().endsWith(QLatin1String(", Vera")), qPrintable(hub->greetingLine()));
        QVERIFY2(hub->summary().startsWith(QLatin1String("Protection at ")), qPrintable(hub->summary()));
        QCOMPARE(hub->protectionLine(), QStringLiteral("1 device · 0 aliases · recovery key not saved"));
        QCOMPARE(hub->meHandle(), QStringLiteral("vera"));
        QVERIFY(!hub->recoveryRunning());
        QCOMPARE(hub->assists()->count(), 0);
        // The four products in their fixed order, whatever the service lists.
        QCOMPARE(column(*hub->products(), QStringLiteral("key")),
                 (QStringList{"mail", "vpn", "notes", "tweak"}));
        // The comparison above fixed the order, so the last row is the "tweak" product.
        QCOMPARE(column(*hub->products(), QStringLiteral("status")).last(), QStringLiteral("for this PC"));

        // The language changes the texts at once, without a reload.
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        // A plain comparison on purpose: QTRY would turn the event loop and could let a reload
        // supply the Russian text.
        QCOMPARE(hub->protectionLine(),
                 QStringLiteral("1 устройство · 0 псевдонимов · ключ восстановления не сохранён"));
        QCOMPARE(column(*hub->products(), QStringLiteral("status")).last(), QStringLiteral("для этого ПК"));
    }

    // The shell's first overview may load before the service has recorded that the new account's
    // recovery key was kept: it loads again once that mark has landed.
    void reloadsWhenTheRecoveryKeyMarkLands()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto hub = stage.open<HubViewModel>();
        QTRY_COMPARE(hub->state(), State::Ready);
        QCOMPARE(hub->protectionLine(), QStringLiteral("1 device · 0 aliases · recovery key not saved"));
        // Only a rise is required later, so the test does not depend on how the score is weighted.
        const int before = hub->score();

        // runTask returns when the mark is recorded, but the model's reload is a separate step
        // that nobody here awaits, hence the QTRY on the line after it.
        runTask(stage.rig.session->recoveryKeyShown(RecoverySaveMethod::written));
        QTRY_COMPARE(hub->protectionLine(), QStringLiteral("1 device · 0 aliases · recovery key saved"));
        // Read without another wait: the score has to change together with the protection line.
        QVERIFY2(hub->score() > before, qPrintable(QString::number(hub->score())));
    }

    void openingProducts()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto hub = stage.open<HubViewModel>();
        QTRY_COMPARE(hub->state(), State::Ready);
        const QVariantMap mail = hub->products()->row(QStringLiteral("mail"));
        const QVariantMap tweak = hub->products()->row(QStringLiteral("tweak"));

        for (const QString &product : {QStringLiteral("mail"), QStringLiteral("vpn"), QStringLiteral("notes"),
                                       QStringLiteral("tweak")}) {
            // Whether a card can be opened is taken from the row, not assumed, because it depends
            // on the tiles the service lists.
            const bool openable = hub->products()->row(product).value(QStringLiteral("openable")).toBool();
            // The list of opened addresses grows over the whole loop, so each product is measured
            // against the size just before it. If "mail" can be opened and "vpn" cannot, the size
            // goes 0, 1, 1.
            const qsizetype before = stage.desktop.opened.size();
            hub->openProduct(product);
            // A card without a tile does nothing; one with a tile opens the tile's address.
            QCOMPARE(stage.desktop.opened.size(), before + (openable ? 1 : 0));
        }
        Q_UNUSED(mail);
        Q_UNUSED(tweak);

        // Switched on only after the loop, which counts successful openings.
        stage.desktop.failOpen = true;
        // Called on the spot, so the result can be const. It is the key of the first row that can
        // be opened, or empty when there is none.
        const QString anyOpenable = [&] {
            for (const QVariantMap &row : hub->products()->rows()) {
                if (row.value(QStringLiteral("openable")).toBool())
                    return row.value(QStringLiteral("key")).toString();
            }
            return QString();
        }();
        // Without such a row openProduct would do nothing and no toast could appear, so the test
        // is reported as skipped rather than failed.
        if (anyOpenable.isEmpty())
            QSKIP("the service lists no product tile for a new account");
        hub->openProduct(anyOpenable);
        // value(0) yields an empty string when there is no toast, so a missing one fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(stage.toasts().value(0), QStringLiteral("Could not open the link"));
    }

    // Somebody else starts a recovery of the user's account: the warning shows after the revision
    // moves, and cancelling ends the recovery on the service.
    void recoveryWarningAndCancel()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto hub = stage.open<HubViewModel>();
        QTRY_COMPARE(hub->state(), State::Ready);
        QVERIFY(!hub->recoveryRunning());

        // Both answers are checked, so a setup request that fails stops the test here and not
        // later as an unexplained timeout.
        for (const char *helper : {"anna", "boris"}) {
            QVERIFY(!stage
                         .control("POST", QStringLiteral("/accounts/vera/contacts"),
                                  Json{{"helper", helper}, {"create", true}})
                         .is_null());
        }
        QVERIFY(!stage.control("POST", QStringLiteral("/accounts/vera/recovery")).is_null());
        // Nothing tells the model directly; it has to notice the change through the session, so
        // the wait is longer than QTRY's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(hub->recoveryRunning(), 10000);

        const bool cancelled = runTask(hub->cancelRecoveryAsync());
        QVERIFY(cancelled);
        // The page's data was reloaded before the cancel ended.
        QVERIFY(!hub->recoveryRunning());
        QVERIFY(!hub->cancelling());
        // The default makes a missing member count the same as an explicit null: either way the
        // service holds no active recovery.
        QVERIFY(
            stage.control("GET", QStringLiteral("/accounts/vera")).value("activeRecovery", Json()).is_null());
        QVERIFY(stage.toasts().isEmpty());
    }

    void failedCancelIsAToastAndNoReload()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Contacts and recovery are in place before the model opens here, so the warning can come
        // from the first load. The wait on recoveryRunning also proves that this setup worked.
        for (const char *helper : {"anna", "boris"})
            stage.control("POST", QStringLiteral("/accounts/vera/contacts"),
                          Json{{"helper", helper}, {"create", true}});
        stage.control("POST", QStringLiteral("/accounts/vera/recovery"));
        auto hub = stage.open<HubViewModel>();
        QTRY_VERIFY_WITH_TIMEOUT(hub->recoveryRunning(), 10000);

        // Planted only once the warning is up, so the cancel is what meets the refusal.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/recovery/requests"}, {"status", 503}, {"code", "MAINTENANCE"}});
        QVERIFY(!runTask(hub->cancelRecoveryAsync()));
        QCOMPARE(stage.toasts(), QStringList{QStringLiteral("The action failed. Please try again.")});
        // The recovery still runs on the service, so the warning has to stay, while the cancelling
        // flag must drop again or the page would look busy for good.
        QVERIFY(hub->recoveryRunning());
        QVERIFY(!hub->cancelling());
    }

    // The page leaves while its cancel is on the way: nothing is shown, nothing breaks.
    void cancelInFlightWhenThePageCloses()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        for (const char *helper : {"anna", "boris"})
            stage.control("POST", QStringLiteral("/accounts/vera/contacts"),
                          Json{{"helper", helper}, {"create", true}});
        stage.control("POST", QStringLiteral("/accounts/vera/recovery"));
        auto hub = stage.open<HubViewModel>();
        QTRY_VERIFY_WITH_TIMEOUT(hub->recoveryRunning(), 10000);

        // The refusal is held back for half a second, which leaves time to detach the model before
        // the answer arrives.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/recovery/requests"}, {"status", 503}, {"delayMs", 500}, {"count", 1}});
        // start lets the task run without waiting for it, unlike runTask, which would return only
        // after the answer and leave nothing in flight to detach from.
        auto cancel = start(hub->cancelRecoveryAsync());
        hub->detach();
        // The model is kept alive until the late answer has been handled. The same status brings a
        // toast in failedCancelIsAToastAndNoReload; after detach there must be none.
        QVERIFY(cancel->settle(10000));
        QVERIFY(stage.toasts().isEmpty());
        // Gone for good: the model is destroyed with nothing left running.
        hub.reset();
    }

    void helpBannersFollowTheInbox()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto hub = stage.open<HubViewModel>();
        QTRY_COMPARE(hub->state(), State::Ready);
        // Listens on the shared SubPages object, because the model asks for the help page there
        // instead of opening it itself.
        QSignalSpy wanted(&stage.pages, &SubPages::assistWanted);

        // This account is created explicitly because the banner's title shows its display name.
        // Vera already exists, so she is added as a helper without the create member that "boris"
        // needs.
        stage.control("POST", QStringLiteral("/accounts"), Json{{"handle", "lena"}, {"displayName", "Lena"}});
        stage.control("POST", QStringLiteral("/accounts/lena/contacts"), Json{{"helper", "vera"}});
        stage.control("POST", QStringLiteral("/accounts/lena/contacts"),
                      Json{{"helper", "boris"}, {"create", true}});
        QVERIFY(!stage.control("POST", QStringLiteral("/accounts/lena/recovery")).is_null());

        QTRY_COMPARE_WITH_TIMEOUT(hub->assists()->count(), 1, 10000);
        const QVariantMap banner = hub->assists()->rows().first();
        QCOMPARE(banner.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Lena asks you to help regain access"));

        // The banner's key is the link back to its request: the handle that arrives in the signal
        // must be the one of the account asking for help.
        hub->openAssist(banner.value(QStringLiteral("key")).toString());
        QCOMPARE(wanted.size(), 1);
        const AssistRequest request = wanted.first().first().value<AssistRequest>();
        QCOMPARE(request.handle, QStringLiteral("lena"));
        QVERIFY(!request.answered);
    }

    // A first load that fails shows the error until Retry; a later failed reload keeps the data.
    void loadFailures()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // In place before the model opens, so the first load runs into it. It must be used up by
        // then, or the retry below could not reach Ready.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/overview"}, {"status", 503}, {"code", "MAINTENANCE"}});
        auto hub = stage.open<HubViewModel>();
        QTRY_COMPARE(hub->state(), State::Failed);
        QCOMPARE(hub->loader()->errorText(), QStringLiteral("The action failed. Please try again."));

        hub->loader()->retry();
        // Compared without waiting: retry has to leave the failed state before it returns.
        QCOMPARE(hub->state(), State::Loading);
        QTRY_COMPARE(hub->state(), State::Ready);
        const QString line = hub->protectionLine();

        // The security overview fails on the reload a new revision starts: the data stays.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/security"}, {"status", 503}, {"code", "MAINTENANCE"}});
        QSignalSpy reloaded(hub->loader(), &DataLoader::stateChanged);
        // Noted before the event is raised; read afterwards, it might already be the new revision
        // and the wait below would never end.
        const int revision = hub->loader()->seenRevision();
        stage.control("POST", QStringLiteral("/events"),
                      Json{{"event", "security.changed"}, {"handle", "vera"}});
        QTRY_VERIFY_WITH_TIMEOUT(hub->loader()->seenRevision() != revision, 10000);
        // The state is Ready before, during and after this reload, so it cannot show that the
        // reload has failed. Waiting for the error does, and only then do the two checks below
        // mean anything.
        QTRY_VERIFY(bool(hub->loader()->error()));
        QCOMPARE(hub->state(), State::Ready);
        QCOMPARE(hub->protectionLine(), line);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHubService)
#include "TestHubService.moc"
