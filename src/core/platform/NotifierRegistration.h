#pragma once

#include <QString>

namespace norvi {

// How the program introduces itself to the notification service. Desktops use what they know:
// the Windows toast system the identity and activation GUID, the freedesktop servers the name.
struct NotifierRegistration
{
    QString appName;
    QString appId;
    QString activatorGuid;
    QString channelName;
    QString channelDescription;
};

} // namespace norvi
