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
    // Shown by the desktop's start-up settings; the name when empty.
    QString displayName;
};

} // namespace norvi
