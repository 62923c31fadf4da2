#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>

#include <optional>

namespace norvi::server {

class Accounts;
class Enrollment;
struct ServiceContext;

// Sign-in requests with number matching: a new device of the account (target "device") or a
// browser (target "web") asks, the account's devices see the request among their approvals and
// pick the number the asking side shows.
class Signins
{
public:
    static constexpr int MaxPendingPerAccount = 5;
    // Pending requests of one address to one account: never enough to fill the account.
    static constexpr int MaxPendingPerSource = 2;
    static constexpr qint64 BlockMs = 3600 * 1000;

    // As stored in the status column and shown to clients, in lower case.
    enum class Status
    {
        Pending,
        Approved,
        Denied,
        Blocked,
        Expired,
        Completed
    };

    struct WebRequest
    {
        QString clientName;
        QString productId;
        QString productName;
        QString ip;
        QString location;
    };

    Signins(ServiceContext &context, Accounts &accounts, Enrollment &enrollment);

    // POST /signin/requests from a device that wants to join: {"requestId","secret","number","expiresAt"}.
    Json createDeviceRequest(const Json &body, const QString &ip);
    // A browser signing in to the account (the control surface plays the browser).
    Json createWebRequest(const QString &accountId, const WebRequest &web);
    Json status(const QString &requestId, const Json &body);
    Json complete(const QString &requestId, const Json &body);

    Json approvals(const Caller &caller);
    // POST /approvals/{id}: the decision signed by the deciding device.
    Json decide(const Caller &caller, const QString &requestId, const Json &body);
    // A decision made by a device without a signature check (the control surface); decision is
    // "approve", "deny" or "report".
    QString decideAs(const QString &accountId, const QString &deviceName, const QString &requestId,
                     const QString &decision, std::optional<int> number);
    // {"status", "target", "expiresAt"} for whoever created the request through the control surface.
    Json describe(const QString &requestId);
    Json pendingFor(const QString &accountId, bool withNumbers);

    // Expires what is due and tells the account's devices; returns how many closed.
    int expireDue();
    qint64 pendingCount(const QString &accountId);

private:
    struct Row
    {
        QString id;
        QString accountId;
        QString target;
        QString secretHash;
        int number = 0;
        Status status = Status::Expired;
        QString clientName;
        QString ip;
        QString location;
        qint64 expiresAt = 0;
        // Until when an approved request can be completed and a lost completion repeated.
        qint64 usableUntil = 0;
        QString enrolledDeviceId;
        QString deviceName;
        QString devicePlatform;
        QString devicePublicKey;
    };
    static QString statusText(Status status);
    static Status statusFrom(const QString &text);
    std::optional<Row> load(const QString &requestId);
    Row requireWithSecret(const QString &requestId, const Json &body);
    void checkBlocked(const QString &accountId, const QString &ip);
    void checkCapacity(const QString &accountId);
    void checkSource(const QString &accountId, const QString &ip);
    // What the refusals of an address's requests to an account are counted under.
    static QString refusalKey(const QString &accountId, const QString &ip);
    // Stores a new request and tells the account's devices; returns (id, secret, number, numbers).
    Json insert(const QString &accountId, const QString &target, const WebRequest &web,
                const QString &deviceName, const QString &devicePlatform, const QString &devicePublicKey);
    Status apply(const Row &row, const QString &decision, std::optional<int> number, const QString &actor);
    Json approvalJson(const QSqlQuery &query) const;

    ServiceContext &m_context;
    Accounts &m_accounts;
    Enrollment &m_enrollment;
};

} // namespace norvi::server
