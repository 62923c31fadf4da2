#pragma once

#include <QString>

namespace norvi {

// How the program introduces itself to the notification service. Desktops use what they know:
// the Windows toast system the identity and activation GUID, the freedesktop servers the name and
// the desktop entry.
struct NotifierRegistration
{
    QString appName;
    QString appId;
    QString activatorGuid;
    QString channelName;
    QString channelDescription;
    // The freedesktop servers group and theme notifications by the installed desktop entry
    // (the application id, without ".desktop"); it also names the icon.
    QString desktopEntry;
};

} // namespace norvi
