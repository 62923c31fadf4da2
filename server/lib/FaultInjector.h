#pragma once

#include "Json.h"

#include <QList>
#include <QString>

namespace norvi::server {

// Faults that the control API arms for tests of the client: slow answers, chosen error answers,
// requests that never get an answer head, and answers whose body stops after the head. Faults apply to the
// API under /api/v1 only, never to the control API or the websocket upgrade; path prefixes are relative to
// /api/v1.
class FaultInjector
{
public:
    struct Forced
    {
        int status = 500;
        QString code;
        QString message;
        QString pathPrefix;
        int remaining = 1; // -1: until cleared
    };

    struct Decision
    {
        bool stall = false;
        // The answer is made, its head and the first half of its body are sent, then nothing.
        bool stallBody = false;
        std::optional<Forced> forced;
        qint64 delayMs = 0;
    };

    // What to do with the next request; consumes one use of the matching faults.
    Decision next(const QString &apiPath);

    void setDelay(qint64 delayMs, int count, const QString &pathPrefix);
    void addForced(Forced forced);
    void addStall(int count, const QString &pathPrefix);
    void addBodyStall(int count, const QString &pathPrefix);
    void clear();
    bool isEmpty() const;
    Json describe() const;

private:
    struct Counted
    {
        QString pathPrefix;
        int remaining = 0;
        qint64 delayMs = 0;
    };
    static bool matches(const QString &prefix, const QString &apiPath);
    // Consumes one use of the first matching entry; false when none matches.
    static bool take(QList<Counted> &list, const QString &apiPath);

    std::optional<Counted> m_delay;
    QList<Forced> m_forced;
    QList<Counted> m_stalls;
    QList<Counted> m_bodyStalls;
};

} // namespace norvi::server
