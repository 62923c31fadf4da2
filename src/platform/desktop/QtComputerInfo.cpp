/*
 * Asks Qt for the machine's host name and trims surrounding whitespace.
 */
#include "QtComputerInfo.h"

#include <QSysInfo>

namespace norvi {

QString QtComputerInfo::computerName() const
{
    return QSysInfo::machineHostName().trimmed();
}

} // namespace norvi
