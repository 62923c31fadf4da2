/*
 * Builds the parts of the service around one shared context and runs the work that time triggers.
 * Members refer to one another, so they are built in the order the header declares them: database
 * and clock first, then the event hub, then the context that bundles these, then the parts that
 * take the context. Reordering the header would hand a constructor something not yet built.
 */
#include "IdentityService.h"

namespace norvi::server {

namespace {
const QString ClockOffsetKey = QStringLiteral("clockOffsetMs");
} // namespace

IdentityService::IdentityService(const ServerOptions &options, RandomSource &random)
    : m_options(options)
    , m_random(random)
    , m_db(options.databasePath)
    , m_limits(m_clock)
    , m_activity(m_db, m_clock, random)
    , m_events(std::make_unique<EventHub>([this](const QString &token, EventHub::Peer &peer) {
        // m_auth is built after the hub, so this callback may run only once construction is over.
        return m_auth.checkSocketToken(token, peer);
    }))
    , m_context{m_db, m_clock, random, *m_events, m_activity, m_options, m_limits, {}}
    , m_challenges(m_context)
    , m_accounts(m_context)
    , m_auth(m_context, m_challenges)
    , m_enrollment(m_context, m_accounts, m_challenges, m_auth)
    , m_signins(m_context, m_accounts, m_enrollment)
    , m_recoveryKeys(m_context, m_accounts, m_enrollment)
    , m_contacts(m_context, m_accounts)
    , m_contactRecovery(m_context, m_accounts, m_enrollment, m_contacts)
    , m_devices(m_context)
    , m_pages(m_context, m_accounts, m_contacts, m_signins, m_contactRecovery)
    , m_aliases(m_context)
{
    // A moved clock stays moved across restarts, so stored times keep their meaning.
    m_clock.setOffsetMs(m_db.metaValue(ClockOffsetKey).toLongLong());
}

IdentityService::~IdentityService() = default;

void IdentityService::sweep()
{
    m_signins.expireDue();
    m_contactRecovery.advance();
    m_auth.purgeExpired();
}

void IdentityService::advanceClock(qint64 ms)
{
    m_clock.advance(ms);
    // Stores the total offset, not the step: from zero, two moves of 1000 leave 2000.
    m_db.setMetaValue(ClockOffsetKey, QString::number(m_clock.offsetMs()));
    sweep();
}

} // namespace norvi::server
