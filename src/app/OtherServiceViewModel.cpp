/*
 * Drives the choice between returning to the enrolled service and signing this computer out. The
 * invokable methods start coroutines that move the state to a busy value, await the session, and
 * then leave it again; busy() keeps the two actions from overlapping. The session, the view and
 * the dialog host are held weakly, since any of them may vanish during a wait. One changed()
 * signal refreshes all properties, including the texts when the settings change.
 */
#include "OtherServiceViewModel.h"

#include "AppLog.h"
#include "async/Detached.h"
#include "helpers/SignOutConfirm.h"
#include "l10n/Tr.h"
#include "system/AppSettings.h"

#include <QUrl>

namespace norvi {

namespace {

// A base URL as the user would recognise it: the host, with its port when it has one.
QString shownHost(const QString &url)
{
    const QUrl parsed(url);
    if (parsed.host().isEmpty())
        return url;
    return parsed.port() < 0 ? parsed.host() : QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port());
}

} // namespace

OtherServiceViewModel::OtherServiceViewModel(QObject *parent)
    : QObject(parent)
{
    connect(&AppSettings::instance(), &AppSettings::changed, this, &OtherServiceViewModel::changed);
}

void OtherServiceViewModel::setSession(IdSession *session)
{
    if (m_session == session)
        return;
    disconnect(m_sessionChanged);
    m_session = session;
    if (m_session)
        m_sessionChanged = connect(m_session, &IdSession::changed, this, &OtherServiceViewModel::changed);
    Q_EMIT changed();
}

void OtherServiceViewModel::setState(State state)
{
    m_state = state;
    Q_EMIT changed();
}

QString OtherServiceViewModel::title() const
{
    return norvi::tr(QStringLiteral("Этот компьютер подключён к другому сервису Norvi ID"),
                     QStringLiteral("This computer is enrolled with a different Norvi ID service"));
}

QString OtherServiceViewModel::explanation() const
{
    const QString enrolled = m_session ? shownHost(m_session->enrolledService()) : QString();
    const QString configured = m_session ? shownHost(m_session->configuredService()) : QString();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first address
    // would not be replaced by the second.
    return norvi::tr(QStringLiteral("Он подключён к %1, а в настройках теперь указан %2. Пока вы не "
                                    "выберете, Norvi ID ничего не подтверждает и не подписывает. Если "
                                    "адрес меняли не вы, вернитесь к прежнему сервису."),
                     QStringLiteral("It is enrolled with %1, but the settings now name %2. Until you "
                                    "choose, Norvi ID confirms and signs nothing. If you did not change "
                                    "the address, go back to the earlier service."))
        .arg(enrolled, configured);
}

QString OtherServiceViewModel::goBackLabel() const
{
    return norvi::tr(QStringLiteral("Вернуться к %1"), QStringLiteral("Go back to %1"))
        .arg(m_session ? shownHost(m_session->enrolledService()) : QString());
}

QString OtherServiceViewModel::signOutLabel() const
{
    return norvi::tr(QStringLiteral("Выйти на этом компьютере"), QStringLiteral("Sign out on this computer"));
}

QString OtherServiceViewModel::failureText() const
{
    if (m_state != State::Failed)
        return {};
    return norvi::tr(QStringLiteral("Не удалось вернуться к прежнему сервису. Попробуйте ещё раз."),
                     QStringLiteral("Could not go back to the earlier service. Please try again."));
}

void OtherServiceViewModel::setDialogHost(DialogHost *host)
{
    if (m_dialogHost != host) {
        m_dialogHost = host;
        Q_EMIT changed();
    }
}

void OtherServiceViewModel::goBack()
{
    if (!busy())
        runDetached(goBackAsync(), lcApp, "going back to the enrolled service");
}

void OtherServiceViewModel::signOut()
{
    if (!busy())
        runDetached(signOutAsync(), lcApp, "signing out of the enrolled service");
}

QCoro::Task<> OtherServiceViewModel::goBackAsync()
{
    // These copies live in the coroutine's frame. After the wait this object may be gone, and then
    // its members must not be touched, so self is tested before the state is set.
    QPointer<OtherServiceViewModel> self(this);
    QPointer<IdSession> session = m_session;
    if (!session || busy())
        co_return;
    setState(State::GoingBack);
    bool back = false;
    // An exception counts the same as a refusal: both end in Failed, and nothing is thrown on to
    // the caller.
    try {
        back = co_await session->returnToEnrolledService();
    } catch (...) {
        back = false;
    }
    if (self)
        setState(back ? State::Choosing : State::Failed);
}

QCoro::Task<> OtherServiceViewModel::signOutAsync()
{
    QPointer<OtherServiceViewModel> self(this);
    QPointer<IdSession> session = m_session;
    if (!session || busy())
        co_return;
    Prompter *ask = m_prompter ? m_prompter.data() : (m_dialogHost ? m_dialogHost->prompter() : nullptr);
    // With nobody to put the question, the sign-out does not start; it never runs unconfirmed.
    if (!ask)
        co_return;
    const bool confirmed = co_await ask->confirm(signOutConfirm(OtherDevices::Unknown));
    // The state stays Choosing while the question is open, so goBack() may have started meanwhile,
    // or the view or session may be gone. Everything is checked again, with self first because
    // busy() reads this object.
    if (!self || !session || !confirmed || busy())
        co_return;
    setState(State::SigningOut);
    // The exception is held until the state has left SigningOut, so the view is not stuck as busy,
    // and is then rethrown to whoever awaits the task.
    std::exception_ptr failure;
    try {
        co_await session->signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setState(failure ? State::Failed : State::Choosing);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvi
