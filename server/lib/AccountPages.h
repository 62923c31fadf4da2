#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>

namespace norvi::server {

class Accounts;
class ContactRecovery;
class Contacts;
class Signins;
struct ServiceContext;

// The computed views of an account: the overview with counts, the protection score and its
// checks, the products, and the security overview.
class AccountPages
{
public:
    // Suspicious events younger than this count as alerts.
    static constexpr qint64 AlertWindowMs = qint64(30) * 86400 * 1000;

    AccountPages(ServiceContext &context, Accounts &accounts, Contacts &contacts, Signins &signins,
                 ContactRecovery &recovery);

    Json overview(const Caller &caller);
    Json security(const Caller &caller);
    // {"score", "checks": [{"id", "done"}]}, computed from the account's real state.
    Json protection(const QString &accountId);

private:
    qint64 activeDevices(const QString &accountId);

    ServiceContext &m_context;
    Accounts &m_accounts;
    Contacts &m_contacts;
    Signins &m_signins;
    ContactRecovery &m_recovery;
};

} // namespace norvi::server
