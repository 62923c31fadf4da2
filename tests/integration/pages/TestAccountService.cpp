/*
 * Runs page view models against a signed-in session and compares three places after an action:
 * what the page shows, what settings.json, the autostart entry or the service holds, and what the
 * fakes recorded. Each test builds its own stage, opens a page on it and waits until the page has
 * loaded before acting. Answers to questions are scripted before the action runs, because the
 * fakes reply from that script while the task is in progress. Tests that must interrupt an action
 * start its task without waiting, detach the page midway and then let the task settle.
 */
#include "AccountViewModel.h"
#include "ComputerSettingsViewModel.h"
#include "PagesStage.h"
#include "Version.h"
#include "desktop/linux/XdgAutostart.h"
#include "push/BackgroundService.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace norvi;
using namespace norvi::test;

namespace {

using State = DataLoader::State;
using Verification = ComputerSettingsViewModel::Verification;

// settings.json as it is on disk.
Json settingsFile(PagesStage &stage)
{
    // Reads the file afresh on each call instead of asking the settings object, so a value held in
    // memory but not written is noticed.
    QFile file(stage.rig.settings.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    // With exceptions off, malformed text gives a discarded value instead of throwing here.
    // Callers then use value(), which throws on anything that is not an object, so a missing or
    // broken file still stops the test.
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// The background service of a signed-in computer, with start with the system as an XDG entry in
// a folder of the test's own.
struct Background
{
    // The service is handed plain pointers to the stage's settings and clock, so the stage has to
    // be declared before this object and outlive it. Passing configHome keeps the entry out of the
    // real user's configuration folder.
    explicit Background(PagesStage &stage, const QString &configHome)
        : autostart({QStringLiteral("NorviID"),
                     QStringLiteral("/usr/bin/norvi-id"),
                     {QStringLiteral("--minimized")},
                     QStringLiteral("Norvi ID")},
                    configHome)
    {
        BackgroundService::Services services;
        services.autostart = &autostart;
        services.settings = &stage.rig.settings;
        services.clock = &stage.rig.clock;
        service = std::make_unique<BackgroundService>(std::move(services));
    }

    // Declared before the service, which points to it: members are destroyed in reverse order, so
    // the service goes first.
    XdgAutostart autostart;
    std::unique_ptr<BackgroundService> service;
};

// The page gets raw pointers into the stage, so a test declares the stage first and the page is
// destroyed before it. The helpers are set before start(), which begins the loading that tests
// wait for with QTRY_COMPARE.
std::unique_ptr<AccountViewModel> openPage(PagesStage &stage)
{
    auto page = std::make_unique<AccountViewModel>();
    page->setSession(stage.rig.session.get());
    page->setPrompter(&stage.prompter);
    page->setActions(&stage.desktop);
    page->setPages(&stage.pages);
    page->start();
    return page;
}

// This computer's settings as the account tab shows them beside the account.
std::unique_ptr<ComputerSettingsViewModel> openSettings(PagesStage &stage,
                                                        BackgroundService *background = nullptr)
{
    auto settings = std::make_unique<ComputerSettingsViewModel>();
    settings->setSession(stage.rig.session.get());
    settings->setSettings(&stage.rig.settings);
    // Null in the tests that deal with verification alone; those that switch autostart pass a
    // service.
    settings->setBackground(background);
    settings->setPrompter(&stage.prompter);
    settings->start();
    return settings;
}

// Looks the account up through the rig and not through the session, so the answer can still be had
// once the session is signed out. The handle is the one prepare() signs up.
bool accountExists(PagesStage &stage)
{
    return !stage.rig.account(QStringLiteral("vera")).is_null();
}

} // namespace

// The account page's logic against the reference service: the settings on disk and on the
// system, the connected apps, sign out, and every step of deleting the account.
class TestAccountService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The settings instance is
    // shared by the whole process and support() leaves it in Russian, while the other tests
    // compare English texts.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void profileAndApps()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);
        QCOMPARE(page->displayName(), QStringLiteral("Vera Petrova"));
        QCOMPARE(page->handle(), QStringLiteral("vera"));
        QCOMPARE(page->email(), QString());
        QCOMPARE(page->apps()->count(), 0);
        QCOMPARE(page->versionLine(), QStringLiteral("Version ") + QString::fromLatin1(norvi::kVersion));

        // The two apps differ on purpose: this one names a product and says it was not used, the
        // next leaves both out, so both forms of a row are covered.
        stage.control(
            "POST", QStringLiteral("/accounts/vera/apps"),
            Json{{"clientId", "mail-web"}, {"name", "Norvi Mail"}, {"product", "mail"}, {"used", false}});
        stage.control("POST", QStringLiteral("/accounts/vera/apps"),
                      Json{{"clientId", "forum"}, {"name", "Forum"}});
        // The page is not told to reload; the new apps have to reach it by themselves. The wait is
        // ten seconds instead of the macro's usual five.
        QTRY_COMPARE_WITH_TIMEOUT(page->apps()->count(), 2, 10000);
        const QVariantMap mail = page->apps()->row(QStringLiteral("mail-web"));
        QCOMPARE(mail.value(QStringLiteral("product")).toString(), QStringLiteral("mail"));
        QCOMPARE(mail.value(QStringLiteral("usedLine")).toString(), QStringLiteral("not used yet"));
        const QVariantMap forum = page->apps()->row(QStringLiteral("forum"));
        QCOMPARE(forum.value(QStringLiteral("product")).toString(), QString());
        // The prefix is enough to tell the two states apart: "not used yet" contains "used" but
        // does not start with it.
        QVERIFY(forum.value(QStringLiteral("usedLine")).toString().startsWith(QStringLiteral("used ")));

        // Cancelled: nothing is sent.
        stage.prompter.setNextConfirm(false);
        QVERIFY(!runTask(page->disconnectAsync(QStringLiteral("forum"))));
        QCOMPARE(stage.prompter.confirmsAsked.last().title, QStringLiteral("Disconnect Forum?"));
        QVERIFY(stage.prompter.confirmsAsked.last().danger);
        // Asks the service itself, because the page's own list could be unchanged even if a
        // request had gone out.
        QCOMPARE(runTask(stage.rig.session->api().apps()).size(), 2);

        stage.prompter.setNextConfirm(true);
        QVERIFY(runTask(page->disconnectAsync(QStringLiteral("forum"))));
        QCOMPARE(runTask(stage.rig.session->api().apps()).size(), 1);
        // Compared without waiting: the row has to be gone from the page's list by the time the
        // task finishes, not at some later refresh.
        QCOMPARE(page->apps()->count(), 1);
    }

    // Each setting is written to settings.json first and then reaches the system: the autostart
    // entry is written and removed, and approvals ask for verification or not.
    void settingsReachTheFileAndTheSystem()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        QTemporaryDir config;
        Background background(stage, config.path());
        auto account = openPage(stage);
        QTRY_COMPARE(account->state(), State::Ready);
        auto page = openSettings(stage, background.service.get());
        // Whether verification is available is found out asynchronously after start(), so this has
        // to be waited for before the toggles are used.
        QTRY_COMPARE(page->verification(), Verification::Available);
        QCOMPARE(page->startTitle(), QStringLiteral("Start with the system"));
        QCOMPARE(page->confirmTitle(), QStringLiteral("Confirm with your system password"));

        runTask(page->setStartWithSystemAsync(false));
        // The fallback is the opposite of the expected value here and in the checks like it. If
        // the key were missing, value() would return true and the comparison with false would
        // fail, so a default cannot pass for a written setting.
        QCOMPARE(settingsFile(stage).value("startWithWindows", true), false);
        QVERIFY(!page->startWithSystem());
        QVERIFY(!QFile::exists(background.autostart.filePath()));
        runTask(page->setStartWithSystemAsync(true));
        QCOMPARE(settingsFile(stage).value("startWithWindows", false), true);
        QVERIFY(QFile::exists(background.autostart.filePath()));
        // Switched off a second time because the first check that no file exists could also pass
        // if none had been written. Now one is known to be there, so its absence proves removal.
        runTask(page->setStartWithSystemAsync(false));
        QVERIFY(!QFile::exists(background.autostart.filePath()));

        runTask(page->setConfirmAsync(false));
        QCOMPARE(settingsFile(stage).value("requireUnlock", true), false);
        QVERIFY(!page->confirmShown());
        // Taken after the switch-off, which may itself have asked for verification, so the checks
        // below count just the calls made from here on.
        const int asked = stage.rig.verifier.verifyCalls;
        // With the setting off, unlock() answers allowed without consulting the verifier, which
        // the unchanged count shows.
        QCOMPARE(runTask(stage.rig.session->unlock(QStringLiteral("test"))), UnlockVerdict::allowed);
        QCOMPARE(stage.rig.verifier.verifyCalls, asked);

        runTask(page->setConfirmAsync(true));
        QCOMPARE(settingsFile(stage).value("requireUnlock", false), true);
        QVERIFY(page->confirmShown());
        QCOMPARE(runTask(stage.rig.session->unlock(QStringLiteral("test"))), UnlockVerdict::allowed);
        // One more call in total covers two steps: switching the setting on asked nothing, and the
        // unlock after it asked once.
        QCOMPARE(stage.rig.verifier.verifyCalls, asked + 1);
    }

    // The system refuses the autostart entry: the setting the user chose stays written.
    void aSettingThatCannotBeAppliedStays()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        QTemporaryDir dir;
        // A file where the configuration folder should be: no entry can be written below it.
        const QString blocked = dir.filePath(QStringLiteral("config"));
        // Opening for writing creates the file. A regular file in the middle of a path stops
        // folders being made below it even for root, which a read-only folder would not.
        QFile block(blocked);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        Background background(stage, blocked);
        auto account = openPage(stage);
        QTRY_COMPARE(account->state(), State::Ready);
        auto page = openSettings(stage, background.service.get());

        // Switched off first so that the next call is a real change, and the true found in the
        // file below comes from that call.
        runTask(page->setStartWithSystemAsync(false));
        runTask(page->setStartWithSystemAsync(true));
        // Compared with an optional that holds false: an empty one, meaning no answer, would not
        // be equal and would fail the test.
        QCOMPARE(background.autostart.isEnabled(), std::optional<bool>(false));
        QCOMPARE(settingsFile(stage).value("startWithWindows", false), true);
        // The toggle follows the stored choice, not the state of the system, so the two may differ
        // after a refusal. The refusal raises no toast either.
        QVERIFY(page->startWithSystem());
        QVERIFY(stage.toasts().isEmpty());
    }

    // Nothing on this computer can verify the user: the toggle says so and shows off, whatever
    // is stored, and clicking it changes nothing. Verification that fails when asked is not
    // "nothing can verify": the setting still shows on and cannot be switched off unverified.
    void verificationUnavailable_data()
    {
        // The columns "verification", "shown" and "subtitle" are expectations; "fails" is the one
        // input that differs between the rows.
        QTest::addColumn<bool>("fails");
        QTest::addColumn<Verification>("verification");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("not supported") << false << Verification::Unavailable << false
                                       << "Verification is not available on this computer";
        QTest::newRow("cannot ask right now")
            << true << Verification::NotRightNow << true
            << "The system's verification is not answering right now; sensitive actions will ask whether to "
               "go on without it";
    }
    void verificationUnavailable()
    {
        QFETCH(bool, fails);
        QFETCH(Verification, verification);
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // The same in both rows. What separates them is whether the question itself fails: a plain
        // no gives Unavailable, a failed question gives NotRightNow.
        stage.rig.verifier.supported = false;
        stage.rig.verifier.supportedFails = fails;
        // Stored as on, so when the toggle shows off in the first row, that can come only from the
        // missing verification and not from the stored value.
        stage.rig.settings.setRequireUnlock(true);
        auto page = openSettings(stage);
        QTRY_COMPARE(page->verification(), verification);
        // QTEST takes the expected value from the named column of the current row, which is why
        // "shown" and "subtitle" are not fetched above.
        QTEST(page->confirmShown(), "shown");
        QTEST(page->confirmSubtitle(), "subtitle");
        // The click has to be dropped before the verifier is reached: the setting stays on and the
        // count of calls stays at zero in both rows.
        runTask(page->setConfirmAsync(false));
        QVERIFY(stage.rig.settings.requireUnlock());
        QCOMPARE(stage.rig.verifier.verifyCalls, 0);
    }

    // The person the setting guards against must not switch it off and then approve: switching
    // off asks for the verification first, switching on does not.
    void switchingVerificationOffAsksFirst()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        stage.rig.settings.setRequireUnlock(true);
        auto page = openSettings(stage);
        QTRY_COMPARE(page->verification(), Verification::Available);

        stage.rig.verifier.result = UserVerifier::Result::Cancelled;
        // A cancelled prompt counts as a no. The setting has to survive in memory, in the file and
        // on the toggle, which are checked separately below.
        runTask(page->setConfirmAsync(false));
        QCOMPARE(stage.rig.verifier.verifyCalls, 1);
        QCOMPARE(stage.rig.verifier.lastReason,
                 QStringLiteral("Confirm switching verification off on this computer"));
        QVERIFY(stage.rig.settings.requireUnlock());
        QCOMPARE(settingsFile(stage).value("requireUnlock", false), true);
        QVERIFY(page->confirmShown());

        stage.rig.verifier.result = UserVerifier::Result::Failed;
        // The second call to the verifier. It is not counted here but shows in the total of 2
        // further down.
        runTask(page->setConfirmAsync(false));
        QVERIFY(stage.rig.settings.requireUnlock());

        // Asking about verification fails just now: that is no yes either, and the page says so.
        stage.rig.verifier.result = UserVerifier::Result::Verified;
        // The result is already back to Verified, so the refusal that follows can come only from
        // this flag and not from a leftover Failed.
        stage.rig.verifier.notAvailableNow = true;
        runTask(page->setConfirmAsync(false));
        QVERIFY(stage.rig.settings.requireUnlock());
        // Still 2, one for Cancelled and one for Failed: the attempt made while verification was
        // unavailable ended before the user was asked.
        QCOMPARE(stage.rig.verifier.verifyCalls, 2);
        QVERIFY(!stage.toasts().isEmpty());
        stage.rig.verifier.notAvailableNow = false;

        // The third call, and the first that gets a yes. The earlier refusals leave nothing behind
        // that would block it.
        runTask(page->setConfirmAsync(false));
        QCOMPARE(stage.rig.verifier.verifyCalls, 3);
        QVERIFY(!stage.rig.settings.requireUnlock());
        QCOMPARE(settingsFile(stage).value("requireUnlock", true), false);

        runTask(page->setConfirmAsync(true));
        // The count stays at 3, since switching protection on needs no proof of who is asking.
        QCOMPARE(stage.rig.verifier.verifyCalls, 3);
        QVERIFY(stage.rig.settings.requireUnlock());
    }

    void signOutKeepsTheAccount()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Copied while still signed in, because it is needed after sign-out to find this device's
        // entry on the service.
        const QString deviceId = stage.rig.session->identity()->deviceId;
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);

        stage.prompter.setNextConfirm(false);
        QVERIFY(!runTask(page->signOutAsync()));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedIn);

        stage.prompter.setNextConfirm(true);
        QVERIFY(runTask(page->signOutAsync()));
        QCOMPARE(stage.prompter.confirmsAsked.last().title, QStringLiteral("Sign out on this device?"));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedOut);
        // Signing out also removes the device on the service. The session must not take that
        // removal, which it caused itself, for one made from elsewhere.
        QVERIFY(!stage.rig.session->removedRemotely());
        QVERIFY(!stage.rig.deviceStore->content);
        QVERIFY(accountExists(stage));
        // The service keeps the entry and marks it as removed. The fallback false makes a missing
        // mark fail the check.
        const Json entry = stage.rig.deviceEntry(QStringLiteral("vera"), deviceId);
        QVERIFY(entry.value("removed", false));
    }

    // The question before signing out says what it costs: on the account's only device, that the
    // recovery key is then the way back in; where the service cannot say, that it may be.
    void signOutQuestionCountsTheDevices_data()
    {
        // Two inputs decide the wording: whether a second device exists and whether the service
        // can be asked. The message is the expected result.
        QTest::addColumn<bool>("otherDevice");
        QTest::addColumn<bool>("securityFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("only device")
            << false << false
            << "This is the only device of your account. Its key will be erased, and you will need your "
               "recovery key to get back in.";
        QTest::newRow("another device")
            << true << false
            << "This device will be removed from the account and its key erased. You will need a "
               "confirmation to sign in again.";
        // There is just one device here too, but the page cannot learn that, so the text has to
        // stay conditional.
        QTest::newRow("service cannot say")
            << false << true
            << "This device will be removed from the account and its key erased. If it is the only device of "
               "your account, you will need your recovery key to get back in.";
    }
    void signOutQuestionCountsTheDevices()
    {
        QFETCH(bool, otherDevice);
        QFETCH(bool, securityFails);
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        if (otherDevice)
            stage.control("POST", QStringLiteral("/accounts/vera/devices"), Json{{"name", "Pixel 8"}});
        // The second device is added before the page opens, the fault after it is ready. The fault
        // has a count of 1, so a request made during loading could otherwise use it up before the
        // sign-out question needs it.
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);
        if (securityFails)
            stage.control(
                "POST", QStringLiteral("/faults"),
                Json{{"path", "/security"}, {"status", 503}, {"code", "MAINTENANCE"}, {"count", 1}});
        // Declining is enough, as the question is recorded before it is answered, and the session
        // can be checked to be still signed in.
        stage.prompter.setNextConfirm(false);
        QVERIFY(!runTask(page->signOutAsync()));
        QCOMPARE(stage.prompter.confirmsAsked.size(), 1);
        QCOMPARE(stage.prompter.confirmsAsked.last().title, QStringLiteral("Sign out on this device?"));
        QTEST(stage.prompter.confirmsAsked.last().message, "message");
        QVERIFY(stage.prompter.confirmsAsked.last().danger);
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedIn);
        // In the row where the service cannot say, the failed lookup shows in the wording of the
        // question alone and raises no toast.
        QVERIFY(stage.toasts().isEmpty());
    }

    // The handle is accepted trimmed, with or without "@", in any case; the account is then
    // gone on the service and this computer is signed out, not "removed from elsewhere".
    void deleteAccount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << QStringLiteral("vera");
        QTest::newRow("with @") << QStringLiteral("@vera");
        // Blanks have to go before the "@" is looked for, as they stand in front of it: "  @VeRa "
        // becomes "@VeRa", then "VeRa", which matches vera when case is ignored.
        QTest::newRow("capitals and blanks") << QStringLiteral("  @VeRa ");
    }
    void deleteAccount()
    {
        QFETCH(QString, typed);
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);

        // Deletion passes three gates in this order: a yes or no question, typing the handle, and
        // the system's verification. The first two are scripted here; the verifier is left at its
        // default answer.
        stage.prompter.setNextConfirm(true);
        stage.prompter.setNextPrompt(typed);
        QVERIFY(runTask(page->deleteAccountAsync()));
        const PromptOptions prompt = stage.prompter.promptsAsked.last();
        // The prompt names the handle in lower case with one "@", whatever form the user then
        // types.
        QCOMPARE(prompt.message, QStringLiteral("Type @vera to delete the account."));
        QCOMPARE(prompt.hint, QStringLiteral("@vera"));
        QVERIFY(prompt.danger);
        QCOMPARE(stage.rig.verifier.lastReason, QStringLiteral("Confirm account deletion"));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!stage.rig.session->removedRemotely());
        QVERIFY(!stage.rig.deviceStore->content);
        QVERIFY(!accountExists(stage));
        // Late word from the service changes nothing: the channel is closed, and the removal
        // it could still have brought is no remote removal.
        QVERIFY(!stage.rig.session->realtime()->isRunning());
        // Called directly, as the closed channel can no longer deliver it. An event that was
        // already queued at sign-out would arrive in the same way.
        stage.rig.session->onEvent(QStringLiteral("device.revoked"));
        QVERIFY(!stage.rig.session->removedRemotely());
        QVERIFY(stage.toasts().isEmpty());
    }

    // Stopping at any of the three steps leaves the account as it was.
    void deletionStopped_data()
    {
        // An empty "typed" stands for a cancelled prompt, which is different from text that does
        // not match.
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<UserVerifier::Result>("verified");
        QTest::newRow("not confirmed") << false << std::optional<QString>() << UserVerifier::Result::Verified;
        QTest::newRow("prompt cancelled")
            << true << std::optional<QString>() << UserVerifier::Result::Verified;
        // The last letter is a Cyrillic one that looks like the Latin "a". The text reads the same
        // as the handle but has other characters, so the comparison must not accept it.
        QTest::newRow("another handle")
            << true << std::optional<QString>(QStringLiteral("@verа")) << UserVerifier::Result::Verified;
        // One leading "@" is dropped and no more: "@@vera" becomes "@vera", which is not the
        // handle.
        QTest::newRow("@ twice") << true << std::optional<QString>(QStringLiteral("@@vera"))
                                 << UserVerifier::Result::Verified;
        // The one row that gets past the typed handle, and so the one in which the verifier is
        // asked.
        QTest::newRow("verification refused")
            << true << std::optional<QString>(QStringLiteral("vera")) << UserVerifier::Result::Cancelled;
    }
    void deletionStopped()
    {
        QFETCH(bool, confirmed);
        QFETCH(std::optional<QString>, typed);
        QFETCH(UserVerifier::Result, verified);
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        stage.rig.verifier.result = verified;
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);

        stage.prompter.setNextConfirm(confirmed);
        stage.prompter.setNextPrompt(typed);
        QVERIFY(!runTask(page->deleteAccountAsync()));
        QVERIFY(accountExists(stage));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedIn);
        // Verification comes last, so it is reached once for the row that typed the handle
        // correctly and not at all for the others. An empty optional compares unequal to the text
        // and gives 0.
        QCOMPARE(stage.rig.verifier.verifyCalls, typed == QStringLiteral("vera") ? 1 : 0);
    }

    // The service refuses: a toast, and the account and this device stay.
    void deletionRefused()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);
        // Set after the page is ready, so that this single fault is left for the deletion request
        // and not spent on loading the profile.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/me"}, {"status", 503}, {"code", "MAINTENANCE"}, {"count", 1}});
        stage.prompter.setNextConfirm(true);
        stage.prompter.setNextPrompt(QStringLiteral("vera"));
        QVERIFY(!runTask(page->deleteAccountAsync()));
        QCOMPARE(stage.toasts().size(), 1);
        QVERIFY(accountExists(stage));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedIn);
        // The page goes through Exit::Deleting while the request is out. It has to return to None
        // on a refusal, or it would stay in a state meant for leaving.
        QCOMPARE(page->exit(), AccountViewModel::Exit::None);
    }

    // The page is left while the verification prompt is up: nothing is deleted.
    void leftDuringVerification()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // The answer is tied to the rig's clock, which the test moves by hand, so the prompt stays
        // open for as long as the test needs without real waiting.
        stage.rig.verifier.answerAfter(stage.rig.clock, std::chrono::seconds(5));
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);
        stage.prompter.setNextConfirm(true);
        stage.prompter.setNextPrompt(QStringLiteral("vera"));
        // Starts the task and returns at once, where runTask would wait for its end and leave no
        // moment to detach in between.
        auto deletion = start(page->deleteAccountAsync());
        // Waits for the call to the verifier, so that the detach below falls after the prompt has
        // appeared and not before it.
        QTRY_COMPARE(stage.rig.verifier.verifyCalls, 1);
        page->detach();
        // Moves exactly to the five seconds set above, which releases the answer. It arrives after
        // the page was left and must not lead to a deletion.
        stage.rig.clock.advance(std::chrono::seconds(5));
        QVERIFY(deletion->settle());
        // The task has to end with false. An empty value would mean that it finished without a
        // result.
        QCOMPARE(deletion->value, std::optional<bool>(false));
        QVERIFY(accountExists(stage));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedIn);
    }

    // The page is left while the deletion is on its way: once the service has deleted the
    // account, this computer signs out all the same.
    void leftWhileDeleting()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);
        // A delay without a status holds the request back and then lets it through, which leaves a
        // window in which to detach the page.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/me"}, {"delayMs", 300}, {"count", 1}});
        stage.prompter.setNextConfirm(true);
        stage.prompter.setNextPrompt(QStringLiteral("vera"));
        auto deletion = start(page->deleteAccountAsync());
        // This state marks the point after which leaving no longer stops the deletion. In the test
        // before, the page was left ahead of it and the account stayed.
        QTRY_COMPARE(page->exit(), AccountViewModel::Exit::Deleting);
        page->detach();
        // The delay runs in real time, unlike the verifier's, so the task is given up to ten
        // seconds to finish.
        QVERIFY(deletion->settle(10000));
        QCOMPARE(stage.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!stage.rig.session->removedRemotely());
        QVERIFY(!accountExists(stage));
        QVERIFY(stage.toasts().isEmpty());
    }

    // The support page follows the language at the moment of the click.
    void support()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = openPage(stage);
        QTRY_COMPARE(page->state(), State::Ready);
        QVERIFY(page->openSupport());
        // Changed while the page is open: the second address has to follow it, so the page cannot
        // keep one built at start.
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QVERIFY(page->openSupport());
        // The parentheses around the list keep the macro from splitting its argument at the comma
        // inside the braces.
        QCOMPARE(stage.desktop.opened, (QList<QUrl>{QUrl(QStringLiteral("https://norvi.com/en/support/")),
                                                    QUrl(QStringLiteral("https://norvi.com/ru/support/"))}));
        QVERIFY(stage.toasts().isEmpty());

        // The fake still records the address and then returns false, so the page sees a failed
        // opening. The toast is in Russian because the language was switched above.
        stage.desktop.failOpen = true;
        QVERIFY(!page->openSupport());
        QCOMPARE(stage.prompter.toasts.last(), qMakePair(QStringLiteral("Не удалось открыть ссылку"), true));
    }
};

// Creates a QCoreApplication without any windowing, which is enough since the view models run here
// without a user interface. The include after it is needed because a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TestAccountService)
#include "TestAccountService.moc"
