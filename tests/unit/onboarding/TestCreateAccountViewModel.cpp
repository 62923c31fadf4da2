/*
 * Drives the view model of the create account page through a manual clock and a fake service, and
 * checks its states, texts and requests. Setting the handle starts a pause; advancing the clock
 * past it sends a check, which the test then answers or fails, and processEvents() runs before the
 * outcome is read. Submitting works the same way, with the request kept in the service's list of
 * creations. Each test builds its own Page, but the language lives in the shared AppSettings and
 * is put back to English before every test, because texts are compared word for word.
 */
#include "api/ErrorCode.h"
#include "create/CreateAccountViewModel.h"
#include "create/EmailRule.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretStoreError.h"
#include "fakes/FakeAccountService.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

using HandleState = CreateAccountViewModel::HandleState;

// Lets the type be a column in submitSendsWhatWasTyped_data(): QtTest stores test data through
// Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A create account page over a manual clock and the fake service.
struct Page
{
    // Members are destroyed in reverse order, so the model goes first, while the clock and the
    // service it was given still exist. Keep the model last.
    ManualClock clock;
    FakeAccountService service;
    // Held by pointer so that a test can destroy the model early with reset() and then let the
    // service answer.
    std::unique_ptr<CreateAccountViewModel> model = std::make_unique<CreateAccountViewModel>();

    // Wires the model to the fakes: there is no session, and checks and creations go to the
    // functions the service hands out.
    Page()
    {
        model->setSession(nullptr);
        model->setClock(&clock);
        model->setChecker(service.checker());
        model->setCreator(service.creator());
    }

    // Types the handle and lets the pause pass, leaving the check waiting for its answer.
    void typeAndWait(const QString &handle)
    {
        model->setHandleText(handle);
        // Moves time by exactly the pause, which is just enough for the check to be sent. An
        // invalid or empty handle sends nothing, so there would be no check to answer.
        clock.advance(CreateAccountViewModel::kCheckDelay);
    }
    // A handle the service has answered for.
    void checked(const QString &handle, bool valid, bool available)
    {
        typeAndWait(handle);
        service.answer(-1, valid, available);
        QCoreApplication::processEvents();
    }
    // Every field filled in so that the button is enabled.
    void ready()
    {
        // The e-mail is left out on purpose of being optional: a free handle and a name are enough
        // to enable the button.
        checked(QStringLiteral("vera"), true, true);
        model->setDisplayName(QStringLiteral("Vera"));
        // A failure here is recorded but leaves ready() only; the test that called it goes on.
        QVERIFY(model->canSubmit());
    }
};

} // namespace

class TestCreateAccountViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before every test function and every data row, so the switch to Russian
    // in textsFollowTheLanguage() does not reach the other tests.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // What the handle field shows right after a change, before any answer.
    void stateAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<HandleState>("state");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("error");
        // Help and error take turns: an empty field shows the rule as help, a malformed one shows
        // it as an error, and in each row one of the two texts is empty.
        const QString rule =
            QStringLiteral("3 to 32 characters: Latin letters, digits, dot, hyphen and underscore.");
        const QString invalid = QStringLiteral("3 to 32 characters: a–z, 0–9, dot, hyphen, underscore. "
                                               "Start and end with a letter or digit.");
        QTest::newRow("empty") << "" << HandleState::Empty << rule << "";
        // Trimming comes before judging, so spaces alone count as an empty field and not as a
        // malformed name.
        QTest::newRow("only spaces") << "   " << HandleState::Empty << rule << "";
        QTest::newRow("two characters") << "ve" << HandleState::Invalid << "" << invalid;
        // Five characters are long enough, so this row fails on the last character alone.
        QTest::newRow("ends with a dot") << "vera." << HandleState::Invalid << "" << invalid;
        QTest::newRow("valid") << "vera" << HandleState::Checking << "Checking the name…"
                               << "";
        // Becomes "vera.k" before it is judged, so the spaces and the capitals do not make it
        // invalid.
        QTest::newRow("trimmed and lowered") << "  Vera.K " << HandleState::Checking << "Checking the name…"
                                             << "";
    }
    void stateAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(HandleState, state);
        QFETCH(QString, help);
        QFETCH(QString, error);

        Page page;
        // Types something else first, so that the row's text is a real change. Without this the
        // "empty" row would set the value a new page already has.
        page.model->setHandleText(QStringLiteral("x"));
        page.model->setHandleText(text);
        QCOMPARE(page.model->handleState(), state);
        QCOMPARE(page.model->handleHelp(), help);
        QCOMPARE(page.model->handleError(), error);
        QVERIFY(!page.model->canSubmit());
        // Only a valid handle is ever sent, and only after the pause.
        page.clock.advance(10s);
        QCOMPARE(page.service.checks.size(), state == HandleState::Checking ? 1 : 0);
    }

    // What the service's answer, or its failure, makes of a handle.
    void stateAfterAnswer_data()
    {
        // The answer column is a keyword that stateAfterAnswer() turns into a call: "free",
        // "taken", "notValid" and "other" have branches of their own, and anything else is passed
        // to fail() as the service's error code.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<HandleState>("state");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("submittable");
        QTest::newRow("free") << "free" << HandleState::Free << "The name is available"
                              << "" << true << true;
        QTest::newRow("taken") << "taken" << HandleState::Taken << ""
                               << "This name is already taken. Choose another one." << false << false;
        // The handle passed the page's own rule, or it would not have been sent. The service's
        // refusal still wins and shows the same text as a local one.
        QTest::newRow("refused by the service")
            << "notValid" << HandleState::Invalid << ""
            << "3 to 32 characters: a–z, 0–9, dot, hyphen, underscore. Start and end with a letter or digit."
            << false << false;
        // A check that fails must not block the form. The handle becomes Unknown, which is not
        // reported as available but can still be submitted, so the creation itself decides.
        const QString unknown = QStringLiteral("Could not check the name — we will check it when creating.");
        QTest::newRow("no connection") << "NETWORK" << HandleState::Unknown << unknown << "" << false << true;
        QTest::newRow("service error")
            << "RATE_LIMITED" << HandleState::Unknown << unknown << "" << false << true;
        QTest::newRow("malformed answer")
            << "other" << HandleState::Unknown << unknown << "" << false << true;
    }
    void stateAfterAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(HandleState, state);
        QFETCH(QString, help);
        QFETCH(QString, error);
        QFETCH(bool, available);
        QFETCH(bool, submittable);

        Page page;
        // With the name filled in beforehand, canSubmit() at the end depends on the state of the
        // handle alone.
        page.model->setDisplayName(QStringLiteral("Vera"));
        page.typeAndWait(QStringLiteral("Vera"));
        QCOMPARE(page.service.checks.size(), 1);
        QCOMPARE(page.service.checks[0]->handle, QStringLiteral("vera"));

        // Attached after the check was sent, so it counts only signals caused by the answer. At
        // least one is required; the exact number is left open.
        QSignalSpy changed(page.model.get(), &CreateAccountViewModel::changed);
        if (answer == QLatin1String("free"))
            page.service.answer(0, true, true);
        else if (answer == QLatin1String("taken"))
            page.service.answer(0, true, false);
        else if (answer == QLatin1String("notValid"))
            page.service.answer(0, false, false);
        else if (answer == QLatin1String("other"))
            page.service.checks[0]->call->fail(std::make_exception_ptr(std::runtime_error("bad json")));
        else
            page.service.checks[0]->call->fail(answer);
        QCoreApplication::processEvents();

        QVERIFY(changed.count() >= 1);
        QCOMPARE(page.model->handleState(), state);
        QCOMPARE(page.model->handleHelp(), help);
        QCOMPARE(page.model->handleError(), error);
        QCOMPARE(page.model->handleAvailable(), available);
        QCOMPARE(page.model->canSubmit(), submittable);
    }

    // Each text comes 300 ms after the one before, which is shorter than the pause, so every
    // change starts the wait again and no text on the way is sent.
    void typingQuicklySendsOneCheck()
    {
        Page page;
        for (const char *text : {"v", "ve", "ver", "vera", "vera.", "vera.k"}) {
            page.model->setHandleText(QString::fromLatin1(text));
            page.clock.advance(300ms);
        }
        QVERIFY(page.service.checks.isEmpty());
        // 300 ms have already passed since the last text. Another 149 make 449 and nothing is
        // sent; one more makes 450 and the check goes out, with the last text.
        page.clock.advance(149ms);
        QVERIFY(page.service.checks.isEmpty());
        page.clock.advance(1ms);
        QCOMPARE(page.service.checks.size(), 1);
        QCOMPARE(page.service.checks[0]->handle, QStringLiteral("vera.k"));
        // Once sent, the check is not repeated while the text stays the same.
        page.clock.advance(5s);
        QCOMPARE(page.service.checks.size(), 1);
    }

    // Two checks in flight: whichever order the answers come in, only the current text's counts.
    void lateAnswerNeverOverwrites_data()
    {
        QTest::addColumn<bool>("oldAnswersFirst");
        QTest::newRow("old answer first") << true;
        QTest::newRow("old answer last") << false;
    }
    void lateAnswerNeverOverwrites()
    {
        QFETCH(bool, oldAnswersFirst);
        Page page;
        page.typeAndWait(QStringLiteral("vera"));
        // The first check was already sent when the text changed, so both are now open: 0 for
        // "vera" and 1 for "verak".
        page.typeAndWait(QStringLiteral("verak"));
        QCOMPARE(page.service.checks.size(), 2);

        if (oldAnswersFirst) {
            // The two answers contradict each other, free for the old text and taken for the new
            // one, so the final state tells which of them counted.
            page.service.answer(0, true, true);
            QCoreApplication::processEvents();
            // The old answer must not end the wait for the new one either.
            QCOMPARE(page.model->handleState(), HandleState::Checking);
            page.service.answer(1, true, false);
        } else {
            page.service.answer(1, true, false);
            QCoreApplication::processEvents();
            // Arrives after the current answer and says free; the state must stay Taken.
            page.service.answer(0, true, true);
        }
        QCoreApplication::processEvents();
        QCOMPARE(page.model->handleState(), HandleState::Taken);
    }

    void clearingCancelsThePendingCheck()
    {
        Page page;
        page.model->setHandleText(QStringLiteral("vera"));
        // Well inside the pause, so the check has not been sent yet and can still be called off.
        page.clock.advance(200ms);
        page.model->setHandleText(QString());
        QCOMPARE(page.model->handleState(), HandleState::Empty);
        // The timer itself must be gone; it is not enough that it would do nothing when it fires.
        QCOMPARE(page.clock.activeTimers(), 0);
        page.clock.advance(5s);
        QVERIFY(page.service.checks.isEmpty());
        QCOMPARE(page.model->handleHelp(),
                 QStringLiteral("3 to 32 characters: Latin letters, digits, dot, hyphen and underscore."));
    }

    // Here the pause is over and the check is already out, so the model has to ignore the answer
    // when it comes.
    void clearingDropsAnAnswerInFlight()
    {
        Page page;
        page.typeAndWait(QStringLiteral("vera"));
        page.model->setHandleText(QString());
        page.service.answer(0, true, true);
        QCoreApplication::processEvents();
        QCOMPARE(page.model->handleState(), HandleState::Empty);
    }

    void answersAfterThePageIsGoneChangeNothing()
    {
        Page page;
        page.typeAndWait(QStringLiteral("vera"));
        // Destroys the model while its check is open. The service outlives it and still answers,
        // so that answer must not reach the destroyed object.
        page.model.reset();
        page.service.answer(0, true, true);
        QCoreApplication::processEvents();
        QCOMPARE(page.clock.activeTimers(), 0);
    }

    void emailRule_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("acceptable");
        // The address is optional, so an empty field is acceptable, and so is one with nothing but
        // spaces.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("only spaces") << "   " << true;
        QTest::newRow("plain address") << "vera@example.com" << true;
        QTest::newRow("surrounding spaces") << "  vera@example.com " << true;
        QTest::newRow("one letter each side, no dot") << "a@b" << false;
        QTest::newRow("shortest with a dot") << "a@b.c" << true;
        QTest::newRow("dot only before the at sign") << "v.k@example" << false;
        QTest::newRow("two at signs") << "a@b@c.d" << false;
        QTest::newRow("inner space") << "ve ra@example.com" << false;
        QTest::newRow("nothing before the at sign") << "@example.com" << false;
        QTest::newRow("nothing after the last dot") << "vera@example." << false;
        QTest::newRow("line break inside") << "vera@exa\nmple.com" << false;
    }
    void emailRule()
    {
        QFETCH(QString, email);
        QFETCH(bool, acceptable);
        QCOMPARE(isAcceptableEmail(email), acceptable);

        Page page;
        // Everything else on the page is valid, so canSubmit() has to follow the e-mail rule
        // exactly, and the error text must be there just when the address is refused.
        page.ready();
        page.model->setEmail(email);
        QCOMPARE(page.model->canSubmit(), acceptable);
        QCOMPARE(page.model->emailError().isEmpty(), acceptable);
    }

    void submitNeedsAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only spaces") << "   " << false;
        QTest::newRow("a name") << " Vera " << true;
    }
    void submitNeedsAName()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        Page page;
        page.checked(QStringLiteral("vera"), true, true);
        page.model->setDisplayName(name);
        QCOMPARE(page.model->canSubmit(), allowed);
        // Called even when the button would be disabled: submit() must refuse by itself and not
        // rely on the page to hold it back.
        page.model->submit();
        QCOMPARE(page.service.creations.size(), allowed ? 1 : 0);
    }

    void submitWhileCheckingIsRefused()
    {
        Page page;
        page.model->setDisplayName(QStringLiteral("Vera"));
        // The clock is not advanced, so the check has not even been sent; the state is already
        // Checking, and that alone blocks the submission.
        page.model->setHandleText(QStringLiteral("vera"));
        QVERIFY(!page.model->canSubmit());
        page.model->submit();
        QVERIFY(page.service.creations.isEmpty());
    }

    void submitSendsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<std::optional<QString>>("sent");
        // A blank field is sent as no address at all, not as an empty text.
        QTest::newRow("no e-mail") << "  " << std::optional<QString>();
        QTest::newRow("e-mail trimmed")
            << " vera@example.com " << std::optional<QString>(QStringLiteral("vera@example.com"));
    }
    void submitSendsWhatWasTyped()
    {
        QFETCH(QString, email);
        QFETCH(std::optional<QString>, sent);
        Page page;
        page.checked(QStringLiteral(" Vera.K "), true, true);
        page.model->setDisplayName(QStringLiteral("  Vera K. "));
        page.model->setEmail(email);

        page.model->submit();
        QVERIFY(page.model->busy());
        QVERIFY(!page.model->canSubmit());
        // A second press while the first request is open must not create another account, so the
        // count stays at one.
        page.model->submit();
        QCOMPARE(page.service.creations.size(), 1);
        const auto &creation = *page.service.creations[0];
        // All three inputs are trimmed, but only the handle is lowered: "Vera K." keeps its
        // capitals.
        QCOMPARE(creation.handle, QStringLiteral("vera.k"));
        QCOMPARE(creation.displayName, QStringLiteral("Vera K."));
        QCOMPARE(creation.email, sent);

        creation.call->succeed();
        QCoreApplication::processEvents();
        QVERIFY(!page.model->busy());
        QVERIFY(page.model->error().isEmpty());
    }

    void failedCreation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<HandleState>("state");
        QTest::addColumn<QString>("error");
        // This code belongs to the handle, so it changes the handle's state and leaves the general
        // error empty. The other failures keep the handle Free and show a general error instead.
        QTest::newRow("handle taken meanwhile") << "HANDLE_TAKEN" << HandleState::Taken << "";
        QTest::newRow("no connection") << "NETWORK" << HandleState::Free
                                       << "No connection to the server. Check your internet and try again.";
        QTest::newRow("validation") << "VALIDATION" << HandleState::Free << "Check the data you entered.";
        // A code without a text of its own gets the general message, the same one as a failure
        // that did not come from the service.
        QTest::newRow("unknown code")
            << "MAINTENANCE" << HandleState::Free << "Something went wrong. Please try again.";
        // The empty code is a marker: failedCreation() throws a plain runtime_error for it instead
        // of passing a code.
        QTest::newRow("not a service error")
            << "" << HandleState::Free << "Something went wrong. Please try again.";
    }
    void failedCreation()
    {
        QFETCH(QString, code);
        QFETCH(HandleState, state);
        QFETCH(QString, error);
        Page page;
        page.ready();
        page.model->setEmail(QStringLiteral("vera@example.com"));
        page.model->submit();
        if (code.isEmpty())
            page.service.creations[0]->call->fail(std::make_exception_ptr(std::runtime_error("disk full")));
        else
            page.service.creations[0]->call->fail(code);
        QCoreApplication::processEvents();

        QVERIFY(!page.model->busy());
        QCOMPARE(page.model->handleState(), state);
        QCOMPARE(page.model->error(), error);
        // After most failures the user can try again at once without touching the form; a taken
        // handle has to be changed first.
        QCOMPARE(page.model->canSubmit(), state != HandleState::Taken);
        // The inputs stay as they were.
        QCOMPARE(page.model->handleText(), QStringLiteral("vera"));
        QCOMPARE(page.model->displayName(), QStringLiteral("Vera"));
        QCOMPARE(page.model->email(), QStringLiteral("vera@example.com"));
        if (state == HandleState::Taken) {
            QCOMPARE(page.model->handleError(),
                     QStringLiteral("This name is already taken. Choose another one."));
        } else {
            // A change of the handle clears the notice.
            page.model->setHandleText(QStringLiteral("vera2"));
            QVERIFY(page.model->error().isEmpty());
        }
    }

    // Protected storage that fails: before the account exists the user may try again; after it,
    // the recovery key stays on the page and another try (which would meet a taken handle) is off.
    void storageFailure_data()
    {
        // Chooses which of the two exceptions ends the creation.
        QTest::addColumn<bool>("protectionError");
        QTest::addColumn<QString>("keptKey");
        QTest::addColumn<QString>("error");
        const QString locked = QStringLiteral(
            "This computer cannot keep its key safe right now. Unlock the keyring and try again.");
        QTest::newRow("probe fails") << true << "" << locked;
        QTest::newRow("write fails before sign-up") << false << "" << locked;
        // Ends with the same exception as the row above. Only the kept key differs, so it is the
        // key, not the type of error, that tells the model the account already exists.
        QTest::newRow("save fails after sign-up")
            << false << "ABCD-EFGH-JKLM"
            << "Your account was created, but this computer could not save its key. Write down the recovery "
               "key below: it lets you back into the account.";
    }
    void storageFailure()
    {
        QFETCH(bool, protectionError);
        QFETCH(QString, keptKey);
        QFETCH(QString, error);
        Page page;
        // The lambda holds keptKey by reference, which works because keptKey is declared before
        // the page and so outlives it.
        page.model->setUnsavedKeySource([&keptKey] { return keptKey; });
        page.ready();
        // The source could already hand out the key in the last row, yet nothing is shown before a
        // creation has failed.
        QVERIFY(page.model->unsavedRecoveryKey().isEmpty());
        page.model->submit();
        page.service.creations[0]->call->fail(
            protectionError
                ? std::make_exception_ptr(ProtectionError::keyUnavailable(true))
                : std::make_exception_ptr(SecretStoreError(QStringLiteral("Cannot write /x/device.bin"))));
        QCoreApplication::processEvents();

        QVERIFY(!page.model->busy());
        QCOMPARE(page.model->error(), error);
        QCOMPARE(page.model->unsavedRecoveryKey(), keptKey);
        QCOMPARE(page.model->canSubmit(), keptKey.isEmpty());
        // In failedCreation() a new handle clears the notice. Here it does so only when no key was
        // kept; otherwise both the key and the notice stay, since typing must not take away the
        // one copy the user can write down.
        page.model->setHandleText(QStringLiteral("vera2"));
        QCOMPARE(page.model->unsavedRecoveryKey(), keptKey);
        QCOMPARE(page.model->error().isEmpty(), keptKey.isEmpty());
    }

    void textsFollowTheLanguage()
    {
        Page page;
        page.ready();
        page.model->submit();
        page.service.creations[0]->call->fail(QString(ErrorCode::network));
        QCoreApplication::processEvents();
        // Attached after the failure has been handled, so a signal counted here comes from the
        // change of language.
        QSignalSpy changed(page.model.get(), &CreateAccountViewModel::changed);
        // Nothing is typed or sent again: the model must give its present error and help in the
        // new language, so it cannot keep them as finished texts.
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(page.model->error(),
                 QStringLiteral("Нет связи с сервером. Проверьте интернет и повторите."));
        QCOMPARE(page.model->handleHelp(), QStringLiteral("Имя свободно"));
    }

    void creationEndingAfterThePageIsGone()
    {
        Page page;
        page.ready();
        page.model->submit();
        page.model.reset();
        // A taken handle is the failure that would change the model's handle state, but the model
        // is already gone. There is nothing left to compare; the test passes if the late failure
        // is delivered without harm.
        page.service.creations[0]->call->fail(QString(ErrorCode::handleTaken));
        QCoreApplication::processEvents();
    }
};

// Creates the QCoreApplication that processEvents() works on, without needing a window system.
QTEST_GUILESS_MAIN(TestCreateAccountViewModel)
#include "TestCreateAccountViewModel.moc"
