/*
 * Drives the coroutine helpers attempt() and unlockFor() and the DataLoader against fakes, with
 * the test deciding when an awaited action ends. A Gate holds one pending outcome, and through()
 * awaits it inside the code under test, then returns the value or throws. ScriptedLoad lines gates
 * up so that the n-th load waits on the n-th gate, which means a gate has to be queued before the
 * load that takes it. After releasing a gate the tests poll with the QTRY macros, since the result
 * may arrive on a later pass of the event loop.
 */
#include "RunTask.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "dialogs/Completion.h"
#include "fakes/FakeSessionSource.h"
#include "fakes/ScriptedPrompter.h"
#include "helpers/DataLoader.h"
#include "helpers/FeatureHelpers.h"
#include "system/AppSettings.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

using namespace norvi;
using namespace norvi::testing;
using norvi::test::start;

namespace {

// An outcome the test releases when it wants: a value, or the code of an ApiException.
struct Gate
{
    // The value comes first and the error code second. An empty code means success, so fail()
    // needs a code that is not empty.
    Completion<std::pair<QVariant, QString>> outcome;

    void succeed(const QVariant &value) { outcome.complete({value, QString()}); }
    void fail(const QString &code) { outcome.complete({QVariant(), code}); }
};

// The gate is taken by value: the coroutine frame then shares ownership and keeps it alive while
// suspended.
QCoro::Task<QVariant> through(std::shared_ptr<Gate> gate)
{
    const auto [value, code] = co_await gate->outcome;
    if (!code.isEmpty()) {
        throw ApiException(code, QStringLiteral("message"), 503);
    }
    co_return value;
}

// A loader that serves the gates in order and counts its calls.
struct ScriptedLoad
{
    // Gates stay in the list after use, so call n finds its gate at index n - 1.
    QList<std::shared_ptr<Gate>> gates;
    int calls = 0;

    // The gate may be released before the load that waits on it: reloadsOnlyOnANewRevision()
    // queues finished outcomes this way.
    std::shared_ptr<Gate> next()
    {
        auto gate = std::make_shared<Gate>();
        gates.append(gate);
        return gate;
    }
    // The lambda keeps a pointer to this object, so the script must outlive its last call. The
    // tests declare it before a DataLoader on the stack, which is therefore destroyed first.
    DataLoader::Loader loader()
    {
        return [this]() -> QCoro::Task<QVariant> {
            // Counted before the first suspension, so calls tells how many loads have started, not
            // how many have finished.
            ++calls;
            // The local copy matters: after the await nothing reads the closure, which may have
            // been destroyed with its DataLoader by then.
            std::shared_ptr<Gate> gate = gates.at(calls - 1);
            co_return co_await through(gate);
        };
    }
};

} // namespace

class TestFeatureHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.warning=false"));
        // The expected texts below are English, and the settings are one shared instance.
        AppSettings::instance().setLocale(QStringLiteral("en"));
    }

    void attemptOutcomes_data()
    {
        QTest::addColumn<QString>("failure"); // empty: the action completes
        QTest::addColumn<bool>("contextGone");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("toast");
        QTest::newRow("completes: nothing shown") << "" << false << true << "";
        QTest::newRow("service error: its text as an error toast")
            << "NETWORK" << false << false << "No connection to the server";
        QTest::newRow("unknown code: generic text")
            << "HANDLE_TAKEN" << false << false << "The action failed. Please try again.";
        QTest::newRow("fails after the user left: nothing shown") << "NETWORK" << true << false << "";
        QTest::newRow("completes after the user left") << "" << true << true << "";
    }
    void attemptOutcomes()
    {
        QFETCH(QString, failure);
        QFETCH(bool, contextGone);
        QFETCH(bool, result);
        QFETCH(QString, toast);
        ScriptedPrompter prompter;
        // On the heap, so that a row can destroy the context while the action is still suspended
        // on the gate.
        auto *page = new QObject;
        QObject owner;
        auto gate = std::make_shared<Gate>();
        auto outcome = start(attempt(page, &prompter, [gate]() -> QCoro::Task<> { co_await through(gate); }));
        if (contextGone) {
            delete page;
            page = nullptr;
        }
        // The action discards the value, so 1 stands for any success. Releasing after the delete
        // is what makes the "user left" rows test a late result.
        failure.isEmpty() ? gate->succeed(1) : gate->fail(failure);
        QTRY_VERIFY(outcome->value.has_value());
        QCOMPARE(*outcome->value, result);
        if (toast.isEmpty()) {
            QVERIFY(prompter.toasts.isEmpty());
        } else {
            QCOMPARE(prompter.toasts.size(), 1);
            QCOMPARE(prompter.toasts.first().first, toast);
            QVERIFY(prompter.toasts.first().second);
        }
        delete page;
    }

    void attemptSwallowsAnyThrow()
    {
        ScriptedPrompter prompter;
        QObject page;
        // An int is not a std::exception, so a handler for that type alone would miss it. The
        // unreachable co_return makes the lambda a coroutine; without it the throw would leave the
        // call before any task existed.
        auto outcome = start(attempt(&page, &prompter, []() -> QCoro::Task<> {
            throw 7;
            co_return;
        }));
        QTRY_VERIFY(outcome->value.has_value());
        QCOMPARE(*outcome->value, false);
        QCOMPARE(prompter.toasts.size(), 1);
    }

    void unlockForAnswers_data()
    {
        QTest::addColumn<int>("setup"); // 0 yes, 1 no, 2 the prompt fails, 3 no session, 4 not available
        QTest::addColumn<int>(
            "goOn"); // the answer to the question in case 4: 1 go on, 0 cancel, -1 no prompter
        QTest::addColumn<bool>("result");
        QTest::newRow("user confirms") << 0 << 0 << true;
        QTest::newRow("user refuses") << 1 << 0 << false;
        QTest::newRow("platform prompt fails") << 2 << 0 << false;
        QTest::newRow("no session") << 3 << 0 << false;
        // Verification cannot be asked right now: the user is told why and chooses.
        QTest::newRow("not available, user goes on") << 4 << 1 << true;
        QTest::newRow("not available, user cancels") << 4 << 0 << false;
        QTest::newRow("not available, nobody to ask") << 4 << -1 << false;
    }
    void unlockForAnswers()
    {
        QFETCH(int, setup);
        QFETCH(int, goOn);
        QFETCH(bool, result);
        FakeSessionSource session;
        // Setups 1, 2 and 3 share the refused verdict. In 2 the fake is also told to throw, and in
        // 3 the session is not passed at all.
        session.unlockAnswer = setup == 0   ? UnlockVerdict::allowed
                               : setup == 4 ? UnlockVerdict::unavailable
                                            : UnlockVerdict::refused;
        session.unlockThrows = setup == 2;
        ScriptedPrompter prompter;
        // Both 0 and -1 prepare a "no", but for -1 the prompter is replaced by a null pointer in
        // the call below.
        prompter.setNextConfirm(goOn == 1);
        const QString reason = QStringLiteral("Confirm account deletion");
        auto answer =
            start(unlockFor(setup == 3 ? nullptr : &session, goOn < 0 ? nullptr : &prompter, reason));
        QTRY_VERIFY(answer->value.has_value());
        QCOMPARE(*answer->value, result);
        // Comparing the whole list also proves that verification was requested exactly once, even
        // when the prompt throws.
        QCOMPARE(session.unlockReasons, setup == 3 ? QStringList() : QStringList{reason});
        // Only a verification that cannot be asked puts the question, and it says why.
        QCOMPARE(prompter.confirmsAsked.size(), setup == 4 && goOn >= 0 ? 1 : 0);
        if (!prompter.confirmsAsked.isEmpty()) {
            QCOMPARE(prompter.confirmsAsked.first().confirmLabel, QStringLiteral("Go on without confirming"));
            QVERIFY(prompter.confirmsAsked.first().message.contains(QStringLiteral("did not answer")));
            QVERIFY(prompter.confirmsAsked.first().danger);
        }
    }

    void firstLoadFailureThenRetry()
    {
        FakeSessionSource session;
        ScriptedLoad script;
        // Queued but not released, so the load hangs and the Loading state can be observed.
        auto first = script.next();
        DataLoader loader;
        loader.setSession(&session);
        loader.setLoader(script.loader());
        loader.start();
        QCOMPARE(loader.state(), DataLoader::State::Loading);
        first->fail(QString(ErrorCode::network));
        QTRY_COMPARE(loader.state(), DataLoader::State::Failed);
        QCOMPARE(loader.errorText(), QStringLiteral("No connection to the server"));

        auto second = script.next();
        loader.retry();
        // Retry clears the error first, so the spinner shows while it loads.
        QCOMPARE(loader.state(), DataLoader::State::Loading);
        QVERIFY(!bool(loader.error()));
        second->succeed(QStringLiteral("page data"));
        QTRY_COMPARE(loader.state(), DataLoader::State::Ready);
        QCOMPARE(loader.data().toString(), QStringLiteral("page data"));
        // One load from start() and one from retry(): the failure alone must not trigger another.
        QCOMPARE(script.calls, 2);
    }

    void laterFailureKeepsData()
    {
        FakeSessionSource session;
        ScriptedLoad script;
        auto first = script.next();
        DataLoader loader;
        loader.setSession(&session);
        loader.setLoader(script.loader());
        loader.start();
        first->succeed(1);
        QTRY_COMPARE(loader.state(), DataLoader::State::Ready);

        auto second = script.next();
        // A new revision starts the reload within this call, as the count is compared right after
        // it without waiting.
        session.bumpRevision();
        QCOMPARE(script.calls, 2);
        QCOMPARE(loader.state(), DataLoader::State::Ready); // no spinner over data
        second->fail(QString(ErrorCode::network));
        // The state stays Ready through a failed reload, so the error is the only thing to wait
        // for.
        QTRY_VERIFY(bool(loader.error()));
        QCOMPARE(loader.state(), DataLoader::State::Ready);
        QCOMPARE(loader.data().toInt(), 1);

        // The next success clears the error again.
        auto third = script.next();
        loader.refresh();
        third->succeed(3);
        // The data is compared next without a wait, so the error must not clear before the new
        // data is in place.
        QTRY_VERIFY(!bool(loader.error()));
        QCOMPARE(loader.data().toInt(), 3);
    }

    void reloadsOnlyOnANewRevision()
    {
        FakeSessionSource session;
        ScriptedLoad script;
        script.next()->succeed(1);
        DataLoader loader;
        loader.setSession(&session);
        loader.setLoader(script.loader());
        loader.start();
        loader.start(); // appearing twice does not load twice
        QTRY_COMPARE(loader.state(), DataLoader::State::Ready);
        QCOMPARE(script.calls, 1);
        QCOMPARE(loader.seenRevision(), session.revision());

        // The session signals a change but its revision is the same, so nothing may be loaded. No
        // second gate is queued yet.
        session.notifyWithoutRevision();
        session.notifyWithoutRevision();
        QCOMPARE(script.calls, 1);

        script.next()->succeed(2);
        session.bumpRevision();
        QCOMPARE(script.calls, 2);
        QCOMPARE(loader.seenRevision(), session.revision());
        QTRY_COMPARE(loader.data().toInt(), 2);
        session.notifyWithoutRevision();
        QCOMPARE(script.calls, 2);
    }

    void lateResultOfAGoneLoaderIsDropped()
    {
        FakeSessionSource session;
        ScriptedLoad script;
        auto gate = script.next();
        auto *loader = new DataLoader;
        loader->setSession(&session);
        loader->setLoader(script.loader());
        loader->start();
        delete loader;
        // No listener is left on the session, and the result has nowhere to go.
        session.bumpRevision();
        QCOMPARE(script.calls, 1);
        // The suspended load resumes after its loader was deleted, and must finish without
        // touching it.
        gate->succeed(1);
        QCoreApplication::processEvents();
    }

    // Two loads are in flight and the second ends first. The older result still replaces the newer
    // one, which pins that results are applied in order of arrival, not of request.
    void overlappingReloadsLastFinisherWins()
    {
        FakeSessionSource session;
        ScriptedLoad script;
        auto first = script.next();
        auto second = script.next();
        DataLoader loader;
        loader.setSession(&session);
        loader.setLoader(script.loader());
        loader.start();
        session.bumpRevision();
        QCOMPARE(script.calls, 2);
        second->succeed(QStringLiteral("newer"));
        QTRY_COMPARE(loader.data().toString(), QStringLiteral("newer"));
        first->succeed(QStringLiteral("older"));
        QTRY_COMPARE(loader.data().toString(), QStringLiteral("older"));
    }

    void typedLoaderAndLanguage()
    {
        DataLoader loader;
        // A loader of a plain type is accepted too and its result ends up in a QVariant. No
        // session is set, so start() has to work without one.
        loader.setLoader(std::function<QCoro::Task<int>()>([]() -> QCoro::Task<int> { co_return 42; }));
        loader.start();
        QTRY_COMPARE(loader.state(), DataLoader::State::Ready);
        QCOMPARE(loader.data().toInt(), 42);

        // A failure's text follows a change of language.
        DataLoader failing;
        failing.setLoader([]() -> QCoro::Task<QVariant> {
            throw ApiException(QString(ErrorCode::rateLimited), QString(), 429);
            co_return QVariant();
        });
        failing.start();
        QTRY_VERIFY(bool(failing.error()));
        // Attached after the failure, so the signals it counts come from the language switch.
        QSignalSpy retranslated(&failing, &DataLoader::errorTextChanged);
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QVERIFY(!retranslated.isEmpty());
        QCOMPARE(failing.errorText(), QStringLiteral("Слишком много попыток. Подождите немного."));
        // Puts the shared language back for whatever runs next.
        AppSettings::instance().setLocale(QStringLiteral("en"));
    }
};

// Supplies a QCoreApplication, whose event loop the QTRY macros and processEvents() need, without
// any GUI.
QTEST_GUILESS_MAIN(TestFeatureHelpers)
#include "TestFeatureHelpers.moc"
