#pragma once

#include "api/Models.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace norvi {

// A trusted contact's request for help with their recovery, confirmed here with the check code
// they read out on the phone, or declined. Confirming asks the platform to verify the user first;
// declining does not. A failure leaves the page open with its sentence; success closes it.
//
// The view follows closeRequested() (pop the page) and calls detach() once the page is gone;
// a decision still on its way then changes nothing and shows nothing.
class AssistViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // The AssistRequest in a QVariant, as the overview hands it over.
    Q_PROPERTY(QVariant request READ requestVariant WRITE setRequestVariant NOTIFY requestChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY requestChanged)
    Q_PROPERTY(QString handle READ handle NOTIFY requestChanged)
    // This user has already answered: the page shows only that.
    Q_PROPERTY(bool answered READ answered NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY textsChanged)
    // Digits only, at most six; anything else typed is dropped.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY stateChanged)
    Q_PROPERTY(norvi::AssistViewModel::Phase phase READ phase NOTIFY stateChanged)
    // The last failure's sentence; empty when there is none.
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)

public:
    enum class Phase
    {
        // The code is being typed; both decisions are possible.
        Idle,
        // A decision (with its verification) is on its way; the controls are inert.
        Sending,
        // The decision went through: the page is closing.
        Done,
        // The page is gone (detach()).
        Closed
    };
    Q_ENUM(Phase)

    static constexpr int kCodeLength = 6;

    explicit AssistViewModel(QObject *parent = nullptr);

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    QVariant requestVariant() const;
    void setRequestVariant(const QVariant &value);
    void setRequest(const AssistRequest &request);
    const std::optional<AssistRequest> &request() const { return m_request; }
    DialogHost *dialogHost() const { return m_dialogHost; }
    void setDialogHost(DialogHost *host);
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }

    QString displayName() const { return m_request ? m_request->displayName : QString(); }
    QString handle() const { return m_request ? m_request->handle : QString(); }
    bool answered() const { return m_request && m_request->answered; }
    QString title() const;
    QString progressText() const;
    QString code() const { return m_code; }
    void setCode(const QString &typed);
    bool canConfirm() const { return m_phase == Phase::Idle && m_code.size() == kCodeLength && !answered(); }
    Phase phase() const { return m_phase; }
    QString errorText() const;

    // Confirm with the code typed (the button, or Enter in the field); ignored until six digits.
    Q_INVOKABLE void approve();
    Q_INVOKABLE void decline();
    // The page is gone.
    Q_INVOKABLE void detach();

    QCoro::Task<> approveAsync();
    QCoro::Task<> declineAsync();

Q_SIGNALS:
    void sessionChanged();
    void requestChanged();
    void textsChanged();
    void codeChanged();
    void stateChanged();
    void dialogHostChanged();
    // The page should go now; at most once.
    void closeRequested();

private:
    QCoro::Task<> decide(bool approve);
    void setPhase(Phase phase);
    void fail(std::exception_ptr error);
    Prompter *prompter() const;

    QPointer<IdSession> m_session;
    std::optional<AssistRequest> m_request;
    QPointer<DialogHost> m_dialogHost;
    QPointer<Prompter> m_prompter;
    QString m_code;
    Phase m_phase = Phase::Idle;
    std::exception_ptr m_error;
};

} // namespace norvi
