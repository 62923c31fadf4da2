#pragma once

#include "Json.h"

#include <QHash>
#include <QString>

namespace norvi::server {

struct ServiceContext;

// One-time challenges with an expiry, kept in memory: a restart forgets them, which only makes
// a device ask for a new one.
class Challenges
{
public:
    explicit Challenges(ServiceContext &context);

    // {"challenge", "expiresAt"}
    Json issue();
    // Takes the challenge out; CHALLENGE_EXPIRED when it is unknown, used or expired.
    void consume(const QString &challenge);

private:
    void purgeExpired();

    ServiceContext &m_context;
    QHash<QString, qint64> m_open;
};

} // namespace norvi::server
