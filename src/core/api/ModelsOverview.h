#pragma once

#include "api/ApiEnums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

namespace norvi {

// Records of the home tab and of connected apps.

// The protection score and its checks, in the order their ids first appeared in the answer.
struct Protection
{
    int score = 0;
    QList<std::pair<ProtectionCheck, bool>> checks;

    // Whether the check is done; none when the answer did not list it.
    std::optional<bool> done(ProtectionCheck check) const;

    static Protection fromJson(const nlohmann::ordered_json &json);
};

struct ProductTile
{
    ProductId id = ProductId::mail;
    bool connected = false;
    QString url;

    static ProductTile fromJson(const nlohmann::ordered_json &json);
};

struct Overview
{
    QString displayName;
    Protection protection;
    int aliases = 0;
    int devices = 0;
    int pendingApprovals = 0;
    int alerts = 0;
    QList<ProductTile> products;

    static Overview fromJson(const nlohmann::ordered_json &json);
};

struct ConnectedApp
{
    QString clientId;
    QString name;
    std::optional<ProductId> product;
    std::optional<QDateTime> lastUsedAt;

    static ConnectedApp fromJson(const nlohmann::ordered_json &json);
};

} // namespace norvi
