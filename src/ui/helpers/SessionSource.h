#pragma once

#include "state/UnlockVerdict.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// What the signed-in pages need from the session: its data revision (raised whenever account
// data may have changed), its change notifications, and the unlock for sensitive actions. The
// session implements it, or an adapter over the session does; tests use a fake.
class SessionSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("implemented by the session")
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    using QObject::QObject;

    virtual int revision() const = 0;
    // Asks the user to confirm one sensitive action on this computer (IdSession::unlock). reason
    // is the text of the system's sign-in prompt.
    virtual QCoro::Task<UnlockVerdict> unlock(QString reason) = 0;

Q_SIGNALS:
    // Any change of the session, whether or not the revision moved.
    void changed();
};

} // namespace norvi
