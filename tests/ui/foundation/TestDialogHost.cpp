/*
 * Drives a DialogHost the way a view would, but without any QML. A test starts one of the host's
 * tasks with start(), takes the resulting DialogRequest from the stack with top(), then closes,
 * submits or dismisses it. The answer arrives in result->value only once the event loop runs, so
 * checks on it use QTRY_VERIFY. Toast tests replace real time with a ManualClock, and the last
 * tests cover finding a host from an object and what survives its deletion.
 */
#include "RunTask.h"
#include "dialogs/DialogHost.h"
#include "time/ManualClock.h"

#include <QQuickWindow>
#include <QTest>

using namespace norvi;
using norvi::test::start;
using namespace std::chrono_literals;

namespace {

// Gives the last entry of the stack, which is the dialog opened most recently, or null when the
// stack is empty. A request that is already closing still counts, because it stays in the list
// until it is released.
DialogRequest *top(DialogHost &host)
{
    return host.dialogs().isEmpty() ? nullptr : qobject_cast<DialogRequest *>(host.dialogs().last());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named X_data supplies the rows for X
// instead of running by itself. Each test builds its own host, so no dialog or toast carries over
// from one row to the next.
class TestDialogHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is one way for a confirm dialog to end. Only the explicit confirm gives true; every
    // other ending, including the loss of the host, must count as a refusal.
    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("click outside") << "dismiss" << false;
        QTest::newRow("Escape / barrier on the top dialog") << "dismissTop" << false;
        QTest::newRow("window torn down") << "destroy" << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        // On the heap because the "destroy" row deletes the host while its question is still open.
        auto *host = new DialogHost;
        QObject context;
        ConfirmOptions options{QStringLiteral("Delete?"), QStringLiteral("Really"), QStringLiteral("Delete"),
                               true};
        auto result = start(host->confirm(options));
        DialogRequest *request = top(*host);
        QVERIFY(request);
        QCOMPARE(request->kind(), DialogRequest::Kind::Confirm);
        QCOMPARE(request->title(), QStringLiteral("Delete?"));
        QCOMPARE(request->actionLabel(), QStringLiteral("Delete"));
        QVERIFY(request->danger());
        QCOMPARE(request->maxWidth(), 560.0);
        QVERIFY(!result->value.has_value());

        if (how == QLatin1String("confirm")) {
            request->close(true);
        } else if (how == QLatin1String("cancel")) {
            request->close(false);
        } else if (how == QLatin1String("dismiss")) {
            request->dismiss();
        } else if (how == QLatin1String("dismissTop")) {
            host->dismissTop();
        } else {
            delete host;
            // Makes the delete at the end of the test a no-op for this row.
            host = nullptr;
        }
        // The answer comes from the event loop, never inside the view's click handler.
        QVERIFY(!result->value.has_value());
        QTRY_VERIFY(result->value.has_value());
        QCOMPARE(*result->value, answer);
        delete host;
    }

    // The validate rule used here wants at least two characters after trimming: "  ab  " becomes
    // "ab" and passes, " a " becomes "a" and is refused. For refused rows the returned column is
    // not compared.
    void promptResults_data()
    {
        QTest::addColumn<bool>("withValidate");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("returned");
        QTest::newRow("trimmed") << false << "  Anna Petrova \t" << true << "Anna Petrova";
        QTest::newRow("empty allowed without validate") << false << "" << true << "";
        QTest::newRow("blank allowed without validate, trimmed to empty") << false << "   " << true << "";
        QTest::newRow("valid after trimming") << true << "  ab  " << true << "ab";
        QTest::newRow("blank refused by validate") << true << "   " << false << "";
        QTest::newRow("one letter refused by validate") << true << " a " << false << "";
    }
    void promptResults()
    {
        QFETCH(bool, withValidate);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, returned);
        DialogHost host;
        QObject context;
        QStringList seen;
        PromptOptions options;
        options.title = QStringLiteral("Name");
        options.actionLabel = QStringLiteral("Save");
        if (withValidate) {
            options.validate = [&seen](const QString &text) {
                seen.append(text);
                return text.size() >= 2;
            };
        }
        auto result = start(host.promptText(options));
        DialogRequest *request = top(host);
        QCOMPARE(request->kind(), DialogRequest::Kind::Prompt);
        QCOMPARE(request->maxWidth(), 440.0);

        // The same text goes through isValid() and submit(), and both must give the same verdict.
        QCOMPARE(request->isValid(typed), accepted);
        QCOMPARE(request->submit(typed), accepted);
        if (withValidate) {
            QVERIFY(!seen.isEmpty());
            for (const QString &text : std::as_const(seen)) {
                QCOMPARE(text, text.trimmed()); // validate only ever sees trimmed text
            }
        }
        if (accepted) {
            QTRY_VERIFY(result->value.has_value());
            // Two optionals are nested here: the outer one says the task has finished, the inner
            // one says the user gave a text. An accepted empty text therefore still has an inner
            // value, while a dismissed prompt has none.
            QVERIFY(result->value->has_value());
            QCOMPARE(**result->value, returned);
        } else {
            // Refused: the dialog stays open until the user does something else.
            QVERIFY(!request->closing());
            // Answers are delivered through the event loop, so without this turn the next check
            // would hold even if the refused submit had wrongly closed the dialog.
            QCoreApplication::processEvents();
            QVERIFY(!result->value.has_value());
            request->dismiss();
            QTRY_VERIFY(result->value.has_value());
            QVERIFY(!result->value->has_value());
        }
    }

    // A prompt with a check stays open and busy while it runs; a refusal is shown under the field
    // with the dialog still open, an edit clears it, and a passing check closes with the text.
    void promptCheckKeepsTheDialogOpen()
    {
        DialogHost host;
        QStringList checked;
        // Each check waits for the answer the test gives it.
        std::optional<Completion<QString>> answer;
        PromptOptions options;
        // Every call gets a fresh Completion, so the second submit does not see the first one's
        // answer. The coroutine awaits its own copy, which shares its state with the one the test
        // completes, and so does not depend on what the optional holds later.
        options.check = [&](QString text) -> QCoro::Task<QString> {
            checked.append(text);
            answer.emplace();
            const Completion<QString> waiting = *answer;
            co_return co_await waiting;
        };
        auto result = start(host.promptText(options));
        DialogRequest *request = top(host);

        // True here means the text was taken for checking, not that the dialog has closed.
        QVERIFY(request->submit(QStringLiteral(" WRONG1 ")));
        QVERIFY(request->busy());
        // A second submit while the first is checked does nothing.
        QVERIFY(!request->submit(QStringLiteral("other")));
        answer->complete(QStringLiteral("The code is invalid or has expired."));
        QTRY_VERIFY(!request->busy());
        // The single entry shows two things: the text was trimmed before the check, and the submit
        // made while busy never reached it.
        QCOMPARE(checked, QStringList{QStringLiteral("WRONG1")});
        QCOMPARE(request->error(), QStringLiteral("The code is invalid or has expired."));
        QVERIFY(!request->closing());
        QVERIFY(!result->value.has_value());

        request->clearError();
        QVERIFY(request->error().isEmpty());

        QVERIFY(request->submit(QStringLiteral("RIGHT123")));
        // An empty result from the check means the text passed; any other text is shown as the
        // error.
        answer->complete(QString());
        QTRY_VERIFY(result->value.has_value());
        QCOMPARE(result->value->value_or(QString()), QStringLiteral("RIGHT123"));
        QVERIFY(request->error().isEmpty());
    }

    void promptCancelGivesNothing()
    {
        DialogHost host;
        QObject context;
        PromptOptions options;
        options.initial = QStringLiteral("kept");
        auto result = start(host.promptText(options));
        QCOMPARE(top(host)->initial(), QStringLiteral("kept"));
        // The dismissed request remains on the stack, so the next top() returns this same dialog
        // and not null.
        top(host)->dismiss();
        // A late submit of the same dialog changes nothing: the first close wins.
        QVERIFY(!top(host)->submit(QStringLiteral("late")));
        QTRY_VERIFY(result->value.has_value());
        QVERIFY(!result->value->has_value());
    }

    // The user name is trimmed before it is judged: " ann " is accepted as "ann", while a name of
    // blanks only is refused whatever the remember flag says.
    void proxyLoginResults_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("given") << QStringLiteral(" ann ") << false << true;
        QTest::newRow("remembered") << QStringLiteral("ann") << true << true;
        QTest::newRow("no user name") << QStringLiteral("  ") << true << false;
    }

    void proxyLoginResults()
    {
        QFETCH(QString, user);
        QFETCH(bool, remember);
        QFETCH(bool, accepted);
        DialogHost host;
        auto result = start(host.askProxyCredentials(QStringLiteral("proxy.example:3128")));
        DialogRequest *request = top(host);
        QCOMPARE(request->kind(), DialogRequest::Kind::Login);
        QVERIFY(request->message().contains(QLatin1String("proxy.example:3128")));
        // Only a login closes it: a plain prompt's submit does not.
        QVERIFY(!request->submit(QStringLiteral("ann")));
        QCOMPARE(request->submitLogin(user, QStringLiteral(" pass "), remember), accepted);
        if (!accepted) {
            QVERIFY(!request->closing());
            request->dismiss();
            QTRY_VERIFY(result->value.has_value());
            QVERIFY(!result->value->has_value());
            return;
        }
        QTRY_VERIFY(result->value.has_value());
        QVERIFY(result->value->has_value());
        const ProxyLogin login = **result->value;
        QCOMPARE(login.user, QStringLiteral("ann"));
        QCOMPARE(login.password, QStringLiteral(" pass ")); // a password is taken as typed
        QCOMPARE(login.remember, remember);
        // The dialog keeps no copy of the password for the view.
        QCOMPARE(request->result(), QVariant(true));
    }

    void dialogsStackAndLeave()
    {
        DialogHost host;
        QObject context;
        auto first = start(host.confirm({}));
        auto second = start(host.confirm({}));
        QCOMPARE(host.dialogCount(), 2);
        DialogRequest *upper = top(host);
        host.dismissTop();
        QTRY_VERIFY(second->value.has_value());
        QVERIFY(!first->value.has_value());
        // The closing dialog stays on the stack until its view lets go of it.
        QCOMPARE(host.dialogCount(), 2);
        // Release takes the closed dialog off the stack, so the count drops from 2 to 1 and the
        // next dismissTop() reaches the first dialog.
        upper->release();
        QCOMPARE(host.dialogCount(), 1);
        host.dismissTop();
        QTRY_VERIFY(first->value.has_value());
    }

    void toastTiming_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("lifetime");
        QTest::newRow("success: 3 s") << false << 3000;
        QTest::newRow("error: 6 s") << true << 6000;
    }
    void toastTiming()
    {
        QFETCH(bool, error);
        QFETCH(int, lifetime);
        ManualClock clock;
        DialogHost host;
        // Set before the toast is shown, so that its lifetime runs on the manual clock and the
        // test need not wait.
        host.setClock(&clock);
        host.showToast(QStringLiteral("Address copied"), error);
        QVERIFY(host.toastShown());
        QCOMPARE(host.toastError(), error);
        // Checks both sides of the limit: a success toast is still shown at 2999 ms and gone at
        // 3000 ms.
        clock.advance(std::chrono::milliseconds(lifetime - 1));
        QVERIFY(host.toastShown());
        clock.advance(1ms);
        QVERIFY(!host.toastShown());
    }

    void toastReplacesWithoutQueueing()
    {
        ManualClock clock;
        DialogHost host;
        host.setClock(&clock);
        host.showToast(QStringLiteral("first"));
        const int serial = host.toastSerial();
        clock.advance(2000ms);
        // On the manual clock the first toast would end at 3000 ms. This one starts at 2000 ms as
        // an error, so it ends at 8000 ms; the steps below look at 3500, 7999 and 8000 ms.
        host.showToast(QStringLiteral("second"), true);
        QCOMPARE(host.toastText(), QStringLiteral("second"));
        QVERIFY(host.toastSerial() > serial);
        // The first toast's timer no longer applies; the second runs its own 6 s.
        clock.advance(1500ms);
        QVERIFY(host.toastShown());
        clock.advance(4499ms);
        QVERIFY(host.toastShown());
        clock.advance(1ms);
        QVERIFY(!host.toastShown());
        // And nothing is waiting to come back.
        clock.advance(10s);
        QVERIFY(!host.toastShown());
        // Hiding a toast leaves its text in place, so toastShown() and not an empty text tells
        // whether one is visible.
        QCOMPARE(host.toastText(), QStringLiteral("second"));
    }

    void hostOfContext()
    {
        QQuickWindow window;
        // The host is a sibling of the item below, not its ancestor, so the lookup has to go
        // through the window and not just up the parent chain.
        auto *host = new DialogHost(window.contentItem());
        auto *item = new QQuickItem(window.contentItem());
        auto *deep = new QQuickItem(item);
        // A plain QObject is resolved through its parent. It lives on the stack and is declared
        // after the window, so it is destroyed before the parent that would otherwise delete it.
        QObject helper(deep);
        QCOMPARE(DialogHost::of(item), host);
        QCOMPARE(DialogHost::of(deep), host);
        QCOMPARE(DialogHost::of(&helper), host);
        QCOMPARE(DialogHost::of(&window), host);

        // A host serves only its own window: an item in another window, an item in no window and a
        // null context all give null.
        QQuickWindow other;
        auto *stranger = new QQuickItem(other.contentItem());
        QCOMPARE(DialogHost::of(stranger), nullptr);
        QQuickItem loose;
        QCOMPARE(DialogHost::of(&loose), nullptr);
        QCOMPARE(DialogHost::of(nullptr), nullptr);

        // A second overlay in the same window serves it while it exists.
        auto *inner = new DialogHost(item);
        QCOMPARE(DialogHost::of(deep), inner);
        delete inner;
        QCOMPARE(DialogHost::of(deep), host);

        delete host;
        QCOMPARE(DialogHost::of(item), nullptr);
    }

    // Deleting the host must still finish a question asked through its prompter, with false as the
    // answer. The result arrives after both objects are gone, so it must not depend on either.
    void prompterOfAGoneHost()
    {
        auto *host = new DialogHost;
        QPointer<Prompter> prompter = host->prompter();
        QObject context;
        auto pending = start(prompter->confirm({}));
        delete host;
        QTRY_VERIFY(pending->value.has_value());
        QCOMPARE(*pending->value, false);
        QVERIFY(!prompter); // it goes with its host; callers hold it in a QPointer
    }
};

// Supplies main() with the application object that the window and the QTRY_ event loops need. The
// .moc include after it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestDialogHost)
#include "TestDialogHost.moc"
