#pragma once

#include "Enrollment.h"
#include "Inbox.h"
#include "UnlockVerdict.h"
#include "api/Models.h"
#include "crypto/DeviceIdentity.h"
#include "push/Realtime.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace norvi {

class AppSettings;
class Clock;
class ClockTimer;
class ComputerInfo;
class NorviApi;
class RandomSource;
class SecretBox;
class UserVerifier;

// The one session of the process: the device identity, the account summary, the realtime channel
// and the status that decides what the interface shows. The sign-in approvals and recovery-help
// requests waiting for this device are its Inbox's; the flows that make this device part of an
// account are its Enrollment's, and they end here, in finish().
//
// Every change of its state emits changed() synchronously inside the operation that made it, so
// listeners connected directly are called in the order they connected. Everything runs on the
// thread it lives on; asynchronous operations interleave only where they wait.
class IdSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(norvi::ApiEnums::SessionStatus status READ status NOTIFY changed)
    // The account as a map (handle, displayName, locale, email), or null while absent.
    Q_PROPERTY(QVariant me READ meVariant NOTIFY changed)
    Q_PROPERTY(QVariantList approvals READ approvalsVariant NOTIFY changed)
    Q_PROPERTY(QVariantList assists READ assistsVariant NOTIFY changed)
    Q_PROPERTY(qint64 revision READ revision NOTIFY changed)
    // Empty while there is none to show.
    Q_PROPERTY(QString pendingRecoveryKey READ pendingRecoveryKeyText NOTIFY changed)
    Q_PROPERTY(bool removedRemotely READ removedRemotely NOTIFY changed)
    Q_PROPERTY(bool contactRecoveryPending READ contactRecoveryPending NOTIFY changed)
    Q_PROPERTY(norvi::Realtime *realtime READ realtime CONSTANT)
    // A try to load the identity again, while the key is unavailable, is running.
    Q_PROPERTY(bool keyRetrying READ keyRetrying NOTIFY changed)

public:
    // What the session works with, handed in by start-up (tests hand in fakes). Every member
    // must be set; the session owns the two boxes and uses the rest, which must outlive it.
    struct Services
    {
        NorviApi *api = nullptr;
        std::unique_ptr<SecretBox> deviceBox;   // the device identity
        std::unique_ptr<SecretBox> recoveryBox; // a contact recovery in progress
        Clock *clock = nullptr;
        RandomSource *random = nullptr;
        UserVerifier *verifier = nullptr;
        const ComputerInfo *computerInfo = nullptr;
        AppSettings *settings = nullptr;
    };

    // Touches neither files nor the network; the status is loading until init() has run.
    explicit IdSession(Services services, QObject *parent = nullptr);
    ~IdSession() override;

    // The process's session, set once by start-up; nullptr before.
    static IdSession *instance();
    static void setInstance(IdSession *session);

    NorviApi &api() const { return *m_api; }
    // The service's time when the client measures it (expiry, countdowns, waits); its timers run
    // on the local clock handed in.
    Clock &clock() const { return *m_clock; }
    Realtime *realtime() const { return m_realtime; }

    SessionStatus status() const { return m_status; }
    const std::optional<Me> &me() const { return m_me; }
    // The account page and the profile editor replace the account after loading or saving it;
    // listeners are not told, since those pages show the new account themselves.
    void replaceMe(Me me) { m_me = std::move(me); }
    const std::optional<DeviceIdentity> &identity() const { return m_identity; }
    const QList<Approval> &approvals() const { return m_inbox->approvals(); }
    const QList<AssistRequest> &assists() const { return m_inbox->assists(); }
    // Only ever grows, even across sign-outs; each step tells data views to reload.
    qint64 revision() const { return m_revision; }
    const std::optional<QString> &pendingRecoveryKey() const { return m_pendingRecoveryKey; }
    bool removedRemotely() const { return m_removedRemotely; }
    bool contactRecoveryPending() const { return m_contactRecoveryPending; }
    bool keyRetrying() const { return m_keyRetrying; }

    // Loads the device identity and decides between signed in and signed out; when signed in,
    // fetches the account, starts the channel and the first inbox refresh. A stored identity or
    // recovery record that cannot be opened counts as none and is left in place. A stored
    // identity whose key is not available this run (a locked keyring) makes the status
    // keyUnavailable instead: the session tries again on retryKey() and every KeyRetryInterval.
    QCoro::Task<> init();
    static constexpr std::chrono::milliseconds KeyRetryInterval{120'000};
    // Loads the identity again while the key is unavailable; does nothing otherwise or while a
    // try is running.
    Q_INVOKABLE void retryKey();
    // The inbox's Inbox::refresh() and Inbox::decide().
    QCoro::Task<> refreshInbox() { return m_inbox->refresh(); }
    QCoro::Task<SigninStatus> decide(Approval approval, ApprovalDecision decision, std::optional<int> number)
    {
        return m_inbox->decide(std::move(approval), decision, number);
    }
    // Asks the platform to verify the user before a sensitive action, when the settings want it.
    // A computer with no way to verify its user at all is allowed (the setting's row says so);
    // one whose verification fails or does not answer right now is unavailable, which the caller
    // must explain before it lets the user go on. Never fails.
    QCoro::Task<UnlockVerdict> unlock(QString reason);
    // The user has seen the recovery key: it is forgotten at once, then the service is told how
    // it was kept (a failure there is ignored).
    QCoro::Task<> recoveryKeyShown(RecoverySaveMethod method);
    // Removes this device from the account when the service can be reached, and forgets the
    // identity in any case.
    QCoro::Task<> signOut();
    // Deletes the account on the service and then forgets the identity here at once. The
    // service's word that this device is gone, arriving at any moment of it, is this deletion,
    // never a removal from elsewhere. A refused deletion changes nothing and is rethrown.
    QCoro::Task<> deleteAccount();
    // While the status is otherService: the service this computer is enrolled with (empty
    // otherwise), and the one the settings name now.
    QString enrolledService() const;
    QString configuredService() const;
    // Writes the enrolled service back to the settings, points the client at it and loads the
    // identity again; true when the session left otherService.
    QCoro::Task<bool> returnToEnrolledService();
    // The platform's user verification, for a page that says whether it is available.
    UserVerifier *verifier() const { return m_verifier; }

    // The requests waiting for this device.
    Inbox &inbox() { return *m_inbox; }
    // The ways this device joins an account.
    Enrollment &enrollment() { return *m_enrollment; }
    // A contact recovery is stored (or no longer): the welcome screen offers to continue it.
    // Listeners are told only when it ends.
    void setContactRecoveryPending(bool pending);

    // Steps shared by the flows.
    NewDevice newDevice();
    // The computer's name, else the host name.
    QString defaultDeviceName() const;
    // Saves the identity (a failure changes nothing), attaches it, takes the account and the
    // recovery key from the answer, starts the channel and turns signed in. joined: the account
    // existed before (any way in but creating it), which the shell greets once.
    QCoro::Task<> finish(DeviceEnrolled enrolled, DeviceKey key, bool joined = true);
    // Whether the last enrollment joined an existing account and nobody has taken that word yet;
    // it is taken (cleared) by this call.
    bool takeJoined() { return std::exchange(m_joinedUnseen, false); }
    // Sets aside a stored identity that cannot be opened, under a stamped name, before an
    // enrollment writes its own: it is never overwritten or deleted.
    QCoro::Task<> keepUnreadableIdentityAside();
    // Stops the channel, deletes the identity file and clears the account state. The recovery
    // record and the revision are kept. A file that cannot be deleted is reported after the
    // session has been cleared in memory.
    QCoro::Task<> wipe(bool remote = false);

public Q_SLOTS:
    // The realtime channel's events, the inbox's included; unknown names are ignored.
    void onEvent(const QString &name);

Q_SIGNALS:
    void changed();

private:
    // The inbox reads the generation and the sign-outs under way, and counts its decisions in the
    // revision.
    friend class Inbox;

    void set(SessionStatus status);
    QCoro::Task<> retryKeyAsync();
    void notify();
    void followAccountLocale();
    void setPendingRecoveryKey(std::optional<QString> key);

    QVariant meVariant() const;
    QVariantList approvalsVariant() const;
    QVariantList assistsVariant() const;
    QString pendingRecoveryKeyText() const { return m_pendingRecoveryKey.value_or(QString()); }

    NorviApi *m_api;
    std::unique_ptr<SecretBox> m_deviceBox;
    std::unique_ptr<SecretBox> m_recoveryBox;
    Clock *m_clock;
    RandomSource *m_random;
    UserVerifier *m_verifier;
    const ComputerInfo *m_computerInfo;
    AppSettings *m_settings;
    Realtime *m_realtime;
    std::unique_ptr<Enrollment> m_enrollment;
    std::unique_ptr<Inbox> m_inbox;

    SessionStatus m_status = SessionStatus::loading;
    std::optional<Me> m_me;
    std::optional<DeviceIdentity> m_identity;
    qint64 m_revision = 0;
    bool m_joinedUnseen = false;
    std::optional<QString> m_pendingRecoveryKey;
    bool m_removedRemotely = false;
    bool m_contactRecoveryPending = false;

    // Raised by every enrollment and wipe: work that began under an earlier identity and
    // resumes later drops what it brings.
    quint64 m_generation = 0;
    // While a sign-out runs, the service's word that this device is gone is the sign-out itself,
    // not a removal from elsewhere.
    int m_signingOut = 0;
    ClockTimer *m_keyRetry = nullptr;
    bool m_keyRetrying = false;
};

} // namespace norvi
