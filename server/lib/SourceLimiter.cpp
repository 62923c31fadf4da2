#include "SourceLimiter.h"

#include "ApiError.h"
#include "ServerClock.h"

#include <algorithm>

namespace norvi::server {

namespace {
// More keys than this make every record sweep the table for counts whose windows have passed.
constexpr int PruneAbove = 4096;
// Never more than this many keys are kept: past it the stalest go first, so a flood of sources
// costs memory only up to here.
constexpr int MaxKeys = 65536;
// Times kept per key beyond the largest tier are of no use.
constexpr int MaxTimesPerKey = 1024;
} // namespace

SourceLimiter::SourceLimiter(const ServerClock &clock)
    : m_clock(clock)
    , m_pruneAbove(PruneAbove)
{}

QString SourceLimiter::sourceKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString SourceLimiter::key(const Policy &policy, const QString &source)
{
    return policy.purpose + QLatin1Char(' ') + source;
}

qint64 SourceLimiter::longestWindow(const Policy &policy)
{
    qint64 longest = 0;
    for (const Tier &tier : policy.tiers)
        longest = std::max(longest, tier.windowMs);
    return longest;
}

qint64 SourceLimiter::holdMs(const Policy &policy, const QString &source) const
{
    const auto it = m_entries.constFind(key(policy, source));
    if (it == m_entries.constEnd())
        return 0;
    const qint64 now = m_clock.nowMs();
    const QList<qint64> &times = it->times;
    qint64 hold = 0;
    for (const Tier &tier : policy.tiers) {
        if (tier.allowed <= 0)
            continue;
        // The attempts inside this tier's window, newest last.
        const auto first = std::upper_bound(times.cbegin(), times.cend(), now - tier.windowMs);
        const qsizetype inWindow = times.cend() - first;
        if (inWindow < tier.allowed)
            continue;
        // Free again once enough of them have left the window to make room for one more.
        const qint64 freedAt = *(times.cend() - tier.allowed) + tier.windowMs;
        hold = std::max(hold, freedAt - now);
    }
    return std::max<qint64>(hold, 0);
}

void SourceLimiter::require(const Policy &policy, const QString &source) const
{
    if (holdMs(policy, source) > 0)
        throw ApiError::tooMany(QStringLiteral("RATE_LIMITED"),
                                QStringLiteral("too many attempts from this address, try again later"));
}

void SourceLimiter::record(const Policy &policy, const QString &source)
{
    const qint64 now = m_clock.nowMs();
    if (m_entries.size() > m_pruneAbove) {
        prune(now);
        // Sweeping again only once the table has doubled keeps recording cheap.
        m_pruneAbove = std::max<qsizetype>(PruneAbove, m_entries.size() * 2);
    }
    Entry &entry = m_entries[key(policy, source)];
    entry.windowMs = longestWindow(policy);
    auto stale = std::upper_bound(entry.times.begin(), entry.times.end(), now - entry.windowMs);
    entry.times.erase(entry.times.begin(), stale);
    // The clock only moves forward, but keep the list sorted whatever it does.
    entry.times.insert(std::upper_bound(entry.times.begin(), entry.times.end(), now), now);
    if (entry.times.size() > MaxTimesPerKey)
        entry.times.remove(0, entry.times.size() - MaxTimesPerKey);
}

void SourceLimiter::clear(const Policy &policy, const QString &source)
{
    m_entries.remove(key(policy, source));
}

void SourceLimiter::prune(qint64 now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->times.isEmpty() || it->times.last() <= now - it->windowMs)
            it = m_entries.erase(it);
        else
            ++it;
    }
    if (m_entries.size() < MaxKeys)
        return;
    // Still full of live counts: the ones that were touched longest ago go.
    QList<std::pair<qint64, QString>> byAge;
    byAge.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byAge.append({it->times.last(), it.key()});
    std::sort(byAge.begin(), byAge.end());
    for (qsizetype i = 0; i < byAge.size() - MaxKeys / 2; ++i)
        m_entries.remove(byAge[i].second);
}

namespace limits {
namespace {
constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;
} // namespace

const SourceLimiter::Policy &pairingCodeGuesses()
{
    static const SourceLimiter::Policy policy{QStringLiteral("pairing-code"),
                                              {{10, MinuteMs}, {30, HourMs}, {100, DayMs}}};
    return policy;
}

const SourceLimiter::Policy &invitationCodeGuesses()
{
    static const SourceLimiter::Policy policy{QStringLiteral("invitation-code"),
                                              {{10, MinuteMs}, {30, HourMs}, {100, DayMs}}};
    return policy;
}

const SourceLimiter::Policy &pairingIssues()
{
    static const SourceLimiter::Policy policy{QStringLiteral("pairing-issue"),
                                              {{5, 10 * MinuteMs}, {20, DayMs}}};
    return policy;
}

const SourceLimiter::Policy &recoveryKeyGuesses()
{
    static const SourceLimiter::Policy policy{QStringLiteral("recovery-key"), {{5, HourMs}}};
    return policy;
}

const SourceLimiter::Policy &recoveryStarts()
{
    static const SourceLimiter::Policy policy{QStringLiteral("recovery-start"), {{5, DayMs}}};
    return policy;
}

const SourceLimiter::Policy &signinStarts()
{
    static const SourceLimiter::Policy policy{QStringLiteral("signin-start"),
                                              {{10, 10 * MinuteMs}, {30, HourMs}}};
    return policy;
}

const SourceLimiter::Policy &signinRefusals()
{
    static const SourceLimiter::Policy policy{QStringLiteral("signin-refused"),
                                              {{2, 10 * MinuteMs}, {5, HourMs}}};
    return policy;
}
} // namespace limits

} // namespace norvi::server
