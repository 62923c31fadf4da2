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

// The recover-access page: the account's handle, then either the recovery key (this device joins
// at once) or a contact recovery, which the page hands on to the contact recovery page through
// contactsRequested(). The key is kept only while the page lives and is wiped when it goes.
class RecoveryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // The inputs as typed; the key field's formatter has already grouped the key.
    Q_PROPERTY(QString handleText READ handleText WRITE setHandleText NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY changed)
    // The handle as checked and sent: trimmed and lower-cased.
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    Q_PROPERTY(norvi::RecoveryViewModel::Mode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(norvi::RecoveryViewModel::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Under the handle field; empty while there is none.
    Q_PROPERTY(QString handleError READ handleError NOTIFY changed)
    // The last refusal of the key, shown in a notice; empty while there is none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The key has its 24 characters: the sign-in button is enabled.
    Q_PROPERTY(bool keyComplete READ keyComplete NOTIFY changed)
    // A contact recovery started on this computer is still running: the contacts way offers to
    // continue it, since the service refuses a new one while it runs.
    Q_PROPERTY(bool recoveryInProgress READ recoveryInProgress NOTIFY changed)

public:
    enum class Mode
    {
        Key,
        Contacts
    };
    Q_ENUM(Mode)

    enum class Phase
    {
        Entering,
        // The key is with the service.
        UsingKey
    };
    Q_ENUM(Phase)

    using KeyUser = std::function<QCoro::Task<>(QString handle, QString groupedKey)>;
    using ClipboardReader = std::function<QString()>;

    explicit RecoveryViewModel(QObject *parent = nullptr);
    ~RecoveryViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // Replace what the session and the system would do (tests).
    void setKeyUser(KeyUser user) { m_keyUser = std::move(user); }
    void setClipboardReader(ClipboardReader reader) { m_clipboard = std::move(reader); }

    QString handleText() const { return m_handleText; }
    void setHandleText(const QString &text);
    QString keyText() const { return m_keyText; }
    void setKeyText(const QString &text);
    QString handle() const;
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    Phase phase() const { return m_phase; }
    bool busy() const { return m_phase == Phase::UsingKey; }
    QString handleError() const;
    QString error() const;
    bool keyComplete() const;

    // Shows the field error and returns false unless the handle is valid.
    Q_INVOKABLE bool checkHandle();
    // Signs in with the key; does nothing while busy or while the key is incomplete.
    Q_INVOKABLE void useKey();
    // The same, ending when the service has answered; it never fails.
    QCoro::Task<> useKeyAsync();
    // Puts the clipboard's text, normalised and grouped, into the key field.
    Q_INVOKABLE void paste();
    // Emits contactsRequested() with the handle when it is valid.
    Q_INVOKABLE void startContacts();
    // Emits contactsRequested() with no handle: the contact recovery page resumes the stored one.
    Q_INVOKABLE void continueContacts();
    bool recoveryInProgress() const;

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void contactsRequested(const QString &handle);
    // The key field should show this text (after a paste).
    void keyTextReplaced(const QString &text);

private:
    enum class HandleProblem
    {
        None,
        // Fails the local pattern.
        Invalid,
        // The service knows no such account.
        Unknown
    };

    QPointer<IdSession> m_session;
    QMetaObject::Connection m_sessionConnection;
    KeyUser m_keyUser;
    ClipboardReader m_clipboard;

    QString m_handleText;
    QString m_keyText;
    Mode m_mode = Mode::Key;
    Phase m_phase = Phase::Entering;
    HandleProblem m_handleProblem = HandleProblem::None;
    // The code of the last refusal; an empty code is a failure without one.
    std::optional<QString> m_errorCode;
    // The last failure was this computer's protected storage: the key was not sent.
    bool m_storageFailed = false;
};

} // namespace norvi
