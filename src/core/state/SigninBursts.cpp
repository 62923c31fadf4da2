/*
 * Decides whether sign-in requests are coming in a flood and keeps a notice of the latest one.
 * Each observe() notes when new requests were made, replaces the waiting list, prunes old entries
 * and, during a flood, merges its requests into the notice, which is what the file holds. The
 * flood itself is worked out from the waiting list, the noted times and the clock at each call,
 * while the notice lasts until its own end time, watched by a timer. Setting the store path
 * replaces the notice in memory with the one loaded, so it belongs before the first observe().
 */
#include "SigninBursts.h"

#include "SessionLog.h"
#include "time/Clock.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace norvi {

namespace {

using Json = nlohmann::ordered_json;

// The file holds one flood: a few hundred ids at the very most.
constexpr qint64 maxFileBytes = 64 * 1024;
// Limits the ids kept in remember() and load(); a flood beyond it still moves the notice's end
// time on.
constexpr int maxIds = 500;
constexpr qint64 windowMs = std::chrono::milliseconds(SigninBursts::Window).count();
constexpr qint64 noticeMs = std::chrono::milliseconds(SigninBursts::NoticeFor).count();

} // namespace

SigninBursts::SigninBursts(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_expiry(clock.createTimer(this))
{
    m_expiry->setSingleShot(true);
    connect(m_expiry, &ClockTimer::timeout, this, [this] {
        // A long wait is armed in steps (see armExpiry); the notice may still have time left.
        armExpiry();
        // The count is 0 only once the end time is reached, so a step that leaves time over
        // signals nothing.
        if (noticeCount() == 0)
            Q_EMIT changed();
    });
}

void SigninBursts::setStorePath(const QString &path)
{
    m_storePath = path;
    load();
    armExpiry();
    Q_EMIT changed();
}

void SigninBursts::observe(const QList<Approval> &pending)
{
    const QDateTime now = m_clock.nowUtc();
    QList<Seen> waiting;
    for (const Approval &approval : pending) {
        // A request with no valid expiry counts as waiting, and one that expires exactly now does
        // not. An expired request noted earlier stays in m_made until it is older than the window,
        // so it still counts towards a flood.
        if (approval.expiresAt.isValid() && !(approval.expiresAt > now))
            continue;
        // The time first noted for an id is kept, so a request with no usable creation time does
        // not grow younger with each list.
        auto known = m_made.constFind(approval.id);
        if (known == m_made.cend()) {
            // The service's own time of the request; one "made" later than now is a clock fault
            // on its side and counts as now.
            const QDateTime made = approval.createdAt.isValid() && approval.createdAt.toUTC() <= now
                                       ? approval.createdAt.toUTC()
                                       : now;
            known = m_made.insert(approval.id, made);
        }
        waiting.append({approval.id, *known});
    }
    std::sort(waiting.begin(), waiting.end(),
              [](const Seen &a, const Seen &b) { return a.madeAt < b.madeAt; });

    const bool before = flooding();
    const int countBefore = floodCount();
    const int noticeBefore = noticeCount();
    const QStringList waitingBefore = this->waiting();
    m_waiting = std::move(waiting);
    prune(now);
    if (flooding()) {
        // Done before the comparison below, so that a notice it extends is seen as a change.
        remember(floodRequests());
        if (!before)
            qCInfo(lcSession) << "sign-in requests are coming in a flood:" << floodCount();
    }
    if (before != flooding() || countBefore != floodCount() || noticeBefore != noticeCount() ||
        waitingBefore != this->waiting())
        Q_EMIT changed();
}

void SigninBursts::clear()
{
    // The waiting list needs no check of its own: observe() notes each waiting id in m_made, and
    // prune() keeps it there.
    const bool had = !m_made.isEmpty() || !m_noticeIds.isEmpty();
    m_made.clear();
    m_waiting.clear();
    m_noticeIds.clear();
    m_noticeLast = QDateTime();
    m_expiry->stop();
    if (!m_storePath.isEmpty() && QFile::exists(m_storePath) && !QFile::remove(m_storePath))
        qCWarning(lcSession) << "the record of a sign-in flood could not be removed";
    if (had)
        Q_EMIT changed();
}

void SigninBursts::prune(const QDateTime &now)
{
    QSet<QString> waitingIds;
    for (const Seen &seen : std::as_const(m_waiting))
        waitingIds.insert(seen.id);
    for (auto it = m_made.begin(); it != m_made.end();) {
        // A waiting request stays however old it is. Otherwise the limit is exclusive: at 600000
        // ms an entry is kept, at 600001 ms it goes, the same edge as in floodRequests().
        if (!waitingIds.contains(it.key()) && it.value().msecsTo(now) > windowMs)
            it = m_made.erase(it);
        else
            ++it;
    }
}

QList<SigninBursts::Seen> SigninBursts::floodRequests() const
{
    const QDateTime now = m_clock.nowUtc();
    QSet<QString> waitingIds;
    for (const Seen &seen : m_waiting)
        waitingIds.insert(seen.id);
    QList<Seen> requests;
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
        // The age is tested again here because time passes between one prune() and the next
        // reading.
        if (waitingIds.contains(it.key()) || it.value().msecsTo(now) <= windowMs)
            requests.append({it.key(), it.value()});
    }
    // A QHash has no order, and floodMinutes() and remember() rely on the first entry being the
    // oldest.
    std::sort(requests.begin(), requests.end(),
              [](const Seen &a, const Seen &b) { return a.madeAt < b.madeAt; });
    return requests;
}

bool SigninBursts::flooding() const
{
    return m_waiting.size() > 1 || floodRequests().size() >= FloodSize;
}

int SigninBursts::floodCount() const
{
    // One or two recent requests may be on record without a flood; they read as 0 here.
    return flooding() ? int(floodRequests().size()) : 0;
}

int SigninBursts::floodMinutes() const
{
    const QList<Seen> requests = floodRequests();
    if (requests.isEmpty())
        return 0;
    const qint64 spanMs = requests.constFirst().madeAt.msecsTo(requests.constLast().madeAt);
    // Adding 59999 before the division rounds up: a span of 61000 ms gives 120999 / 60000, so 2
    // minutes. Requests made at the same moment give 0, which is raised to 1.
    return int(std::max<qint64>(1, (spanMs + 59'999) / 60'000));
}

QStringList SigninBursts::waiting() const
{
    QStringList ids;
    for (const Seen &seen : m_waiting)
        ids.append(seen.id);
    return ids;
}

void SigninBursts::remember(const QList<Seen> &flood)
{
    if (flood.isEmpty())
        return;
    // A flood continues the noticed one if its oldest request was made at most ten minutes after
    // the last one noticed, or if they share an id. With the last at 12:00, a flood from 12:08
    // joins and one from 12:11 with no shared id starts anew.
    bool joins = !m_noticeIds.isEmpty() && m_noticeLast.isValid() &&
                 m_noticeLast.msecsTo(flood.constFirst().madeAt) <= windowMs;
    for (const Seen &seen : flood)
        joins = joins || m_noticeIds.contains(seen.id);
    if (!joins) {
        // A flood long after the last one is a flood of its own.
        m_noticeIds.clear();
        m_noticeLast = QDateTime();
    }
    const qsizetype sizeBefore = m_noticeIds.size();
    const QDateTime lastBefore = m_noticeLast;
    for (const Seen &seen : flood) {
        if (m_noticeIds.size() < maxIds)
            m_noticeIds.insert(seen.id);
        if (!m_noticeLast.isValid() || seen.madeAt > m_noticeLast)
            m_noticeLast = seen.madeAt;
    }
    // observe() comes here on every list during a flood, so the timer and the file are touched
    // only when the notice has changed.
    if (m_noticeIds.size() != sizeBefore || m_noticeLast != lastBefore || !joins) {
        armExpiry();
        save();
    }
}

int SigninBursts::noticeCount() const
{
    const QDateTime until = noticeUntil();
    // The ids stay in memory after the day is over; this comparison is what stops them from being
    // counted.
    return until.isValid() && m_clock.nowUtc() < until ? int(m_noticeIds.size()) : 0;
}

QDateTime SigninBursts::noticeUntil() const
{
    return m_noticeIds.isEmpty() || !m_noticeLast.isValid() ? QDateTime() : m_noticeLast.addMSecs(noticeMs);
}

void SigninBursts::armExpiry()
{
    m_expiry->stop();
    const QDateTime until = noticeUntil();
    if (!until.isValid())
        return;
    // With 90 minutes left, the first step takes an hour and the timeout handler then arms the
    // other 30 minutes.
    const qint64 left = m_clock.nowUtc().msecsTo(until);
    if (left <= 0)
        return;
    // Timers count intervals on the local clock; an hour at most per step keeps a day's wait close
    // to the service's time when either clock is set meanwhile.
    m_expiry->start(std::chrono::milliseconds(std::min<qint64>(left, 3'600'000)));
}

void SigninBursts::load()
{
    m_noticeIds.clear();
    m_noticeLast = QDateTime();
    if (m_storePath.isEmpty())
        return;
    QFile file(m_storePath);
    if (!file.exists())
        return;
    // The size is checked before reading, so an oversized file is never taken into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) {
        qCWarning(lcSession) << "the record of the last sign-in flood cannot be read; it is left as it is";
        return;
    }
    const QByteArray bytes = file.readAll();
    const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // Presence is tested before each member is read, as operator[] on a const Json requires the
    // key to exist.
    if (!root.is_object() || !root.contains("last") || !root["last"].is_string() || !root.contains("ids") ||
        !root["ids"].is_array()) {
        qCWarning(lcSession) << "the record of the last sign-in flood is not one; it is left as it is";
        return;
    }
    const QDateTime last =
        QDateTime::fromString(QString::fromStdString(root["last"].get<std::string>()), Qt::ISODateWithMs);
    // Nothing has been assigned yet, so a bad date leaves the notice empty instead of half loaded.
    if (!last.isValid())
        return;
    QSet<QString> ids;
    for (const Json &id : root["ids"]) {
        if (id.is_string() && ids.size() < maxIds)
            ids.insert(QString::fromStdString(id.get<std::string>()));
    }
    m_noticeIds = std::move(ids);
    m_noticeLast = last.toUTC();
}

void SigninBursts::save() const
{
    if (m_storePath.isEmpty())
        return;
    QStringList ids(m_noticeIds.cbegin(), m_noticeIds.cend());
    // A QSet has no fixed order; sorting gives the same ids the same text each time.
    ids.sort();
    Json root = Json::object();
    root["last"] = m_noticeLast.toUTC().toString(Qt::ISODateWithMs).toStdString();
    // Not read back: load() goes by the ids themselves.
    root["count"] = ids.size();
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    root["ids"] = std::move(list);
    const QByteArray text = QByteArray::fromStdString(root.dump(2));
    // QSaveFile replaces the target only on commit(), so a failed write leaves the earlier record
    // in place. The owner-only permissions are set before any text is written, and the chain below
    // stops at the first step that fails.
    QSaveFile file(m_storePath);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(text) == text.size() && file.commit();
    if (!written)
        qCWarning(lcSession) << "the record of a sign-in flood could not be written:" << file.errorString();
}

} // namespace norvi
