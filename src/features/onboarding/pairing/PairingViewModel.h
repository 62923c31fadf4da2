#pragma once

#include "api/ModelsAccount.h"
#include "kit/SystemClipboardReader.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvi {

// The pairing page: a one-time code from the web account, typed or pasted, claimed with the
// service. A claim that succeeds enrolls this device and the session turns signed in; a failure
// keeps the code in the field so it can be corrected or replaced.
//
// A code that came with a link may be anyone's: any web page can open one with the code of its
// own account. Such a code is marked, and before it is claimed the service names the account it
// joins and the user confirms it (Entering -> LookingUp -> Confirming -> Claiming). A code the
// user typed or pasted is claimed at once.
class PairingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The session that claims the code; the creator hands it in.
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // The field's text as shown ("ABCD-EFGH"); paste replaces it.
    Q_PROPERTY(QString codeText READ codeText WRITE setCodeText NOTIFY changed)
    // The code as it is sent: the field's text normalised.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(bool complete READ complete NOTIFY changed)
    Q_PROPERTY(norvi::PairingViewModel::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The code in the field is the one a link brought; it is claimed only after the account it
    // joins was shown and confirmed.
    Q_PROPERTY(bool fromLink READ fromLink NOTIFY changed)
    // The sentence that marks a code from a link; empty otherwise.
    Q_PROPERTY(QString linkNotice READ linkNotice NOTIFY changed)
    // The account the looked-up code joins, as the service names it; empty unless Confirming.
    Q_PROPERTY(QString accountHandle READ accountHandle NOTIFY changed)
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    // The sentence for the last failure, in the current language; empty unless Failed.
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    enum class Phase
    {
        Entering,
        // The service is asked which account a code from a link belongs to.
        LookingUp,
        // The account is shown; the code is claimed only on the user's word.
        Confirming,
        Claiming,
        Failed,
        // The device is in the account; the onboarding pages are about to close.
        Joined
    };
    Q_ENUM(Phase)

    using Claimer = std::function<QCoro::Task<>(QString code)>;
    using Lookup = std::function<QCoro::Task<PairingAccount>(QString code)>;

    explicit PairingViewModel(QObject *parent = nullptr);
    ~PairingViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // Replaces the system clipboard (tests); it must outlive the model.
    void setClipboard(ClipboardReader *clipboard);
    // Replaces what the session would do (tests).
    void setClaimer(Claimer claimer) { m_claimer = std::move(claimer); }
    void setLookup(Lookup lookup) { m_lookup = std::move(lookup); }

    QString codeText() const { return m_codeText; }
    void setCodeText(const QString &text);
    QString code() const;
    bool complete() const;
    Phase phase() const { return m_phase; }
    bool busy() const { return m_phase == Phase::Claiming || m_phase == Phase::LookingUp; }
    bool fromLink() const;
    QString linkNotice() const;
    QString accountHandle() const { return m_phase == Phase::Confirming ? m_account.handle : QString(); }
    QString accountName() const { return m_phase == Phase::Confirming ? m_account.displayName : QString(); }
    QString error() const;

    // Fills the field with the code found on the clipboard and clears the error; a clipboard
    // without a code changes nothing. It never submits.
    Q_INVOKABLE void paste();
    // The same with a code or pairing link the user handed over.
    Q_INVOKABLE void fill(const QString &text);
    // The code of a link the program was opened with: filled in and marked, and confirmed before
    // it is claimed. It is never sent on its own, not even to be looked up.
    Q_INVOKABLE void fillFromLink(const QString &code);
    // A typed code is claimed; a code from a link is looked up first (then Confirming). Does
    // nothing while a call runs or when the code is not complete.
    Q_INVOKABLE void submit();
    // The same, ending when the call has ended; it never fails.
    QCoro::Task<> submitAsync();
    // The account shown is the user's: its code is claimed.
    Q_INVOKABLE void confirm();
    QCoro::Task<> confirmAsync();
    // The account shown is not the user's: the link's code is dropped from the field.
    Q_INVOKABLE void reject();

Q_SIGNALS:
    void sessionChanged();
    void changed();

private:
    enum class Failure
    {
        ServiceCode,
        // The code is spent or unknown: the page's own text, which says how long a code lives.
        CodeExpired,
        // This computer cannot keep a key right now; the code was not sent.
        Storage
    };

    QPointer<IdSession> m_session;
    SystemClipboardReader m_systemClipboard;
    ClipboardReader *m_clipboard;
    QCoro::Task<> claim(QString code);
    QCoro::Task<> lookUp(QString code);
    void fail(const std::exception_ptr &failure, const char *step);

    Claimer m_claimer;
    Lookup m_lookup;
    QString m_codeText;
    // The normalised code the last link brought; the mark stays while the field holds it.
    QString m_linkCode;
    // The account the service named, and the code it was named for: the one confirm claims.
    PairingAccount m_account;
    QString m_confirmedCode;
    Phase m_phase = Phase::Entering;
    Failure m_failure = Failure::ServiceCode;
    QString m_failureCode;
};

} // namespace norvi
