#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>

namespace norvi::server {

class Accounts;
class Enrollment;
struct ServiceContext;

// The account's recovery key: use (which enrolls a device and issues a replacement), rotation
// and the record of how the user kept it. Only the key's hash is stored.
class RecoveryKeys
{
public:
    RecoveryKeys(ServiceContext &context, Accounts &accounts, Enrollment &enrollment);

    // A wrong key is refused with RECOVERY_KEY_INVALID and recorded in the account's history.
    // The account itself is never locked: wrong keys are limited per address, by the route, so
    // nobody's guesses keep the owner's right key out.
    Json use(const Json &body, const QString &ip);
    // {"recoveryKey"}: the old key stops working at once.
    Json rotate(const Caller &caller);
    void markSaved(const Caller &caller, const Json &body);

private:
    // Stores the hash of a new key and forgets how the old one was kept; returns the new key.
    QString replace(const QString &accountId);

    ServiceContext &m_context;
    Accounts &m_accounts;
    Enrollment &m_enrollment;
};

} // namespace norvi::server
