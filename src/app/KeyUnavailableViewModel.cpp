/*
 * Supplies the texts and the retry button's state for the view shown while the stored key is out
 * of reach. It keeps no state of its own: each getter asks the session or the current language
 * when read. The session's and the settings' change signals are both passed on as changed(), which
 * makes QML read everything again.
 */
#include "KeyUnavailableViewModel.h"

#include "l10n/Tr.h"
#include "system/AppSettings.h"

namespace norvi {

KeyUnavailableViewModel::KeyUnavailableViewModel(QObject *parent)
    : QObject(parent)
{
    // The texts are read in the current language, so a change of language shows at once.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &KeyUnavailableViewModel::changed);
}

void KeyUnavailableViewModel::setSession(IdSession *session)
{
    if (m_session == session)
        return;
    // The earlier session may live on, and its changes would otherwise still refresh this view.
    disconnect(m_sessionChanged);
    m_session = session;
    if (m_session)
        m_sessionChanged = connect(m_session, &IdSession::changed, this, &KeyUnavailableViewModel::changed);
    Q_EMIT changed();
}

KeyUnavailableViewModel::State KeyUnavailableViewModel::state() const
{
    // Without a session, or once it is destroyed and the QPointer is null, the answer is waiting.
    return m_session && m_session->keyRetrying() ? State::trying : State::waiting;
}

QString KeyUnavailableViewModel::title() const
{
    return norvi::tr(QStringLiteral("Хранилище ключей заблокировано или не отвечает"),
                     QStringLiteral("The keyring is locked or not answering"));
}

QString KeyUnavailableViewModel::explanation() const
{
    return norvi::tr(
        QStringLiteral("Ключ этого компьютера хранится в системном хранилище ключей. Разблокируйте "
                       "его — Norvi ID попробует снова сам. Ваш аккаунт и этот компьютер в "
                       "порядке, входить заново не нужно."),
        QStringLiteral("This computer's key is kept in the system keyring. Unlock it and Norvi ID "
                       "will try again by itself. Your account and this computer are fine; there is "
                       "no need to sign in again."));
}

QString KeyUnavailableViewModel::retryLabel() const
{
    return norvi::tr(QStringLiteral("Повторить"), QStringLiteral("Try again"));
}

void KeyUnavailableViewModel::retry()
{
    // The pointer is tested by itself because state() says waiting for a missing session too.
    if (m_session && state() == State::waiting)
        m_session->retryKey();
}

} // namespace norvi
