#pragma once

#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvi {

class ClipboardReader;

// The pairing page: a one-time code from the web account, typed or pasted, claimed with the
// service. A claim that succeeds enrolls this device and the session turns signed in; a failure
// keeps the code in the field so it can be corrected or replaced.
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
    // The sentence for the last failure, in the current language; empty unless Failed.
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    enum class Phase
    {
        Entering,
        Claiming,
        Failed,
        // The device is in the account; the onboarding pages are about to close.
        Joined
    };
    Q_ENUM(Phase)

    using Claimer = std::function<QCoro::Task<>(QString code)>;

    explicit PairingViewModel(QObject *parent = nullptr);
    ~PairingViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // Replaces the system clipboard (tests); it must outlive the model.
    void setClipboard(ClipboardReader *clipboard);
    // Replaces what the session would do (tests).
    void setClaimer(Claimer claimer) { m_claimer = std::move(claimer); }

    QString codeText() const { return m_codeText; }
    void setCodeText(const QString &text);
    QString code() const;
    bool complete() const;
    Phase phase() const { return m_phase; }
    bool busy() const { return m_phase == Phase::Claiming; }
    QString error() const;

    // Fills the field with the code found on the clipboard and clears the error; a clipboard
    // without a code changes nothing. It never submits.
    Q_INVOKABLE void paste();
    // The same with a code or pairing link from elsewhere (a link the program was opened with).
    Q_INVOKABLE void fill(const QString &text);
    // Claims the code when it is complete and no claim runs; does nothing otherwise.
    Q_INVOKABLE void submit();
    // The same, ending when the claim has ended; it never fails.
    QCoro::Task<> submitAsync();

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
    ClipboardReader *m_clipboard;
    Claimer m_claimer;
    QString m_codeText;
    Phase m_phase = Phase::Entering;
    Failure m_failure = Failure::ServiceCode;
    QString m_failureCode;
};

} // namespace norvi
