#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>
#include <QStringList>

namespace norvi::server {

class Accounts;
struct ServiceContext;

// Trusted contacts: invitations with a code and a link, acceptance by the other account, and
// the relations both sides can end.
class Contacts
{
public:
    static constexpr int Max = 5;

    Contacts(ServiceContext &context, Accounts &accounts);

    // {"mine", "helping", "threshold", "max"}
    Json overview(const Caller &caller);
    // {"contactId", "code", "link", "expiresAt"}; LIMIT_REACHED at the maximum.
    Json invite(const Caller &caller);
    // The helper's account accepts an invitation; the HelpingContact of the inviting account.
    Json accept(const QString &helperAccountId, const QString &code);
    void remove(const Caller &caller, const QString &contactId);
    // Makes helper an active trusted contact of owner at once (the control surface).
    QString addActive(const QString &ownerId, const QString &helperId);
    QStringList activeHelpers(const QString &ownerId);
    qint64 activeCount(const QString &ownerId);
    qint64 invitedCount(const QString &ownerId);

private:
    void purgeExpiredInvitations();
    qint64 ownCount(const QString &ownerId);

    ServiceContext &m_context;
    Accounts &m_accounts;
};

} // namespace norvi::server
