#pragma once

#include "api/ModelsSecurity.h"

#include <QString>

namespace norvi {

// How an event of the activity history is shown: its icon and its title in the current language.
// The type is matched exactly; a type this version does not know shows as itself.
struct EventInfo
{
    QString icon;
    QString title;

    static EventInfo of(const ActivityEvent &event);
};

} // namespace norvi
