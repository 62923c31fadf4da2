#include "IdSession.h"

#include "SessionLog.h"
#include "SessionVariants.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "async/Detached.h"
#include "crypto/MemoryWipe.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretBox.h"
#include "crypto/SecretStoreError.h"
#include "platform/ComputerInfo.h"
#include "platform/UserVerifier.h"
#include "system/AppSettings.h"
#include "system/ServerAddress.h"
#include "time/Clock.h"

#include "RandomSource.h"

#include <QHostInfo>
#include <QPointer>

namespace norvi {

namespace {

IdSession *g_instance = nullptr;

// The client's base URL as kept in the identity, in the form two spellings of it share. A client
// that names no base URL (a test's) is known by its websocket address.
QString serverOf(const NorviApi &api)
{
    if (!api.baseUrl().isEmpty())
        return ServerAddress::canonical(api.baseUrl());
    QUrl url = api.wsUri();
    url.setScheme(url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPath(QString());
    return url.toString(QUrl::StripTrailingSlash);
}

} // namespace

IdSession::IdSession(Services services, QObject *parent)
    : QObject(parent)
    , m_api(services.api)
    , m_deviceBox(std::move(services.deviceBox))
    , m_recoveryBox(std::move(services.recoveryBox))
    , m_clock(services.clock)
    , m_random(services.random)
    , m_verifier(services.verifier)
    , m_computerInfo(services.computerInfo)
    , m_settings(services.settings)
{
    Q_ASSERT(m_api && m_deviceBox && m_recoveryBox && m_clock && m_random && m_verifier && m_computerInfo &&
             m_settings);
    // Expiry times and waits come from the service, so "now" is the service's time wherever the
    // client measures it.
    if (Clock *serviceTime = m_api->serviceClock())
        m_clock = serviceTime;
    m_enrollment = std::make_unique<Enrollment>(*this, *m_api, *m_deviceBox, *m_recoveryBox, *m_settings);
    m_inbox = std::make_unique<Inbox>(*this, *m_api);
    m_realtime = new Realtime(*m_api, *m_clock, *m_random, this);
    connect(m_realtime, &Realtime::eventReceived, this, &IdSession::onEvent);
    m_keyRetry = m_clock->createTimer(this);
    connect(m_keyRetry, &ClockTimer::timeout, this, &IdSession::retryKey);
}

IdSession::~IdSession()
{
    if (g_instance == this)
        g_instance = nullptr;
    setPendingRecoveryKey(std::nullopt);
}

IdSession *IdSession::instance()
{
    return g_instance;
}

void IdSession::setInstance(IdSession *session)
{
    g_instance = session;
}

void IdSession::set(SessionStatus status)
{
    m_status = status;
    // The keyring may come back without a word on the bus (a service that sends no signals), so
    // the session also asks again now and then; each try may show the keyring's unlock prompt,
    // hence the long interval.
    if (status == SessionStatus::keyUnavailable) {
        if (!m_keyRetry->isActive())
            m_keyRetry->start(KeyRetryInterval);
    } else {
        m_keyRetry->stop();
    }
    notify();
}

void IdSession::retryKey()
{
    if (m_status != SessionStatus::keyUnavailable || m_keyRetrying)
        return;
    runDetached(retryKeyAsync(), lcSession, "loading the device identity again");
}

QCoro::Task<> IdSession::retryKeyAsync()
{
    QPointer<IdSession> self(this);
    m_keyRetrying = true;
    notify();
    std::exception_ptr failure;
    try {
        co_await init();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_keyRetrying = false;
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void IdSession::notify()
{
    Q_EMIT changed();
}

void IdSession::setPendingRecoveryKey(std::optional<QString> key)
{
    if (m_pendingRecoveryKey)
        norvi::wipe(*m_pendingRecoveryKey);
    m_pendingRecoveryKey = std::move(key);
}

void IdSession::followAccountLocale()
{
    if (m_me && m_me->locale != m_settings->locale())
        m_settings->setLocale(m_me->locale);
}

QCoro::Task<> IdSession::init()
{
    QPointer<IdSession> self(this);

    std::optional<DeviceIdentity> loaded;
    bool keyUnavailable = false;
    try {
        loaded = co_await DeviceIdentity::load(*m_deviceBox);
    } catch (const ProtectionError &error) {
        // A file this user cannot open (copied from another account, or a data protection that
        // is gone) is left where it is; an enrollment sets it aside before writing its own.
        keyUnavailable = error.isKeyUnavailable();
        if (!keyUnavailable)
            qCWarning(lcSession) << "the stored device identity cannot be opened; starting signed out";
    } catch (const SecretStoreError &error) {
        qCWarning(lcSession).noquote()
            << "the stored device identity cannot be read; starting signed out:" << error.what();
    }
    if (!self)
        co_return;

    bool recoveryStored = false;
    if (!loaded && !keyUnavailable) {
        try {
            recoveryStored = (co_await m_recoveryBox->read()).has_value();
        } catch (const ProtectionError &error) {
            // The record may hold the only copy of a key the service is about to let in.
            keyUnavailable = error.isKeyUnavailable();
            if (!keyUnavailable)
                qCWarning(lcSession) << "the stored contact recovery cannot be opened; it is ignored";
        } catch (const SecretStoreError &error) {
            qCWarning(lcSession).noquote()
                << "the stored contact recovery cannot be read; it is ignored:" << error.what();
        }
        if (!self)
            co_return;
    }
    if (keyUnavailable) {
        // Not "no identity": offering onboarding now would enroll over the one that is stored.
        qCWarning(lcSession) << "the key that opens the stored identity is not available this run";
        set(SessionStatus::keyUnavailable);
        co_return;
    }
    if (!loaded) {
        m_contactRecoveryPending = recoveryStored;
        set(SessionStatus::signedOut);
        co_return;
    }

    const QString configured = serverOf(*m_api);
    if (loaded->server.isEmpty()) {
        // Stored before the service was kept with the identity: the one configured now is the
        // one it was enrolled with, as nothing else could have been used so far.
        loaded->server = configured;
        try {
            co_await loaded->save(*m_deviceBox);
        } catch (...) {
            qCWarning(lcSession).noquote() << "the service could not be added to the stored identity:"
                                           << describeFailure(std::current_exception());
        }
        if (!self)
            co_return;
    } else if (!ServerAddress::sameService(loaded->server, configured)) {
        // Signing a proof or a token request for whatever answers at the configured address
        // would hand this device's account to it: nothing is attached until the user chooses.
        qCWarning(lcSession).noquote() << "this computer is enrolled with" << loaded->server
                                       << "but the settings name" << configured << "; nothing is signed";
        m_identity = std::move(loaded);
        m_api->attach(std::nullopt);
        set(SessionStatus::otherService);
        co_return;
    }

    m_identity = std::move(loaded);
    m_api->attach(m_identity);
    const quint64 generation = ++m_generation;
    // Signed in before the account arrives, so the shell shows at once, offline too.
    set(SessionStatus::signedIn);

    bool revoked = false;
    try {
        Me me = co_await m_api->me();
        if (self && generation == m_generation) {
            m_me = std::move(me);
            followAccountLocale();
        }
    } catch (const ApiException &error) {
        if (error.code() == ErrorCode::deviceRevoked)
            revoked = true;
        else
            qCInfo(lcSession).noquote() << "account not loaded at start-up:" << error.code();
    }
    if (!self || generation != m_generation)
        co_return;
    if (revoked) {
        qCInfo(lcSession) << "this device was removed from the account";
        co_await wipe(true);
        co_return;
    }

    m_realtime->start();
    runDetached(refreshInbox(), lcSession, "inbox refresh");
    notify();
}

void IdSession::onEvent(const QString &name)
{
    if (name == QLatin1String("device.revoked")) {
        // During a sign-out the service's answer to our own removal is expected; and a session
        // that is already signed out has nothing left to remove.
        if (m_status == SessionStatus::signedIn && m_signingOut == 0) {
            qCInfo(lcSession) << "this device was removed from the account";
            runDetached(wipe(true), lcSession, "removal of the device identity");
        }
    } else if (name == QLatin1String("recovery.started") || name == QLatin1String("security.changed")) {
        ++m_revision;
        notify();
    } else if (name == QLatin1String("resync")) {
        ++m_revision;
        notify();
    }
    m_inbox->onEvent(name);
}

QCoro::Task<UnlockVerdict> IdSession::unlock(QString reason)
{
    if (!m_settings->requireUnlock())
        co_return UnlockVerdict::allowed;
    QPointer<UserVerifier> verifier(m_verifier);

    UserVerifier::Availability availability = UserVerifier::Availability::Unavailable;
    try {
        availability = co_await verifier->availability();
    } catch (...) {
        qCInfo(lcSession) << "cannot tell whether user verification is available";
    }
    if (!verifier)
        co_return UnlockVerdict::unavailable;
    switch (availability) {
    case UserVerifier::Availability::Available:
        break;
    // Nothing on this computer could ever ask: the setting's row says so, and refusing would
    // lock the user out of every sensitive action for good.
    case UserVerifier::Availability::NotSupported:
        co_return UnlockVerdict::allowed;
    // The way to ask is there but failed just now: never a silent yes.
    case UserVerifier::Availability::Unavailable:
        qCInfo(lcSession) << "user verification is not available right now";
        co_return UnlockVerdict::unavailable;
    }

    try {
        switch (co_await verifier->verify(std::move(reason))) {
        case UserVerifier::Result::Verified:
        // A computer with no way to verify its user must not lock the user out of the action.
        case UserVerifier::Result::NoCredentials:
        case UserVerifier::Result::NoHardware:
            co_return UnlockVerdict::allowed;
        case UserVerifier::Result::Cancelled:
        case UserVerifier::Result::Failed:
        case UserVerifier::Result::NotSupported:
            co_return UnlockVerdict::refused;
        }
    } catch (...) {
        qCInfo(lcSession) << "user verification failed";
    }
    co_return UnlockVerdict::refused;
}

QCoro::Task<> IdSession::recoveryKeyShown(RecoverySaveMethod method)
{
    setPendingRecoveryKey(std::nullopt);
    notify();
    try {
        co_await m_api->markRecoveryKeySaved(method);
    } catch (...) {
        qCInfo(lcSession).noquote() << "the service was not told how the recovery key was kept:"
                                    << describeFailure(std::current_exception());
    }
}

QCoro::Task<> IdSession::signOut()
{
    QPointer<IdSession> self(this);
    ++m_signingOut;
    if (m_identity) {
        const QString deviceId = m_identity->deviceId;
        // Enrolled elsewhere: the removal goes to the service the device belongs to, never to the
        // configured one, and the client is pointed back afterwards.
        const std::optional<QUrl> configured =
            m_status == SessionStatus::otherService ? std::optional<QUrl>(m_api->baseUrl()) : std::nullopt;
        if (configured) {
            m_api->setBaseUrl(QUrl(m_identity->server));
            m_api->attach(m_identity);
        }
        try {
            co_await m_api->removeDevice(deviceId);
        } catch (...) {
            // Offline or refused: this computer forgets the device all the same.
            qCInfo(lcSession).noquote()
                << "device not removed on the service:" << describeFailure(std::current_exception());
        }
        if (!self)
            co_return;
        if (configured) {
            m_api->attach(std::nullopt);
            m_api->setBaseUrl(*configured);
        }
    }
    std::exception_ptr failure;
    try {
        co_await wipe(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        --m_signingOut;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> IdSession::deleteAccount()
{
    QPointer<IdSession> self(this);
    ++m_signingOut;
    std::exception_ptr failure;
    try {
        co_await m_api->deleteAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        qCInfo(lcSession) << "the account was deleted; signing out";
        try {
            co_await wipe(false);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (self)
        --m_signingOut;
    if (failure)
        std::rethrow_exception(failure);
}

QString IdSession::enrolledService() const
{
    return m_status == SessionStatus::otherService && m_identity ? m_identity->server : QString();
}

QString IdSession::configuredService() const
{
    return serverOf(*m_api);
}

QCoro::Task<bool> IdSession::returnToEnrolledService()
{
    if (m_status != SessionStatus::otherService || !m_identity)
        co_return false;
    const QUrl enrolled(m_identity->server);
    if (!ServerAddress::isAllowed(enrolled)) {
        qCWarning(lcSession) << "the service this computer is enrolled with is not a safe address";
        co_return false;
    }
    // Written first, so the next start goes to the same service.
    m_settings->setServer(m_identity->server);
    m_api->setBaseUrl(enrolled);
    m_identity.reset();
    QPointer<IdSession> self(this);
    co_await init();
    co_return self &&m_status != SessionStatus::otherService;
}

void IdSession::setContactRecoveryPending(bool pending)
{
    m_contactRecoveryPending = pending;
    // The page that starts a recovery follows it itself; only a recovery that ends changes what
    // other views show.
    if (!pending)
        notify();
}

NewDevice IdSession::newDevice()
{
    return NewDevice{DeviceKey::generate(*m_random), defaultDeviceName(), DevicePlatform::windows};
}

QString IdSession::defaultDeviceName() const
{
    const QString name = m_computerInfo->computerName().trimmed();
    if (!name.isEmpty())
        return name;
    return QHostInfo::localHostName();
}

QCoro::Task<> IdSession::finish(DeviceEnrolled enrolled, DeviceKey key, bool joined)
{
    QPointer<IdSession> self(this);
    norvi::wipe(enrolled.token); // the client exchanges its own token; this one is not kept
    DeviceIdentity identity{std::move(key), enrolled.deviceId, serverOf(*m_api)};
    try {
        co_await keepUnreadableIdentityAside();
        if (!self)
            co_return;
        co_await identity.save(*m_deviceBox);
    } catch (...) {
        // The account exists on the service now; without its recovery key it could never be
        // reached again. The key stays with the session for the screen to show.
        if (self && enrolled.recoveryKey) {
            setPendingRecoveryKey(std::move(enrolled.recoveryKey));
            notify();
        }
        throw;
    }
    if (!self)
        co_return;

    ++m_generation;
    m_identity = std::move(identity);
    m_api->attach(m_identity);
    m_me = std::move(enrolled.account);
    setPendingRecoveryKey(std::move(enrolled.recoveryKey));
    m_removedRemotely = false;
    followAccountLocale();
    m_joinedUnseen = joined;
    m_realtime->start();
    set(SessionStatus::signedIn);
    runDetached(refreshInbox(), lcSession, "inbox refresh");
}

QCoro::Task<> IdSession::keepUnreadableIdentityAside()
{
    try {
        std::optional<QString> stored = co_await m_deviceBox->read();
        if (stored)
            norvi::wipe(*stored);
        co_return;
    } catch (const ProtectionError &error) {
        // Without the key nothing could be written either; the save reports it.
        if (error.isKeyUnavailable())
            co_return;
    } catch (const SecretStoreError &) {
    }
    const QString stamp = m_clock->nowUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    co_await m_deviceBox->keepAside(stamp);
    qCWarning(lcSession) << "an earlier device identity that cannot be opened was set aside";
}

QCoro::Task<> IdSession::wipe(bool remote)
{
    QPointer<IdSession> self(this);
    // From here on, work that began for the old identity drops what it brings.
    ++m_generation;
    co_await m_realtime->stop();
    if (!self)
        co_return;

    std::exception_ptr removeFailure;
    try {
        co_await m_deviceBox->remove();
    } catch (...) {
        removeFailure = std::current_exception();
        qCWarning(lcSession).noquote()
            << "the device identity file could not be deleted:" << describeFailure(removeFailure);
    }
    if (!self)
        co_return;

    m_api->attach(std::nullopt);
    m_identity.reset();
    m_me.reset();
    m_joinedUnseen = false;
    m_inbox->clear();
    setPendingRecoveryKey(std::nullopt);
    m_removedRemotely = remote;
    set(SessionStatus::signedOut);
    if (removeFailure)
        std::rethrow_exception(removeFailure);
}

QVariant IdSession::meVariant() const
{
    return m_me ? QVariant(toVariant(*m_me)) : QVariant();
}

QVariantList IdSession::approvalsVariant() const
{
    QVariantList result;
    for (const Approval &approval : approvals())
        result.append(toVariant(approval));
    return result;
}

QVariantList IdSession::assistsVariant() const
{
    QVariantList result;
    for (const AssistRequest &request : assists())
        result.append(toVariant(request));
    return result;
}

} // namespace norvi
