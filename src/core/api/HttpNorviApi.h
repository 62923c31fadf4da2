#pragma once

#include "api/NorviApi.h"
#include "api/http/ApiUrl.h"
#include "api/http/WireJson.h"
#include "time/ServiceClock.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

namespace norvi {

class Clock;
class ProxyCredentials;

namespace http {
class SharedTokenRequest;
}

// The identity service over HTTP: JSON bodies under /api/v1, the device token as a bearer token,
// a signed proof header on sensitive calls. One instance per process over the process's one
// QNetworkAccessManager, which must outlive it (QCoro 0.8 can crash when a manager dies right
// after a call resumes). A call still in flight when the client goes away fails with NETWORK.
class HttpNorviApi final : public QObject, public NorviApi
{
    Q_OBJECT
public:
    struct Options
    {
        // How long to wait for the answer's status and headers.
        std::chrono::milliseconds headTimeout{std::chrono::seconds(30)};
        // How long the body may go without a byte; a body that trickles in slowly is fine.
        std::chrono::milliseconds bodyIdleTimeout{std::chrono::seconds(30)};
        // No answer of the service comes near this; anything larger is not buffered.
        qint64 maxBodyBytes = 4 * 1024 * 1024;
    };

    // An answer that cannot be the service's: a redirect, or a web page.
    static bool isForeignAnswer(int status, const QString &contentType);

    HttpNorviApi(QUrl baseUrl, QNetworkAccessManager &network, Clock &clock, Options options,
                 QObject *parent = nullptr);
    HttpNorviApi(QUrl baseUrl, QNetworkAccessManager &network, QObject *parent = nullptr);
    ~HttpNorviApi() override;

    void attach(std::optional<DeviceIdentity> identity) override;
    QCoro::Task<QString> deviceToken() override;
    void invalidateToken(const QString &rejected) override;
    QUrl baseUrl() const override { return m_baseUrl; }
    void setBaseUrl(const QUrl &url) override;
    QUrl wsUri() const override;
    // The network manager's proxy (ProxySetting::apply).
    QNetworkProxy socketProxy() const override;
    // The proxy's credentials for the calls and the websocket; they must outlive the client.
    void setProxyCredentials(ProxyCredentials *credentials);
    void prepareSocket(QWebSocket &socket) override;
    Clock *serviceClock() override { return &m_serviceClock; }

    QCoro::Task<Me> me() override;
    QCoro::Task<Me> updateProfile(QString displayName, std::optional<QString> email, QString locale,
                                  bool clearEmail) override;
    QCoro::Task<> deleteAccount() override;
    QCoro::Task<Overview> overview() override;
    QCoro::Task<ActivityPage> activity(std::optional<QString> before) override;

    QCoro::Task<HandleCheck> checkHandle(QString handle) override;
    QCoro::Task<DeviceEnrolled> signupDevice(NewDevice device, QString displayName,
                                             std::optional<QString> email, QString handle,
                                             QString locale) override;
    QCoro::Task<SigninRequestCreated> createSigninRequest(NewDevice device, QString handle) override;
    QCoro::Task<SigninRequestState> signinStatus(QString requestId, QString secret) override;
    QCoro::Task<DeviceEnrolled> completeSignin(QString requestId, QString secret) override;
    QCoro::Task<PairingAccount> lookupPairing(QString code) override;
    QCoro::Task<DeviceEnrolled> claimPairing(QString code, NewDevice device) override;

    QCoro::Task<DeviceEnrolled> useRecoveryKey(NewDevice device, QString handle,
                                               QString recoveryKey) override;
    QCoro::Task<RecoveryRequestCreated> createRecoveryRequest(NewDevice device, QString handle) override;
    QCoro::Task<RecoveryRequestState> recoveryStatus(QString requestId, QString secret) override;
    QCoro::Task<DeviceEnrolled> completeRecovery(QString requestId, QString secret) override;
    QCoro::Task<> cancelRecovery(QString requestId) override;
    QCoro::Task<> withdrawRecovery(QString requestId, QString secret) override;
    QCoro::Task<> markRecoveryKeySaved(RecoverySaveMethod method) override;
    QCoro::Task<QString> rotateRecoveryKey() override;

    QCoro::Task<QList<Approval>> approvals() override;
    QCoro::Task<SigninStatus> decideApproval(QString approvalId, ApprovalDecision decision,
                                             std::optional<int> number) override;
    QCoro::Task<QList<AssistRequest>> assists() override;
    QCoro::Task<> decideAssist(QString requestId, bool approve, std::optional<QString> verifyCode) override;

    QCoro::Task<SecurityOverview> security() override;
    QCoro::Task<> removeDevice(QString deviceId) override;
    QCoro::Task<> renameDevice(QString deviceId, QString name) override;
    QCoro::Task<> revokeSession(QString sessionId) override;
    QCoro::Task<> revokeOthers() override;
    QCoro::Task<> removePasskey(QString passkeyId) override;
    QCoro::Task<> renamePasskey(QString passkeyId, QString name) override;

    QCoro::Task<QList<ConnectedApp>> apps() override;
    QCoro::Task<> disconnectApp(QString clientId) override;
    QCoro::Task<ContactsOverview> contacts() override;
    QCoro::Task<ContactInvite> inviteContact() override;
    QCoro::Task<HelpingContact> acceptContact(QString code) override;
    QCoro::Task<> removeContact(QString contactId) override;
    QCoro::Task<AliasList> aliases() override;
    QCoro::Task<Alias> createAlias(std::optional<QString> label) override;
    QCoro::Task<Alias> updateAlias(QString aliasId, AliasChange change) override;
    QCoro::Task<> deleteAlias(QString aliasId) override;

private:
    using Json = http::Json;

    struct SendOptions
    {
        std::optional<Json> body;
        std::optional<http::QueryItems> query;
        bool sensitive = false;
        bool retried = false;
    };
    struct RawAnswer
    {
        int status = 0;
        QByteArray body;
    };
    struct TokenGrant
    {
        QString token;
        QDateTime expiresAt;
    };

    // The one request function: URL, headers in a fixed order, token, proof, the head time
    // limit, error answers and the single retry after a 401.
    QCoro::Task<std::optional<Json>> send(QByteArray method, QString path, bool auth, SendOptions options);
    // In coroutines, SendOptions and any other aggregate are built as named locals and moved into
    // the call: GCC 12 destroys an aggregate temporary of a co_await expression twice when the
    // coroutine later throws.

    // A GET whose answer must not be empty.
    QCoro::Task<Json> get(QString path, bool auth = true, std::optional<http::QueryItems> query = {});
    // A POST; no body sends "{}".
    QCoro::Task<std::optional<Json>> post(QString path, std::optional<Json> body = {}, bool auth = true,
                                          bool sensitive = false);
    // An authenticated PATCH with a body.
    QCoro::Task<std::optional<Json>> patch(QString path, Json body);
    // An authenticated DELETE without a body; the answer, if any, is checked and dropped.
    QCoro::Task<> deleteAt(QString path, bool sensitive = false);
    // A GET whose answer must be an array of objects, each parsed in order.
    template <typename T> QCoro::Task<QList<T>> getList(QString path, std::function<T(const Json &)> parse);
    // One HTTP exchange, with the head time limit; transport failures become NETWORK.
    QCoro::Task<RawAnswer> transmit(QNetworkRequest request, QByteArray method,
                                    std::optional<QByteArray> body);

    QCoro::Task<> runTokenExchange(std::shared_ptr<http::SharedTokenRequest> request, quint64 generation);
    QCoro::Task<TokenGrant> newToken();
    QCoro::Task<QString> challenge();
    QCoro::Task<QString> proof(QByteArray method, QString fullPath);
    // The device object of a new device joining an account, signed over a fresh challenge.
    QCoro::Task<Json> enroll(NewDevice device);
    // The attached identity, or ApiException UNAUTHORIZED "no device identity" 401.
    const DeviceIdentity &identity() const;
    bool hasFreshToken() const;

    QUrl m_baseUrl;
    QNetworkAccessManager &m_network;
    ProxyCredentials *m_proxyCredentials = nullptr;
    // Local time for timers; the service's time for everything the service dates.
    Clock &m_clock;
    ServiceClock m_serviceClock;
    Options m_options;
    std::optional<DeviceIdentity> m_identity;
    QString m_token;
    QDateTime m_tokenExpiry;
    std::shared_ptr<http::SharedTokenRequest> m_pendingToken;
    // Bumped by attach, so an exchange started for an earlier identity caches nothing.
    quint64 m_generation = 0;
};

} // namespace norvi
