/*
 * Pins the two ways of waiting on a ManualClock, timers and sleeping coroutines, where time moves
 * only when a test calls advance().
 */
#include "time/ManualClock.h"

#include <QtTest>

using namespace norvi;
using namespace std::chrono_literals;

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timersFireInOrderAtTheirDueTime()
    {
        ManualClock clock;
        const QDateTime start = clock.now();
        QStringList fired;
        auto *a = clock.createTimer(this);
        a->setSingleShot(true);
        auto *b = clock.createTimer(this);
        connect(a, &ClockTimer::timeout, this,
                [&] { fired << QStringLiteral("a@%1").arg(start.msecsTo(clock.now())); });
        connect(b, &ClockTimer::timeout, this,
                [&] { fired << QStringLiteral("b@%1").arg(start.msecsTo(clock.now())); });
        a->start(2500ms);
        b->start(1000ms);
        clock.advance(3s);
        // The repeating b is due at 1000, 2000 and 3000 ms, the single-shot a at 2500. The
        // callbacks read the clock themselves, so the stamps show that one 3 s step halts at each
        // due time, its own end included.
        QCOMPARE(fired, (QStringList{"b@1000", "b@2000", "a@2500", "b@3000"}));
        QVERIFY(!a->isActive());
        QVERIFY(b->isActive());
        QCOMPARE(clock.now(), start.addSecs(3));
        delete b;
        QCOMPARE(clock.activeTimers(), 0);
    }

    void sleepResumesOnlyWhenAdvanced()
    {
        ManualClock clock;
        bool resumed = false;
        // The lambda is kept: a coroutine lambda's captures live in the closure, not in its frame.
        const auto body = [&]() -> QCoro::Task<> {
            co_await clock.sleep(30s, this);
            resumed = true;
        };
        auto task = body();
        // 29 of the 30 seconds must not wake it. After the last second the flag is checked at
        // once, so the coroutine has to resume inside advance().
        clock.advance(29s);
        QVERIFY(!resumed);
        clock.advance(1s);
        QVERIFY(resumed);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "TestClock.moc"
