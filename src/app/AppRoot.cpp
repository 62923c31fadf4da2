#include "AppRoot.h"

#include "AppLog.h"
#include "push/Realtime.h"
#include "state/IdSession.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>
#include <typeinfo>
#include <utility>

namespace norvi {

namespace {
QPointer<AppRoot> s_instance;

// Detached work whose failures are already handled where they can be.
QCoro::Task<> logged(QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcApp) << what << "failed";
    }
}
} // namespace

AppRoot::AppRoot(QObject *parent)
    : QObject(parent)
{
    m_kind = homeKind();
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
        // A view loaded without start-up (a test of one view) still gets a root to read.
        s_instance = new AppRoot(nullptr);
    }
    QQmlEngine::setObjectOwnership(s_instance, QQmlEngine::CppOwnership);
    return s_instance;
}

QString AppRoot::homeKindOf(SessionStatus status, bool recoveryKeyPending, bool initFailed)
{
    switch (status) {
    case SessionStatus::loading:
        return initFailed ? QStringLiteral("failed") : QStringLiteral("splash");
    case SessionStatus::signedOut:
        return QStringLiteral("welcome");
    case SessionStatus::keyUnavailable:
        return QStringLiteral("keyUnavailable");
    case SessionStatus::signedIn:
        return recoveryKeyPending ? QStringLiteral("recoveryKey") : QStringLiteral("shell");
    }
    return QStringLiteral("splash");
}

void AppRoot::setSession(IdSession *session)
{
    if (m_session == session) {
        return;
    }
    disconnect(m_sessionChanged);
    disconnect(m_onlineChanged);
    m_session = session;
    if (m_session) {
        m_sessionChanged = connect(m_session, &IdSession::changed, this, &AppRoot::update);
        if (Realtime *realtime = m_session->realtime()) {
            m_onlineChanged = connect(realtime, &Realtime::onlineChanged, this, &AppRoot::onlineChanged);
        }
    }
    Q_EMIT sessionChanged();
    Q_EMIT onlineChanged();
    update();
}

QString AppRoot::homeKind() const
{
    if (!m_session) {
        return homeKindOf(SessionStatus::loading, false, m_initFailed);
    }
    return homeKindOf(m_session->status(), m_session->pendingRecoveryKey().has_value(), m_initFailed);
}

bool AppRoot::online() const
{
    return m_session && m_session->realtime() && m_session->realtime()->isOnline();
}

void AppRoot::update()
{
    const QString kind = homeKind();
    if (kind != m_kind) {
        qCDebug(lcApp) << "home view:" << kind;
        m_kind = kind;
        Q_EMIT homeKindChanged();
    }
}

QCoro::Task<bool> AppRoot::initSession()
{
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
    logged(retryAsync(), "trying the start again");
}

QCoro::Task<> AppRoot::retryAsync()
{
    QPointer<AppRoot> self(this);
    m_retrying = true;
    Q_EMIT homeKindChanged();
    const bool ok = co_await initSession();
    if (!self) {
        co_return;
    }
    m_retrying = false;
    Q_EMIT homeKindChanged();
    if (ok && m_afterInit) {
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
    if (!m_session || !m_session->pendingRecoveryKey()) {
        return;
    }
    logged(m_session->recoveryKeyShown(RecoverySaveMethod(method)), "reporting the kept recovery key");
}

} // namespace norvi
