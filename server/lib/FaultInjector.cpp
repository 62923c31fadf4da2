/*
 * Holds the armed faults in memory and decides, for one request path at a time, which of them
 * apply. The setters arm faults, next() uses them up as requests come in, clear() disarms them,
 * and describe() reports what is left without consuming anything. A stall outranks the other
 * kinds, while a body stall, a forced answer and a delay can all meet in one decision.
 */
#include "FaultInjector.h"

namespace norvi::server {

// Compares plain text, not path segments: "/sec" matches "/security", and an empty prefix matches
// every path.
bool FaultInjector::matches(const QString &prefix, const QString &apiPath)
{
    return prefix.isEmpty() || apiPath.startsWith(prefix);
}

bool FaultInjector::take(QList<Counted> &list, const QString &apiPath)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!matches(list[i].pathPrefix, apiPath))
            continue;
        // A count of 2 drops to 1 on the first match and the entry goes on the second. A count of
        // zero or less is not counted down, so that entry stays until clear().
        if (list[i].remaining > 0 && --list[i].remaining == 0)
            list.removeAt(i);
        return true;
    }
    return false;
}

FaultInjector::Decision FaultInjector::next(const QString &apiPath)
{
    Decision decision;
    if (take(m_stalls, apiPath)) {
        // Returning here keeps the uses of the other faults for later requests, as this one gets
        // no answer they could change.
        decision.stall = true;
        return decision;
    }
    decision.stallBody = take(m_bodyStalls, apiPath);
    for (qsizetype i = 0; i < m_forced.size(); ++i) {
        if (!matches(m_forced[i].pathPrefix, apiPath))
            continue;
        // Copied before the countdown, because removeAt() may drop the entry.
        decision.forced = m_forced[i];
        if (m_forced[i].remaining > 0 && --m_forced[i].remaining == 0)
            m_forced.removeAt(i);
        break;
    }
    if (m_delay && matches(m_delay->pathPrefix, apiPath)) {
        decision.delayMs = m_delay->delayMs;
        if (m_delay->remaining > 0 && --m_delay->remaining == 0)
            m_delay.reset();
    }
    return decision;
}

void FaultInjector::setDelay(qint64 delayMs, int count, const QString &pathPrefix)
{
    // Zero or less disarms. There is a single delay slot, so a new delay replaces the old one,
    // while forced answers and stalls queue up.
    if (delayMs <= 0) {
        m_delay.reset();
        return;
    }
    m_delay = Counted{pathPrefix, count, delayMs};
}

void FaultInjector::addForced(Forced forced)
{
    m_forced.append(std::move(forced));
}

void FaultInjector::addStall(int count, const QString &pathPrefix)
{
    m_stalls.append(Counted{pathPrefix, count, 0});
}

void FaultInjector::addBodyStall(int count, const QString &pathPrefix)
{
    m_bodyStalls.append(Counted{pathPrefix, count, 0});
}

void FaultInjector::clear()
{
    m_delay.reset();
    m_forced.clear();
    m_stalls.clear();
    m_bodyStalls.clear();
}

bool FaultInjector::isEmpty() const
{
    return !m_delay && m_forced.isEmpty() && m_stalls.isEmpty() && m_bodyStalls.isEmpty();
}

Json FaultInjector::describe() const
{
    Json out = Json::object();
    if (m_delay) {
        out["delay"] = {{"ms", m_delay->delayMs},
                        {"remaining", m_delay->remaining},
                        {"path", toStd(m_delay->pathPrefix)}};
    } else {
        out["delay"] = nullptr;
    }
    Json forced = Json::array();
    for (const Forced &f : m_forced) {
        forced.push_back({{"status", f.status},
                          {"code", toStd(f.code)},
                          {"remaining", f.remaining},
                          {"path", toStd(f.pathPrefix)}});
    }
    out["forced"] = forced;
    Json stalls = Json::array();
    for (const Counted &s : m_stalls)
        stalls.push_back({{"remaining", s.remaining}, {"path", toStd(s.pathPrefix)}});
    out["stalls"] = stalls;
    Json bodyStalls = Json::array();
    for (const Counted &s : m_bodyStalls)
        bodyStalls.push_back({{"remaining", s.remaining}, {"path", toStd(s.pathPrefix)}});
    out["bodyStalls"] = bodyStalls;
    return out;
}

} // namespace norvi::server
