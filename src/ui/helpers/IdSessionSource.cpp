#include "IdSessionSource.h"

#include "state/IdSession.h"

namespace norvi {

IdSessionSource::IdSessionSource(IdSession *session, QObject *parent)
    : SessionSource(parent)
    , m_session(session)
{
    if (session) {
        connect(session, &IdSession::changed, this, &SessionSource::changed);
    }
}

int IdSessionSource::revision() const
{
    // The pages only compare revisions for a change, so folding the counter into an int is safe.
    return m_session ? static_cast<int>(m_session->revision()) : 0;
}

QCoro::Task<UnlockVerdict> IdSessionSource::unlock(QString reason)
{
    QPointer<IdSession> session = m_session;
    if (!session) {
        co_return UnlockVerdict::refused;
    }
    co_return co_await session->unlock(std::move(reason));
}

} // namespace norvi
