/*
 * Adds the offset at each read, so a changed offset shows immediately.
 */
#include "ServerClock.h"

#include <QDateTime>

namespace norvi::server {

qint64 ServerClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_offsetMs;
}

} // namespace norvi::server
