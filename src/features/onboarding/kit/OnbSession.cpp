#include "OnbSession.h"

#include "state/IdSession.h"

namespace norvi {

OnbSession::OnbSession(QObject *parent)
    : QObject(parent)
{}

OnbSession::~OnbSession() = default;

void OnbSession::setSession(IdSession *session)
{
    if (session == m_session)
        return;
    QObject::disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &IdSession::changed, this, &OnbSession::onSessionChanged);
    Q_EMIT sessionChanged();
    Q_EMIT changed();
}

bool OnbSession::signedIn() const
{
    return m_session && m_session->status() == SessionStatus::signedIn;
}

bool OnbSession::removedRemotely() const
{
    return m_session && m_session->removedRemotely();
}

bool OnbSession::contactRecoveryPending() const
{
    return m_session && m_session->contactRecoveryPending();
}

void OnbSession::onSessionChanged()
{
    Q_EMIT changed();
    // Closing pages inside the notification would tear down views while other listeners of the
    // same notification still run; the pages close once it is over. Several notifications in a
    // row close them once.
    if (signedIn() && !m_closeQueued) {
        m_closeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_closeQueued = false;
                if (signedIn())
                    Q_EMIT closeRequested();
            },
            Qt::QueuedConnection);
    }
}

} // namespace norvi
