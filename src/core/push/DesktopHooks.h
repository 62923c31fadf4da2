#pragma once

#include <QObject>
#include <QString>

namespace norvi {

class BackgroundService;

// The one listener of the window and the tray. Closing the window keeps the program running when
// the setting instantRequests is on (hidden to the tray, or minimised when no tray host holds the
// icon) and exits otherwise; a left click on the tray icon and the menu's
// "open" bring the window to the front; the menu's "exit" exits. The right button opens the menu
// by itself, and releasing a button does nothing.
class DesktopHooks : public QObject
{
    Q_OBJECT
public:
    explicit DesktopHooks(BackgroundService &service);

    void onCloseRequested();
    void onTrayClicked();
    void onMenuTriggered(const QString &key);

private:
    BackgroundService &m_service;
};

} // namespace norvi
