/*
 * Repeats a poll on the session's clock and sorts out how each round ends. A timer tick starts a
 * round unless one is still going; the round awaits the subclass's poll() and, on an error that
 * ends the request, awaits its refused(). The busy flag covers both awaits. Stopping the timer
 * does not cut short a round already under way.
 */
#include "PollingFlow.h"

#include "IdSession.h"
#include "SessionLog.h"
#include "api/ErrorCode.h"
#include "api/FormatError.h"
#include "time/Clock.h"

#include <QTimer>

namespace norvi {

namespace {

bool isFormatError(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FormatError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

PollingFlow::PollingFlow(IdSession &session, std::chrono::milliseconds interval, const char *what,
                         QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_timer(session.clock().createTimer(this))
    , m_interval(interval)
    , m_what(what)
{
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &PollingFlow::tick);
}

PollingFlow::~PollingFlow() = default;

bool PollingFlow::isPolling() const
{
    return m_timer->isActive();
}

void PollingFlow::startPolling(FirstPoll first)
{
    m_timer->start(m_interval);
    if (first == FirstPoll::atOnce) {
        QTimer::singleShot(0, this, [this] {
            // Polling may have been stopped between the start and this queued call; then no
            // request goes out.
            if (m_timer->isActive())
                tick();
        });
    }
}

void PollingFlow::stopPolling()
{
    m_timer->stop();
}

void PollingFlow::tick()
{
    if (m_busy)
        return;
    // Set before the coroutine starts, as runPoll() can suspend and return here with the round
    // unfinished.
    m_busy = true;
    runPoll();
}

QCoro::Task<> PollingFlow::runPoll()
{
    // The flow may be deleted while a co_await is suspended, so self is checked after each one
    // before a member is touched.
    QPointer<PollingFlow> self(this);
    if (!m_session) {
        stopPolling();
        m_busy = false;
        co_return;
    }

    std::exception_ptr failure;
    try {
        co_await poll();
    } catch (...) {
        // The language allows no co_await inside a catch handler, so the failure is kept and dealt
        // with below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (const std::optional<ApiException> error = apiErrorOf(failure)) {
            if (!error->isNetwork()) {
                qCInfo(lcSession).noquote() << m_what << "request ended:" << error->code();
                co_await refused(*error);
                if (!self)
                    co_return;
            }
        } else if (isFormatError(failure)) {
            // An answer this client cannot read will not read better on the next tick: the flow
            // ends as refused, so that its screen shows an end instead of waiting for ever.
            qCWarning(lcSession).noquote()
                << m_what << "request ended on an unreadable answer:" << describeFailure(failure);
            co_await refused(ApiException(QString(ErrorCode::internal),
                                          QStringLiteral("the service's answer could not be read"), 0));
            if (!self)
                co_return;
        } else {
            qCWarning(lcSession).noquote() << m_what << "poll failed:" << describeFailure(failure);
        }
    }
    // Whatever the outcome, the flow is free for the next tick.
    m_busy = false;
}

} // namespace norvi
