#pragma once

#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The home view for a computer enrolled with another Norvi ID service than the one the settings
// name now. Nothing is signed for the configured service; the user either goes back to the
// enrolled one (written back to the settings) or signs this computer out of its account.
class OtherServiceViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY changed REQUIRED)
    // The window's dialog host, for the question before signing out; a prompter from C++ wins.
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY changed)
    Q_PROPERTY(norvi::OtherServiceViewModel::State state READ state NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString goBackLabel READ goBackLabel NOTIFY changed)
    Q_PROPERTY(QString signOutLabel READ signOutLabel NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)

public:
    enum class State
    {
        Choosing,   // the two choices are offered
        GoingBack,  // the enrolled service is being written back and the identity loaded again
        SigningOut, // the device is being removed from its account
        Failed,     // going back did not work; both choices are offered again
    };
    Q_ENUM(State)

    explicit OtherServiceViewModel(QObject *parent = nullptr);

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    DialogHost *dialogHost() const { return m_dialogHost; }
    void setDialogHost(DialogHost *host);
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }
    State state() const { return m_state; }
    bool busy() const { return m_state == State::GoingBack || m_state == State::SigningOut; }
    QString title() const;
    QString explanation() const;
    QString goBackLabel() const;
    QString signOutLabel() const;
    QString failureText() const;

    Q_INVOKABLE void goBack();
    Q_INVOKABLE void signOut();
    QCoro::Task<> goBackAsync();
    // Asks first, as the account tab does: this service cannot say whether the account has
    // another device, so the question says what signing out costs if it has none.
    QCoro::Task<> signOutAsync();

Q_SIGNALS:
    void changed();

private:
    void setState(State state);

    QPointer<IdSession> m_session;
    QPointer<DialogHost> m_dialogHost;
    QPointer<Prompter> m_prompter;
    QMetaObject::Connection m_sessionChanged;
    State m_state = State::Choosing;
};

} // namespace norvi
