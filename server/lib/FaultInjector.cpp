#include "FaultInjector.h"

namespace norvi::server {

bool FaultInjector::matches(const QString &prefix, const QString &apiPath)
{
    return prefix.isEmpty() || apiPath.startsWith(prefix);
}

FaultInjector::Decision FaultInjector::next(const QString &apiPath)
{
    Decision decision;
    for (qsizetype i = 0; i < m_stalls.size(); ++i) {
        if (!matches(m_stalls[i].pathPrefix, apiPath))
            continue;
        decision.stall = true;
        if (m_stalls[i].remaining > 0 && --m_stalls[i].remaining == 0)
            m_stalls.removeAt(i);
        return decision;
    }
    for (qsizetype i = 0; i < m_forced.size(); ++i) {
        if (!matches(m_forced[i].pathPrefix, apiPath))
            continue;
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

void FaultInjector::clear()
{
    m_delay.reset();
    m_forced.clear();
    m_stalls.clear();
}

bool FaultInjector::isEmpty() const
{
    return !m_delay && m_forced.isEmpty() && m_stalls.isEmpty();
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
    return out;
}

} // namespace norvi::server
