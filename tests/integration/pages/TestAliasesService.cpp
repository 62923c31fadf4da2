/*
 * Drives the aliases view model against the reference service and checks both ends: what the
 * page's rows and texts say, and what the service lists when asked directly. Each test prepares
 * its own PagesStage and opens the page, whose first load runs by itself, so the test waits for
 * the state or the row count before it touches rows. Answers to prompts and confirmations are
 * queued before the action that asks for them. Actions run to their end with runTask, or are
 * launched with start when something has to happen while the request is still on its way.
 */
#include "AliasesViewModel.h"
#include "PagesStage.h"

using namespace norvi;
using namespace norvi::test;

namespace {

using State = DataLoader::State;

// The account's aliases as the service lists them to this device.
AliasList served(PagesStage &stage)
{
    // Goes past the page's model with a fresh request at each call, so a change made only on the
    // screen cannot pass for one the service has stored.
    return runTask(stage.rig.session->api().aliases());
}

} // namespace

// The aliases page's logic against the reference service: every action and what the service
// records, the limit, the empty list, and failures shown as toasts.
class TestAliasesService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function. The texts compared below are English literals,
    // so the locale has to be set before a page builds any of them.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // One alias goes through its whole life, and each step starts from what the step before left:
    // the label "Shops" set by the rename is what the switched-off row and the later prompt's
    // initial text are compared with. Reordering the steps breaks those comparisons.
    void createRenameSwitchAndDelete()
    {
        PagesStage stage;
        // QVERIFY2 leaves the test function on failure, so nothing below runs on a stage that is
        // only half set up; stage.why carries the reason into the output.
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AliasesViewModel>();
        // A count of zero means "no aliases" only once the load is done, hence the wait for Ready
        // first.
        QTRY_COMPARE(page->state(), State::Ready);
        QCOMPARE(page->count(), 0);
        QVERIFY(!page->forwarding());

        // An empty label is an alias without one; the prompt's own texts are the page's.
        stage.prompter.setNextPrompt(QStringLiteral("   "));
        // The queued answer is three blanks. It still counts as an answer, so an alias is created,
        // but its label is stored as absent, not as a string of blanks.
        QVERIFY(runTask(page->createAsync()));
        QCOMPARE(stage.prompter.promptsAsked.last().title, QStringLiteral("New alias"));
        QCOMPARE(stage.prompter.promptsAsked.last().capitalization, PromptOptions::Capitalization::sentences);
        QCOMPARE(page->count(), 1);
        // The row's key is the alias id that rename, toggle, copy and remove all take.
        const QString id = page->items()->rows().first().value(QStringLiteral("key")).toString();
        QCOMPARE(page->items()->row(id).value(QStringLiteral("labelLine")).toString(),
                 QStringLiteral("No label"));
        QVERIFY(!served(stage).items.first().label.has_value());

        stage.prompter.setNextPrompt(QStringLiteral("Shops"));
        QVERIFY(runTask(page->renameAsync(id)));
        // value_or makes a missing label compare as an empty string, so a rename that stored
        // nothing fails here instead of reading an empty optional.
        QCOMPARE(served(stage).items.first().label.value_or(QString()), QStringLiteral("Shops"));
        QCOMPARE(page->items()->row(id).value(QStringLiteral("labelLine")).toString(),
                 QStringLiteral("Shops"));

        // Switching off: the row moves only with the service's answer, then reads " · off".
        QVERIFY(runTask(page->toggleAsync(id)));
        QVERIFY(!served(stage).items.first().enabled);
        QCOMPARE(page->items()->row(id).value(QStringLiteral("switchedOn")).toBool(), false);
        QCOMPARE(page->items()->row(id).value(QStringLiteral("labelLine")).toString(),
                 QStringLiteral("Shops · off"));

        // Renaming to nothing removes the label.
        stage.prompter.setNextPrompt(QString());
        // An empty string is an answer and clears the label; cancelling is std::nullopt, which
        // changes nothing.
        QVERIFY(runTask(page->renameAsync(id)));
        QCOMPARE(stage.prompter.promptsAsked.last().initial, QStringLiteral("Shops"));
        QVERIFY(!served(stage).items.first().label.has_value());

        page->copy(id);
        // Comparing the whole list also proves that the address was copied exactly once.
        QCOMPARE(stage.desktop.copied, QStringList{served(stage).items.first().address});
        QCOMPARE(stage.toasts().last(), QStringLiteral("Address copied"));

        // Taken before the removal, because the row is gone afterwards and the expected question
        // quotes the address.
        const QString address = page->items()->row(id).value(QStringLiteral("address")).toString();
        stage.prompter.setNextConfirm(true);
        QVERIFY(runTask(page->removeAsync(id)));
        QVERIFY(stage.prompter.confirmsAsked.last().danger);
        QCOMPARE(stage.prompter.confirmsAsked.last().message,
                 QStringLiteral("The address %1 will stop working. This cannot be undone.").arg(address));
        QVERIFY(served(stage).items.isEmpty());
        QCOMPARE(page->count(), 0);
    }

    // A cancelled prompt or confirmation sends nothing.
    void cancelledQuestionsSendNothing()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Created through the API before the page opens, so the alias comes with the first load
        // and no prompt is used up.
        runTask(stage.rig.session->api().createAlias(QStringLiteral("Games")));
        auto page = stage.open<AliasesViewModel>();
        QTRY_COMPARE(page->count(), 1);
        const QString id = page->items()->rows().first().value(QStringLiteral("key")).toString();

        stage.prompter.setNextPrompt(std::nullopt);
        QVERIFY(!runTask(page->createAsync()));
        stage.prompter.setNextPrompt(std::nullopt);
        QVERIFY(!runTask(page->renameAsync(id)));
        stage.prompter.setNextConfirm(false);
        QVERIFY(!runTask(page->removeAsync(id)));

        // One read covers all three cancelled actions: a create would give two aliases, a removal
        // none, and a rename a label other than "Games".
        const AliasList list = served(stage);
        QCOMPARE(list.items.size(), 1);
        QCOMPARE(list.items.first().label.value_or(QString()), QStringLiteral("Games"));
        QVERIFY(!page->creating());
    }

    void theLimit()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Ten aliases without labels fill the account up to the maximum the page reports, so the
        // next create would be the eleventh.
        for (int i = 0; i < 10; ++i)
            runTask(stage.rig.session->api().createAlias(std::nullopt));
        auto page = stage.open<AliasesViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        QCOMPARE(page->max(), 10);
        QVERIFY(page->atLimit());
        QCOMPARE(page->limitText(), QStringLiteral("Limit reached: 10"));
        QCOMPARE(
            page->subtitle(),
            QStringLiteral("10 of 10. A separate address for each service; your real one stays hidden."));
        // The button is off: no prompt is even asked.
        QVERIFY(!runTask(page->createAsync()));
        // The ten were made through the API, so a single entry here could only come from
        // createAsync asking before it checked the limit.
        QVERIFY(stage.prompter.promptsAsked.isEmpty());
    }

    // The service refuses: the toast says why and the list stays as loaded.
    void refusalsAreToasts()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AliasesViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);

        // The account has no aliases yet, so the page's own limit check lets the create through
        // and the refusal really comes from the service's answer.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/aliases"}, {"status", 409}, {"code", "LIMIT_REACHED"}});
        stage.prompter.setNextPrompt(QStringLiteral("Shops"));
        QVERIFY(!runTask(page->createAsync()));
        QCOMPARE(stage.toasts(),
                 QStringList{QStringLiteral(
                     "The limit is reached. Remove something you no longer need and try again.")});
        // The creating mark has to drop on the failing path too, not just after a success.
        QVERIFY(!page->creating());
        QCOMPARE(page->count(), 0);

        // This create must succeed, or rows().first() below has no element to return; the fault
        // above therefore has to be spent by the refused create. The reload is explicit because
        // the alias was made behind the page's back.
        runTask(stage.rig.session->api().createAlias(std::nullopt));
        runTask(page->loader()->reload());
        const QString id = page->items()->rows().first().value(QStringLiteral("key")).toString();
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/aliases"}, {"status", 503}, {"code", "MAINTENANCE"}});
        QVERIFY(!runTask(page->toggleAsync(id)));
        QCOMPARE(page->items()->row(id).value(QStringLiteral("switchedOn")).toBool(), true);
        // The waiting mark is visible in two places, the row's "busy" value and toggling(), and a
        // failure has to clear both.
        QCOMPARE(page->items()->row(id).value(QStringLiteral("busy")).toBool(), false);
        QVERIFY(!page->toggling(id));
    }

    // While one switch waits for the service it ignores clicks; another alias's switch works.
    void switchesInFlight()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        runTask(stage.rig.session->api().createAlias(QStringLiteral("One")));
        runTask(stage.rig.session->api().createAlias(QStringLiteral("Two")));
        auto page = stage.open<AliasesViewModel>();
        QTRY_COMPARE(page->count(), 2);
        const QString first = page->items()->rows().at(0).value(QStringLiteral("key")).toString();
        const QString second = page->items()->rows().at(1).value(QStringLiteral("key")).toString();

        // The path carries the first alias's id and the count is 1, so a single request for that
        // alias is held back by 400 ms and the second alias is not slowed.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/aliases/" + first.toStdString()}, {"delayMs", 400}, {"count", 1}});
        // start launches the toggle without waiting for it, which leaves the test free to look at
        // the row and click again during the delay.
        auto slow = start(page->toggleAsync(first));
        QVERIFY(page->toggling(first));
        QCOMPARE(page->items()->row(first).value(QStringLiteral("busy")).toBool(), true);
        // Not flipped before the answer.
        QCOMPARE(page->items()->row(first).value(QStringLiteral("switchedOn")).toBool(), true);
        QVERIFY(!runTask(page->toggleAsync(first)));
        QVERIFY(runTask(page->toggleAsync(second)));
        QVERIFY(slow->settle(10000));
        // The value is an optional; value_or(false) makes a task that ended without a result count
        // as a failure.
        QVERIFY(slow->value.value_or(false));

        const AliasList list = served(stage);
        QCOMPARE(list.items.at(0).enabled, false);
        QCOMPARE(list.items.at(1).enabled, false);
        QTRY_COMPARE(page->items()->row(first).value(QStringLiteral("switchedOn")).toBool(), false);
    }

    // The page is closed while a switch is on its way: nothing is shown when the answer comes.
    void closedWhileSwitching()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        runTask(stage.rig.session->api().createAlias(std::nullopt));
        auto page = stage.open<AliasesViewModel>();
        QTRY_COMPARE(page->count(), 1);
        const QString id = page->items()->rows().first().value(QStringLiteral("key")).toString();
        // The late answer is a 503, which an open page would report as a toast. That makes the
        // empty toast list proof that detach silenced it.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/aliases/"}, {"status", 503}, {"delayMs", 300}, {"count", 1}});
        auto toggle = start(page->toggleAsync(id));
        page->detach();
        // The task must still come to its end after the page has detached; only then is the
        // absence of toasts worth checking.
        QVERIFY(toggle->settle(10000));
        QVERIFY(stage.toasts().isEmpty());
    }

    // The setting is changed on the service's side and the test never reloads the page itself, so
    // it passes only if the page reacts to the event.
    void forwardingFollowsTheService()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AliasesViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        QVERIFY(!page->forwarding());
        // The control call sends security.changed: the page reloads on the new revision.
        stage.control("PATCH", QStringLiteral("/accounts/vera"), Json{{"aliasForwarding", true}});
        QTRY_VERIFY_WITH_TIMEOUT(page->forwarding(), 10000);
    }
};

// Starts a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestAliasesService)
#include "TestAliasesService.moc"
