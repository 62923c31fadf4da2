#pragma once

#include "platform/TrayMenuEntry.h"

#include <QObject>

namespace norvi {

// The icon in the system tray. Setters return false when the platform refused; none throws.
// show() is a wish: with no tray host the icon waits and appears when a host shows up.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool setIcon(const QString &path) = 0;
    virtual bool setToolTip(const QString &text) = 0;
    virtual bool setMenu(const QList<TrayMenuEntry> &entries) = 0;
    virtual bool show() = 0;
    // Takes the icon off the tray and stops waiting for a host.
    virtual void remove() = 0;
    // The icon is on a tray host right now, as far as the desktop can tell at the moment of the
    // call: false while show() still waits for a host, and false once the host has gone.
    virtual bool isShown() const = 0;

Q_SIGNALS:
    // A left click on the icon (the right button opens the menu by itself).
    void clicked();
    void menuTriggered(const QString &key);
    void shownChanged(bool shown);
};

} // namespace norvi
