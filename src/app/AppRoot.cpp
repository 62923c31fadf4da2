/*
 * Works out which home view the interface shows and tells QML when it changes. The view is
 * computed afresh by home() from the refused address, the session and the result of its first
 * load; m_home only remembers the last one announced. Whatever may change the answer ends in
 * update(), which compares the two, emits the signals and switches the approval watch on or off.
 * Loading runs as a coroutine, so the root may be destroyed while it waits, and members are
 * touched afterwards only once that is ruled out.
 */
#include "AppRoot.h"

#include "AppLog.h"
#include "IdNav.h"
#include "async/Detached.h"
#include "push/ConnectionStatus.h"
#include "push/Realtime.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>
#include <typeinfo>
#include <utility>

namespace norvi {

namespace {
// A QPointer, so it turns null when the root is destroyed and create() reports that instead of
// handing out a dead object.
QPointer<AppRoot> s_instance;
} // namespace

AppRoot::AppRoot(QObject *parent)
    : QObject(parent)
    , m_watch(new ApprovalWatch(this))
{
    // With no session yet this gives Splash. The watch starts out active, so it has to be switched
    // off here until the shell is up.
    m_home = home();
    m_watch->setActive(m_home == Home::Shell);
}

AppRoot::~AppRoot() = default;

AppRoot *AppRoot::instance()
{
    return s_instance;
}

void AppRoot::setInstance(AppRoot *root)
{
    s_instance = root;
}

AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *)
{
    if (!s_instance) {
        // Start-up makes the root before it loads any view; QML then reports the missing singleton.
        qCCritical(lcApp) << "a view asked for the root before start-up made it";
        return nullptr;
    }
    // The engine must not delete the root when it goes down: start-up owns it.
    QQmlEngine::setObjectOwnership(s_instance, QQmlEngine::CppOwnership);
    return s_instance;
}

// initFailed counts only while the status is loading, and recoveryKeyPending only when signed in.
// A failed load with status signedOut still gives Welcome.
AppRoot::Home AppRoot::homeOf(SessionStatus status, bool recoveryKeyPending, bool initFailed)
{
    switch (status) {
    case SessionStatus::loading:
        return initFailed ? Home::Failed : Home::Splash;
    case SessionStatus::signedOut:
        return Home::Welcome;
    case SessionStatus::keyUnavailable:
        return Home::KeyUnavailable;
    case SessionStatus::otherService:
        return Home::OtherService;
    case SessionStatus::signedIn:
        return recoveryKeyPending ? Home::RecoveryKey : Home::Shell;
    }
    return Home::Splash;
}

void AppRoot::setServices(AppSettings *settings, BackgroundService *background)
{
    m_settings = settings;
    m_background = background;
    Q_EMIT servicesChanged();
}

// The watch accepts another session only until it has been started. It gets the session before
// update() runs, because update() may activate it and make it look for requests at once.
void AppRoot::setSession(IdSession *session)
{
    if (m_session == session) {
        return;
    }
    disconnect(m_sessionChanged);
    disconnect(m_onlineChanged);
    disconnect(m_statusChanged);
    m_session = session;
    m_watch->setSession(session);
    if (m_session) {
        m_sessionChanged = connect(m_session, &IdSession::changed, this, &AppRoot::update);
        // The connection is looked up once, here: a Realtime the session gained later would not be
        // followed.
        if (Realtime *realtime = m_session->realtime()) {
            m_onlineChanged = connect(realtime, &Realtime::onlineChanged, this, &AppRoot::onlineChanged);
            m_statusChanged = connect(realtime, &Realtime::statusChanged, this, &AppRoot::connectionChanged);
        }
    }
    Q_EMIT sessionChanged();
    Q_EMIT onlineChanged();
    Q_EMIT connectionChanged();
    update();
}

void AppRoot::refuseServer(const QString &text)
{
    m_serverProblem = text;
    update();
}

AppRoot::Home AppRoot::home() const
{
    // A refused address wins over every session state, so no view that talks to the service can
    // come up.
    if (!m_serverProblem.isEmpty()) {
        return Home::ServerRefused;
    }
    if (!m_session) {
        return homeOf(SessionStatus::loading, false, m_initFailed);
    }
    return homeOf(m_session->status(), m_session->pendingRecoveryKey().has_value(), m_initFailed);
}

bool AppRoot::online() const
{
    return m_session && m_session->realtime() && m_session->realtime()->isOnline();
}

QString AppRoot::connectionText() const
{
    // The connection is null while there is no session, so ConnectionStatus::of has to accept
    // null.
    return ConnectionStatus::of(m_session ? m_session->realtime() : nullptr, AppSettings::instance().isEn());
}

void AppRoot::update()
{
    const Home now = home();
    if (now != m_home) {
        qCDebug(lcApp) << "home view:" << now;
        const bool leftShell = m_home == Home::Shell;
        // A computer that has just joined an account starts on the overview, greeted once.
        const bool joined = now == Home::Shell && m_session && m_session->takeJoined();
        if (joined) {
            IdNav::instance().open(IdNav::Overview);
        }
        // Stored before the signal, so that an update() called from a slot finds nothing new and
        // does not announce the same view twice.
        m_home = now;
        Q_EMIT homeChanged();
        if (joined) {
            Q_EMIT this->joined();
        }
        // After the views, so that a new shell is there to open what the watch finds.
        if (leftShell) {
            m_watch->forget();
        }
        m_watch->setActive(now == Home::Shell);
    }
}

QCoro::Task<bool> AppRoot::initSession()
{
    // These live in the coroutine's frame and show after the wait whether the objects still exist.
    QPointer<AppRoot> self(this);
    QPointer<IdSession> session = m_session;
    bool ok = false;
    if (session) {
        try {
            co_await session->init();
            ok = true;
        } catch (const std::exception &e) {
            // The type only: the text of a storage error may say more than a log should.
            qCWarning(lcApp) << "the session could not load:" << typeid(e).name();
        } catch (...) {
            qCWarning(lcApp) << "the session could not load";
        }
    }
    // Having no session counts as a failed load too. The flag is set before update(), which reads
    // it through home().
    if (self) {
        m_initFailed = !ok;
        update();
    }
    co_return ok;
}

void AppRoot::retry()
{
    if (m_retrying || !m_initFailed) {
        return;
    }
    runDetached(retryAsync(), lcApp, "trying the start again");
}

QCoro::Task<> AppRoot::retryAsync()
{
    QPointer<AppRoot> self(this);
    // m_initFailed stays true during the second try, so the failure view remains instead of the
    // splash. homeChanged is emitted because it is also the notify signal of retrying.
    m_retrying = true;
    Q_EMIT homeChanged();
    const bool ok = co_await initSession();
    if (!self) {
        co_return;
    }
    m_retrying = false;
    Q_EMIT homeChanged();
    if (ok && m_afterInit) {
        // Moved into a local so that it runs once and stays alive while its coroutine is
        // suspended, even if the root goes.
        auto action = std::move(m_afterInit);
        m_afterInit = nullptr;
        co_await action();
    }
}

void AppRoot::traceNextFrame(const QString &what)
{
    if (!m_window || !lcTiming().isDebugEnabled()) {
        return;
    }
    // The signal comes from the render thread; frames queued before the disconnect still arrive.
    auto once = std::make_shared<QMetaObject::Connection>();
    // Shared by the queued calls: with two frames waiting, the first turns done to true and writes
    // the line, and the second finds it true and writes nothing.
    auto done = std::make_shared<bool>(false);
    *once = connect(m_window, &QQuickWindow::frameSwapped, this, [once, done, what] {
        disconnect(*once);
        if (!std::exchange(*done, true)) {
            qCDebug(lcTiming).noquote() << what << "first frame at" << QDateTime::currentMSecsSinceEpoch();
        }
    });
}

void AppRoot::recoveryKeyShown(int method)
{
    // Without a pending key there is nothing to report, so a second press after the key is
    // forgotten does nothing.
    if (!m_session || !m_session->pendingRecoveryKey()) {
        return;
    }
    runDetached(m_session->recoveryKeyShown(RecoverySaveMethod(method)), lcApp,
                "reporting the kept recovery key");
}

} // namespace norvi
