#pragma once

#include "state/IdSession.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The session as the onboarding views see it, for QML as the singleton OnbSession. The window's
// root hands the session in (OnbSession.session); the onboarding pages pass it on to their view
// models from here. Without one the views show a device with no account. closeRequested() is
// what makes the pushed onboarding pages go: it comes after a change notification that finds the
// session signed in, from the event loop, never inside the notification itself.
class OnbSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool removedRemotely READ removedRemotely NOTIFY changed)
    Q_PROPERTY(bool contactRecoveryPending READ contactRecoveryPending NOTIFY changed)

public:
    explicit OnbSession(QObject *parent = nullptr);
    ~OnbSession() override;
    static OnbSession *create(QQmlEngine *, QJSEngine *) { return new OnbSession; }

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);

    bool signedIn() const;
    bool removedRemotely() const;
    bool contactRecoveryPending() const;

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void closeRequested();

private:
    void onSessionChanged();

    QPointer<IdSession> m_session;
    QMetaObject::Connection m_connection;
    bool m_closeQueued = false;
};

} // namespace norvi
