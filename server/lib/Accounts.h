#pragma once

#include "Json.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace norvi::server {

struct ServiceContext;

struct Account
{
    QString id;
    QString handle;
    QString displayName;
    QVariant email; // null when the account has none
    QString locale;
    qint64 createdAt = 0;
    QString recoveryKeyHash;
    QVariant keySavedAt;
    QVariant keyMethod;
    int threshold = 2;
    bool aliasForwarding = false;
};

// Accounts, their handles and profiles.
class Accounts
{
public:
    static constexpr int MaxDisplayName = 60;
    static constexpr int MaxEmail = 254;

    explicit Accounts(ServiceContext &context);

    // 3 to 32 of a-z, 0-9, ".", "_", "-", beginning and ending with a letter or digit.
    static bool isValidHandle(const QString &handle);
    static bool isValidEmail(const QString &email);
    // Handles are compared in lower case, with surrounding white space ignored.
    static QString normalizeHandle(const QString &handle);

    std::optional<Account> byId(const QString &id);
    std::optional<Account> byHandle(const QString &handle);
    // ACCOUNT_NOT_FOUND when no account has the handle.
    Account requireByHandle(const QString &handle);
    Account require(const QString &id);
    QStringList activeDeviceIds(const QString &accountId);

    Json me(const Account &account) const;
    // {"handle", "valid", "available"}
    Json handleCheck(const QString &handle);

    struct Created
    {
        Account account;
        QString recoveryKey; // shown once, stored only as a hash
    };
    // HANDLE_TAKEN when the handle is in use or reserved.
    Created create(const QString &handle, const QString &displayName, const QString &locale,
                   const QVariant &email);
    Json updateProfile(const QString &accountId, const QString &actor, const Json &body);
    // Removes the account and everything that belongs to it.
    void remove(const QString &accountId);

private:
    std::optional<Account> load(const QString &where, const QVariant &value);
    static bool isReserved(const QString &handle);

    ServiceContext &m_context;
};

} // namespace norvi::server
