/*
 * Hands out random one-time tokens and accepts each at most once before its expiry. m_open maps a
 * token to its expiry in milliseconds; issue() adds entries, while consume() and purgeExpired()
 * remove them.
 */
#include "Challenges.h"

#include "ApiError.h"
#include "Secrets.h"
#include "ServiceContext.h"

namespace norvi::server {

namespace {
// More open challenges than any honest use needs; beyond it new ones are refused.
constexpr qsizetype MaxOpen = 100000;
} // namespace

Challenges::Challenges(ServiceContext &context)
    : m_context(context)
{}

void Challenges::purgeExpired()
{
    const qint64 now = m_context.now();
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (it.value() <= now)
            it = m_open.erase(it);
        else
            ++it;
    }
}

Json Challenges::issue()
{
    // Expired entries are swept only from 10,000 open challenges upwards, so a small table is not
    // scanned on each call. The refusal below then counts what the sweep left.
    if (m_open.size() >= MaxOpen / 10)
        purgeExpired();
    if (m_open.size() >= MaxOpen)
        throw ApiError::tooMany(QStringLiteral("RATE_LIMITED"), QStringLiteral("too many open challenges"));
    const QString challenge = secrets::token(m_context.random);
    const qint64 expiresAt = m_context.now() + m_context.options.challengeTtl * 1000;
    m_open.insert(challenge, expiresAt);
    return Json{{"challenge", toStd(challenge)}, {"expiresAt", toStd(isoTime(expiresAt))}};
}

void Challenges::consume(const QString &challenge)
{
    const auto it = m_open.constFind(challenge);
    // Validity is worked out before the erase, which invalidates the iterator. An expired
    // challenge is taken out too, although the call then fails.
    const bool valid = it != m_open.cend() && it.value() > m_context.now();
    if (it != m_open.cend())
        m_open.erase(it);
    if (!valid)
        throw ApiError(400, QStringLiteral("CHALLENGE_EXPIRED"),
                       QStringLiteral("the challenge is unknown or expired"));
}

} // namespace norvi::server
