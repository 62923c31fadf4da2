/*
 * Writes the events of an account to the activity table and reads them back as pages or counts.
 * record stamps each entry with a random id and the server clock's time, while the database
 * supplies seq. Paging goes by seq, so entries with the same time still have a fixed order; the
 * two count methods go by time.
 */
#include "Activity.h"

#include "ApiError.h"
#include "Database.h"
#include "Secrets.h"
#include "ServerClock.h"

namespace norvi::server {

namespace {
// Stores a missing actor, ip or location as NULL, not as an empty text.
QVariant nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}
} // namespace

Activity::Activity(Database &db, ServerClock &clock, RandomSource &random)
    : m_db(db)
    , m_clock(clock)
    , m_random(random)
{}

void Activity::record(const QString &accountId, const Entry &entry)
{
    m_db.exec(
        QStringLiteral("INSERT INTO activity(id, account_id, type, at, suspicious, actor, ip, location, meta)"
                       " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {secrets::randomId(m_random, "e_"), accountId, entry.type, m_clock.nowMs(), entry.suspicious ? 1 : 0,
         nullIfEmpty(entry.actor), nullIfEmpty(entry.ip), nullIfEmpty(entry.location),
         fromStd(entry.meta.dump())});
}

Json Activity::page(const QString &accountId, const std::optional<QString> &before, int limit)
{
    // Without a cursor the bound is the largest qint64, so one query serves the newest page and
    // the older ones.
    qint64 cursor = std::numeric_limits<qint64>::max();
    if (before) {
        bool ok = false;
        cursor = before->toLongLong(&ok);
        if (!ok || cursor <= 0)
            throw ApiError::validation("before", "not a cursor of this history");
    }
    // Asks for one row more than the page holds, to learn whether an older page exists.
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT seq, id, type, at, suspicious, actor, ip, location, meta"
                                 " FROM activity WHERE account_id = ? AND seq < ?"
                                 " ORDER BY seq DESC LIMIT ?"),
                  {accountId, cursor, limit + 1});
    Json items = Json::array();
    qint64 lastSeq = 0;
    bool more = false;
    while (query.next()) {
        // With a limit of 30, a 31st row sets more and is dropped. lastSeq stays at the 30th, and
        // the next page takes rows below it, so the dropped row comes first there.
        if (int(items.size()) == limit) {
            more = true;
            break;
        }
        lastSeq = field(query, "seq").toLongLong();
        // The false argument turns off parse exceptions; damaged text gives a discarded value,
        // which is no object and so becomes {}.
        Json meta = Json::parse(field(query, "meta").toString().toStdString(), nullptr, false);
        if (!meta.is_object())
            meta = Json::object();
        items.push_back({{"id", toStd(field(query, "id").toString())},
                         {"type", toStd(field(query, "type").toString())},
                         {"at", toStd(isoTime(field(query, "at").toLongLong()))},
                         {"suspicious", field(query, "suspicious").toInt() != 0},
                         {"actor", textOrNull(field(query, "actor"))},
                         {"ip", textOrNull(field(query, "ip"))},
                         {"location", textOrNull(field(query, "location"))},
                         {"meta", meta}});
    }
    Json next = more ? Json(toStd(QString::number(lastSeq))) : Json(nullptr);
    return Json{{"items", items}, {"next", next}};
}

qint64 Activity::suspiciousSince(const QString &accountId, qint64 sinceMs)
{
    // The bound is inclusive: an event exactly at sinceMs counts.
    return m_db.count(QStringLiteral("SELECT COUNT(*) FROM activity WHERE account_id = ? AND suspicious = 1"
                                     " AND at >= ?"),
                      {accountId, sinceMs});
}

qint64 Activity::countSince(const QString &accountId, const QString &type, qint64 sinceMs)
{
    return m_db.count(
        QStringLiteral("SELECT COUNT(*) FROM activity WHERE account_id = ? AND type = ? AND at >= ?"),
        {accountId, type, sinceMs});
}

} // namespace norvi::server
