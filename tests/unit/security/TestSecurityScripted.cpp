/*
 * Drives the two view models over real HTTP against a scripted loopback service, so the path from
 * JSON answer to displayed text is covered. Both tests keep one order: sign in the rig, script the
 * routes, open the page, wait for Ready, then look at rows or call an action. Routes have to be
 * set before the page starts, because an unscripted request gets a 404 NOT_FOUND. The fake
 * verifier and the prompter give the user's answers.
 */
#include "ProtectionViewModel.h"
#include "RunTask.h"
#include "SecurityViewModel.h"
#include "SessionRig.h"
#include "fakes/ScriptedPrompter.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;

namespace {

// A security answer with what the reference service never sends: the browser session this very
// request came from, and protection checks that leave one check out.
Json securityJson()
{
    const Json session = {{"browser", "Firefox"},
                          {"ip", nullptr},
                          {"location", nullptr},
                          {"method", "approval"},
                          {"createdAt", "2026-03-01T10:00:00Z"},
                          {"lastSeenAt", nullptr}};
    // Both sessions are full copies, so edits to one never reach the other; they differ only in
    // id, browser and the current flag.
    Json current = session;
    current["id"] = "w1";
    current["current"] = true;
    Json other = session;
    other["id"] = "w2";
    other["browser"] = "Edge";
    other["current"] = false;
    // The score is 100 although the alerts check is not among the four listed, which lets a test
    // tell the score text from the state of a single check.
    return Json{
        {"passkeys", Json::array()},
        {"devices", Json::array({Json{{"id", "d1"},
                                      {"name", "Ann's PC"},
                                      {"platform", "windows"},
                                      {"createdAt", "2026-03-01T10:00:00Z"},
                                      {"lastSeenAt", nullptr},
                                      {"current", true},
                                      {"online", true}}})},
        {"sessions", Json::array({current, other})},
        {"recovery", Json{{"activeRequest", nullptr},
                          {"keySavedAt", nullptr},
                          {"keyMethod", nullptr},
                          {"contactsActive", 0},
                          {"contactsInvited", 0},
                          {"threshold", 2},
                          {"max", 5}}},
        {"protection", Json{{"score", 100},
                            {"checks", Json::array({Json{{"id", "passkey"}, {"done", true}},
                                                    Json{{"id", "two_devices"}, {"done", true}},
                                                    Json{{"id", "recovery_key"}, {"done", true}},
                                                    Json{{"id", "trusted_contacts"}, {"done", true}}})}}}};
}

// start() comes last, once the model has its session and prompter, and callers wait for Ready
// themselves. The page gets plain pointers, so the rig and the prompter must outlive it; the tests
// declare the page after both, so it is destroyed first.
template <typename Model>
std::unique_ptr<Model> openPage(SessionRig &rig, testing::ScriptedPrompter &prompter)
{
    auto page = std::make_unique<Model>();
    page->setSession(rig.session.get());
    page->setPrompter(&prompter);
    page->start();
    return page;
}

} // namespace

// The page logic on answers the reference service does not give: the user's own browser session
// and a protection answer without one of its checks.
class TestSecurityScripted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts are English. This is the shared settings instance, not the separate one
    // inside the rig.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // Ending the browser session in use takes nobody else's access: confirmed, but not verified.
    void endingTheCurrentSessionNeedsNoVerification()
    {
        SessionRig rig;
        rig.signIn();
        rig.service.on("GET /api/v1/security", jsonAnswer(securityJson()));
        rig.service.on(
            "GET /api/v1/recovery/contacts",
            jsonAnswer(
                Json{{"mine", Json::array()}, {"helping", Json::array()}, {"threshold", 2}, {"max", 5}}));
        // Both deletions would succeed, so a count of zero for w2 below means that the client held
        // the request back.
        rig.service.on("DELETE /api/v1/sessions/w1", ScriptedResponse::empty(204));
        rig.service.on("DELETE /api/v1/sessions/w2", ScriptedResponse::empty(204));
        testing::ScriptedPrompter prompter;
        auto page = openPage<SecurityViewModel>(rig, prompter);
        QTRY_COMPARE(page->state(), DataLoader::State::Ready);
        // The prefix is exactly 15 characters long; what follows it is left out of the comparison.
        QCOMPARE(page->sessions()->rows().first().value(QStringLiteral("detail")).toString().left(15),
                 QStringLiteral("this session · "));

        // The verifier refuses from here on, so ending w1 can succeed only if it is not asked.
        rig.verifier.result = UserVerifier::Result::Cancelled;
        prompter.setNextConfirm(true);
        QVERIFY(runTask(page->endSessionAsync(QStringLiteral("w1"))));
        QCOMPARE(rig.verifier.verifyCalls, 0);
        QCOMPARE(rig.service.count("DELETE /api/v1/sessions/w1"), 1);

        // Another browser's session is verified first; a refusal sends nothing.
        prompter.setNextConfirm(true);
        // The user confirms again, so the failure comes from the cancelled verification. The
        // fake's counter is not reset between the calls.
        QVERIFY(!runTask(page->endSessionAsync(QStringLiteral("w2"))));
        QCOMPARE(rig.verifier.verifyCalls, 1);
        QCOMPARE(rig.service.count("DELETE /api/v1/sessions/w2"), 0);
    }

    // A check the answer leaves out counts as open; a full score reads "fully protected".
    void aMissingCheckIsOpen()
    {
        SessionRig rig;
        rig.signIn();
        rig.service.on("GET /api/v1/security", jsonAnswer(securityJson()));
        testing::ScriptedPrompter prompter;
        auto page = openPage<ProtectionViewModel>(rig, prompter);
        QTRY_COMPARE(page->state(), DataLoader::State::Ready);
        // The line follows the score of 100, not the checks: the alerts check is still open below.
        QCOMPARE(page->scoreLine(), QStringLiteral("fully protected"));
        const QVariantMap alerts = page->checks()->row(QStringLiteral("noAlerts"));
        QVERIFY(!alerts.value(QStringLiteral("done")).toBool());
        QCOMPARE(alerts.value(QStringLiteral("actionLabel")).toString(), QString());
        QVERIFY(
            page->checks()->row(QStringLiteral("trustedContacts")).value(QStringLiteral("done")).toBool());
    }
};

QTEST_GUILESS_MAIN(TestSecurityScripted)
#include "TestSecurityScripted.moc"
