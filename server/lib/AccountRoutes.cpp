/*
 * Connects the /api/v1/me and /api/v1/activity addresses to IdentityService. Each handler first
 * authenticates the request and then works on the account of the caller this yields, so no account
 * id is taken from the address or the query. The handlers hold a reference to the service, which
 * must therefore outlive the router.
 */
#include "ApiError.h"
#include "IdentityService.h"
#include "Router.h"
#include "Routes.h"

namespace norvi::server {

// The account itself: profile, deletion and history.
void addAccountRoutes(Router &router, IdentityService &s)
{
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/me"), [&s](ApiRequest &request) {
        const Caller caller = s.auth().authenticate(request);
        return ApiResponse::json(s.accounts().me(s.accounts().require(caller.accountId)));
    });

    router.add(QStringLiteral("PATCH"), QStringLiteral("/api/v1/me"), [&s](ApiRequest &request) {
        const Caller caller = s.auth().authenticate(request);
        const Json me = s.accounts().updateProfile(caller.accountId, caller.deviceName, request.body);
        s.events().sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
        return ApiResponse::json(me);
    });

    router.add(QStringLiteral("DELETE"), QStringLiteral("/api/v1/me"), [&s](ApiRequest &request) {
        const Caller caller = s.auth().authenticate(request);
        // Comes before the delete, which cannot be undone once its transaction is through.
        s.auth().requireProof(request, caller);
        // Read before remove, because remove deletes the device rows this list comes from.
        const QStringList devices = s.accounts().activeDeviceIds(caller.accountId);
        s.accounts().remove(caller.accountId);
        // The other devices learn that they no longer belong to anything; the device that
        // deleted the account signs itself out.
        for (const QString &deviceId : devices) {
            if (deviceId == caller.deviceId)
                s.events().closeDevice(deviceId);
            else
                s.events().revokeDevice(deviceId);
        }
        return ApiResponse::noContent();
    });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/activity"), [&s](ApiRequest &request) {
        const Caller caller = s.auth().authenticate(request);
        int limit = 30;
        if (request.query.hasQueryItem(QStringLiteral("limit"))) {
            bool ok = false;
            // A limit out of range is refused, not clamped: 0, 101 and "abc" all end in the
            // validation error.
            limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
            if (!ok || limit < 1 || limit > 100)
                throw ApiError::validation("limit", "must be 1 to 100");
        }
        // Stays empty without the parameter, which asks page for the newest entries; the text
        // itself is checked there.
        std::optional<QString> before;
        if (request.query.hasQueryItem(QStringLiteral("before")))
            before = request.query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
        return ApiResponse::json(s.activity().page(caller.accountId, before, limit));
    });
}

} // namespace norvi::server
