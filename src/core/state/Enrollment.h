#pragma once

#include "DeviceKey.h"
#include "api/Models.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norvi {

class AppSettings;
class IdSession;
class NorviApi;
class RecoveryFlow;
class SecretBox;
class SigninFlow;

// Every way this device joins an account: a new account, a sign-in approved from another device,
// a pairing code, the recovery key, and a recovery by trusted contacts. Each ends in
// IdSession::finish(), which saves the identity and turns the session signed in; the session owns
// this object and the two stores it works with.
//
// Each operation fails with the service's ApiException or the storage error unchanged; on failure
// nothing is stored and the session stays signed out. Creating an account, a sign-in by approval,
// pairing and the recovery key first prove that the device store works (SecretBox::probe), since
// the service's answer spends the handle, the approval, the code or the key; a contact recovery
// proves the recovery store, which keeps the request from the moment the service made it.
// The service made a contact recovery, but this computer could not store it (its protected store
// failed after the check before the start passed). The recovery runs on the service without a
// device that could ever complete it; Enrollment::withdrawUnkeptRecovery() takes it back.
class RecoveryNotKept : public std::runtime_error
{
public:
    RecoveryNotKept()
        : std::runtime_error("the contact recovery could not be stored on this computer")
    {}
};

class Enrollment
{
public:
    Enrollment(IdSession &session, NorviApi &api, SecretBox &deviceBox, SecretBox &recoveryBox,
               AppSettings &settings);

    ~Enrollment();

    Enrollment(const Enrollment &) = delete;
    Enrollment &operator=(const Enrollment &) = delete;

    // An empty email counts as none.
    QCoro::Task<> createAccount(QString displayName, std::optional<QString> email, QString handle);
    // Sign-in approved from another device of the account; the flow is already polling.
    QCoro::Task<std::unique_ptr<SigninFlow>> startSignin(QString handle);
    // The account a pairing code would join, asked before a code the user did not type is
    // claimed; the code stays unspent.
    QCoro::Task<PairingAccount> lookupPairing(QString code);
    QCoro::Task<> claimPairing(QString code);
    QCoro::Task<> useRecoveryKey(QString handle, QString recoveryKey);

    // Contact recovery: the recovery store proves itself first; the request and the new key are
    // stored before the flow starts polling, so that a later start can resume it. A store that
    // fails only after the service made the request fails with RecoveryNotKept, and the request
    // is kept in memory for withdrawUnkeptRecovery().
    QCoro::Task<std::unique_ptr<RecoveryFlow>> startContactRecovery(QString handle);
    // A recovery that could not be stored is there to be withdrawn.
    bool hasUnkeptRecovery() const { return m_unkept.has_value(); }
    // Cancels that recovery on the service and forgets it; one the service has already ended is
    // forgotten as well. Fails with the service's error otherwise, and it stays to be tried again.
    QCoro::Task<> withdrawUnkeptRecovery();
    // The stored recovery, polling again; nullptr when none is stored or the stored one is
    // unusable (it is then forgotten). A store that cannot be read fails.
    QCoro::Task<std::unique_ptr<RecoveryFlow>> resumeContactRecovery();
    // Forgets the stored recovery.
    QCoro::Task<> abandonRecovery();
    // The end of a contact recovery: the identity is saved first, and only then is the stored
    // record deleted, since until then the record holds the only copy of the enrolled key.
    QCoro::Task<> completeContactRecovery(DeviceEnrolled enrolled, DeviceKey key);

private:
    IdSession &m_session;
    NorviApi &m_api;
    SecretBox &m_deviceBox;
    SecretBox &m_recoveryBox;
    AppSettings &m_settings;
    std::optional<RecoveryRequestCreated> m_unkept;

    void forgetUnkept();
};

} // namespace norvi
