#pragma once

#include "ApiError.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <initializer_list>

namespace norvi::server {

class ServerClock;

// Counts what one source address did for one purpose (wrong codes, requests started, denials)
// over sliding windows on the service's clock, and holds the source back once a window is full.
// Each purpose has one or more tiers, e.g. 10 in a minute and 30 in an hour: a source that keeps
// going waits longer and longer. Sources are counted apart, so nobody's failures ever hold back
// another address. State is in memory only; a restart forgets it.
class SourceLimiter
{
public:
    struct Tier
    {
        int allowed = 0;
        qint64 windowMs = 0;
    };
    struct Policy
    {
        QString purpose;
        QList<Tier> tiers;
    };

    explicit SourceLimiter(const ServerClock &clock);

    // The key a peer address is counted under: an IPv4 address as it is (mapped IPv6 included),
    // an IPv6 address by its /64, which one machine usually owns whole.
    static QString sourceKey(const QHostAddress &address);

    // How long the source must wait before its next attempt; 0 when it may go on now.
    qint64 holdMs(const Policy &policy, const QString &source) const;
    // Throws RATE_LIMITED while the source is held back.
    void require(const Policy &policy, const QString &source) const;
    // Counts one attempt, failure or start for the source.
    void record(const Policy &policy, const QString &source);
    // Forgets the source's count (after a success that proves it is no guesser).
    void clear(const Policy &policy, const QString &source);
    // Runs attempt unless the source is held back; a refusal of attempt with the code
    // failureCode (a wrong code or key) counts against the source. Returns what attempt returns.
    template <typename Attempt>
    auto countFailures(const Policy &policy, const QString &source, const QString &failureCode,
                       Attempt &&attempt)
    {
        require(policy, source);
        try {
            return attempt();
        } catch (const ApiError &error) {
            if (error.code() == failureCode)
                record(policy, source);
            throw;
        }
    }

private:
    struct Entry
    {
        QList<qint64> times; // oldest first
        qint64 windowMs = 0; // the longest window of the policy: older times no longer count
    };
    static QString key(const Policy &policy, const QString &source);
    static qint64 longestWindow(const Policy &policy);
    void prune(qint64 now);

    const ServerClock &m_clock;
    QHash<QString, Entry> m_entries;
    qsizetype m_pruneAbove;
};

// What the service counts per source. Wrong codes of the 40-bit pairing and invitation codes
// get a minute's wait after 10, an hour's after 30 and a day's after 100, so guessing one of the
// codes alive at any time stays hopeless; a person who mistypes a few times never notices.
namespace limits {
const SourceLimiter::Policy &pairingCodeGuesses();
const SourceLimiter::Policy &invitationCodeGuesses();
// Pairing codes an account's own devices ask for, counted per account: 5 in ten minutes, 20 a day.
const SourceLimiter::Policy &pairingIssues();
// Wrong recovery keys: 5 an hour from one address.
const SourceLimiter::Policy &recoveryKeyGuesses();
// Contact recoveries started from one address, whichever account: 5 a day.
const SourceLimiter::Policy &recoveryStarts();
// Sign-in requests made from one address, whichever account: 10 in ten minutes, 30 an hour.
const SourceLimiter::Policy &signinStarts();
// Sign-in requests of one address to one account that the account's devices denied, reported or
// answered with a wrong number: after the second in ten minutes the address waits the rest of
// them, after 5 in an hour the rest of the hour.
const SourceLimiter::Policy &signinRefusals();
} // namespace limits

} // namespace norvi::server
