#pragma once

#include <QLatin1String>

namespace norvi::ErrorCode {

// The codes an ApiException carries. Every comparison or creation of a code goes through these
// names, so a misspelt code fails to compile instead of silently never matching.
// NETWORK, INTERNAL and UNAUTHORIZED are also made by the client itself.
inline constexpr QLatin1String network{"NETWORK"};
// Made by the client only: a proxy on the way refused the connection or wanted credentials it
// did not get; something other than the service answered (a captive portal's page, or a
// certificate that is not the service's).
inline constexpr QLatin1String proxyRefused{"PROXY_REFUSED"};
inline constexpr QLatin1String networkSignIn{"NETWORK_SIGNIN"};
inline constexpr QLatin1String internal{"INTERNAL"};
inline constexpr QLatin1String unauthorized{"UNAUTHORIZED"};
inline constexpr QLatin1String validation{"VALIDATION"};
inline constexpr QLatin1String notFound{"NOT_FOUND"};
inline constexpr QLatin1String rateLimited{"RATE_LIMITED"};
inline constexpr QLatin1String maintenance{"MAINTENANCE"};
inline constexpr QLatin1String payloadTooLarge{"PAYLOAD_TOO_LARGE"};
inline constexpr QLatin1String badSignature{"BAD_SIGNATURE"};
inline constexpr QLatin1String deviceRevoked{"DEVICE_REVOKED"};
inline constexpr QLatin1String reauthRequired{"REAUTH_REQUIRED"};
inline constexpr QLatin1String requestExpired{"REQUEST_EXPIRED"};
inline constexpr QLatin1String requestDenied{"REQUEST_DENIED"};
inline constexpr QLatin1String requestPending{"REQUEST_PENDING"};
inline constexpr QLatin1String alreadyUsed{"ALREADY_USED"};
inline constexpr QLatin1String alreadyDecided{"ALREADY_DECIDED"};
inline constexpr QLatin1String alreadyAnswered{"ALREADY_ANSWERED"};
inline constexpr QLatin1String handleTaken{"HANDLE_TAKEN"};
inline constexpr QLatin1String accountNotFound{"ACCOUNT_NOT_FOUND"};
inline constexpr QLatin1String noApprover{"NO_APPROVER"};
inline constexpr QLatin1String tooManyRequestsForAccount{"TOO_MANY_REQUESTS_FOR_ACCOUNT"};
inline constexpr QLatin1String signinBlocked{"SIGNIN_BLOCKED"};
inline constexpr QLatin1String challengeExpired{"CHALLENGE_EXPIRED"};
inline constexpr QLatin1String recoveryKeyInvalid{"RECOVERY_KEY_INVALID"};
inline constexpr QLatin1String verifyCodeInvalid{"VERIFY_CODE_INVALID"};
inline constexpr QLatin1String limitReached{"LIMIT_REACHED"};
inline constexpr QLatin1String lastFactor{"LAST_FACTOR"};
inline constexpr QLatin1String notEnoughContacts{"NOT_ENOUGH_CONTACTS"};
inline constexpr QLatin1String upgradeRequired{"UPGRADE_REQUIRED"};
inline constexpr QLatin1String methodNotAllowed{"METHOD_NOT_ALLOWED"};

} // namespace norvi::ErrorCode
