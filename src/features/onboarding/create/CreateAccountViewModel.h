#pragma once

#include "api/Models.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace norvi {

class Clock;
class ClockTimer;

// The create account page: a handle checked against the service while the user types (450 ms after
// the last change, the last change winning), a display name, an optional e-mail address, and the
// creation of the account with this device as its first device.
class CreateAccountViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The session whose client checks handles and which creates the account; the creator hands
    // it in. Its clock runs the pause before a check.
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // The three inputs as typed. Setting the handle runs the availability check.
    Q_PROPERTY(QString handleText READ handleText WRITE setHandleText NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    // The handle as it is checked and sent: trimmed and lower-cased.
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    // Where the handle stands; the field's end shows a spinner while Checking and a check mark
    // when Free.
    Q_PROPERTY(norvi::CreateAccountViewModel::HandleState handleState READ handleState NOTIFY changed)
    // The line under the handle field: a help text or an error text (one of the two is empty).
    Q_PROPERTY(QString handleHelp READ handleHelp NOTIFY changed)
    Q_PROPERTY(QString handleError READ handleError NOTIFY changed)
    // The handle is free: its help line and check mark are green.
    Q_PROPERTY(bool handleAvailable READ handleAvailable NOTIFY changed)
    Q_PROPERTY(bool emailAcceptable READ emailAcceptable NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The last failure of the creation, empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    // The account was created but this computer could not keep its key: the recovery key the
    // service issued, to be written down now. Empty otherwise.
    Q_PROPERTY(QString unsavedRecoveryKey READ unsavedRecoveryKey NOTIFY changed)

public:
    enum class HandleState
    {
        Empty,
        Invalid,
        Checking,
        Free,
        Taken,
        // The check failed; the service decides when the account is created.
        Unknown
    };
    Q_ENUM(HandleState)

    using HandleChecker = std::function<QCoro::Task<HandleCheck>(QString handle)>;
    using AccountCreator =
        std::function<QCoro::Task<>(QString displayName, std::optional<QString> email, QString handle)>;

    static constexpr std::chrono::milliseconds kCheckDelay{450};
    static constexpr int kDisplayNameMaxLength = 60;

    // Runs on the system clock until a session or a clock is handed in.
    explicit CreateAccountViewModel(QObject *parent = nullptr);
    ~CreateAccountViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // Replace what the session would do (tests); each must stay callable while the model lives.
    void setClock(Clock *clock);
    void setChecker(HandleChecker checker) { m_checker = std::move(checker); }
    void setCreator(AccountCreator creator) { m_creator = std::move(creator); }
    // The recovery key of an account whose creation ended without this computer keeping its key
    // (the session's pending key while it is not signed in); empty when there is none.
    void setUnsavedKeySource(std::function<QString()> source) { m_unsavedKeySource = std::move(source); }

    QString handleText() const { return m_handleText; }
    void setHandleText(const QString &text);
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    QString email() const { return m_email; }
    void setEmail(const QString &email);

    QString handle() const;
    HandleState handleState() const { return m_handleState; }
    QString handleHelp() const;
    QString handleError() const;
    bool handleAvailable() const { return m_handleState == HandleState::Free; }
    bool emailAcceptable() const;
    QString emailError() const;
    bool busy() const { return m_busy; }
    QString error() const;
    bool canSubmit() const;
    QString unsavedRecoveryKey() const;
    // Raised by every change of the handle; a check's answer counts only while it has not moved.
    quint64 checkGeneration() const { return m_generation; }

    // Creates the account when submission is allowed; does nothing otherwise.
    Q_INVOKABLE void submit();
    // The same, ending when the creation has ended; it never fails.
    QCoro::Task<> submitAsync();

Q_SIGNALS:
    void sessionChanged();
    void changed();

private:
    void checkNow();
    QCoro::Task<> runCheck(QString handle, quint64 generation);

    Clock *m_clock = nullptr;
    QPointer<ClockTimer> m_timer;
    QPointer<IdSession> m_session;
    HandleChecker m_checker;
    AccountCreator m_creator;
    std::function<QString()> m_unsavedKeySource;

    QString m_handleText;
    QString m_displayName;
    QString m_email;
    quint64 m_generation = 0;
    HandleState m_handleState = HandleState::Empty;
    bool m_busy = false;
    // The code of the last failure of creation (empty for a failure without one).
    std::optional<QString> m_errorCode;
    // The last failure was this computer's protected storage, not the service.
    bool m_storageFailed = false;
};

} // namespace norvi
