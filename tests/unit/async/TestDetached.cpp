/*
 * Checks what becomes of a coroutine that is handed off with nobody awaiting it: a failure has to
 * end as a log line under the caller's category, a success as silence. The tests start failAfter
 * on a ManualClock, so the work is still asleep when runDetached returns, and then advance the
 * clock to let it end. LogCapture takes over the process-wide message handler meanwhile, and the
 * tests compare the lines it gathered.
 */
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "async/Detached.h"
#include "time/ManualClock.h"

#include <QLoggingCategory>
#include <QtTest>

#include <functional>

using namespace norvi;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcDetachedTest, "norvi.test.detached")

namespace {

// Collects what reaches the log while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // The handler is a plain function pointer without user data, so the lines sit in a static
        // list. It outlives the capture, and lines from an earlier data row must be dropped here.
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        s_lines << QStringLiteral("%1: %2").arg(QString::fromUtf8(context.category), message);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

const QString secret = QStringLiteral("s3cr3t-token-value");

// The function is taken by value, so the suspended coroutine holds its own copy. The clock is only
// referenced and must outlive the sleep.
QCoro::Task<> failAfter(ManualClock &clock, std::function<void()> thrower)
{
    co_await clock.sleep(1s);
    thrower();
}

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TestDetached : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureIsLoggedWithoutItsText_data()
    {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<QString>("expected");
        QTest::newRow("service error")
            << std::function<void()>(
                   [] { throw ApiException(QString(ErrorCode::reauthRequired), secret, 403); })
            << QStringLiteral(
                   "norvi.test.detached: refresh failed: service error REAUTH_REQUIRED (status 403)");
        QTest::newRow("other exception")
            << std::function<void()>([] { throw std::runtime_error(secret.toStdString()); })
            << QStringLiteral("norvi.test.detached: refresh failed: unexpected error");
        // An int does not derive from std::exception, so only a catch-all handler can stop it.
        QTest::newRow("not an exception")
            << std::function<void()>([] { throw 42; })
            << QStringLiteral("norvi.test.detached: refresh failed: unexpected non-standard error");
    }

    // Work nobody waits for keeps running after it is handed off, and its failure reaches the log
    // of the caller's category once, in words that never quote the failure's own text.
    void failureIsLoggedWithoutItsText()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(QString, expected);
        ManualClock clock;
        LogCapture log;
        runDetached(failAfter(clock, thrower), lcDetachedTest, "refresh");
        // The work still sleeps here, so an empty log shows that the hand-off itself reported
        // nothing.
        QVERIFY(log.lines().isEmpty());
        clock.advance(1s);
        QTRY_COMPARE(log.lines(), QStringList{expected});
        QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(secret));
    }

    void successIsSilent()
    {
        ManualClock clock;
        LogCapture log;
        bool done = false;
        // Here the function does not throw: it sets the flag, and the coroutine ends normally.
        runDetached(failAfter(clock, [&done] { done = true; }), lcDetachedTest, "refresh");
        clock.advance(1s);
        QTRY_VERIFY(done);
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDetached)
#include "TestDetached.moc"
