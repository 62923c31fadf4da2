#pragma once

#include "Json.h"

#include <QString>

#include <optional>

namespace norvi {
class RandomSource;
}

namespace norvi::server {

class Database;
class ServerClock;

// The account's history, newest first, with cursor paging.
class Activity
{
public:
    struct Entry
    {
        QString type;
        bool suspicious = false;
        QString actor;
        QString ip;
        QString location;
        Json meta = Json::object();
    };

    Activity(Database &db, ServerClock &clock, RandomSource &random);

    void record(const QString &accountId, const Entry &entry);
    // One page older than the cursor (the newest page without one) and the cursor of the next
    // older page, or null on the last page. A cursor that is not a positive number is refused.
    Json page(const QString &accountId, const std::optional<QString> &before, int limit);
    qint64 suspiciousSince(const QString &accountId, qint64 sinceMs);
    qint64 countSince(const QString &accountId, const QString &type, qint64 sinceMs);

private:
    Database &m_db;
    ServerClock &m_clock;
    RandomSource &m_random;
};

} // namespace norvi::server
