#include "ContactRecoveryViewModel.h"

#include "OnboardingLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "logic/ErrorText.h"
#include "state/RecoveryFlow.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

namespace norvi {

ContactRecoveryViewModel::ContactRecoveryViewModel(QObject *parent)
    : QObject(parent)
{
    setClock(&Clock::system());
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ContactRecoveryViewModel::changed);
}

ContactRecoveryViewModel::~ContactRecoveryViewModel()
{
    // No polling outlives the page.
    dropFlow();
}

void ContactRecoveryViewModel::setSession(IdSession *session)
{
    if (m_session != session) {
        m_session = session;
        Q_EMIT sessionChanged();
    }
    if (!session) {
        m_source = nullptr;
        return;
    }
    setClock(&session->clock());
    QPointer<IdSession> guard(session);
    m_source = [guard](QString handle) -> QCoro::Task<std::unique_ptr<RecoveryFlow>> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        // Named tasks: this compiler destroys temporaries inside a co_await expression twice.
        if (handle.isEmpty()) {
            QCoro::Task<std::unique_ptr<RecoveryFlow>> call = guard->enrollment().resumeContactRecovery();
            co_return co_await std::move(call);
        }
        QCoro::Task<std::unique_ptr<RecoveryFlow>> call = guard->enrollment().startContactRecovery(handle);
        co_return co_await std::move(call);
    };
}

void ContactRecoveryViewModel::setClock(Clock *clock)
{
    if (m_progress && clock == m_clock)
        return;
    m_clock = clock;
    delete m_progress;
    m_progress = new RecoveryProgressModel(*clock, this);
    m_progress->setFlow(m_flow.get());
    Q_EMIT progressChanged();
}

void ContactRecoveryViewModel::setHandle(const QString &handle)
{
    if (handle == m_handle)
        return;
    m_handle = handle;
    Q_EMIT handleChanged();
}

QString ContactRecoveryViewModel::error() const
{
    return m_errorCode ? apiErrorTextForCode(*m_errorCode) : QString();
}

void ContactRecoveryViewModel::start()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    startAsync();
}

QCoro::Task<> ContactRecoveryViewModel::startAsync()
{
    if (m_starting || m_flow || m_phase == Phase::Closed)
        co_return;
    QPointer<ContactRecoveryViewModel> self(this);
    m_starting = true;
    m_phase = Phase::Loading;
    m_errorCode.reset();
    Q_EMIT changed();

    FlowSource source = m_source;
    const QString handle = m_handle;
    std::unique_ptr<RecoveryFlow> flow;
    std::exception_ptr failure;
    try {
        if (!source)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<std::unique_ptr<RecoveryFlow>> call = source(handle);
        flow = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // A flow that arrives after its page went is not watched by anybody: it stops at once. The
    // recovery itself stays stored.
    if (!self || m_phase == Phase::Closed) {
        if (flow)
            flow->cancel();
        co_return;
    }
    m_starting = false;
    if (flow) {
        m_flow = std::move(flow);
        m_progress->setFlow(m_flow.get());
        m_phase = Phase::Following;
        Q_EMIT changed();
        co_return;
    }
    QString code;
    if (!failure) {
        // Nothing usable is stored: as far as the user is concerned the request is gone.
        code = QString(ErrorCode::requestExpired);
    } else if (const std::optional<ApiException> apiError = apiErrorOf(failure)) {
        code = apiError->code();
    }
    qCInfo(lcOnboarding).noquote() << (handle.isEmpty() ? "contact recovery not resumed:"
                                                        : "contact recovery not started:")
                                   << (code.isEmpty() ? "other" : code);
    m_errorCode = code;
    m_phase = Phase::Failed;
    Q_EMIT changed();
}

void ContactRecoveryViewModel::close()
{
    if (m_phase == Phase::Closed)
        return;
    dropFlow();
    m_phase = Phase::Closed;
    Q_EMIT changed();
}

void ContactRecoveryViewModel::dropFlow()
{
    if (!m_flow)
        return;
    m_flow->cancel();
    if (m_progress)
        m_progress->setFlow(nullptr);
    m_flow.reset();
}

} // namespace norvi
