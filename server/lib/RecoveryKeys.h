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
    // Wrong keys per account per hour before further attempts are refused.
    static constexpr int MaxFailuresPerHour = 5;

    RecoveryKeys(ServiceContext &context, Accounts &accounts, Enrollment &enrollment);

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
