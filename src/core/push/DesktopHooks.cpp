/*
 * Passes the window's close request, tray clicks and menu keys on to the BackgroundService, which
 * is also the parent and so deletes this object with itself.
 */
#include "DesktopHooks.h"

#include "platform/TrayMenuEntry.h"
#include "push/BackgroundService.h"
#include "system/AppSettings.h"

namespace norvi {

DesktopHooks::DesktopHooks(BackgroundService &service)
    : QObject(&service)
    , m_service(service)
{}

void DesktopHooks::onCloseRequested()
{
    // Read at each close, so a changed setting counts from the next one.
    if (m_service.m_services.settings->instantRequests())
        m_service.closeToBackground();
    else
        m_service.exit();
}

void DesktopHooks::onTrayClicked()
{
    m_service.detach(m_service.bringToFront(), "bring to front");
}

// A key that matches none of the three does nothing.
void DesktopHooks::onMenuTriggered(const QString &key)
{
    if (key == QLatin1String(trayMenu::openKey))
        m_service.detach(m_service.bringToFront(), "bring to front");
    else if (key == QLatin1String(trayMenu::reconnectKey))
        m_service.reconnectNow();
    else if (key == QLatin1String(trayMenu::exitKey))
        m_service.exit();
}

} // namespace norvi
