#pragma once

#include "api/ApiEnums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace norvi {

// Records of trusted contacts and e-mail aliases.

struct TrustedContact
{
    QString id;
    std::optional<QString> handle; // none while the invitation is not accepted
    std::optional<QString> displayName;
    ContactStatus status = ContactStatus::invited;

    static TrustedContact fromJson(const nlohmann::ordered_json &json);
};

// An account this user helps to recover.
struct HelpingContact
{
    QString id;
    QString handle;
    QString displayName;
    QDateTime since;

    static HelpingContact fromJson(const nlohmann::ordered_json &json);
};

struct ContactsOverview
{
    QList<TrustedContact> mine;
    QList<HelpingContact> helping;
    int threshold = 0;
    int max = 0; // the most trusted contacts an account may have

    static ContactsOverview fromJson(const nlohmann::ordered_json &json);
};

struct ContactInvite
{
    QString code;
    QString link;
    QDateTime expiresAt;

    static ContactInvite fromJson(const nlohmann::ordered_json &json);
};

struct Alias
{
    QString id;
    QString address;
    std::optional<QString> label;
    bool enabled = false;

    static Alias fromJson(const nlohmann::ordered_json &json);
};

struct AliasList
{
    QList<Alias> items;
    bool forwarding = false;
    int max = 0;

    static AliasList fromJson(const nlohmann::ordered_json &json);
};

} // namespace norvi
