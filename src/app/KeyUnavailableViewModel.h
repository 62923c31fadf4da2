#pragma once

#include "state/IdSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The home view for a computer whose identity is stored but cannot be opened this run, because
// the keyring that holds its key is locked or does not answer. It never offers to enroll again:
// that would replace the identity that is still there. The session retries by itself; the view
// lets the user ask for a try at once.
class KeyUnavailableViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The session whose identity is out of reach; the creator hands it in.
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY changed REQUIRED)
    Q_PROPERTY(norvi::KeyUnavailableViewModel::State state READ state NOTIFY changed)
    // state == trying, for the button's spinner.
    Q_PROPERTY(bool trying READ trying NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)

public:
    enum class State
    {
        waiting, // for the keyring, or for the user to try again
        trying,  // a try is running
    };
    Q_ENUM(State)

    explicit KeyUnavailableViewModel(QObject *parent = nullptr);

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    State state() const;
    bool trying() const { return state() == State::trying; }
    QString title() const;
    QString explanation() const;
    QString retryLabel() const;

    // Tries to open the identity again; does nothing while a try runs.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    QPointer<IdSession> m_session;
    QMetaObject::Connection m_sessionChanged;
};

} // namespace norvi
