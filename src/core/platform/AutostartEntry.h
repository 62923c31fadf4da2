#pragma once

#include <QString>
#include <QStringList>

namespace norvi {

// What starts with the system for the current user: an entry under this name that runs the
// program's resolved executable with the arguments.
struct AutostartEntry
{
    QString name;
    QString executable;
    QStringList arguments;
};

} // namespace norvi
