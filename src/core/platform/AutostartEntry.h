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
    // The icon's name in the icon theme, where the entry can carry one; none when empty.
    QString icon;
    // Names earlier versions used for the same entry; turning the entry on or off removes those,
    // so an old entry never starts the program a second time.
    QStringList formerNames;
};

} // namespace norvi
