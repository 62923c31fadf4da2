#pragma once

#include "api/ModelsSignin.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace norvi {

class Clock;
class ClockTimer;
class IdSession;

// One pending sign-in request decided on this device by number matching: the user taps the number
// that the signing-in device shows, or blocks the attempt. The screen closes itself after the
// outcome, when the request expires, or when it leaves the inbox because it was handled elsewhere.
//
// open() starts the clock and the inbox watch; the view then follows closeRequested() (pop the
// page) and calls detach() once the page is gone. Every wait is followed by a check that the page
// is still there, so nothing reaches a screen the user has already left.
class ApprovalViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The request as the shell hands it over (a map whose "record" holds the whole Approval, or
    // an Approval in a QVariant). Set it before open().
    Q_PROPERTY(QVariant approval READ approvalVariant WRITE setApprovalVariant NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalId READ approvalId NOTIFY approvalChanged)
    Q_PROPERTY(QVariantList numbers READ numbers NOTIFY approvalChanged)
    // The sign-in is for a device (a phone) rather than a web browser.
    Q_PROPERTY(bool forDevice READ forDevice NOTIFY approvalChanged)
    Q_PROPERTY(QString clientText READ clientText NOTIFY textsChanged)
    Q_PROPERTY(QString placeText READ placeText NOTIFY textsChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY textsChanged)
    Q_PROPERTY(QString instruction READ instruction NOTIFY textsChanged)
    // "The request expires in " and the time left.
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY textsChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY textsChanged)

    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // The number being sent; -1 when none.
    Q_PROPERTY(int picked READ pickedNumber NOTIFY stateChanged)
    Q_PROPERTY(norvi::ApprovalViewModel::Outcome outcome READ outcome NOTIFY stateChanged)
    // The outcome by its name ("approved", "wrongNumber", "blocked", "expired"); empty while asking.
    Q_PROPERTY(QString outcomeName READ outcomeName NOTIFY stateChanged)
    Q_PROPERTY(QString outcomeTitle READ outcomeTitle NOTIFY textsChanged)
    Q_PROPERTY(QString outcomeText READ outcomeText NOTIFY textsChanged)
    // The last failure, in the current language; empty when there is none.
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool listed READ listed NOTIFY stateChanged)
    Q_PROPERTY(bool closing READ closing NOTIFY stateChanged)

    // The window's dialog host, for the confirmation and the toasts; a prompter handed in from
    // C++ takes precedence.
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)

public:
    enum class Outcome
    {
        none,
        approved,
        wrongNumber,
        blocked,
        expired
    };
    Q_ENUM(Outcome)

    // How long an outcome stays on screen before the page closes by itself.
    static constexpr std::chrono::milliseconds kApprovedShown{1400};
    static constexpr std::chrono::milliseconds kOtherShown{2200};

    explicit ApprovalViewModel(QObject *parent = nullptr);
    ~ApprovalViewModel() override;

    QVariant approvalVariant() const;
    void setApprovalVariant(const QVariant &value);
    const std::optional<Approval> &approval() const { return m_approval; }
    void setApproval(const Approval &approval);

    // The services; unless handed in, the process's session and that session's clock. They are
    // not owned and must outlive the view model. Set them before open().
    void setSession(IdSession *session);
    void setClock(Clock *clock) { m_clock = clock; }
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }
    DialogHost *dialogHost() const { return m_dialogHost; }
    void setDialogHost(DialogHost *host);

    QString approvalId() const;
    QVariantList numbers() const;
    bool forDevice() const;
    QString clientText() const;
    QString placeText() const;
    QString timeText() const;
    QString instruction() const;
    QString countdownText() const;
    QDateTime now() const { return m_now; }

    bool busy() const { return m_busy; }
    int pickedNumber() const { return m_picked.value_or(-1); }
    Outcome outcome() const { return m_outcome; }
    QString outcomeName() const;
    QString outcomeTitle() const;
    QString outcomeText() const;
    QString errorText() const;
    bool listed() const { return m_listed; }
    bool closing() const { return m_closing; }
    bool isOpen() const { return m_opened && !m_gone; }

    // Takes whether the inbox lists the request now, starts following the session and the
    // one-second clock. Does nothing without a request or a session, or a second time.
    Q_INVOKABLE void open();
    // The user tapped a number; the decision runs on by itself.
    Q_INVOKABLE void pick(int number);
    // The user asked to block the attempt; asks for confirmation first.
    Q_INVOKABLE void report();
    // Closes the page at once, without a toast ("Close" on the outcome view).
    Q_INVOKABLE void close() { closeWith(QString()); }
    // The page is gone: stops both timers and the inbox watch; waits still running drop what
    // they bring.
    Q_INVOKABLE void detach();

    // The same as pick() and report(), ending when the decision has been handled.
    QCoro::Task<> pickAsync(int number);
    QCoro::Task<> reportAsync();

Q_SIGNALS:
    void approvalChanged();
    void textsChanged();
    void stateChanged();
    void dialogHostChanged();
    // The page should go away now (pop it); comes at most once.
    void closeRequested();
    // The toast shown as the page closes, also sent through the prompter.
    void toast(const QString &text);

private:
    void tick();
    void onSession();
    void closeWith(const QString &toastText);
    void finish(Outcome outcome);
    // A failed decision: the request is gone on the service, or the user may try again.
    void fail(std::exception_ptr error);
    bool inInbox() const;
    // Whether the user can still act on this screen: opened, not closing and not gone.
    bool shown() const { return m_opened && !m_closing && !m_gone; }
    Prompter *prompter() const;
    Clock &clock() const;
    // Asks to confirm the block; through the dialog host the question is kept, so that it can be
    // taken down with the page.
    QCoro::Task<bool> confirmBlock();
    void dismissQuestion();

    std::optional<Approval> m_approval;
    QPointer<IdSession> m_session;
    Clock *m_clock = nullptr;
    QPointer<Prompter> m_prompter;
    QPointer<DialogHost> m_dialogHost;
    QPointer<DialogRequest> m_question;

    ClockTimer *m_tickTimer = nullptr;
    ClockTimer *m_closeTimer = nullptr;
    QMetaObject::Connection m_sessionLink;
    QMetaObject::Connection m_settingsLink;

    QDateTime m_now;
    bool m_busy = false;
    std::optional<int> m_picked;
    Outcome m_outcome = Outcome::none;
    std::exception_ptr m_error;
    bool m_listed = false;
    bool m_closing = false;
    bool m_opened = false;
    bool m_gone = false;
};

} // namespace norvi
