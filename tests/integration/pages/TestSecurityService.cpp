/*
 * Runs the security page's view model against a live reference service and checks both ends: what
 * the page shows and what the service holds. The tests share one pattern: a local PagesStage is
 * prepared, the control tool puts devices, passkeys or sessions on vera's account, and only then
 * is the page opened, so its first load already has them. Answers for the prompter and the
 * verifier are set before the action that uses them, since the page's coroutines ask for them
 * while running. Afterwards the test reads the recorded questions, verifier calls and toasts, and
 * asks the service again through the session's own API.
 */
#include "PagesStage.h"
#include "SecurityViewModel.h"

using namespace norvi;
using namespace norvi::test;

namespace {

using State = DataLoader::State;
using Verdict = UserVerifier::Result;

// Asks the service anew on each call and does not look at the page, so a check built on it cannot
// be satisfied by rows the page merely kept.
SecurityOverview served(PagesStage &stage)
{
    return runTask(stage.rig.session->api().security());
}

// A missing member gives an empty string instead of failing, so a control call that returned no id
// shows up only later, when that id is looked for.
QString text(const Json &json, const char *member)
{
    return QString::fromStdString(json.value(member, std::string()));
}

// What the control tool adds to vera's account under a name; the id the service gave it.
QString addDevice(PagesStage &stage, const char *name)
{
    // A new device's id comes back under "deviceId", while passkeys and sessions use "id"; mixing
    // them up would give an empty id.
    return text(stage.control("POST", QStringLiteral("/accounts/vera/devices"), Json{{"name", name}}),
                "deviceId");
}
QString addPasskey(PagesStage &stage, const char *name)
{
    return text(stage.control("POST", QStringLiteral("/accounts/vera/passkeys"), Json{{"name", name}}), "id");
}
QString addSession(PagesStage &stage, const char *browser)
{
    return text(stage.control("POST", QStringLiteral("/accounts/vera/sessions"), Json{{"browser", browser}}),
                "id");
}

// Works for each record type that has an id member; an empty list gives false.
template <typename Record> bool listed(const QList<Record> &records, const QString &id)
{
    return std::any_of(records.begin(), records.end(), [&](const Record &r) { return r.id == id; });
}

// The four ways to take access away, by the name a test row gives them.
QCoro::Task<bool> runRemoval(SecurityViewModel &page, const QString &action, const QString &id)
{
    // An action that matches none of the three names falls through to signing out all others, and
    // the id is then ignored. A misspelt action in a new test row would therefore run that one.
    if (action == QLatin1String("device"))
        return page.removeDeviceAsync(id);
    if (action == QLatin1String("passkey"))
        return page.removePasskeyAsync(id);
    if (action == QLatin1String("session"))
        return page.endSessionAsync(id);
    return page.revokeOthersAsync();
}

// Whether the thing the action removes is still on the service.
bool stillThere(PagesStage &stage, const QString &action, const QString &id)
{
    // Read once per call, after the action has finished, so the answer reflects what the service
    // kept and not what the page believes.
    const SecurityOverview now = served(stage);
    if (action == QLatin1String("device"))
        return listed(now.devices, id);
    if (action == QLatin1String("passkey"))
        return listed(now.passkeys, id);
    if (action == QLatin1String("session"))
        return listed(now.sessions, id);
    // For "others" nothing may remain but this computer: one device and no browser session. Either
    // a second device or a single session left over counts as still there, so a half-done sign-out
    // is caught.
    return now.devices.size() > 1 || !now.sessions.isEmpty();
}

} // namespace

// The security page's logic against the reference service: what it lists, each way it takes
// access away (confirmation, verification, the call and the reload), renames, and a page that
// goes while an action waits.
class TestSecurityService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The expected texts below are
    // the English ones, so the locale is pinned first.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void listsDevicesSessionsPasskeysAndContacts()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // Added directly and not through addDevice because the platform matters here: the phone's
        // row must later say that it is not a desktop.
        const QString phone = text(stage.control("POST", QStringLiteral("/accounts/vera/devices"),
                                                 Json{{"name", "Pixel 8"}, {"platform", "android"}}),
                                   "deviceId");
        // The three sessions cover the three cases of the detail line: location and address,
        // address only, and neither. They are expected in the order they are added, as the checks
        // go by position.
        stage.control("POST", QStringLiteral("/accounts/vera/sessions"),
                      Json{{"browser", "Firefox on Linux"}, {"location", "Berlin"}, {"ip", "10.0.0.7"}});
        stage.control("POST", QStringLiteral("/accounts/vera/sessions"),
                      Json{{"browser", "Edge"}, {"ip", "10.0.0.8"}});
        stage.control("POST", QStringLiteral("/accounts/vera/sessions"), Json{{"browser", "Safari"}});
        // Four helpers, one more than the avatars shown: the page is expected to show 3 avatars
        // while its contacts line still counts 4.
        for (const char *helper : {"anna", "boris", "clara", "dmitri"})
            stage.control("POST", QStringLiteral("/accounts/vera/contacts"),
                          Json{{"helper", helper}, {"create", true}});
        // An invitation nobody accepted yet is not shown among the avatars.
        runTask(stage.rig.session->api().inviteContact());

        auto page = stage.open<SecurityViewModel>();
        // Loading is asynchronous; this spins the event loop until the page is ready, and fails if
        // that takes too long. Reading the rows before it would race the reply.
        QTRY_COMPARE(page->state(), State::Ready);

        QCOMPARE(page->passkeyCount(), 0);
        QCOMPARE(page->passkeysLine(),
                 QStringLiteral("None yet. A passkey is added on the website, in your account."));
        QCOMPARE(page->passkeys()->count(), 0);
        QVERIFY(page->approvalOn());
        QCOMPARE(page->devicesLabel(), QStringLiteral("Devices · 2"));

        // This computer is marked and cannot be removed from here; the phone can.
        QCOMPARE(page->devices()->count(), 2);
        // The current device is expected as the first row; renames() relies on the same order to
        // find it.
        const QVariantMap self = page->devices()->rows().first();
        QVERIFY(self.value(QStringLiteral("current")).toBool());
        QVERIFY(!self.value(QStringLiteral("removable")).toBool());
        QCOMPARE(self.value(QStringLiteral("status")).toString(), QStringLiteral("this device"));
        const QVariantMap other = page->devices()->row(phone);
        QCOMPARE(other.value(QStringLiteral("name")).toString(), QStringLiteral("Pixel 8"));
        QVERIFY(other.value(QStringLiteral("removable")).toBool());
        QVERIFY(!other.value(QStringLiteral("desktop")).toBool());
        // The refusal comes before any question: the call returns false and the prompter has
        // recorded nothing.
        QVERIFY(!runTask(page->removeDeviceAsync(self.value(QStringLiteral("key")).toString())));
        QVERIFY(stage.prompter.confirmsAsked.isEmpty());

        // The place is the location, else the address; a session without either shows its time.
        const QList<QVariantMap> sessions = page->sessions()->rows();
        QCOMPARE(sessions.size(), 3);
        QVERIFY(sessions.at(0)
                    .value(QStringLiteral("detail"))
                    .toString()
                    .startsWith(QStringLiteral("Berlin · ")));
        QVERIFY(sessions.at(1)
                    .value(QStringLiteral("detail"))
                    .toString()
                    .startsWith(QStringLiteral("10.0.0.8 · ")));
        // The separator stands between place and time, so its absence shows that no place was put
        // in front.
        QVERIFY(!sessions.at(2).value(QStringLiteral("detail")).toString().contains(QStringLiteral(" · ")));

        QCOMPARE(page->avatars()->count(), 3);
        QCOMPARE(page->avatars()->rows().first().value(QStringLiteral("seed")).toString(),
                 QStringLiteral("anna"));
        QVERIFY(page->contactsLine().startsWith(QLatin1String("4 of ")));

        QVERIFY(!page->keySaved());
        QCOMPARE(page->keyTitle(), QStringLiteral("Recovery key not saved"));
        QCOMPARE(page->keyLine(), QStringLiteral("Without it, regaining access is harder"));

        // The spy has to be connected before openContacts(), or the signal would be missed.
        QSignalSpy contacts(&stage.pages, &SubPages::contactsWanted);
        page->openContacts();
        QCOMPARE(contacts.size(), 1);
    }

    // Every way to take access away, along each path: a "no" to the question, a "no" to the
    // verification (nothing is sent in either case), and a "yes" to both (sent, then reloaded).
    void removals_data()
    {
        // The values streamed into each row below must follow this column order and these types.
        // Four actions with three paths each make 12 rows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("reason");

        const struct
        {
            const char *action;
            const char *reason;
        } actions[] = {{"device", "Confirm device removal"},
                       {"passkey", "Confirm passkey deletion"},
                       {"session", "Confirm ending the session"},
                       {"others", "Confirm signing out on all other devices"}};
        for (const auto &a : actions) {
            // The verdict is Verified even though the user declines, so only the "no" can stop the
            // action; a page that skipped the question's answer would go on and fail the row.
            QTest::addRow("%s: declined", a.action) << a.action << false << Verdict::Verified << a.reason;
            QTest::addRow("%s: verification refused", a.action)
                << a.action << true << Verdict::Cancelled << a.reason;
            QTest::addRow("%s: done", a.action) << a.action << true << Verdict::Verified << a.reason;
        }
    }
    void removals()
    {
        QFETCH(QString, action);
        QFETCH(bool, confirm);
        QFETCH(Verdict, verdict);
        QFETCH(QString, reason);

        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        QString id;
        // "others" needs both a device and a session, so that each part of the sign-out has
        // something to remove. The id then ends up being the session's, which does no harm as that
        // action does not use it.
        if (action == QLatin1String("device") || action == QLatin1String("others"))
            id = addDevice(stage, "Pixel 8");
        if (action == QLatin1String("passkey"))
            id = addPasskey(stage, "YubiKey");
        if (action == QLatin1String("session") || action == QLatin1String("others"))
            id = addSession(stage, "Edge");

        auto page = stage.open<SecurityViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        // Both answers are in place before the action starts, as runTask below returns only when
        // the whole action is over.
        stage.prompter.setNextConfirm(confirm);
        stage.rig.verifier.result = verdict;

        const bool done = runTask(runRemoval(*page, action, id));

        const bool expectDone = confirm && verdict == Verdict::Verified;
        QCOMPARE(done, expectDone);
        // One question is asked on each path, and the verifier is reached only after a "yes": a
        // declined row expects 0 verifier calls, the other two expect 1.
        QCOMPARE(stage.prompter.confirmsAsked.size(), 1);
        QVERIFY(stage.prompter.confirmsAsked.first().danger);
        QCOMPARE(stage.rig.verifier.verifyCalls, confirm ? 1 : 0);
        if (confirm)
            QCOMPARE(stage.rig.verifier.lastReason, reason);
        QCOMPARE(stillThere(stage, action, id), !expectDone);
        // The page shows what the service now holds.
        const int shown = action == QLatin1String("device")    ? page->devices()->indexOf(id)
                          : action == QLatin1String("passkey") ? page->passkeys()->indexOf(id)
                          : action == QLatin1String("session") ? page->sessions()->indexOf(id)
                                                               : page->devices()->count() - 2;
        // A negative index means the row is gone. For "others" the device count minus 2 plays the
        // same part: with this computer and the phone it is 0, so shown, and with this computer
        // alone it is -1, so gone.
        QCOMPARE(shown >= 0, !expectDone);
        // Only signing out all others announces its success; the single removals, and each path
        // that was stopped, must stay silent.
        const QStringList toasts = stage.toasts();
        if (expectDone && action == QLatin1String("others"))
            QCOMPARE(toasts, QStringList{QStringLiteral("Done: other devices were signed out")});
        else
            QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join(QLatin1Char('|'))));
    }

    // The texts of each question name what goes.
    void questionsNameWhatGoes()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        const QString phone = addDevice(stage, "Pixel 8");
        const QString key = addPasskey(stage, "YubiKey");
        const QString web = addSession(stage, "Edge");
        auto page = stage.open<SecurityViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);

        // The results are not looked at: this test is about the recorded questions. Each call
        // concerns a different item, and the order of the calls fixes the positions checked below.
        runTask(page->removeDeviceAsync(phone));
        runTask(page->removePasskeyAsync(key));
        runTask(page->endSessionAsync(web));
        const auto &asked = stage.prompter.confirmsAsked;
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.at(0).title, QStringLiteral("Remove this device?"));
        QCOMPARE(asked.at(0).message,
                 QStringLiteral("“Pixel 8” will be signed out and will stop receiving sign-in requests."));
        QCOMPARE(asked.at(0).confirmLabel, QStringLiteral("Remove"));
        QCOMPARE(asked.at(1).message,
                 QStringLiteral("The passkey “YubiKey” can no longer be used to sign in."));
        QCOMPARE(asked.at(2).message, QStringLiteral("The browser “Edge” will be signed out."));
        QCOMPARE(asked.at(2).confirmLabel, QStringLiteral("End session"));
    }

    // Removing the device that the control tool plays: the service then refuses that device.
    void aRemovedDeviceIsRefused()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        const QString phone = addDevice(stage, "Pixel 8");
        auto page = stage.open<SecurityViewModel>();
        // Waits for the rows themselves: this computer and the phone make 2, so the 1 expected
        // after the removal means that only the phone went.
        QTRY_COMPARE(page->devices()->count(), 2);
        // The verifier keeps its default result here, which has to let the removal through for the
        // test to pass.
        stage.prompter.setNextConfirm(true);
        QVERIFY(runTask(page->removeDeviceAsync(phone)));
        QCOMPARE(page->devices()->count(), 1);
        QCOMPARE(page->devicesLabel(), QStringLiteral("Devices · 1"));
        // The service holds the device as removed: it no longer signs anything for the account.
        QCOMPARE(stage.rig.deviceEntry(QStringLiteral("vera"), phone).value("removed", false), true);
    }

    // The page goes while the verification is still up: nothing is sent and nothing is shown.
    void aPageClosedMidActionStopsQuietly()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        const QString phone = addDevice(stage, "Pixel 8");
        auto page = stage.open<SecurityViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        stage.prompter.setNextConfirm(true);
        // The verdict is tied to the rig's clock and not to real time, so the verification stays
        // open until the test moves that clock.
        stage.rig.verifier.answerAfter(stage.rig.clock, std::chrono::seconds(5));
        auto removal = start(page->removeDeviceAsync(phone));
        // Waits until the removal has passed the question and reached the verifier; detaching
        // earlier would test a different moment.
        QTRY_COMPARE(stage.rig.verifier.verifyCalls, 1);
        page->detach();
        // Six seconds is past the five set above, so the verdict arrives after the page has been
        // detached.
        stage.rig.advanceClient(std::chrono::seconds(6));
        QVERIFY(removal->settle());
        // The optional must hold false: the coroutine ran to its end and reported that nothing was
        // done. An empty optional would mean that it gave no result.
        QCOMPARE(removal->value, std::optional<bool>(false));
        QVERIFY(listed(served(stage).devices, phone));
        QVERIFY(stage.toasts().isEmpty());
    }

    // Renames go without a question to confirm; the name is sent even when unchanged, and a
    // cancelled or empty name sends nothing.
    void renames()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        const QString key = addPasskey(stage, "YubiKey");
        auto page = stage.open<SecurityViewModel>();
        QTRY_COMPARE(page->passkeys()->count(), 1);
        // The device's own key is taken from the first row, the one marked as current.
        const QString self = page->devices()->rows().first().value(QStringLiteral("key")).toString();

        // The surrounding spaces are deliberate: "  Work laptop " must reach the service and the
        // page as "Work laptop".
        stage.prompter.setNextPrompt(QStringLiteral("  Work laptop "));
        QVERIFY(runTask(page->renameDeviceAsync(self)));
        QCOMPARE(stage.prompter.promptsAsked.last().title, QStringLiteral("Device name"));
        QCOMPARE(stage.prompter.promptsAsked.last().actionLabel, QStringLiteral("Save"));
        QCOMPARE(served(stage).devices.first().name, QStringLiteral("Work laptop"));
        QCOMPARE(page->devices()->row(self).value(QStringLiteral("name")).toString(),
                 QStringLiteral("Work laptop"));

        stage.prompter.setNextPrompt(QStringLiteral("Backup key"));
        QVERIFY(runTask(page->renamePasskeyAsync(key)));
        QCOMPARE(stage.prompter.promptsAsked.last().title, QStringLiteral("Passkey name"));
        QCOMPARE(stage.prompter.promptsAsked.last().initial, QStringLiteral("YubiKey"));
        QCOMPARE(served(stage).passkeys.first().name, QStringLiteral("Backup key"));

        // The same name again still reaches the service: its refusal shows.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/passkeys/"}, {"status", 409}, {"code", "LIMIT_REACHED"}});
        // The passkey already has this name, so a page that skipped unchanged names would send
        // nothing and never meet the fault set above. The false result and the single toast prove
        // that the call was made.
        stage.prompter.setNextPrompt(QStringLiteral("Backup key"));
        QVERIFY(!runTask(page->renamePasskeyAsync(key)));
        QCOMPARE(stage.toasts().size(), 1);

        // Three spaces are nothing once trimmed, so this counts as an empty name; the nullopt
        // further down plays a cancelled prompt. Both must return false and leave the names on the
        // service as they were.
        stage.prompter.setNextPrompt(QStringLiteral("   "));
        QVERIFY(!runTask(page->renamePasskeyAsync(key)));
        stage.prompter.setNextPrompt(std::nullopt);
        QVERIFY(!runTask(page->renameDeviceAsync(self)));
        QCOMPARE(served(stage).passkeys.first().name, QStringLiteral("Backup key"));
        QCOMPARE(served(stage).devices.first().name, QStringLiteral("Work laptop"));
        // Unlike the removals, renaming never reaches the verifier, for the device or for the
        // passkey.
        QVERIFY(stage.rig.verifier.verifyCalls == 0);
    }

    // A refused call is a toast and the page keeps what it showed.
    void aRefusedRemovalKeepsThePage()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        const QString phone = addDevice(stage, "Pixel 8");
        auto page = stage.open<SecurityViewModel>();
        QTRY_COMPARE(page->devices()->count(), 2);
        // The fault is set after the page has loaded and before the removal, so it is the
        // removal's own call that is refused.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/devices/"}, {"status", 503}, {"code", "UNAVAILABLE"}});
        stage.prompter.setNextConfirm(true);
        QVERIFY(!runTask(page->removeDeviceAsync(phone)));
        QCOMPARE(stage.toasts().size(), 1);
        QVERIFY(stage.prompter.toasts.first().second);
        // The row must still be there after the failure: 2 devices on the page, and the phone
        // still on the service.
        QCOMPARE(page->devices()->count(), 2);
        QVERIFY(listed(served(stage).devices, phone));
    }
};

// Starts the tests with a QCoreApplication: there is an event loop for the coroutines and timers,
// but no display is needed. The moc include that follows is required because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSecurityService)
#include "TestSecurityService.moc"
