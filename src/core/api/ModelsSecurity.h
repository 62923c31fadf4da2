#pragma once

#include "api/ApiEnums.h"
#include "api/ModelsOverview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

namespace norvi {

// Records of the security page and the activity history.

struct DeviceInfo
{
    QString id;
    QString name;
    DevicePlatform platform = DevicePlatform::android;
    std::optional<QDateTime> lastSeenAt;
    bool current = false; // the device that asked
    bool online = false;

    static DeviceInfo fromJson(const nlohmann::ordered_json &json);
};

struct WebSessionInfo
{
    QString id;
    QString browser;
    std::optional<QString> ip;
    std::optional<QString> location;
    QDateTime createdAt;
    std::optional<QDateTime> lastSeenAt;
    bool current = false;

    static WebSessionInfo fromJson(const nlohmann::ordered_json &json);
};

struct PasskeyInfo
{
    QString id;
    QString name;
    std::optional<QDateTime> lastUsedAt;

    static PasskeyInfo fromJson(const nlohmann::ordered_json &json);
};

// A recovery of this account that is running now.
struct ActiveRecovery
{
    QString id;
    RecoveryStatus status = RecoveryStatus::collecting;

    static ActiveRecovery fromJson(const nlohmann::ordered_json &json);
};

struct RecoveryInfo
{
    std::optional<QDateTime> keySavedAt; // when the recovery key was last confirmed as saved
    std::optional<RecoverySaveMethod> keyMethod;
    int contactsActive = 0;
    int threshold = 0; // contact approvals needed for a recovery
    std::optional<ActiveRecovery> activeRequest;

    static RecoveryInfo fromJson(const nlohmann::ordered_json &json);
};

struct SecurityOverview
{
    QList<PasskeyInfo> passkeys;
    QList<DeviceInfo> devices;
    QList<WebSessionInfo> sessions;
    RecoveryInfo recovery;
    Protection protection;

    static SecurityOverview fromJson(const nlohmann::ordered_json &json);
};

struct ActivityEvent
{
    QString type;
    QDateTime at;
    bool suspicious = false;
    std::optional<QString> actor;
    std::optional<QString> ip;
    std::optional<QString> location;
    // Every value as text, in the member order of the answer.
    QList<std::pair<QString, QString>> meta;

    std::optional<QString> metaValue(const QString &key) const;

    static ActivityEvent fromJson(const nlohmann::ordered_json &json);
};

struct ActivityPage
{
    QList<ActivityEvent> items;
    std::optional<QString> next; // cursor of the next older page; none on the last page

    static ActivityPage fromJson(const nlohmann::ordered_json &json);
};

} // namespace norvi
