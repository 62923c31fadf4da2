#pragma once

#include <QString>

#include <optional>

// The texts a device signs. Fields are joined with ':' as they are, without escaping; the
// server rebuilds the same text to verify, so both sides must use these functions.
namespace norvi::signing {

inline constexpr auto prefix = "norviid:v1";

QString sessionMessage(const QString &deviceId, const QString &challenge);
QString enrollMessage(const QString &publicKey, const QString &challenge);
// path is the full request path beginning with /api/v1, without the query.
QString sensitiveMessage(const QString &method, const QString &path, const QString &challenge);
// number is the picked number, or none when the user picked none ("-").
QString approvalMessage(const QString &approvalId, const QString &decision, std::optional<int> number);
// verifyCode is the code as typed, or none ("-").
QString assistMessage(const QString &requestId, const QString &decision,
                      const std::optional<QString> &verifyCode);

} // namespace norvi::signing
