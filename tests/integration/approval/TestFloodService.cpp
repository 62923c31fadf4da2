/*
 * Plays a burst of sign-in requests, and separately a computer clock that is off, against a
 * running reference service and checks what the user is shown. FloodStage signs a session in, puts
 * the approval watch and the background service over it and lets them report into fakes. The first
 * test sends five requests through that stage, then hands the same session to the approval and
 * overview models, so each later step builds on the state the earlier ones left. The second test
 * runs once per data row with its own rig and reads the overview's notice.
 */
#include "ApprovalViewModel.h"
#include "ApprovalWatch.h"
#include "HubViewModel.h"
#include "ServiceRig.h"
#include "fakes/FakeAutostart.h"
#include "fakes/FakeNotifier.h"
#include "fakes/FakeTrayIcon.h"
#include "fakes/FakeWindowControl.h"
#include "fakes/ScriptedPrompter.h"
#include "push/BackgroundService.h"
#include "state/SigninBursts.h"

#include <QSet>
#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

// A session signed in to a new account on the reference service, the shell's approval watch over
// it and the background service announcing through a notification server stand-in, with the
// window away (nothing brings it to the front), while a browser sends request after request.
struct FloodStage
{
    // Members are destroyed in reverse order, so the watch and the background service, which hold
    // raw pointers to the session and the fakes, go before what they point to.
    ServiceRig rig;
    testing::ScriptedPrompter prompter;
    fakes::FakeNotifier notifier;
    fakes::FakeWindowControl window;
    fakes::FakeTrayIcon tray;
    fakes::FakeAutostart autostart;
    std::unique_ptr<BackgroundService> background;
    std::unique_ptr<ApprovalWatch> watch;
    // One entry for each showApproval signal, so its size tells how many approval screens the
    // watch asked for.
    QList<QVariantMap> opened;
    // Ids of the requests the service accepted, in sending order. The size doubles as the inbox
    // count requestSignin waits for.
    QStringList requests;
    // Reason for the last failure, filled by failed() and printed by the test when prepare or
    // requestSignin returns false.
    QString why;

    // Goes from session to account to realtime channel to background service to watch, since each
    // step uses the one before. It stops at the first that fails, with the reason in why.
    bool prepare()
    {
        if (!rig.started)
            return failed(rig.server.failure());
        auto init = start(rig.session->init());
        if (!init->settle())
            return failed(QStringLiteral("the session's init did not end"));
        auto created = start(rig.session->enrollment().createAccount(QStringLiteral("Vera"), std::nullopt,
                                                                     QStringLiteral("vera")));
        // settle tells whether the task ended within 15 seconds, summary how it ended. A refusal
        // by the service ends in time, so both are needed.
        if (!created->settle(15000) || created->summary() != QLatin1String("ok"))
            return failed(QStringLiteral("creating the account: ") + created->detail());
        if (!QTest::qWaitFor([this] { return rig.session->realtime()->isOnline(); }, 15000))
            return failed(QStringLiteral("the realtime channel did not come online"));

        rig.settings.setLocale(QStringLiteral("en"));
        window.noWindow = true;
        BackgroundService::Services services;
        services.notifier = &notifier;
        services.tray = &tray;
        services.window = &window;
        services.autostart = &autostart;
        services.settings = &rig.settings;
        services.clock = &rig.clock;
        // The link holds functions, so the realtime channel and the assists are looked up when
        // they are asked for and not when the link is built.
        services.session = SessionLink{[this] { return rig.session->realtime(); },
                                       [this] { return rig.session->assists(); }};
        background = std::make_unique<BackgroundService>(std::move(services));
        if (!start(background->init())->settle())
            return failed(QStringLiteral("the background service did not start"));

        watch = std::make_unique<ApprovalWatch>();
        watch->setSession(rig.session.get());
        // The hooks and the signal connection below are all in place before start(), so nothing
        // the watch reports from then on is lost.
        watch->setAnnounce([this](Approval approval) { return background->notifyApproval(approval); });
        watch->setWaitingHook([this](QList<Approval> waiting, QString title, QString body) {
            background->setWaitingApprovals(std::move(waiting), title, body);
        });
        QObject::connect(watch.get(), &ApprovalWatch::showApproval,
                         [this](const QVariantMap &approval) { opened.append(approval); });
        watch->start();
        return true;
    }

    // Sends request n and waits until the session lists as many approvals as were sent. This holds
    // while none has been answered: once some are blocked, the two sizes no longer meet and the
    // wait runs out.
    bool requestSignin(int n)
    {
        // The number makes each client name different, such as "Firefox 3". It plays no part in
        // the counting.
        const Json web = rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                            Json{{"clientName", "Firefox " + std::to_string(n)}});
        // An answer without a requestId gives an empty id, which is how a refusal is recognised.
        const QString id = QString::fromStdString(web.value("requestId", std::string()));
        if (id.isEmpty())
            return failed(QStringLiteral("sign-in %1 was refused (%2)").arg(n).arg(rig.server.lastStatus()));
        // Added before the wait, because the wait compares the inbox with this list's size.
        requests.append(id);
        if (!QTest::qWaitFor([this] { return rig.session->approvals().size() == requests.size(); }, 10000))
            return failed(QStringLiteral("sign-in %1 never reached the inbox").arg(n));
        return true;
    }

    // Returns false so that a caller can record the reason and leave in one statement.
    bool failed(const QString &reason)
    {
        why = reason;
        return false;
    }

    // Asks the service itself and not the session, so the result shows what really reached it. An
    // answer without a status gives an empty string.
    QString status(const QString &id)
    {
        return QString::fromStdString(
            rig.server.control("GET", QStringLiteral("/signin/") + id).value("status", std::string()));
    }
};

} // namespace

// A flood of sign-in requests against the reference service: the approval screen names it and
// blocks them all at once, the desktop shows one notification that counts them, and the overview
// names the flood for a day.
class TestFloodService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and data row. The tests switch to Russian, and a failed
    // check returns before the language is put back, so it is reset here.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }
    void burstIsNamedGroupedAndBlockedAtOnce();
    void clockNotice_data();
    void clockNotice();
};

void TestFloodService::burstIsNamedGroupedAndBlockedAtOnce()
{
    FloodStage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    // With unlocking required, blocking has to pass the verifier, whose calls are counted further
    // down.
    stage.rig.settings.setRequireUnlock(true);
    // Kept in the rig's own directory and set before the first request, so that a second
    // SigninBursts can read the same file at the end.
    const QString path = QDir(stage.rig.dir.path()).filePath(QStringLiteral("signin-floods.json"));
    stage.rig.session->bursts().setStorePath(path);

    // The first request is announced as itself, under its own id.
    QVERIFY2(stage.requestSignin(1), qPrintable(stage.why));
    // The watch reacts to the realtime channel, so this polls until the first screen has been
    // asked for.
    QTRY_COMPARE(stage.opened.size(), 1);
    QCOMPARE(stage.notifier.shown.size(), 1);
    // The key is the notification's id. It is kept for the rest of the test, since every later
    // count must appear under it.
    const int notificationId = stage.notifier.shown.firstKey();
    QCOMPARE(stage.notifier.shown.value(notificationId).title, QStringLiteral("Is this you signing in?"));
    // One request alone is no flood yet.
    QVERIFY(!stage.rig.session->bursts().flooding());

    for (int n = 2; n <= 5; ++n) {
        QVERIFY2(stage.requestSignin(n), qPrintable(stage.why));
        // One notification on screen, counting the requests, replaced in place.
        QTRY_COMPARE(stage.notifier.shown.value(notificationId).title,
                     QStringLiteral("%1 sign-in requests are waiting").arg(n));
        QCOMPARE(stage.notifier.shown.size(), 1);
    }
    // The shown map tells what is on screen now. The posted list is searched too, so that a
    // notification put up under another id would be noticed.
    QSet<int> ids;
    for (const Notification &posted : std::as_const(stage.notifier.posted))
        ids.insert(posted.id);
    QCOMPARE(ids, QSet<int>{notificationId});
    QCOMPARE(stage.notifier.shown.value(notificationId).body,
             QStringLiteral("If you did not start them, open Norvi ID and block them all."));
    // The watch opens one screen at a time.
    QCOMPARE(stage.opened.size(), 1);

    const SigninBursts &bursts = stage.rig.session->bursts();
    QVERIFY(bursts.flooding());
    // The first request counts as well, though it was announced before the flood began: 1 + 4 = 5.
    QCOMPARE(bursts.floodCount(), 5);

    ApprovalViewModel model;
    model.setSession(stage.rig.session.get());
    model.setPrompter(&stage.prompter);
    // The model is opened on the first request alone, yet the flood text below counts all five, so
    // the count comes from the session and not from this approval.
    model.setApprovalVariant(stage.opened.first());
    model.open();
    QVERIFY(model.flooding());
    QCOMPARE(model.floodText(),
             QStringLiteral("5 sign-in requests in 1 minute. If you did not start them, someone knows your "
                            "sign-in name."));
    // The sentence is announced again in the new language, so the screen's binding follows it.
    QSignalSpy floodAnnounced(&model, &ApprovalViewModel::floodChanged);
    AppSettings::instance().setLocale(QStringLiteral("ru"));
    QVERIFY(!floodAnnounced.isEmpty());
    QCOMPARE(
        model.floodText(),
        QStringLiteral("5 запросов на вход за 1 минуту. Если это не вы, кто-то знает ваше имя для входа."));
    AppSettings::instance().setLocale(QStringLiteral("en"));

    // Declining the question sends nothing.
    stage.prompter.setNextConfirm(false);
    // The model asks asynchronously, so the test waits for the question to be recorded before it
    // looks at the phase and the inbox.
    model.blockAll();
    QTRY_COMPARE(stage.prompter.confirmsAsked.size(), 1);
    QCOMPARE(model.phase(), ApprovalViewModel::Phase::Asking);
    QCOMPARE(stage.rig.session->approvals().size(), 5);

    stage.prompter.setNextConfirm(true);
    model.blockAll();
    QTRY_COMPARE(model.outcome(), ApprovalViewModel::Outcome::BlockedAll);
    QCOMPARE(model.blockedCount(), 5);
    QCOMPARE(model.outcomeTitle(), QStringLiteral("5 sign-in requests blocked"));
    // Asked once, verified once, for all five.
    QCOMPARE(stage.prompter.confirmsAsked.size(), 2);
    QCOMPARE(stage.prompter.confirmsAsked.last().title, QStringLiteral("Block every sign-in request?"));
    // Two questions but one verification: the declined attempt ended before the verifier was
    // reached.
    QCOMPARE(stage.rig.verifier.verifyCalls, 1);
    QVERIFY(stage.rig.session->approvals().isEmpty());
    for (const QString &id : std::as_const(stage.requests))
        QCOMPARE(stage.status(id), QStringLiteral("blocked"));
    // With none left the notification goes.
    QTRY_VERIFY(stage.notifier.shown.isEmpty());
    QVERIFY(stage.notifier.calls.contains(QStringLiteral("cancel %1").arg(notificationId)));

    // The overview names the flood for a day after its last request.
    HubViewModel hub;
    hub.setSession(stage.rig.session.get());
    hub.setPrompter(&stage.prompter);
    hub.start();
    // Fetches the rows afresh on each call, so the check after the language switch sees the new
    // title and not a copy taken earlier.
    const auto rows = [&] { return hub.notices()->rows()->rows(); };
    QCOMPARE(rows().size(), 1);
    QCOMPARE(rows().first().value("key").toString(), QStringLiteral("flood"));
    QCOMPARE(rows().first().value("title").toString(),
             QStringLiteral("Someone tried to sign in to your account 5 times"));
    QCOMPARE(rows().first().value("action").toString(), QStringLiteral("History"));
    AppSettings::instance().setLocale(QStringLiteral("ru"));
    QCOMPARE(rows().first().value("title").toString(),
             QStringLiteral("Кто-то пытался войти в ваш аккаунт 5 раз"));
    AppSettings::instance().setLocale(QStringLiteral("en"));

    // A restart within the day keeps it; the day ends on the clock.
    QVERIFY(QFile::exists(path));
    // A separate clock that starts at the session's time, so moving it a day on leaves the session
    // alone. The restored count is 5 at once and after 23 hours, and 0 once 23 + 1 = 24 hours have
    // passed: the 24th hour ends it.
    ManualClock later(stage.rig.session->clock().now());
    SigninBursts restarted(later);
    restarted.setStorePath(path);
    QCOMPARE(restarted.noticeCount(), 5);
    later.advance(23h);
    QCOMPARE(restarted.noticeCount(), 5);
    later.advance(1h);
    QCOMPARE(restarted.noticeCount(), 0);
}

// Each offset comes in both directions. One minute stays below the limit and gives no notice;
// three and ten minutes lie above it and also need different Russian plural forms.
void TestFloodService::clockNotice_data()
{
    QTest::addColumn<int>("computerAhead"); // seconds
    QTest::addColumn<QString>("text");      // empty: no notice

    const QString rest =
        QStringLiteral(" Sign-in requests still show the right time here, but other programs may fail.");
    QTest::newRow("1 minute fast") << 60 << QString();
    QTest::newRow("1 minute slow") << -60 << QString();
    // 180 seconds / 60 gives the 3 minutes in the text. The sign decides between fast and slow.
    QTest::newRow("3 minutes fast") << 180
                                    << QStringLiteral("Your computer's clock is 3 minutes fast.") + rest;
    QTest::newRow("3 minutes slow") << -180
                                    << QStringLiteral("Your computer's clock is 3 minutes slow.") + rest;
    QTest::newRow("10 minutes fast") << 600
                                     << QStringLiteral("Your computer's clock is 10 minutes fast.") + rest;
    QTest::newRow("10 minutes slow") << -600
                                     << QStringLiteral("Your computer's clock is 10 minutes slow.") + rest;
}

// The computer's clock set off from the service's: the overview says so beyond two minutes.
void TestFloodService::clockNotice()
{
    QFETCH(int, computerAhead);
    QFETCH(QString, text);

    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    // Set before init, so the session works with the shifted clock from its first step. For 180 it
    // believes the time is three minutes later than the real one.
    rig.clock.setNow(QDateTime::currentDateTime().addSecs(computerAhead));
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    auto created = start(rig.session->enrollment().createAccount(QStringLiteral("Vera"), std::nullopt,
                                                                 QStringLiteral("vera")));
    QVERIFY(created->settle(15000));
    QCOMPARE(created->summary(), QStringLiteral("ok"));

    testing::ScriptedPrompter prompter;
    HubViewModel hub;
    hub.setSession(rig.session.get());
    hub.setPrompter(&prompter);
    hub.start();
    // Rows are read once loading has ended. An empty list seen earlier would make the rows without
    // a notice pass for the wrong reason.
    QTRY_COMPARE(hub.state(), DataLoader::State::Ready);
    const QList<QVariantMap> rows = hub.notices()->rows()->rows();
    if (text.isEmpty()) {
        QCOMPARE(rows.size(), 0);
        return;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("key").toString(), QStringLiteral("clock"));
    QCOMPARE(rows.first().value("message").toString(), text);
    AppSettings::instance().setLocale(QStringLiteral("ru"));
    // Read again, because rows above is a copy with the English text.
    const QString ru = hub.notices()->rows()->rows().first().value("message").toString();
    QVERIFY2(ru.startsWith(computerAhead > 0 ? QStringLiteral("Часы компьютера спешат на ")
                                             : QStringLiteral("Часы компьютера отстают на ")),
             qPrintable(ru));
    // The noun changes with the number in Russian: 3 takes "минуты", 10 takes "минут". A single
    // fixed form would be wrong for one of the two offsets.
    QVERIFY2(ru.contains(std::abs(computerAhead) == 180 ? QStringLiteral(" 3 минуты.")
                                                        : QStringLiteral(" 10 минут.")),
             qPrintable(ru));
}

QTEST_MAIN(TestFloodService)
#include "TestFloodService.moc"
