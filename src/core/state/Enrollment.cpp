#include "Enrollment.h"

#include "IdSession.h"

#include "RecoveryFlow.h"
#include "RecoveryRecord.h"
#include "SessionLog.h"
#include "SigninFlow.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "crypto/MemoryWipe.h"
#include "crypto/SecretBox.h"
#include "system/AppSettings.h"

#include <QPointer>

namespace norvi {

Enrollment::Enrollment(IdSession &session, NorviApi &api, SecretBox &deviceBox, SecretBox &recoveryBox,
                       AppSettings &settings)
    : m_session(session)
    , m_api(api)
    , m_deviceBox(deviceBox)
    , m_recoveryBox(recoveryBox)
    , m_settings(settings)
{}

Enrollment::~Enrollment()
{
    forgetUnkept();
}

QCoro::Task<> Enrollment::createAccount(QString displayName, std::optional<QString> email, QString handle)
{
    QPointer<IdSession> self(&m_session);
    // The service takes the handle for good once it answers; an account whose device key cannot
    // be kept here would be lost at once. So the store proves first that it can seal, write and
    // read back, and a failure ends here with nothing sent.
    co_await m_deviceBox.probe();
    if (!self)
        co_return;
    NewDevice device = m_session.newDevice();
    if (email && email->isEmpty())
        email.reset();
    DeviceEnrolled enrolled = co_await m_api.signupDevice(device, std::move(displayName), std::move(email),
                                                          std::move(handle), m_settings.locale());
    if (!self)
        co_return;
    co_await m_session.finish(std::move(enrolled), std::move(device.key), false);
}

QCoro::Task<PairingAccount> Enrollment::lookupPairing(QString code)
{
    co_return co_await m_api.lookupPairing(std::move(code));
}

QCoro::Task<> Enrollment::claimPairing(QString code)
{
    QPointer<IdSession> self(&m_session);
    // The code is spent once the service answers: the key must be keepable first.
    co_await m_deviceBox.probe();
    if (!self)
        co_return;
    NewDevice device = m_session.newDevice();
    DeviceEnrolled enrolled = co_await m_api.claimPairing(std::move(code), device);
    if (!self)
        co_return;
    co_await m_session.finish(std::move(enrolled), std::move(device.key));
}

QCoro::Task<> Enrollment::useRecoveryKey(QString handle, QString recoveryKey)
{
    QPointer<IdSession> self(&m_session);
    try {
        co_await m_deviceBox.probe();
    } catch (...) {
        norvi::wipe(recoveryKey);
        throw;
    }
    if (!self)
        co_return;
    NewDevice device = m_session.newDevice();
    DeviceEnrolled enrolled = co_await m_api.useRecoveryKey(device, std::move(handle), recoveryKey);
    norvi::wipe(recoveryKey);
    if (!self)
        co_return;
    co_await m_session.finish(std::move(enrolled), std::move(device.key));
}

QCoro::Task<std::unique_ptr<SigninFlow>> Enrollment::startSignin(QString handle)
{
    QPointer<IdSession> self(&m_session);
    // The other device's approval is spent once this one completes: a key that cannot be kept
    // here would throw it away, so the store proves itself before any request is made.
    co_await m_deviceBox.probe();
    if (!self)
        co_return std::unique_ptr<SigninFlow>();
    NewDevice device = m_session.newDevice();
    SigninRequestCreated created = co_await m_api.createSigninRequest(device, std::move(handle));
    if (!self)
        co_return std::unique_ptr<SigninFlow>();
    auto flow = std::make_unique<SigninFlow>(m_session, std::move(created), std::move(device.key));
    flow->start();
    co_return flow;
}

QCoro::Task<std::unique_ptr<RecoveryFlow>> Enrollment::startContactRecovery(QString handle)
{
    QPointer<IdSession> self(&m_session);
    // Once the service has made the request, the stored record is the only way back to it: the
    // store proves first that it can keep one, and a failure ends here with nothing sent.
    co_await m_recoveryBox.probe();
    if (!self)
        co_return std::unique_ptr<RecoveryFlow>();
    forgetUnkept();
    NewDevice device = m_session.newDevice();
    RecoveryRequestCreated created = co_await m_api.createRecoveryRequest(device, std::move(handle));
    if (!self)
        co_return std::unique_ptr<RecoveryFlow>();

    // Written before polling starts: from here on the stored seed is the only copy of the key
    // that the service will let in. A new start replaces the record.
    QString text = RecoveryRecord{created, device.key, device.name}.serialize();
    std::exception_ptr failure;
    try {
        co_await m_recoveryBox.write(text);
    } catch (...) {
        failure = std::current_exception();
    }
    norvi::wipe(text);
    if (failure) {
        qCWarning(lcSession).noquote()
            << "the contact recovery the service made could not be stored:" << describeFailure(failure);
        if (self) {
            m_unkept = std::move(created);
            throw RecoveryNotKept();
        }
        norvi::wipe(created.secret);
        co_return std::unique_ptr<RecoveryFlow>();
    }
    if (!self)
        co_return std::unique_ptr<RecoveryFlow>();
    m_session.setContactRecoveryPending(true);

    auto flow = std::make_unique<RecoveryFlow>(m_session, std::move(created), std::move(device.key));
    flow->start();
    co_return flow;
}

QCoro::Task<> Enrollment::withdrawUnkeptRecovery()
{
    if (!m_unkept)
        co_return;
    QPointer<IdSession> self(&m_session);
    const QString requestId = m_unkept->requestId;
    const QString secret = m_unkept->secret;
    try {
        co_await m_api.withdrawRecovery(requestId, secret);
    } catch (const ApiException &error) {
        // Already over on the service: nothing is left to take back.
        if (error.code() != ErrorCode::requestExpired)
            throw;
    }
    if (self && m_unkept && m_unkept->requestId == requestId)
        forgetUnkept();
}

void Enrollment::forgetUnkept()
{
    if (m_unkept)
        norvi::wipe(m_unkept->secret);
    m_unkept.reset();
}

QCoro::Task<std::unique_ptr<RecoveryFlow>> Enrollment::resumeContactRecovery()
{
    QPointer<IdSession> self(&m_session);
    std::optional<QString> text = co_await m_recoveryBox.read();
    if (!self || !text)
        co_return std::unique_ptr<RecoveryFlow>();

    std::optional<RecoveryRecord> record = RecoveryRecord::parse(*text);
    norvi::wipe(*text);
    if (!record) {
        qCWarning(lcSession) << "the stored contact recovery is damaged; it is forgotten";
        co_await abandonRecovery();
        co_return std::unique_ptr<RecoveryFlow>();
    }
    auto flow = std::make_unique<RecoveryFlow>(m_session, std::move(record->request), std::move(record->key));
    flow->start();
    co_return flow;
}

QCoro::Task<> Enrollment::abandonRecovery()
{
    QPointer<IdSession> self(&m_session);
    co_await m_recoveryBox.remove();
    if (!self)
        co_return;
    m_session.setContactRecoveryPending(false);
}

QCoro::Task<> Enrollment::completeContactRecovery(DeviceEnrolled enrolled, DeviceKey key)
{
    QPointer<IdSession> self(&m_session);
    co_await m_session.finish(std::move(enrolled), std::move(key));
    if (!self)
        co_return;
    try {
        co_await m_recoveryBox.remove();
    } catch (...) {
        // The device is enrolled and its identity saved; the leftover record only offers a
        // recovery that the service will no longer complete.
        qCWarning(lcSession).noquote() << "the finished contact recovery could not be deleted:"
                                       << describeFailure(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    m_session.setContactRecoveryPending(false);
}

} // namespace norvi
