#include "SharedTokenRequest.h"

#include <QCoroSignal>

namespace norvi::http {

void SharedTokenRequest::resolve(QString token)
{
    if (m_settled)
        return;
    m_settled = true;
    m_token = std::move(token);
    Q_EMIT settled();
}

void SharedTokenRequest::fail(std::exception_ptr error)
{
    if (m_settled)
        return;
    m_settled = true;
    m_error = std::move(error);
    Q_EMIT settled();
}

QCoro::Task<QString> SharedTokenRequest::wait(std::shared_ptr<SharedTokenRequest> request)
{
    if (!request->m_settled)
        co_await qCoro(request.get(), &SharedTokenRequest::settled);
    if (request->m_error)
        std::rethrow_exception(request->m_error);
    // A copy for each waiter: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QString(request->m_token);
}

} // namespace norvi::http
