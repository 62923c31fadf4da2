/*
 * Drives the recovery view models and a real session against the service run by the rig, and
 * checks both the texts a user would read and what is left in the device and recovery stores.
 * Service makes the account and brings the session to signed out, then a RecoveryViewModel or a
 * ContactPage is set on that session. Two times are in play: the rig's clock drives the client's
 * polls, countdown and time limits, while server.advance() moves the service's own time, so a test
 * that ends a wait moves the service first and the client second. Contacts' answers and faults go
 * in by control requests beside the session, and the client meets them at its next request.
 * Answers come over sockets, so the waits for them run the event loop with limits in real time.
 */
#include "ServiceRig.h"
#include "api/ErrorCode.h"
#include "kit/OnbSession.h"
#include "logic/LeftText.h"
#include "recovery/ContactRecoveryViewModel.h"
#include "recovery/RecoveryProgressModel.h"
#include "recovery/RecoveryViewModel.h"
#include "state/RecoveryFlow.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

using View = RecoveryProgressModel::View;
using Phase = ContactRecoveryViewModel::Phase;

namespace {

// The texts are written out in English, which init() selects before each test, so a changed or
// swapped message fails the comparison instead of changing on both sides of it.
const QString kNoSuchAccount = QStringLiteral("No account with this name. Check the spelling.");
const QString kKeyInvalid = QStringLiteral("The recovery key does not match. Check the name and the key.");
const QString kNoConnection =
    QStringLiteral("No connection to the server. Check your internet and try again.");
// Expected for what has no text of its own: the MAINTENANCE and NOT_FOUND codes and an answer that
// cannot be read.
const QString kGeneric = QStringLiteral("Something went wrong. Please try again.");
// Serves two places: the error of a resume with nothing stored, and the end text of a followed
// recovery that the service reports as expired.
const QString kRequestGone = QStringLiteral("The request is no longer valid.");
const QString kTooMany = QStringLiteral("Too many attempts. Wait a little and try again.");
const QString kStorage =
    QStringLiteral("This computer cannot keep its key safe right now. Unlock the keyring and try again.");
// Shown alone after the failed write; after a refused withdrawal the same text stays in front,
// followed by a space and the reason.
const QString kNotKept = QStringLiteral("The recovery has started, but this computer could not store it and "
                                        "cannot finish it. Cancel it, unlock the keyring and start again.");
const QString kTooFewContacts = QStringLiteral(
    "This account has fewer trusted contacts than a recovery needs. Sign in with the recovery key instead.");

// A signed-out session of the reference service, with the account vera made elsewhere.
struct Service
{
    // The view models get the session as a raw pointer out of this rig, so a Service is declared
    // before the models and pages that use it and is destroyed after them.
    ServiceRig rig;
    // The key in its grouped form with hyphens, as given when the account was made. It works for
    // one successful sign-in; a refused attempt leaves it usable.
    QString recoveryKey;
    // The QVERIFY macros return from the function they stand in, so a helper returning bool leaves
    // its reason here for the test's QVERIFY2 to print.
    QString why;

    // Account and contacts are made before the session starts, so the session finds them in place.
    // Two contacts match the two confirmations the account asks for by default; with withContacts
    // false a contact recovery is refused, which the key tests do not mind and the refusal tests
    // want.
    bool start(bool withContacts = true)
    {
        if (!rig.started) {
            why = rig.server.failure();
            return false;
        }
        const Json created = rig.createAccount(QStringLiteral("vera"));
        recoveryKey = QString::fromStdString(created.value("recoveryKey", std::string()));
        if (withContacts) {
            for (const char *helper : {"anna", "boris"})
                addContact(helper);
        }
        // The full qualification is needed: inside this member function a plain start() would find
        // Service::start and not the helper that runs a task.
        auto init = norvi::test::start(rig.session->init());
        if (!init->settle() || rig.session->status() != SessionStatus::signedOut) {
            why = QStringLiteral("the session did not start signed out: ") + init->detail();
            return false;
        }
        return true;
    }
    // The helpers are not made anywhere else in these tests, so the request asks for them to be
    // created along with the contact.
    void addContact(const char *helper, const QString &handle = QStringLiteral("vera"))
    {
        rig.server.control("POST", QStringLiteral("/accounts/%1/contacts").arg(handle),
                           Json{{"helper", helper}, {"create", true}});
    }
    // A trusted contact answers on their own device.
    bool answer(const char *helper, const char *decision, const QString &code)
    {
        // The answer goes straight to the service and not through the session, so the page under
        // test shows it after its next poll. A null result means the service did not take the
        // answer.
        return !rig.server
                    .control("POST", QStringLiteral("/accounts/vera/recovery/answer"),
                             Json{{"helper", helper}, {"decision", decision}, {"code", code.toStdString()}})
                    .is_null();
    }
    // Plants a fault for a request whose path matches. The tests count on it being used up by one
    // request: after a refused withdrawal the second one goes through with nothing cleared in
    // between. Starting, polling and withdrawing a contact recovery share the path
    // /recovery/requests, so the moment of this call decides which of them is hit.
    bool fault(const Json &body)
    {
        return !rig.server.control("POST", QStringLiteral("/faults"), body).is_null();
    }
};

// The recover-access page with its key used and waited for.
bool useKey(RecoveryViewModel &model)
{
    // The model has to be busy as soon as useKey() returns. If it is not, the input was turned
    // down on the page and nothing was sent; without this check the wait below would succeed at
    // once and the test would read a result that no request produced.
    model.useKey();
    if (!model.busy())
        return false;
    return QTest::qWaitFor([&] { return !model.busy(); }, 15000);
}

// The contact recovery page, started and waited for until it follows a flow or has failed.
struct ContactPage
{
    // An empty handle makes the page resume the stored recovery; a name makes it ask for a new
    // one.
    explicit ContactPage(Service &service, const QString &handle = QString())
        : service(service)
    {
        model = std::make_unique<ContactRecoveryViewModel>();
        model->setSession(service.rig.session.get());
        model->setHandle(handle);
    }
    // Can be called again on the same page for another try. That relies on the model entering
    // Loading before start() returns, since the wait looks at the phase at once and would
    // otherwise accept the Failed left by the previous try.
    bool start()
    {
        model->start();
        return QTest::qWaitFor([&] { return model->phase() != Phase::Loading; }, 15000);
    }
    RecoveryProgressModel &progress() { return *model->progress(); }
    // One poll interval later, once its answer has been taken in.
    bool poll()
    {
        // There is no flow before a start has succeeded or after the page was closed, and then
        // there is nothing to poll.
        RecoveryFlow *flow = model->flow();
        if (!flow)
            return false;
        // The spy is in place before the clock moves, so a change reported during the advance is
        // counted and one that comes later over the socket is waited for. The result tells that
        // something changed, not what, so the caller still checks the view or the count.
        QSignalSpy changed(flow, &RecoveryFlow::changed);
        service.rig.clock.advance(RecoveryFlow::PollInterval);
        return changed.count() > 0 || changed.wait(10000);
    }
    // The first answer after the start, which polls at once.
    bool firstAnswer()
    {
        // Both conditions matter: hasState() tells that an answer has been read, and isWaiting()
        // that no request is still out. Tests that compare counts wait here before poll(), whose
        // spy could otherwise take this first answer for the one it asked for.
        return QTest::qWaitFor(
            [&] { return model->flow() && model->flow()->hasState() && !model->flow()->isWaiting(); }, 10000);
    }

    // Held by reference because poll() moves the rig's clock; the Service has to outlive the page.
    Service &service;
    std::unique_ptr<ContactRecoveryViewModel> model;
};

} // namespace

// The recovery pages against the reference service over real sockets: the recovery key into a
// signed-in session, a contact recovery through two confirmations and the protective wait, its
// resumption, and how each page reports what the service refuses.
class TestRecoveryService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. It also undoes the switch to
    // Russian in tests that end without switching back.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // Follows one key from careless typing to sign-in, and then its replacement until the service
    // has noted that the user saved it. No contacts are needed for this way in.
    void keySignsInAndIsReplaced()
    {
        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        RecoveryViewModel model;
        model.setSession(service.rig.session.get());
        // Listens to the same session as the page, so the sign-in made through the model has to
        // reach it through the session.
        OnbSession onb;
        onb.setSession(service.rig.session.get());
        QSignalSpy close(&onb, &OnbSession::closeRequested);

        model.setHandleText(QStringLiteral("  Vera "));
        // As the user might copy it: lower case, spaces, an O for a zero.
        QString typed = service.recoveryKey.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
        // A group such as K70Q is typed here as k7oq. The model has to undo the lower case, the
        // spaces and the letter o before the key can match.
        typed.replace(QLatin1Char('0'), QLatin1Char('o'));
        model.setKeyText(typed);
        QVERIFY(model.keyComplete());
        QVERIFY(useKey(model));
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
        QVERIFY(model.handleError().isEmpty());

        QCOMPARE(service.rig.session->status(), SessionStatus::signedIn);
        QCOMPARE(service.rig.session->me()->handle, QStringLiteral("vera"));
        QVERIFY(service.rig.deviceStore->content);
        // The close request may come after the session's status has changed, so it is waited for;
        // more than one is accepted.
        QTRY_VERIFY(close.count() >= 1);
        // The used key is spent; the replacement waits to be shown and confirmed.
        const QString replacement = service.rig.session->pendingRecoveryKey().value_or(QString());
        // A session with no replacement gives an empty string here, so this check also covers a
        // missing one.
        QVERIFY(!replacement.isEmpty());
        QVERIFY(replacement != service.recoveryKey);
        // After success the field is emptied, because the key in it is spent. A refused key stays,
        // as keyRefused() checks.
        QVERIFY(model.keyText().isEmpty());

        // Telling the session that the key was shown ends its pending state at once. The service's
        // record may follow later, so the next check asks the service again until the date is
        // there.
        runTask(service.rig.session->recoveryKeyShown(RecoverySaveMethod::copied));
        QVERIFY(!service.rig.session->pendingRecoveryKey());
        QTRY_VERIFY(service.rig.account(QStringLiteral("vera")).value("keySavedAt", Json()).is_string());
    }

    void keyRefused_data()
    {
        // Each row expects its message in one place only: under the name for an unknown account,
        // in the page's notice for the other causes. The field not concerned has to stay empty, so
        // a message in the wrong place fails the row.
        QTest::addColumn<QString>("handle");
        QTest::addColumn<bool>("rightKey");
        // An empty code with status 0 plants no fault, and the service answers as it normally
        // would.
        QTest::addColumn<QString>("faultCode");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("handleError");
        QTest::addColumn<QString>("error");

        // The key belongs to vera and is well formed, so the name alone is what the service can
        // object to.
        QTest::newRow("unknown account, under the name")
            << "nobody" << true << QString() << 0 << false << kNoSuchAccount << QString();
        QTest::newRow("wrong key, in the notice")
            << "vera" << false << QString() << 0 << false << QString() << kKeyInvalid;
        QTest::newRow("too many tries")
            << "vera" << true << "RATE_LIMITED" << 429 << false << QString() << kTooMany;
        QTest::newRow("unknown code")
            << "vera" << true << "MAINTENANCE" << 503 << false << QString() << kGeneric;
        QTest::newRow("no connection")
            << "vera" << true << QString() << 0 << true << QString() << kNoConnection;
    }

    void keyRefused()
    {
        QFETCH(QString, handle);
        QFETCH(bool, rightKey);
        QFETCH(QString, faultCode);
        QFETCH(int, faultStatus);
        QFETCH(bool, serverDown);
        QFETCH(QString, handleError);
        QFETCH(QString, error);

        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        RecoveryViewModel model;
        model.setSession(service.rig.session.get());
        if (!faultCode.isEmpty()) {
            QVERIFY(service.fault(Json{
                {"status", faultStatus}, {"code", faultCode.toStdString()}, {"path", "/recovery/key/use"}}));
        }
        // Stopped only after the session has started signed out, so the key request is the one
        // that meets the dead connection.
        if (serverDown)
            service.rig.server.stop();

        // The wrong key has the full length of 24 characters in six groups, so it passes the
        // page's own check and is refused by the service.
        const QString key = rightKey ? service.recoveryKey : QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF");
        model.setHandleText(handle);
        model.setKeyText(key);
        QVERIFY(useKey(model));
        QCOMPARE(model.handleError(), handleError);
        QCOMPARE(model.error(), error);
        // Nothing is lost: both inputs stay as typed, and nothing was stored.
        QCOMPARE(model.handleText(), handle);
        QCOMPARE(model.keyText(), key);
        QCOMPARE(service.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!service.rig.deviceStore->content);

        // Editing clears what it concerns.
        if (!error.isEmpty()) {
            // One character less counts as an edit and clears the notice at once, with no new
            // request. The error under the name goes the same way when the name is edited.
            model.setKeyText(key.left(key.size() - 1));
            QVERIFY(model.error().isEmpty());
        } else {
            model.setHandleText(QStringLiteral("vera"));
            QVERIFY(model.handleError().isEmpty());
        }
    }

    // A keyring that is locked, or a store that cannot be written, is found before the key goes
    // to the service (which would spend it) and said as the other ways in say it.
    void keyNotSentWhileStorageFails_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("keyring locked") << true;
        QTest::newRow("store cannot be written") << false;
    }
    // Each row breaks the device store in a different way and expects the same message, after
    // which the same model and the same key have to work.
    void keyNotSentWhileStorageFails()
    {
        QFETCH(bool, locked);
        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        RecoveryViewModel model;
        model.setSession(service.rig.session.get());
        (locked ? service.rig.deviceStore->keyUnavailable : service.rig.deviceStore->failProbe) = true;
        model.setHandleText(QStringLiteral("vera"));
        model.setKeyText(service.recoveryKey);
        // Runs the task to its end instead of watching busy(), so the result is read after the
        // attempt has finished even if it fails before any request.
        runTask(model.useKeyAsync());
        QCOMPARE(model.error(),
                 QStringLiteral(
                     "This computer cannot keep its key safe right now. Unlock the keyring and try again."));
        // The text changes with the locale without a new attempt, so the model has to keep the
        // cause of the error and word it when asked.
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QCOMPARE(model.error(),
                 QStringLiteral("Этот компьютер не может надёжно сохранить ключ. Разблокируйте "
                                "хранилище ключей и попробуйте снова."));
        QCOMPARE(model.keyText(), service.recoveryKey);

        // The key was not spent: with the keyring open it still signs in.
        service.rig.deviceStore->keyUnavailable = false;
        // Both switches are reset, whichever of them the row had set.
        service.rig.deviceStore->failProbe = false;
        runTask(model.useKeyAsync());
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
        QCOMPARE(service.rig.session->status(), SessionStatus::signedIn);
    }

    // The page stays usable without the service: what it checks itself never reaches it.
    void nothingSentUntilComplete()
    {
        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        RecoveryViewModel model;
        model.setSession(service.rig.session.get());
        // Any request now would fail with a generic error the checks below would see.
        service.rig.server.stop();

        // Two letters are turned down by the page itself, although the key beside them is
        // complete.
        model.setHandleText(QStringLiteral("ve"));
        model.setKeyText(service.recoveryKey);
        model.useKey();
        QVERIFY(!model.busy());
        QCOMPARE(model.handleError(),
                 QStringLiteral("Enter your sign-in name: Latin letters, digits, dot, hyphen, underscore."));
        QVERIFY(model.error().isEmpty());

        model.setHandleText(QStringLiteral("vera"));
        QVERIFY(model.handleError().isEmpty());
        // One character short of a whole key. The name is valid now, so the key alone holds the
        // request back.
        model.setKeyText(service.recoveryKey.left(service.recoveryKey.size() - 1));
        QVERIFY(!model.keyComplete());
        model.useKey();
        QVERIFY(!model.busy());

        // Pasting takes any text; spaces, lower case and O, I, L become a grouped key.
        model.setClipboardReader([] { return QStringLiteral("  abcd efgh ijkl mnop qrst uvwo xyz "); });
        QSignalSpy replaced(&model, &RecoveryViewModel::keyTextReplaced);
        model.paste();
        // Worked through: ijkl becomes 1JK1, mnop becomes MN0P and uvwo becomes UVW0. That makes
        // 24 characters with the first two groups and qrst, so the xyz left over is dropped and
        // does not make the key invalid.
        QCOMPARE(model.keyText(), QStringLiteral("ABCD-EFGH-1JK1-MN0P-QRST-UVW0"));
        // The view is told once for the whole paste, not once for each character or group.
        QCOMPARE(replaced.count(), 1);
        QVERIFY(model.keyComplete());

        // Contacts with no name shows the field error and opens nothing.
        QSignalSpy contacts(&model, &RecoveryViewModel::contactsRequested);
        // The key text pasted above stays in the model through the change of mode, which the last
        // check of this test relies on.
        model.setMode(RecoveryViewModel::Mode::Contacts);
        model.setHandleText(QString());
        model.startContacts();
        QCOMPARE(contacts.count(), 0);
        QVERIFY(!model.handleError().isEmpty());
        model.setHandleText(QStringLiteral(" Vera.K "));
        model.startContacts();
        QCOMPARE(contacts.count(), 1);
        // The name handed on is trimmed and in lower case, so the next page gets the form the
        // service knows and not what was typed.
        QCOMPARE(contacts.at(0).at(0).toString(), QStringLiteral("vera.k"));
        QCOMPARE(model.keyText(), QStringLiteral("ABCD-EFGH-1JK1-MN0P-QRST-UVW0"));
    }

    void modeSwitchClearsNoticeKeepsInputs()
    {
        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        RecoveryViewModel model;
        model.setSession(service.rig.session.get());
        model.setHandleText(QStringLiteral("vera"));
        model.setKeyText(QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF"));
        // A real refusal is needed first, so that there is a notice for the mode switch to clear.
        QVERIFY(useKey(model));
        QCOMPARE(model.error(), kKeyInvalid);

        model.setMode(RecoveryViewModel::Mode::Contacts);
        QVERIFY(model.error().isEmpty());
        model.setMode(RecoveryViewModel::Mode::Key);
        QCOMPARE(model.handleText(), QStringLiteral("vera"));
        QCOMPARE(model.keyText(), QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE-FFFF"));
    }

    // The page goes while the service is still answering: the session signs in all the same.
    void keyAnsweredAfterPageClosed()
    {
        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        // Half a second of delay keeps the request open while the page is destroyed below.
        QVERIFY(service.fault(Json{{"delayMs", 500}, {"path", "/recovery/key/use"}}));
        auto model = std::make_unique<RecoveryViewModel>();
        model->setSession(service.rig.session.get());
        model->setHandleText(QStringLiteral("vera"));
        model->setKeyText(service.recoveryKey);
        // Calls the model directly, because the useKey() helper would wait for the answer and
        // leave nothing running to close the page on.
        model->useKey();
        QVERIFY(model->busy());
        // Destroys the model with its request still out. The work has to belong to the session, so
        // neither the sign-in nor the answer may depend on the model being alive.
        model.reset();
        QTRY_COMPARE_WITH_TIMEOUT(service.rig.session->status(), SessionStatus::signedIn, 15000);
    }

    void contactsToTheEnd()
    {
        // Takes one recovery through all its stages: collecting, one confirmation, two
        // confirmations, the protective wait and the sign-in.
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        ContactPage page(service, QStringLiteral("vera"));
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Following);
        // The record is stored as soon as the page follows the recovery, before any contact has
        // answered, so a program closed at this point can still resume it.
        QVERIFY(service.rig.recoveryStore->content);
        QVERIFY(service.rig.session->contactRecoveryPending());

        // Before the first answer: collecting, none confirmed, the number the request needs.
        RecoveryProgressModel &progress = page.progress();
        const QString code = page.model->flow()->verifyCode();
        QCOMPARE(code.size(), 6);
        // Six digits are shown in two halves, so 482913 reads as 482 913.
        QCOMPARE(progress.code(), code.left(3) + QLatin1Char(' ') + code.right(3));
        // Six digits with a space between each pair make 6 + 5 = 11 characters.
        QCOMPARE(progress.spokenCode().size(), 11);
        QVERIFY(page.firstAnswer());
        QCOMPARE(progress.view(), View::Collecting);
        QCOMPARE(progress.confirmedText(), QStringLiteral("Confirmed: 0 of 2"));
        QCOMPARE(progress.title(), QStringLiteral("Read the code to your contacts"));

        QVERIFY(service.answer("anna", "approve", code));
        QVERIFY(page.poll());
        QCOMPARE(progress.confirmedText(), QStringLiteral("Confirmed: 1 of 2"));
        // One of the two needed confirmations; the bar is full at two and stays full during the
        // wait.
        QCOMPARE(progress.fraction(), 0.5);

        QVERIFY(service.answer("boris", "approve", code));
        QVERIFY(page.poll());
        QCOMPARE(progress.view(), View::Waiting);
        // The title speaks of 24 hours although this service waits ten minutes, so the time left
        // has to be read from the countdown.
        QCOMPARE(progress.title(), QStringLiteral("Waiting 24 hours"));
        QCOMPARE(progress.subtitle(),
                 QStringLiteral("Two contacts have confirmed. Only the protective wait is left."));
        QCOMPARE(progress.fraction(), 1.0);
        // The service's wait is ten minutes here. The countdown runs on the service's time as the
        // session measures it, renewed once a second.
        const QDateTime readyAt = page.model->flow()->readyAt();
        // Works out the expected text anew at each call, from the session's measured service time
        // and not from the rig's clock directly, so it can be compared again after the clock has
        // moved.
        const auto expectedLeft = [&] {
            return QStringLiteral("Sign-in opens in ") +
                   leftText(std::chrono::milliseconds(service.rig.session->clock().now().msecsTo(readyAt)));
        };
        QCOMPARE(progress.leftText(), expectedLeft());
        // Some real time may have passed since the service set the end, so a start just below ten
        // minutes is accepted too.
        QVERIFY(progress.leftText().startsWith(QStringLiteral("Sign-in opens in 10:00")) ||
                progress.leftText().startsWith(QStringLiteral("Sign-in opens in 9:")));
        QSignalSpy tick(&progress, &RecoveryProgressModel::tick);
        service.rig.clock.advance(3s);
        // Three seconds of client time give at least three ticks. The clock is moved by hand, so
        // the test does not sit through them.
        QVERIFY(tick.count() >= 3);
        QCOMPARE(progress.leftText(), expectedLeft());
        QCOMPARE(service.rig.session->status(), SessionStatus::signedOut);

        // One second past the wait on the service's side. The client does not notice this by
        // itself: the advance of its own clock on the next line sets off the poll that learns of
        // it.
        QVERIFY(service.rig.server.advance(ServiceRig::RecoveryWaitSeconds + 1));
        service.rig.clock.advance(RecoveryFlow::PollInterval);
        QTRY_COMPARE_WITH_TIMEOUT(service.rig.session->status(), SessionStatus::signedIn, 15000);
        QCOMPARE(service.rig.session->me()->handle, QStringLiteral("vera"));
        // The stored record goes once it has served, perhaps a little after the sign-in, so it is
        // waited for.
        QTRY_VERIFY(!service.rig.recoveryStore->content);
        QVERIFY(!service.rig.session->contactRecoveryPending());
    }

    // An account that asks for another number of confirmations than two is told its own number,
    // with the words counted in both languages.
    void otherNumberNeeded_data()
    {
        // One, three and five take different word forms in Russian, and one has its own wording in
        // both languages. Two is covered by contactsToTheEnd(), where the subtitle spells the
        // number as a word.
        QTest::addColumn<int>("needed");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("howRu");
        QTest::addColumn<QString>("subtitleRu");
        QTest::newRow("one") << 1 << "Confirmed: 0 of 1"
                             << "Contacts enter the code in their own Norvi ID app. One of them must confirm."
                             << "1 contact has confirmed. Only the protective wait is left."
                             << "Контакты вводят код в своём приложении Norvi ID. Для восстановления нужно "
                                "подтверждение одного из них."
                             << "1 контакт подтвердил. Осталось дождаться конца защитного ожидания.";
        QTest::newRow("three") << 3 << "Confirmed: 0 of 3"
                               << "Contacts enter the code in their own Norvi ID app. 3 of them must confirm."
                               << "3 contacts have confirmed. Only the protective wait is left."
                               << "Контакты вводят код в своём приложении Norvi ID. Для восстановления нужно "
                                  "подтверждение контактов: 3."
                               << "3 контакта подтвердили. Осталось дождаться конца защитного ожидания.";
        QTest::newRow("five") << 5 << "Confirmed: 0 of 5"
                              << "Contacts enter the code in their own Norvi ID app. 5 of them must confirm."
                              << "5 contacts have confirmed. Only the protective wait is left."
                              << "Контакты вводят код в своём приложении Norvi ID. Для восстановления нужно "
                                 "подтверждение контактов: 5."
                              << "5 контактов подтвердили. Осталось дождаться конца защитного ожидания.";
    }
    void otherNumberNeeded()
    {
        QFETCH(int, needed);
        QFETCH(QString, confirmed);
        QFETCH(QString, how);
        QFETCH(QString, subtitle);
        QFETCH(QString, howRu);
        QFETCH(QString, subtitleRu);
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        const char *helpers[] = {"anna", "boris", "carl", "dina", "egor"};
        // start() has already added anna and boris, so this adds what is left: nobody for one,
        // carl for three, and carl, dina and egor for five.
        for (int i = 2; i < needed; ++i)
            service.addContact(helpers[i]);
        // The threshold is set before the page starts, so the request is made with the number
        // under test.
        QVERIFY(!service.rig.server
                     .control("PATCH", QStringLiteral("/accounts/vera"), Json{{"threshold", needed}})
                     .is_null());
        ContactPage page(service, QStringLiteral("vera"));
        QVERIFY(page.start());
        QVERIFY(page.firstAnswer());
        RecoveryProgressModel &progress = page.progress();
        QCOMPARE(progress.confirmedText(), confirmed);
        QCOMPARE(progress.howText(), how);

        const QString code = page.model->flow()->verifyCode();
        for (int i = 0; i < needed; ++i)
            QVERIFY(service.answer(helpers[i], "approve", code));
        // All confirmations are in before this poll, so a single answer takes the page from none
        // to the full number and into the wait.
        QVERIFY(page.poll());
        QCOMPARE(progress.view(), View::Waiting);
        QCOMPARE(progress.subtitle(), subtitle);
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QCOMPARE(progress.subtitle(), subtitleRu);
        QCOMPARE(progress.howText(), howRu);
    }

    void checkCodeSpacing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("six, split in the middle") << "482913"
                                                  << "482 913"
                                                  << "4 8 2 9 1 3";
        QTest::newRow("eight, as it is") << "48291377"
                                         << "48291377"
                                         << "4 8 2 9 1 3 7 7";
        QTest::newRow("five, as it is") << "48291"
                                        << "48291"
                                        << "4 8 2 9 1";
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void checkCodeSpacing()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QFETCH(QString, spoken);
        // Only six digits are split; other lengths stay whole, while the spoken form separates the
        // digits at any length. An empty code gives an empty text in both, without a stray space.
        QCOMPARE(RecoveryProgressModel::spaced(code), shown);
        QCOMPARE(RecoveryProgressModel::spoken(code), spoken);
    }

    // Cancel keeps the recovery; the welcome screen's Continue picks it up with the same code.
    void resumedAfterCancel()
    {
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        // Declared outside the block because the first page, and its flow with it, is gone when
        // the code is compared with the resumed one.
        QString code;
        {
            ContactPage first(service, QStringLiteral("vera"));
            QVERIFY(first.start());
            QVERIFY(first.firstAnswer());
            code = first.model->flow()->verifyCode();
            // Closing the page drops its flow and leaves the stored record and the recovery on the
            // service as they are.
            first.model->close();
            QCOMPARE(first.model->phase(), Phase::Closed);
            QVERIFY(!first.model->flow());
        }
        QVERIFY(service.rig.session->contactRecoveryPending());
        QVERIFY(service.answer("anna", "approve", code));
        // Both contacts answer while no page follows the recovery, so the resumed page has to go
        // straight to the wait at its first answer.
        QVERIFY(service.answer("boris", "approve", code));

        // As after a restart of the program.
        service.rig.makeSession();
        runTask(service.rig.session->init());
        QVERIFY(service.rig.session->contactRecoveryPending());
        // No handle is given, so start() takes up the stored recovery. The first page is already
        // destroyed, since its model pointed at the session that has just been replaced.
        ContactPage resumed(service);
        QVERIFY(resumed.start());
        QCOMPARE(resumed.model->phase(), Phase::Following);
        QCOMPARE(resumed.model->flow()->verifyCode(), code);
        QVERIFY(resumed.firstAnswer());
        QCOMPARE(resumed.progress().view(), View::Waiting);

        // The resumed flow has to finish like an unbroken one: the service's time passes the wait
        // and one client poll finds it over.
        QVERIFY(service.rig.server.advance(ServiceRig::RecoveryWaitSeconds + 1));
        service.rig.clock.advance(RecoveryFlow::PollInterval);
        QTRY_COMPARE_WITH_TIMEOUT(service.rig.session->status(), SessionStatus::signedIn, 15000);
    }

    void startRefused_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("runningAlready");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("error");

        // An empty handle means resume, and with an empty store the page fails with the text for a
        // request that is gone.
        QTest::newRow("nothing stored to resume") << QString() << true << false << false << kRequestGone;
        QTest::newRow("unknown account") << "nobody" << true << false << false << kNoSuchAccount;
        QTest::newRow("not enough contacts") << "vera" << false << false << false << kTooFewContacts;
        // The recovery is begun at the service and not by this computer, so nothing is stored here
        // to continue. The refusal reads as too many attempts.
        QTest::newRow("one already running") << "vera" << true << true << false << kTooMany;
        QTest::newRow("no connection") << "vera" << true << false << true << kNoConnection;
    }

    void startRefused()
    {
        QFETCH(QString, handle);
        QFETCH(bool, contacts);
        QFETCH(bool, runningAlready);
        QFETCH(bool, serverDown);
        QFETCH(QString, error);

        Service service;
        QVERIFY2(service.start(contacts), qPrintable(service.why));
        if (runningAlready)
            QVERIFY(!service.rig.server.control("POST", QStringLiteral("/accounts/vera/recovery")).is_null());
        if (serverDown)
            service.rig.server.stop();
        ContactPage page(service, handle);
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Failed);
        QCOMPARE(page.model->error(), error);
        // A refused start leaves no trace: no flow to follow, nothing stored, and nothing for a
        // later Continue to pick up.
        QVERIFY(!page.model->flow());
        QVERIFY(!service.rig.recoveryStore->content);
        QVERIFY(!service.rig.session->contactRecoveryPending());
    }

    // A recovery store that cannot keep a record is found before the service is asked, so no
    // recovery runs there that this computer could not finish.
    void storageCheckedBeforeStart_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("keyring locked") << true;
        QTest::newRow("store cannot be written") << false;
    }
    void storageCheckedBeforeStart()
    {
        QFETCH(bool, locked);
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        (locked ? service.rig.recoveryStore->keyUnavailable : service.rig.recoveryStore->failProbe) = true;
        ContactPage page(service, QStringLiteral("vera"));
        // start() reports that loading ended and not that it succeeded, so it returns true for a
        // failed page as well and the phase has to be checked after it.
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Failed);
        QCOMPARE(page.model->error(), kStorage);
        QVERIFY(!page.model->canWithdraw());
        // Asks the service itself: no recovery was begun there, so there is nothing to withdraw
        // and the next start is not refused as a second one.
        QVERIFY(service.rig.account(QStringLiteral("vera")).value("activeRecovery", Json()).is_null());

        service.rig.recoveryStore->keyUnavailable = false;
        service.rig.recoveryStore->failProbe = false;
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Following);
        QVERIFY(service.rig.recoveryStore->content);
    }

    // The store passed its check but the record cannot be written once the service made the
    // recovery: the page says so and offers to take the recovery back, after which a new start
    // is not refused.
    void unkeptRecoveryIsWithdrawn()
    {
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        // Unlike failProbe, this lets the check before the start pass and fails the write that
        // follows, when the service already has its recovery.
        service.rig.recoveryStore->failWrite = true;
        ContactPage page(service, QStringLiteral("vera"));
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Failed);
        QCOMPARE(page.model->error(), kNotKept);
        QVERIFY(page.model->canWithdraw());
        // Resuming needs a stored record. Here there is none, so withdrawing is the way out, while
        // a recovery begun and stored here offers the opposite.
        QVERIFY(!page.model->canResume());
        QVERIFY(!service.rig.session->contactRecoveryPending());
        // The recovery does exist on the service, and it would block a new start until it is
        // withdrawn.
        QVERIFY(!service.rig.account(QStringLiteral("vera")).value("activeRecovery", Json()).is_null());
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QVERIFY(page.model->error().startsWith(QStringLiteral("Восстановление началось, но этот компьютер")));
        AppSettings::instance().setLocale(QStringLiteral("en"));

        // A withdrawal the service refuses says why and can be tried again.
        QVERIFY(
            service.fault(Json{{"status", 429}, {"code", "RATE_LIMITED"}, {"path", "/recovery/requests"}}));
        runTask(page.model->withdrawAsync());
        QVERIFY(page.model->canWithdraw());
        // The first message stays because it is still true, and the reason for the refusal is
        // added to it.
        QCOMPARE(page.model->error(), kNotKept + QLatin1Char(' ') + kTooMany);

        // The fault was used up by the first try, so the same call reaches the service this time.
        runTask(page.model->withdrawAsync());
        QVERIFY(!page.model->canWithdraw());
        QCOMPARE(page.model->error(),
                 QStringLiteral("The recovery was cancelled. Unlock the keyring and start again."));
        QVERIFY(service.rig.account(QStringLiteral("vera")).value("activeRecovery", Json()).is_null());

        // With the store working again, a new start goes through.
        service.rig.recoveryStore->failWrite = false;
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Following);
        QVERIFY(service.rig.recoveryStore->content);
        QVERIFY(service.rig.session->contactRecoveryPending());
    }

    // "Get a check code" while a recovery started here still runs: the recover-access page offers
    // to continue it, and a start refused because of it offers the same.
    void runningRecoveryIsContinued()
    {
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        QString code;
        {
            ContactPage first(service, QStringLiteral("vera"));
            QVERIFY(first.start());
            // The code is there as soon as the page follows the recovery; it does not depend on
            // the first poll.
            code = first.model->flow()->verifyCode();
            first.model->close();
        }
        RecoveryViewModel recover;
        QSignalSpy changed(&recover, &RecoveryViewModel::changed);
        recover.setSession(service.rig.session.get());
        QVERIFY(recover.recoveryInProgress());
        QSignalSpy contacts(&recover, &RecoveryViewModel::contactsRequested);
        recover.continueContacts();
        QCOMPARE(contacts.count(), 1);
        // The empty name is the signal to resume: passed to the contact page as its handle, it
        // leads to the stored recovery instead of a new request.
        QCOMPARE(contacts.at(0).at(0).toString(), QString());

        // A new start all the same: the service refuses it, and the page offers the running one.
        ContactPage again(service, QStringLiteral("vera"));
        // With a name the page asks for a new recovery even though one is stored. The service
        // refuses it, and the stored record has to survive that refusal for resume() to work.
        QVERIFY(again.start());
        QCOMPARE(again.model->phase(), Phase::Failed);
        QCOMPARE(again.model->error(), kTooMany);
        QVERIFY(again.model->canResume());
        again.model->resume();
        QTRY_COMPARE_WITH_TIMEOUT(again.model->phase(), Phase::Following, 15000);
        // The same code proves that the running recovery was taken up and no second one made;
        // contacts who were already told the code can still use it.
        QCOMPARE(again.model->flow()->verifyCode(), code);
        QVERIFY(!again.model->canResume());

        // Once the recovery has ended, there is nothing to continue.
        QVERIFY(service.answer("anna", "deny", code));
        QVERIFY(again.poll());
        // The session forgets the recovery after the flow has read its end, so this is waited for
        // before the recover-access page is asked.
        QTRY_VERIFY(!service.rig.session->contactRecoveryPending());
        QVERIFY(changed.count() > 0);
        QVERIFY(!recover.recoveryInProgress());
    }

    // Try again after the cause is gone.
    void retryAfterFailedStart()
    {
        Service service;
        QVERIFY2(service.start(false), qPrintable(service.why));
        ContactPage page(service, QStringLiteral("vera"));
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Failed);
        // The cause is removed on the service alone. The page is kept as it is, so the second
        // start has to clear the old error and phase itself.
        for (const char *helper : {"anna", "boris"})
            service.addContact(helper);
        QVERIFY(page.start());
        QCOMPARE(page.model->phase(), Phase::Following);
        QVERIFY(page.model->error().isEmpty());
    }

    // How a recovery can end other than signed in, and which ends forget the stored recovery.
    void endViews_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("endTitle");
        QTest::addColumn<QString>("endText");
        // Tells whether the recovery can still be resumed. It cannot be guessed from the view:
        // three rows end as Interrupted, and one of them forgets the record while two keep it.
        QTest::addColumn<bool>("keptStored");

        QTest::newRow("declined by both contacts")
            << "decline" << int(View::Cancelled) << "Recovery cancelled"
            << "The account owner cancelled the recovery on their device." << false;
        QTest::newRow("contacts too late")
            << "expire" << int(View::Expired) << "The request has expired"
            << "The contacts did not confirm in time. Start the recovery again." << false;
        QTest::newRow("request gone on the service")
            << "REQUEST_EXPIRED" << int(View::Interrupted) << "Recovery interrupted" << kRequestGone << false;
        // Differs from the row before in the service's code and status. A refusal that does not
        // say the request has expired leaves the record, so the user can try to continue later.
        QTest::newRow("other refusal keeps it")
            << "NOT_FOUND" << int(View::Interrupted) << "Recovery interrupted" << kGeneric << true;
        // An answer the client cannot read ends the view; the recovery stays to be resumed.
        QTest::newRow("unreadable answer keeps it")
            << "unreadable" << int(View::Interrupted) << "Recovery interrupted" << kGeneric << true;
    }

    void endViews()
    {
        QFETCH(QString, how);
        QFETCH(int, view);
        QFETCH(QString, endTitle);
        QFETCH(QString, endText);
        QFETCH(bool, keptStored);

        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        ContactPage page(service, QStringLiteral("vera"));
        QVERIFY(page.start());
        // The first answer has to be in before a fault is planted, or the fault would be spent on
        // that request instead of the poll below.
        QVERIFY(page.firstAnswer());
        const QString code = page.model->flow()->verifyCode();
        if (how == QLatin1String("decline")) {
            // With two contacts and two needed, one refusal ends it.
            QVERIFY(service.answer("anna", "deny", code));
        } else if (how == QLatin1String("expire")) {
            // 48 × 3600 + 1 = 172801 seconds, one second past two days. Only the service's time
            // moves; the client hears of it at the poll below.
            QVERIFY(service.rig.server.advance(48 * 3600 + 1));
        } else if (how == QLatin1String("unreadable")) {
            // Status 200 makes the request itself succeed, so the failure lies in reading a body
            // that is no recovery state.
            QVERIFY(service.fault(
                Json{{"status", 200}, {"code", "NOT_A_STATE"}, {"path", "/recovery/requests"}}));
        } else {
            const int status = how == QLatin1String("REQUEST_EXPIRED") ? 410 : 404;
            QVERIFY(service.fault(
                Json{{"status", status}, {"code", how.toStdString()}, {"path", "/recovery/requests"}}));
        }
        QVERIFY(page.poll());
        QCOMPARE(int(page.progress().view()), view);
        QCOMPARE(page.progress().endTitle(), endTitle);
        QCOMPARE(page.progress().endText(), endText);
        // Every end stops the polling, also those that keep the record: going on from there takes
        // a resume.
        QVERIFY(!page.model->flow()->isPolling());
        QTRY_COMPARE(bool(service.rig.recoveryStore->content), keptStored);
        QCOMPARE(service.rig.session->contactRecoveryPending(), keptStored);
        QCOMPARE(service.rig.session->status(), SessionStatus::signedOut);
    }

    // A network failure while following is retried and never shown.
    void lostConnectionIsNotShown()
    {
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        ContactPage page(service, QStringLiteral("vera"));
        QVERIFY(page.start());
        QVERIFY(page.firstAnswer());
        const QString code = page.model->flow()->verifyCode();
        // A stalled request gets no answer at all, so the client's own time limit has to end it.
        QVERIFY(service.fault(Json{{"stall", true}, {"path", "/recovery/requests"}}));
        // The clock is moved directly because poll() would wait for a change, and this test
        // expects the failure to cause none on the page.
        service.rig.clock.advance(RecoveryFlow::PollInterval);
        QVERIFY(page.model->flow()->isWaiting());
        // The stalled answer runs into the client's time limit, which starts only once the request
        // has gone out: the client's time moves a second at a time until it has.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Moving in small steps lets the event loop send the request between them. One
                // large jump could pass before the time limit has begun to run and leave the flow
                // waiting.
                service.rig.clock.advance(1s);
                return !page.model->flow()->isWaiting();
            },
            20000));
        // The view from the last good answer stays, and polling goes on, so the loss shows itself
        // to the user as nothing more than a late update.
        QCOMPARE(page.progress().view(), View::Collecting);
        QVERIFY(page.model->flow()->isPolling());

        QVERIFY(service.answer("anna", "approve", code));
        // The stall was spent on one request, so this poll is answered and brings the confirmation
        // given in the meantime.
        QVERIFY(page.poll());
        QCOMPARE(page.progress().approvals(), 1);
    }

    // The page goes before its flow arrives: the flow is stopped at once, the recovery stays.
    void flowArrivingAfterPageClosed()
    {
        Service service;
        QVERIFY2(service.start(), qPrintable(service.why));
        // Here the fault is planted before the start, so it delays the request that creates the
        // recovery.
        QVERIFY(service.fault(Json{{"delayMs", 500}, {"path", "/recovery/requests"}}));
        {
            // The block ends while the page is still loading, which destroys the model before its
            // flow exists. The Service outside the block keeps the session alive to receive the
            // answer.
            ContactPage page(service, QStringLiteral("vera"));
            page.model->start();
            QCOMPARE(page.model->phase(), Phase::Loading);
        }
        // The stored record shows that the late answer arrived and was handled without the page.
        // Checking the clock for leftover timers before this point would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(service.rig.recoveryStore->content, 15000);
        QVERIFY(service.rig.session->contactRecoveryPending());
        // Nothing polls any more.
        QTRY_VERIFY(!service.rig.clock.nextDue().isValid());
    }
};

// The view models run without a window, so a core application is enough; the tests need its event
// loop for sockets and timers. The .moc include after it is required because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRecoveryService)
#include "TestRecoveryService.moc"
