#include "HelloUserVerifier.h"

#include "DesktopLog.h"
#include "HelloOutcome.h"
#include "time/Clock.h"
#include "winrt/WinRtHello.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace norvi {

// One answer of the system, carried to the GUI thread. The system answers on a thread of its own;
// the relay is shared with the answer function so that a late answer finds it still there and
// the waiting side may already be gone. (Not in an anonymous namespace: moc names the class.)
class HelloReply final : public QObject
{
    Q_OBJECT
public:
    static constexpr int failed = -1;

Q_SIGNALS:
    void answered(int value);
};

namespace {

struct Relay
{
    QPointer<HelloReply> target;
};

winrt::HelloAnswer relayTo(HelloReply *answer)
{
    auto relay = std::make_shared<Relay>();
    relay->target = answer;
    return [relay](bool ok, int value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, ok, value] {
                if (relay->target)
                    Q_EMIT relay->target->answered(ok ? value : HelloReply::failed);
            },
            Qt::QueuedConnection);
    };
}

QString hex(long hr)
{
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

} // namespace

HelloUserVerifier::HelloUserVerifier(std::function<void *()> window, Clock &clock, QObject *parent)
    : UserVerifier(parent)
    , m_window(std::move(window))
    , m_clock(clock)
{}

QCoro::Task<bool> HelloUserVerifier::isSupported()
{
    HelloReply answer;
    ClockTimer *limit = m_clock.createTimer(&answer);
    limit->setSingleShot(true);
    connect(limit, &ClockTimer::timeout, &answer, [&answer] { Q_EMIT answer.answered(HelloReply::failed); });
    const long hr = winrt::checkHelloAvailability(relayTo(&answer));
    if (hr < 0) {
        qCInfo(lcDesktop) << "no Windows Hello on this system:" << hex(hr);
        co_return false;
    }
    limit->start(availabilityTimeout);
    const int availability = co_await qCoro(&answer, &HelloReply::answered);
    if (availability == HelloReply::failed) {
        qCInfo(lcDesktop) << "Windows Hello did not say whether it can verify";
        co_return false;
    }
    co_return hello::isSupported(availability);
}

QCoro::Task<UserVerifier::Result> HelloUserVerifier::verify(QString reason)
{
    void *window = m_window ? m_window() : nullptr;
    if (!window) {
        // Without a window the prompt would open behind everything else.
        qCInfo(lcDesktop) << "Windows Hello needs the program's window";
        co_return Result::Failed;
    }
    // The user takes as long as they need: no time limit on the prompt.
    HelloReply answer;
    const long hr = winrt::requestHelloVerification(window, reason.toStdWString(), relayTo(&answer));
    if (hr < 0) {
        qCInfo(lcDesktop) << "Windows Hello could not ask:" << hex(hr);
        co_return Result::NotSupported;
    }
    const int verification = co_await qCoro(&answer, &HelloReply::answered);
    co_return hello::resultOf(verification);
}

} // namespace norvi

#include "HelloUserVerifier.moc"
