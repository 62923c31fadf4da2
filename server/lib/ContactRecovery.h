#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace norvi::server {

class Accounts;
class Contacts;
class Enrollment;
struct NewDevice;
struct ServiceContext;

// Recovery with trusted contacts. A device without access asks; the account's active contacts
// see an assist request and confirm it with the six-digit code the asking person reads out;
// once the account's threshold is met a protective wait runs, during which the owner can cancel
// on any device; then the asking device may complete and joins the account.
//
// collecting -> waiting -> ready -> completed, or cancelled / expired on the way.
//
// Anyone who knows a handle can start a recovery, so a start never touches one that is running
// (the owner cancels, time expires, and declines end one that can no longer gather enough
// approvals), and starts are limited: per account those nobody refused (3 a day), per address
// all of them (the route).
class ContactRecovery
{
public:
    static constexpr int MaxCodeFailures = 5;
    static constexpr int MaxStartsPerDay = 3;

    // As stored in the status column and shown to clients, in lower case.
    enum class Status
    {
        Collecting,
        Waiting,
        Ready,
        Completed,
        Cancelled,
        Expired
    };

    ContactRecovery(ServiceContext &context, Accounts &accounts, Enrollment &enrollment, Contacts &contacts);

    // {"requestId", "secret", "verifyCode", "needed", "expiresAt"}
    Json create(const Json &body);
    // The same for a person whose device the control surface plays (no enrollment signature).
    Json createSimulated(const QString &accountId);
    Json status(const QString &requestId, const Json &body);
    Json complete(const QString &requestId, const Json &body);
    void cancel(const Caller &caller, const QString &requestId);
    // The requesting device takes its own recovery back with the request's secret (it could not
    // keep the request, so it could never complete it).
    void withdraw(const QString &requestId, const Json &body);

    Json assists(const Caller &caller);
    Json decideAssist(const Caller &caller, const QString &requestId, const Json &body);
    // A contact's answer without a signature check (the control surface).
    Json answerAs(const QString &helperAccountId, const QString &requestId, const QString &decision,
                  const std::optional<QString> &verifyCode);
    Json describe(const QString &requestId);
    // {"id", "status", "readyAt"} of the account's running recovery, or null.
    Json active(const QString &accountId);

    // Applies the expiries and the end of the protective wait.
    void advance();

private:
    struct Row
    {
        QString id;
        QString accountId;
        QString secretHash;
        QString verifyCodeHash;
        int needed = 0;
        Status status = Status::Expired;
        qint64 collectUntil = 0;
        QVariant readyAt;
        QVariant completeUntil;
        QString enrolledDeviceId;
        QString deviceName;
        QString devicePlatform;
        QString devicePublicKey;
    };
    static QString statusText(Status status);
    static Status statusFrom(const QString &text);
    static bool isRunning(Status status);
    // The key of the stored check codes: made once per database and kept in it, so codes still
    // verify after a restart.
    QByteArray loadCodeKey();
    void checkCanStart(const QString &accountId);
    std::optional<Row> load(const QString &requestId);
    Row requireWithSecret(const QString &requestId, const Json &body);
    Json insert(const QString &accountId, const NewDevice &device);
    Json stateJson(const Row &row);
    qint64 approvals(const QString &requestId);
    qint64 expiresAt(const Row &row) const;
    bool isHelper(const QString &ownerId, const QString &helperId);
    // Approvals so far plus those the remaining helpers could still give.
    qint64 possibleApprovals(const Row &row);
    // Ends a collecting request once its threshold is out of reach, so a start nobody will
    // confirm (a stranger's, typically) does not hold the account for the whole collection time.
    bool endIfUnreachable(const Row &row);
    Json answer(const Row &row, const QString &helperId, const QString &decision,
                const std::optional<QString> &verifyCode);

    ServiceContext &m_context;
    Accounts &m_accounts;
    Enrollment &m_enrollment;
    Contacts &m_contacts;
    QByteArray m_codeKey;
};

} // namespace norvi::server
