#pragma once

#include "AccountPages.h"
#include "Accounts.h"
#include "Activity.h"
#include "Aliases.h"
#include "Challenges.h"
#include "ContactRecovery.h"
#include "Contacts.h"
#include "Database.h"
#include "DeviceAuth.h"
#include "DeviceManager.h"
#include "Enrollment.h"
#include "EventHub.h"
#include "RecoveryKeys.h"
#include "ServerClock.h"
#include "ServerOptions.h"
#include "ServiceContext.h"
#include "Signins.h"
#include "SourceLimiter.h"

#include <memory>

namespace norvi {
class RandomSource;
}

namespace norvi::server {

// The whole state and every rule of the service, without HTTP: the routes call into it.
class IdentityService
{
public:
    IdentityService(const ServerOptions &options, RandomSource &random);
    ~IdentityService();

    // Applies what time alone changes: expired sign-in requests are closed and announced,
    // recoveries move from waiting to ready or expire, stale tokens are dropped.
    void sweep();
    // Moves the service's clock forward and applies what that changes.
    void advanceClock(qint64 ms);
    void setPublicUrl(const QString &url) { m_context.publicUrl = url; }

    const ServerOptions &options() const { return m_options; }
    ServiceContext &context() { return m_context; }
    Database &db() { return m_db; }
    ServerClock &clock() { return m_clock; }
    SourceLimiter &limits() { return m_limits; }
    EventHub &events() { return *m_events; }
    Activity &activity() { return m_activity; }
    Challenges &challenges() { return m_challenges; }
    Accounts &accounts() { return m_accounts; }
    DeviceAuth &auth() { return m_auth; }
    Enrollment &enrollment() { return m_enrollment; }
    Signins &signins() { return m_signins; }
    RecoveryKeys &recoveryKeys() { return m_recoveryKeys; }
    Contacts &contacts() { return m_contacts; }
    ContactRecovery &contactRecovery() { return m_contactRecovery; }
    DeviceManager &devices() { return m_devices; }
    AccountPages &pages() { return m_pages; }
    Aliases &aliases() { return m_aliases; }

private:
    ServerOptions m_options;
    RandomSource &m_random;
    Database m_db;
    ServerClock m_clock;
    SourceLimiter m_limits;
    Activity m_activity;
    std::unique_ptr<EventHub> m_events;
    ServiceContext m_context;
    Challenges m_challenges;
    Accounts m_accounts;
    DeviceAuth m_auth;
    Enrollment m_enrollment;
    Signins m_signins;
    RecoveryKeys m_recoveryKeys;
    Contacts m_contacts;
    ContactRecovery m_contactRecovery;
    DeviceManager m_devices;
    AccountPages m_pages;
    Aliases m_aliases;
};

} // namespace norvi::server
