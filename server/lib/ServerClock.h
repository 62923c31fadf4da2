#pragma once

#include <QtGlobal>

namespace norvi::server {

// The service's time: the real UTC time moved forward by an offset that the control API can
// grow, so tests make challenges, tokens and requests expire without waiting.
class ServerClock
{
public:
    qint64 nowMs() const;
    qint64 offsetMs() const { return m_offsetMs; }
    void setOffsetMs(qint64 offsetMs) { m_offsetMs = offsetMs; }
    void advance(qint64 ms) { m_offsetMs += ms; }

private:
    qint64 m_offsetMs = 0;
};

} // namespace norvi::server
