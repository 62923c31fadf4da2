#include "AppRoot.h"
#include "ApprovalWatch.h"
#include "IdNav.h"
#include "KeyUnavailableViewModel.h"
#include "SessionRig.h"

#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <QVariantMap>

using namespace norvi;
using namespace norvi::test;

namespace {

// An approval that runs out at the given UTC time.
Json approvalUntil(const QString &id, const char *expiresAt)
{
    Json json = approvalJson(id);
    json["expiresAt"] = expiresAt;
    return json;
}

const QDateTime kNow = QDateTime(QDate(2025, 3, 7), QTime(9, 6, 0), Qt::UTC);

// A signed-in session at kNow whose inbox holds these approvals; false when it did not get there.
bool signedInWithInbox(SessionRig &rig, const Json &approvals)
{
    rig.clock.setNow(kNow);
    rig.service.on("GET /api/v1/approvals", jsonAnswer(approvals));
    rig.storeIdentity();
    return start(rig.session->init())->settle() &&
           QTest::qWaitFor([&] { return rig.session->approvals().size() == qsizetype(approvals.size()); });
}

// An announcement that does nothing, for watches whose announcing is not under test.
QCoro::Task<> quietly(Approval)
{
    co_return;
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void navOpensOnlyRealChanges();
    void navTabsAreOneListOfPagesThatExist();
    void navSurvivesAsOneInstance();
    void home_data();
    void home();
    void rootFollowsSession();
    void keyUnavailableViewTriesAgain();
    void watchOpensOldestUnseenUnexpired();
    void watchOpensOneAtATime();
    void watchNeverReopensADismissedRequest();
    void watchWaitsWhileInactive();
    void watchOpensEvenWhenTheAnnouncementFails();
    void rootWatchWaitsForAViewAndEndsWithTheShell();
};

void TestAppShell::navOpensOnlyRealChanges()
{
    IdNav nav(nullptr);
    QSignalSpy spy(&nav, &IdNav::tabChanged);
    QCOMPARE(nav.tab(), int(IdNav::Overview));

    nav.open(IdNav::Overview); // the current tab again
    nav.open(-1);
    nav.open(IdNav::kTabCount);
    nav.openByName(QStringLiteral("nowhere"));
    QCOMPARE(spy.count(), 0);

    nav.open(IdNav::Aliases);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(nav.tabName(), QStringLiteral("aliases"));
    nav.openByName(QStringLiteral("account"));
    QCOMPARE(nav.tab(), int(IdNav::Account));
    QCOMPARE(spy.count(), 2);
}

void TestAppShell::navTabsAreOneListOfPagesThatExist()
{
    // The bars and the shell read only this list: a row that names a page not in its module, or
    // one out of the order of IdNav::Tab, shows the wrong page or none.
    const QVariantList tabs = IdNav::tabs();
    QCOMPARE(tabs.size(), IdNav::kTabCount);
    QCOMPARE(IdNav::tabNames(), QStringList({QStringLiteral("overview"), QStringLiteral("protection"),
                                             QStringLiteral("aliases"), QStringLiteral("account")}));
    for (int i = 0; i < tabs.size(); ++i) {
        const QVariantMap entry = tabs.at(i).toMap();
        QCOMPARE(entry.value(QStringLiteral("tab")).toInt(), i);
        QCOMPARE(entry.value(QStringLiteral("name")).toString(), IdNav::nameOf(i));
        QVERIFY(!entry.value(QStringLiteral("label")).toString().isEmpty());
        QVERIFY(!entry.value(QStringLiteral("icon")).toString().isEmpty());
        const QUrl page = entry.value(QStringLiteral("page")).toUrl();
        QCOMPARE(page.scheme(), QStringLiteral("qrc"));
        QVERIFY2(QFile::exists(u':' + page.path()), qPrintable(page.toString()));
    }
    QVERIFY(IdNav::nameOf(IdNav::kTabCount).isEmpty());
}

void TestAppShell::navSurvivesAsOneInstance()
{
    // QML and C++ share the instance, which a new shell reads after a sign-out.
    IdNav::instance().open(IdNav::Protection);
    QCOMPARE(IdNav::create(nullptr, nullptr), &IdNav::instance());
    QCOMPARE(IdNav::create(nullptr, nullptr)->tab(), int(IdNav::Protection));
    IdNav::instance().open(IdNav::Overview);
}

void TestAppShell::home_data()
{
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<bool>("keyPending");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<AppRoot::Home>("home");

    QTest::newRow("loading") << SessionStatus::loading << false << false << AppRoot::Home::Splash;
    QTest::newRow("load failed") << SessionStatus::loading << false << true << AppRoot::Home::Failed;
    QTest::newRow("signed out") << SessionStatus::signedOut << false << false << AppRoot::Home::Welcome;
    QTest::newRow("new key") << SessionStatus::signedIn << true << false << AppRoot::Home::RecoveryKey;
    QTest::newRow("signed in") << SessionStatus::signedIn << false << false << AppRoot::Home::Shell;
    // Never onboarding while an identity is stored whose key is out of reach.
    QTest::newRow("key unavailable") << SessionStatus::keyUnavailable << false << false
                                     << AppRoot::Home::KeyUnavailable;
    QTest::newRow("enrolled with another service")
        << SessionStatus::otherService << false << false << AppRoot::Home::OtherService;
    // A session that settled after a failed try is shown as it is.
    QTest::newRow("signed in after failure")
        << SessionStatus::signedIn << false << true << AppRoot::Home::Shell;
}

void TestAppShell::home()
{
    QFETCH(SessionStatus, status);
    QFETCH(bool, keyPending);
    QFETCH(bool, failed);
    QFETCH(AppRoot::Home, home);
    QCOMPARE(AppRoot::homeOf(status, keyPending, failed), home);
}

void TestAppShell::rootFollowsSession()
{
    SessionRig rig;
    AppRoot root(nullptr);
    root.setSession(rig.session.get());
    QSignalSpy spy(&root, &AppRoot::homeChanged);
    QCOMPARE(root.home(), AppRoot::Home::Splash);

    rig.storeIdentity();
    auto loaded = start(root.initSession());
    QVERIFY(loaded->settle());
    QCOMPARE(loaded->value, std::optional<bool>(true));
    QCOMPARE(root.home(), AppRoot::Home::Shell);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!root.initFailed());
}

void TestAppShell::keyUnavailableViewTriesAgain()
{
    SessionRig rig;
    rig.storeIdentity();
    rig.deviceStore->keyUnavailable = true;
    AppRoot root(nullptr);
    root.setSession(rig.session.get());
    auto loaded = start(root.initSession());
    QVERIFY(loaded->settle());
    QCOMPARE(root.home(), AppRoot::Home::KeyUnavailable);

    KeyUnavailableViewModel model;
    model.setSession(rig.session.get());
    QCOMPARE(model.state(), KeyUnavailableViewModel::State::waiting);
    const QString language = AppSettings::instance().locale();
    AppSettings::instance().setLocale(QStringLiteral("ru"));
    QCOMPARE(model.title(), QStringLiteral("Хранилище ключей заблокировано или не отвечает"));
    AppSettings::instance().setLocale(QStringLiteral("en"));
    QCOMPARE(model.title(), QStringLiteral("The keyring is locked or not answering"));
    AppSettings::instance().setLocale(language);

    // A try while the keyring is still locked ends where it began.
    QSignalSpy changed(&model, &KeyUnavailableViewModel::changed);
    model.retry();
    QTRY_VERIFY(changed.count() >= 2);
    QCOMPARE(model.state(), KeyUnavailableViewModel::State::waiting);
    QCOMPARE(root.home(), AppRoot::Home::KeyUnavailable);

    rig.deviceStore->keyUnavailable = false;
    model.retry();
    QTRY_COMPARE(root.home(), AppRoot::Home::Shell);
    // The try ends once the account has been fetched, after the shell is up.
    QTRY_COMPARE(model.state(), KeyUnavailableViewModel::State::waiting);
}

void TestAppShell::watchOpensOldestUnseenUnexpired()
{
    SessionRig rig;
    QVERIFY(
        signedInWithInbox(rig, Json::array({approvalUntil(QStringLiteral("gone"), "2025-03-07T09:05:59Z"),
                                            approvalUntil(QStringLiteral("edge"), "2025-03-07T09:06:00Z"),
                                            approvalUntil(QStringLiteral("a1"), "2025-03-07T09:07:00Z"),
                                            approvalUntil(QStringLiteral("a2"), "2025-03-07T09:07:00Z")})));

    ApprovalWatch watch;
    watch.setSession(rig.session.get());
    QStringList announced;
    watch.setAnnounce([&announced](Approval approval) -> QCoro::Task<> {
        announced.append(approval.id);
        co_return;
    });
    QSignalSpy shown(&watch, &ApprovalWatch::showApproval);
    watch.start();

    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(announced, QStringList{QStringLiteral("a1")});
    const QVariantMap opened = shown.first().first().toMap();
    QCOMPARE(opened.value(QStringLiteral("id")).toString(), QStringLiteral("a1"));
    QCOMPARE(opened.value(QStringLiteral("numbers")).toList().size(), 3);
    // The request opens as the session's own map of it, with the record the screen signs over.
    QCOMPARE(opened.keys(), rig.session->property("approvals").toList().first().toMap().keys());
    QCOMPARE(opened.value(QStringLiteral("record")).value<Approval>().id, QStringLiteral("a1"));
    QVERIFY(watch.busy());
    // Expired requests, including one that runs out this very moment, are never opened.
    QVERIFY(!watch.hasSeen(QStringLiteral("gone")));
    QVERIFY(!watch.hasSeen(QStringLiteral("edge")));
}

void TestAppShell::watchOpensOneAtATime()
{
    SessionRig rig;
    QVERIFY(
        signedInWithInbox(rig, Json::array({approvalUntil(QStringLiteral("a1"), "2025-03-07T09:07:00Z"),
                                            approvalUntil(QStringLiteral("a2"), "2025-03-07T09:07:00Z")})));

    ApprovalWatch watch;
    watch.setSession(rig.session.get());
    watch.setAnnounce(quietly);
    QSignalSpy shown(&watch, &ApprovalWatch::showApproval);
    watch.start();
    QTRY_COMPARE(shown.count(), 1);

    // More session changes while the first is open open nothing more: once the refreshed inbox
    // has reached the session (and through it the watch), still one.
    QSignalSpy changed(rig.session.get(), &IdSession::changed);
    rig.session->onEvent(QStringLiteral("approval.new"));
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(shown.count(), 1);

    watch.approvalClosed();
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(shown.at(1).first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("a2"));
    watch.approvalClosed();
    QVERIFY(!watch.busy());
    // A stray close changes nothing.
    watch.approvalClosed();
    QCOMPARE(shown.count(), 2);
}

void TestAppShell::watchNeverReopensADismissedRequest()
{
    SessionRig rig;
    QVERIFY(
        signedInWithInbox(rig, Json::array({approvalUntil(QStringLiteral("a1"), "2025-03-07T09:07:00Z")})));

    ApprovalWatch watch;
    watch.setSession(rig.session.get());
    watch.setAnnounce(quietly);
    QSignalSpy shown(&watch, &ApprovalWatch::showApproval);
    watch.start();
    QTRY_COMPARE(shown.count(), 1);
    watch.approvalClosed();

    // The service still lists it after a refresh; this shell leaves it alone.
    const int refreshes = rig.service.count("GET /api/v1/approvals");
    QSignalSpy changed(rig.session.get(), &IdSession::changed);
    rig.session->onEvent(QStringLiteral("approval.new"));
    QTRY_VERIFY(rig.service.count("GET /api/v1/approvals") > refreshes);
    // The session has applied the refreshed list, and the watch has looked at it.
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(shown.count(), 1);

    // A new shell starts with nothing seen.
    ApprovalWatch next;
    next.setSession(rig.session.get());
    next.setAnnounce(quietly);
    QSignalSpy nextShown(&next, &ApprovalWatch::showApproval);
    next.start();
    QTRY_COMPARE(nextShown.count(), 1);
}

void TestAppShell::watchWaitsWhileInactive()
{
    SessionRig rig;
    QVERIFY(
        signedInWithInbox(rig, Json::array({approvalUntil(QStringLiteral("a1"), "2025-03-07T09:07:00Z")})));

    ApprovalWatch watch;
    watch.setSession(rig.session.get());
    watch.setActive(false);
    int announcements = 0;
    watch.setAnnounce([&announcements](Approval) -> QCoro::Task<> {
        ++announcements;
        co_return;
    });
    QSignalSpy shown(&watch, &ApprovalWatch::showApproval);
    watch.start();
    // A change of the session is what would make an active watch look again; inactive, it
    // announces nothing (the announcement runs at once, as its task starts).
    rig.session->onEvent(QStringLiteral("security.changed"));
    QCOMPARE(announcements, 0);

    watch.setActive(true);
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(announcements, 1);
}

void TestAppShell::watchOpensEvenWhenTheAnnouncementFails()
{
    SessionRig rig;
    QVERIFY(
        signedInWithInbox(rig, Json::array({approvalUntil(QStringLiteral("a1"), "2025-03-07T09:07:00Z")})));

    ApprovalWatch watch;
    watch.setSession(rig.session.get());
    watch.setAnnounce([](Approval) -> QCoro::Task<> {
        throw std::runtime_error("no notification server");
        co_return;
    });
    QSignalSpy shown(&watch, &ApprovalWatch::showApproval);
    watch.start();
    QTRY_COMPARE(shown.count(), 1);
}

// The root's watch runs while there is no window at all: a request it found with no view to open
// it in stays unseen for the first view, and what was seen goes with the shell on sign-out.
void TestAppShell::rootWatchWaitsForAViewAndEndsWithTheShell()
{
    SessionRig rig;
    AppRoot root(nullptr);
    root.setSession(rig.session.get());
    ApprovalWatch *watch = root.approvalWatch();
    QVERIFY(!watch->active());
    int announcements = 0;
    watch->setAnnounce([&announcements](Approval) -> QCoro::Task<> {
        ++announcements;
        co_return;
    });
    watch->start();
    QVERIFY(
        signedInWithInbox(rig, Json::array({approvalUntil(QStringLiteral("a1"), "2025-03-07T09:07:00Z")})));
    QCOMPARE(root.home(), AppRoot::Home::Shell);
    QVERIFY(watch->active());

    // Announced at once, though nothing can open it yet.
    QTRY_VERIFY(announcements >= 1);
    QVERIFY(!watch->busy());
    QVERIFY(!watch->hasSeen(QStringLiteral("a1")));

    // The shell of a window made for it looks when it is there.
    QSignalSpy shown(watch, &ApprovalWatch::showApproval);
    watch->check();
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("a1"));
    watch->approvalClosed();
    QVERIFY(watch->hasSeen(QStringLiteral("a1")));

    auto signedOut = start(rig.session->signOut());
    QVERIFY(signedOut->settle());
    QCOMPARE(root.home(), AppRoot::Home::Welcome);
    QVERIFY(!watch->active());
    QVERIFY(!watch->hasSeen(QStringLiteral("a1")));
}

QTEST_GUILESS_MAIN(TestAppShell)
#include "TestAppShell.moc"
