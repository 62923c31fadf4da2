#pragma once

#include <QObject>

namespace norvi {

// Word from the system that the computer goes to sleep and wakes up. One wake may be reported
// more than once (by several backends, or twice by one); listeners collapse them.
class PowerEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Listeners have done what had to happen before sleep (the connection closed); a backend
    // that holds the sleep back for them lets it go now. It lets it go on its own after a
    // short while in any case.
    virtual void readyToSleep() {}

Q_SIGNALS:
    void aboutToSleep();
    void resumed();
};

} // namespace norvi
