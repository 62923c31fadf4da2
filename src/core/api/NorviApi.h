#pragma once

#include "api/Models.h"
#include "crypto/DeviceIdentity.h"

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QWebSocket;

namespace norvi {

class Clock;

// The change to one alias: label is set to the text, or cleared when clearLabel is set (which
// wins); enabled is sent only when given.
struct AliasChange
{
    std::optional<QString> label;
    bool clearLabel = false;
    std::optional<bool> enabled;
};

// The identity service as the rest of the program sees it. Every operation is asynchronous and
// fails with ApiException (transport failures and error answers) or FormatError (an answer that
// is empty where a record is needed, or that does not parse). Parameters are taken by value so
// that they outlive the caller's frame while the call waits.
class NorviApi
{
public:
    virtual ~NorviApi() = default;

    // Sets the enrolled device (none after sign-out) and forgets the cached device token.
    virtual void attach(std::optional<DeviceIdentity> identity) = 0;
    // The bearer token of this device, exchanged for a signed challenge when none is cached or
    // it expires within two minutes. Concurrent callers share one exchange.
    virtual QCoro::Task<QString> deviceToken() = 0;
    // Forgets the cached device token if it is still the rejected one (the realtime handshake
    // turned it down), so that the next caller runs a fresh exchange.
    virtual void invalidateToken(const QString & /*rejected*/) {}
    // The address of the service this client talks to; empty when it has none.
    virtual QUrl baseUrl() const { return {}; }
    // Points the client at another service and forgets the cached device token; only for going
    // back to the service this computer is enrolled with.
    virtual void setBaseUrl(const QUrl & /*url*/) {}
    // The realtime channel's address (the token is sent in the handshake, not in the address).
    virtual QUrl wsUri() const = 0;
    // The proxy the websocket is opened with: the same way as the calls.
    virtual QNetworkProxy socketProxy() const { return QNetworkProxy(QNetworkProxy::DefaultProxy); }
    // Readies a new websocket the way the calls are readied (the proxy's credentials).
    virtual void prepareSocket(QWebSocket & /*socket*/) {}
    // The service's time as this client has measured it from the answers, on the local clock the
    // client was given; nullptr when the client does not measure it.
    virtual Clock *serviceClock() { return nullptr; }

    // Account
    virtual QCoro::Task<Me> me() = 0;
    virtual QCoro::Task<Me> updateProfile(QString displayName, std::optional<QString> email, QString locale,
                                          bool clearEmail) = 0;
    virtual QCoro::Task<> deleteAccount() = 0;
    virtual QCoro::Task<Overview> overview() = 0;
    // before: the "next" cursor of the oldest page loaded so far; none for the newest page.
    virtual QCoro::Task<ActivityPage> activity(std::optional<QString> before) = 0;

    // Enrollment and sign-in; these run before the device has a token.
    virtual QCoro::Task<HandleCheck> checkHandle(QString handle) = 0;
    virtual QCoro::Task<DeviceEnrolled> signupDevice(NewDevice device, QString displayName,
                                                     std::optional<QString> email, QString handle,
                                                     QString locale) = 0;
    virtual QCoro::Task<SigninRequestCreated> createSigninRequest(NewDevice device, QString handle) = 0;
    virtual QCoro::Task<SigninRequestState> signinStatus(QString requestId, QString secret) = 0;
    virtual QCoro::Task<DeviceEnrolled> completeSignin(QString requestId, QString secret) = 0;
    // The account a pairing code would join; the code is neither spent nor extended.
    virtual QCoro::Task<PairingAccount> lookupPairing(QString code) = 0;
    virtual QCoro::Task<DeviceEnrolled> claimPairing(QString code, NewDevice device) = 0;

    // Recovery
    virtual QCoro::Task<DeviceEnrolled> useRecoveryKey(NewDevice device, QString handle,
                                                       QString recoveryKey) = 0;
    virtual QCoro::Task<RecoveryRequestCreated> createRecoveryRequest(NewDevice device, QString handle) = 0;
    virtual QCoro::Task<RecoveryRequestState> recoveryStatus(QString requestId, QString secret) = 0;
    virtual QCoro::Task<DeviceEnrolled> completeRecovery(QString requestId, QString secret) = 0;
    virtual QCoro::Task<> cancelRecovery(QString requestId) = 0;
    // The requesting device takes back its own recovery, with the request's secret.
    virtual QCoro::Task<> withdrawRecovery(QString requestId, QString secret) = 0;
    virtual QCoro::Task<> markRecoveryKeySaved(RecoverySaveMethod method) = 0;
    // The new recovery key; the old one stops working on the server.
    virtual QCoro::Task<QString> rotateRecoveryKey() = 0;

    // Approvals and assists
    virtual QCoro::Task<QList<Approval>> approvals() = 0;
    virtual QCoro::Task<SigninStatus> decideApproval(QString approvalId, ApprovalDecision decision,
                                                     std::optional<int> number) = 0;
    virtual QCoro::Task<QList<AssistRequest>> assists() = 0;
    virtual QCoro::Task<> decideAssist(QString requestId, bool approve,
                                       std::optional<QString> verifyCode) = 0;

    // Security
    virtual QCoro::Task<SecurityOverview> security() = 0;
    virtual QCoro::Task<> removeDevice(QString deviceId) = 0;
    virtual QCoro::Task<> renameDevice(QString deviceId, QString name) = 0;
    virtual QCoro::Task<> revokeSession(QString sessionId) = 0;
    virtual QCoro::Task<> revokeOthers() = 0;
    virtual QCoro::Task<> removePasskey(QString passkeyId) = 0;
    virtual QCoro::Task<> renamePasskey(QString passkeyId, QString name) = 0;

    // Connected apps, trusted contacts, aliases
    virtual QCoro::Task<QList<ConnectedApp>> apps() = 0;
    virtual QCoro::Task<> disconnectApp(QString clientId) = 0;
    virtual QCoro::Task<ContactsOverview> contacts() = 0;
    virtual QCoro::Task<ContactInvite> inviteContact() = 0;
    virtual QCoro::Task<HelpingContact> acceptContact(QString code) = 0;
    virtual QCoro::Task<> removeContact(QString contactId) = 0;
    virtual QCoro::Task<AliasList> aliases() = 0;
    virtual QCoro::Task<Alias> createAlias(std::optional<QString> label) = 0;
    virtual QCoro::Task<Alias> updateAlias(QString aliasId, AliasChange change) = 0;
    virtual QCoro::Task<> deleteAlias(QString aliasId) = 0;
};

} // namespace norvi
