#include "ApiError.h"
#include "IdentityService.h"
#include "Router.h"
#include "Routes.h"

namespace norvi::server {

// Device authentication and everything a device does before it belongs to an account.
void addDeviceRoutes(Router &router, IdentityService &s)
{
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/device/challenge"),
               [&s](ApiRequest &) { return ApiResponse::json(s.challenges().issue()); });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/device/session"), [&s](ApiRequest &request) {
        const QString deviceId = s.auth().verifySession(request.body);
        return ApiResponse::json(s.enrollment().enrolled(deviceId));
    });

    // Only a websocket upgrade is served here; a plain request is told so.
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/ws"), [](ApiRequest &) -> ApiResponse {
        throw ApiError(426, QStringLiteral("UPGRADE_REQUIRED"), QStringLiteral("connect with a websocket"));
    });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/handles/{handle}"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.accounts().handleCheck(request.param(QStringLiteral("handle"))));
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/signup/device"),
               [&s](ApiRequest &request) { return ApiResponse::json(s.enrollment().signup(request.body)); });

    // What the claim below would join, for the device to show before it joins. A POST: the code
    // is a secret and stays out of the address, where proxies and logs keep what they see. Wrong
    // codes count with the claim's, so looking up is no cheaper way to guess.
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/pairing/lookup"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.limits().countFailures(
            limits::pairingCodeGuesses(), request.source(), QStringLiteral("REQUEST_EXPIRED"),
            [&] { return s.enrollment().lookupPairing(request.body); }));
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/pairing/claim"), [&s](ApiRequest &request) {
        // Wrong, used and expired codes count against the address that sent them.
        return ApiResponse::json(s.limits().countFailures(
            limits::pairingCodeGuesses(), request.source(), QStringLiteral("REQUEST_EXPIRED"),
            [&] { return s.enrollment().claimPairing(request.body); }));
    });

    // A code for another device of the caller's account, as the web account gives one: the same
    // code with the same lifetime, claimed and guessed against the same way. Whoever holds the
    // code joins the account, so it takes the signed proof and not the token alone, and an
    // account gets only a few at a time.
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/pairing/codes"), [&s](ApiRequest &request) {
        const Caller caller = s.auth().authenticate(request);
        s.auth().requireProof(request, caller);
        s.limits().require(limits::pairingIssues(), caller.accountId);
        s.limits().record(limits::pairingIssues(), caller.accountId);
        return ApiResponse::json(s.enrollment().issuePairingCode(caller.accountId), 201);
    });
}

} // namespace norvi::server
