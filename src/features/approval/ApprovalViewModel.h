#pragma once

#include "api/ModelsSignin.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "state/IdSession.h"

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
    // The session that decides and whose inbox is watched; the creator hands it in.
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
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

    // Where the screen is in its life; the view switches on it.
    Q_PROPERTY(norvi::ApprovalViewModel::Phase phase READ phase NOTIFY stateChanged)
    // The number being sent; -1 when none.
    Q_PROPERTY(int picked READ pickedNumber NOTIFY stateChanged)
    // What came of the decision; None while asking, and when the page closed without one.
    Q_PROPERTY(norvi::ApprovalViewModel::Outcome outcome READ outcome NOTIFY stateChanged)
    Q_PROPERTY(QString outcomeTitle READ outcomeTitle NOTIFY textsChanged)
    Q_PROPERTY(QString outcomeText READ outcomeText NOTIFY textsChanged)
    // The last failure, in the current language; empty when there is none.
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    // Sign-in requests are coming in a flood (more than one waits, or a third came within ten
    // minutes): the warning above the request, with the action that blocks them all.
    Q_PROPERTY(bool flooding READ flooding NOTIFY floodChanged)
    // "3 sign-in requests in 4 minutes. If you did not start them, ..."; empty without a flood.
    Q_PROPERTY(QString floodText READ floodText NOTIFY floodChanged)
    // How many requests "None of these are me" blocked (the BlockedAll outcome).
    Q_PROPERTY(int blockedCount READ blockedCount NOTIFY stateChanged)

    // The window's dialog host, for the confirmation and the toasts; a prompter handed in from
    // C++ takes precedence.
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)

public:
    enum class Phase
    {
        // Not opened yet.
        Idle,
        // The numbers are on screen and the user can act.
        Asking,
        // A decision is on its way (the user verification included); the buttons are inert.
        Deciding,
        // The outcome is on screen until the page closes by itself.
        Showing,
        // The page has been asked to go; nothing more happens.
        Closing,
        // The page is gone (detach()).
        Closed
    };
    Q_ENUM(Phase)

    enum class Outcome
    {
        None,
        Approved,
        WrongNumber,
        Blocked,
        Expired,
        // "None of these are me": every waiting request of the account was blocked.
        BlockedAll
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

    // The services, not owned; set them before open(). Without a clock of its own the model runs
    // on the session's.
    IdSession *session() const { return m_session; }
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

    Phase phase() const { return m_phase; }
    int pickedNumber() const { return m_picked.value_or(-1); }
    Outcome outcome() const { return m_outcome; }
    QString outcomeTitle() const;
    QString outcomeText() const;
    QString errorText() const;
    bool flooding() const;
    QString floodText() const;
    int blockedCount() const { return m_blockedCount; }
    // The flood sentence for these counts, in the current language.
    static QString floodTextOf(int requests, int minutes);
    static QString blockedTitleOf(int requests);
    // The inbox has listed the request since the screen opened: from then on its leaving the
    // inbox means another device handled it.
    bool listed() const { return m_listed; }
    bool isOpen() const { return m_phase != Phase::Idle && m_phase != Phase::Closed; }

    // Takes whether the inbox lists the request now, starts following the session and the
    // one-second clock. Does nothing without a request or a session, or a second time.
    Q_INVOKABLE void open();
    // The user tapped a number; the decision runs on by itself.
    Q_INVOKABLE void pick(int number);
    // The user asked to block the attempt; asks for confirmation first.
    Q_INVOKABLE void report();
    // "None of these are me": asks once, verifies the user once, then blocks every waiting
    // sign-in request of the account, this one included, and shows how many were blocked.
    Q_INVOKABLE void blockAll();
    // Closes the page at once, without a toast ("Close" on the outcome view).
    Q_INVOKABLE void close() { closeWith(QString()); }
    // The page is gone: stops both timers and the inbox watch; waits still running drop what
    // they bring.
    Q_INVOKABLE void detach();

    // The same as pick() and report(), ending when the decision has been handled.
    QCoro::Task<> pickAsync(int number);
    QCoro::Task<> reportAsync();
    QCoro::Task<> blockAllAsync();

Q_SIGNALS:
    void sessionChanged();
    void approvalChanged();
    void textsChanged();
    void stateChanged();
    void dialogHostChanged();
    void floodChanged();
    // The page should go away now (pop it); comes at most once.
    void closeRequested();
    // The toast shown as the page closes, also sent through the prompter.
    void toast(const QString &text);

private:
    void tick();
    void onSession();
    void closeWith(const QString &toastText);
    // The answer is on its way: picked is the number pressed, if the answer is an approval.
    void startDeciding(std::optional<int> picked);
    void finish(Outcome outcome);
    // A failed decision: the request is gone on the service, or the user may try again.
    void fail(std::exception_ptr error);
    bool inInbox() const;
    // Whether the screen is still in use: opened, not closing and not gone.
    bool shown() const
    {
        return m_phase == Phase::Asking || m_phase == Phase::Deciding || m_phase == Phase::Showing;
    }
    Prompter *prompter() const;
    Clock &clock() const;
    // Asks to confirm the block; through the dialog host the question is kept, so that it can be
    // taken down with the page.
    QCoro::Task<bool> confirmBlock();
    QCoro::Task<bool> ask(ConfirmOptions options);
    // The waiting requests of the account that have not expired, this one first.
    QList<Approval> waitingRequests() const;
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
    QMetaObject::Connection m_burstsLink;

    QDateTime m_now;
    Phase m_phase = Phase::Idle;
    std::optional<int> m_picked;
    Outcome m_outcome = Outcome::None;
    std::exception_ptr m_error;
    bool m_listed = false;
    int m_blockedCount = 0;
};

} // namespace norvi
