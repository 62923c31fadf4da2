#pragma once

#include "api/ApiEnums.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace norvi {

// Records of sign-in requests, contact-assisted recovery requests and the requests this device
// decides. secret members are secrets: never log them.

struct SigninRequestCreated
{
    QString requestId;
    QString secret; // proves that later status and completion calls come from the requester
    int number = 0; // the number the user must pick on the approving device
    QDateTime expiresAt;

    static SigninRequestCreated fromJson(const nlohmann::ordered_json &json);
};

struct SigninRequestState
{
    SigninStatus status = SigninStatus::expired;

    static SigninRequestState fromJson(const nlohmann::ordered_json &json);
};

struct RecoveryRequestCreated
{
    QString requestId;
    QString secret;
    QString verifyCode; // read out by the user to the trusted contacts
    int needed = 0;
    QDateTime expiresAt;

    static RecoveryRequestCreated fromJson(const nlohmann::ordered_json &json);
};

struct RecoveryRequestState
{
    RecoveryStatus status = RecoveryStatus::expired;
    int approvals = 0;
    int needed = 0;
    std::optional<QDateTime> readyAt; // when the request may be completed

    static RecoveryRequestState fromJson(const nlohmann::ordered_json &json);
};

// The product a sign-in request is for.
struct ProductRef
{
    QString name;

    static ProductRef fromJson(const nlohmann::ordered_json &json);
};

// A pending sign-in request that this device may decide.
struct Approval
{
    QString id;
    QString clientName; // the application asking
    QList<int> numbers; // offered for matching, in the server's order
    SigninTarget target = SigninTarget::web;
    std::optional<ProductRef> product;
    std::optional<QString> ip;
    std::optional<QString> location;
    QDateTime createdAt;
    QDateTime expiresAt;

    static Approval fromJson(const nlohmann::ordered_json &json);
};

// A trusted contact asks this user for help with a recovery.
struct AssistRequest
{
    QString id;
    QString handle;
    QString displayName;
    int approvals = 0; // collected so far
    int needed = 0;
    bool answered = false; // this user has already answered

    static AssistRequest fromJson(const nlohmann::ordered_json &json);
};

} // namespace norvi

// Carried through QML inside a QVariant, so a screen gets back the full record it was opened for.
Q_DECLARE_METATYPE(norvi::Approval)
