#pragma once

#include "platform/Notification.h"
#include "platform/NotifierRegistration.h"

#include <QObject>

#include <QCoroTask>

namespace norvi {

// Desktop notifications. Nothing here throws: every failure of the platform comes back as false.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when notifications can be posted from now on (the service itself may start later).
    virtual QCoro::Task<bool> initialize(NotifierRegistration registration) = 0;
    // Posts the notification, replacing the one shown under the same id.
    virtual QCoro::Task<bool> show(Notification notification) = 0;
    // Withdraws the notification with this id; an id that is not shown is no failure.
    virtual QCoro::Task<bool> cancel(int id) = 0;
    virtual QCoro::Task<bool> cancelAll() = 0;

Q_SIGNALS:
    // The user clicked a notification of ours; payload is the one it was shown with. The token,
    // when the notification server gave one, lets the window come forward on Wayland.
    void activated(const QString &payload, const QString &activationToken);
};

} // namespace norvi
