/*
 * Checks when waiting sign-in requests count as a flood, how long the notice about it lasts, and
 * when a clock difference is shown. Time comes from a ManualClock that moves only when a test
 * advances it, so limits can be checked to the second. SigninBursts is fed the list of waiting
 * requests through observe() and keeps its record in the file given to setStorePath(), which is
 * how a second object can continue after a restart. ClockSkew is fed through a ServiceClock and
 * remembers whether it was already shown, so the order of its steps matters.
 */
#include "state/SigninBursts.h"
#include "time/ClockSkew.h"
#include "time/ManualClock.h"
#include "time/ServiceClock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2025, 3, 7), QTime(9, 0), Qt::UTC);

// A request made secondsAgo before the clock's now, valid for two minutes from then.
Approval request(const ManualClock &clock, const QString &id, int secondsAgo = 0)
{
    Approval approval;
    approval.id = id;
    approval.clientName = QStringLiteral("Firefox");
    approval.createdAt = clock.nowUtc().addSecs(-secondsAgo);
    // Counted from the creation time and not from now: a request made 50 s ago has 70 s left.
    approval.expiresAt = approval.createdAt.addSecs(120);
    return approval;
}

} // namespace

// The flood rules, the day the overview names a flood for (across a restart), and the clock's
// difference with its two thresholds.
class TestSigninBursts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floodRules_data();
    void floodRules();
    void noticeOutlivesRestartAndEndsAfterADay();
    void signOutForgetsTheFlood();
    void unreadableRecordCountsAsNone_data();
    void unreadableRecordCountsAsNone();
    void clockSkewHysteresis();
};

void TestSigninBursts::floodRules_data()
{
    // Each step: seconds to wait first, then the ids waiting. The expectation is after the last.
    QTest::addColumn<QList<int>>("waits");
    // Each list is everything waiting at that step, not just what is new. In the row "two one
    // after the other" a is gone when b arrives, so the two never wait together.
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<bool>("flooding");
    QTest::addColumn<int>("count");
    // Compared only in rows that flood. Two requests at the same instant give 1, not 0. Requests
    // at 0, 200 and 420 s span 420 s, which gives 7. In the last row they come at 0, 300 and 620
    // s, so the first is more than 600 s old when the third arrives and there is no flood.
    QTest::addColumn<int>("minutes");

    QTest::newRow("one request") << QList<int>{0} << QList<QStringList>{{"a"}} << false << 0 << 1;
    QTest::newRow("two waiting at once") << QList<int>{0} << QList<QStringList>{{"a", "b"}} << true << 2 << 1;
    QTest::newRow("two one after the other")
        << QList<int>{0, 200} << QList<QStringList>{{"a"}, {"b"}} << false << 0 << 4;
    QTest::newRow("a third within ten minutes, one at a time")
        << QList<int>{0, 200, 220} << QList<QStringList>{{"a"}, {"b"}, {"c"}} << true << 3 << 7;
    QTest::newRow("a third after ten minutes")
        << QList<int>{0, 300, 320} << QList<QStringList>{{"a"}, {"b"}, {"c"}} << false << 0 << 6;
}

void TestSigninBursts::floodRules()
{
    QFETCH(QList<int>, waits);
    QFETCH(QList<QStringList>, steps);
    QFETCH(bool, flooding);
    QFETCH(int, count);
    QFETCH(int, minutes);

    ManualClock clock(kStart);
    SigninBursts bursts(clock);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // The clock moves before the requests are built, because request() takes their creation
        // time from it.
        clock.advance(std::chrono::seconds(waits.at(i)));
        QList<Approval> pending;
        for (const QString &id : steps.at(i))
            pending.append(request(clock, id));
        bursts.observe(pending);
    }
    QCOMPARE(bursts.flooding(), flooding);
    QCOMPARE(bursts.floodCount(), count);
    if (flooding) {
        QCOMPARE(bursts.floodMinutes(), minutes);
        QCOMPARE(bursts.noticeCount(), count);
    } else {
        QCOMPARE(bursts.noticeCount(), 0);
    }
}

void TestSigninBursts::noticeOutlivesRestartAndEndsAfterADay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signin-floods.json"));
    ManualClock clock(kStart);
    {
        // The inner block ends this object's life before the second one is made, so the file is
        // all that carries the notice over.
        SigninBursts bursts(clock);
        bursts.setStorePath(path);
        QList<Approval> pending;
        // Made 50, 40, 30, 20 and 10 s before the start, so the newest, s_4, decides when the
        // notice ends.
        for (int i = 0; i < 5; ++i)
            pending.append(request(clock, QStringLiteral("s_%1").arg(i), 50 - 10 * i));
        bursts.observe(pending);
        QCOMPARE(bursts.noticeCount(), 5);
        // The same requests seen again are not counted twice.
        bursts.observe(pending);
        QCOMPARE(bursts.noticeCount(), 5);
        // An empty waiting list ends neither the notice nor its count.
        bursts.observe({});
        QCOMPARE(bursts.noticeCount(), 5);
    }
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    clock.advance(6h);
    SigninBursts restarted(clock);
    // The record is read here: the count is back without any call to observe().
    restarted.setStorePath(path);
    QCOMPARE(restarted.noticeCount(), 5);
    // The last request was made 10 s before the start.
    QCOMPARE(restarted.noticeUntil(), kStart.addSecs(-10).addSecs(24 * 3600));
    QSignalSpy changed(&restarted, &SigninBursts::changed);
    // Together with the 6 h above this is 24 h less 11 s after the start, one second before
    // noticeUntil().
    clock.advance(std::chrono::milliseconds(18h - 11s));
    QCOMPARE(restarted.noticeCount(), 5);
    QCOMPARE(changed.count(), 0);
    // Reaches noticeUntil() exactly, and at that moment the notice is already over. The signal has
    // to come from the clock alone, since nothing is observed in between.
    clock.advance(1s);
    QCOMPARE(restarted.noticeCount(), 0);
    QVERIFY(changed.count() >= 1);
}

void TestSigninBursts::signOutForgetsTheFlood()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signin-floods.json"));
    ManualClock clock(kStart);
    SigninBursts bursts(clock);
    bursts.setStorePath(path);
    bursts.observe({request(clock, "a"), request(clock, "b")});
    QCOMPARE(bursts.noticeCount(), 2);
    // Clears the state in memory and also removes the file, so a later start cannot bring the
    // notice back.
    bursts.clear();
    QCOMPARE(bursts.noticeCount(), 0);
    QVERIFY(!bursts.flooding());
    QVERIFY(!QFile::exists(path));
}

void TestSigninBursts::unreadableRecordCountsAsNone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("{{{");
    QTest::newRow("wrong shape") << QByteArray(R"({"last": 5, "ids": "x"})");
    QTest::newRow("bad time") << QByteArray(R"({"last": "yesterday", "ids": ["a"]})");
    QTest::newRow("too large") << QByteArray(100 * 1024, ' ');
}

// A damaged record must neither stop the object from working nor be counted. The two requests
// observed afterwards give 2, so nothing from the file is added to them.
void TestSigninBursts::unreadableRecordCountsAsNone()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signin-floods.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    ManualClock clock(kStart);
    SigninBursts bursts(clock);
    bursts.setStorePath(path);
    QCOMPARE(bursts.noticeCount(), 0);
    // Left as it was until a flood writes its own.
    QCOMPARE(QFileInfo(path).size(), qint64(content.size()));
    bursts.observe({request(clock, "a"), request(clock, "b")});
    QCOMPARE(bursts.noticeCount(), 2);
}

void TestSigninBursts::clockSkewHysteresis()
{
    ManualClock local(kStart);
    ServiceClock service(local);
    ClockSkew skew(service);
    QSignalSpy changed(&skew, &ClockSkew::changed);
    // Both arguments use the same local moment, so the difference seen is exactly the given number
    // of seconds.
    const auto serviceAhead = [&](int seconds) {
        service.observe(local.now().addSecs(seconds), local.now());
    };

    struct Step
    {
        int serviceAhead;
        bool shown;
        int minutes;
        bool fast;
    };
    // All steps run on one ClockSkew. A notice appears from a difference above two minutes and
    // goes below one, so 90 s either way gives a different result depending on whether it was
    // already shown.
    const QList<Step> steps{
        {60, false, 0, false},  // a minute: not worth a word
        {110, false, 0, false}, // below two minutes still
        {-300, true, 5, true},  // the computer 5 minutes ahead: fast
        {-90, true, 2, true},   // between the thresholds the notice stays
        {-50, false, 0, true},  // below a minute it goes
        {90, false, 0, false},  // and between them it does not come back
        {600, true, 10, false}, // 10 minutes behind: slow
    };
    for (const Step &step : steps) {
        serviceAhead(step.serviceAhead);
        QCOMPARE(skew.shown(), step.shown);
        QCOMPARE(skew.minutes(), step.minutes);
        if (step.shown)
            QCOMPARE(skew.fast(), step.fast);
    }
    // One signal for each visible change: shown at -300, minutes from 5 to 2 at -90, hidden at
    // -50, shown again at 600. The steps 60, 110 and 90 change nothing on view and must stay
    // silent.
    QCOMPARE(changed.count(), 4);
}

QTEST_GUILESS_MAIN(TestSigninBursts)
#include "TestSigninBursts.moc"
