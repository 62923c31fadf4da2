/*
 * Maps the HTTP calls of a sign-in to the Signins methods and wraps their results as JSON answers.
 * The asking side creates a request, then reads its status and completes it by id and body, while
 * the approval routes authenticate a device first. The handlers hold the service by reference, so
 * it must outlive the router.
 */
#include "IdentityService.h"
#include "Router.h"
#include "Routes.h"

namespace norvi::server {

// Sign-in requests of new devices and the approvals the account's devices decide.
void addSigninRoutes(Router &router, IdentityService &s)
{
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/signin/requests"), [&s](ApiRequest &request) {
        // Each request prompts every device of the account: one address may make only a few.
        s.limits().require(limits::signinStarts(), request.source());
        Json created = s.signins().createDeviceRequest(request.body, request.peer.toString());
        // Counted after creation returned, so a call that throws above uses up none of the
        // address's allowance.
        s.limits().record(limits::signinStarts(), request.source());
        return ApiResponse::json(std::move(created), 201);
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/signin/requests/{id}/status"),
               [&s](ApiRequest &request) {
                   return ApiResponse::json(
                       s.signins().status(request.param(QStringLiteral("id")), request.body));
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/signin/requests/{id}/complete"),
               [&s](ApiRequest &request) {
                   return ApiResponse::json(
                       s.signins().complete(request.param(QStringLiteral("id")), request.body));
               });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/approvals"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.signins().approvals(s.auth().authenticate(request)));
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/approvals/{id}"), [&s](ApiRequest &request) {
        // The caller comes from authentication, not from the body, and decide() compares its
        // account with the request's.
        const Caller caller = s.auth().authenticate(request);
        return ApiResponse::json(
            s.signins().decide(caller, request.param(QStringLiteral("id")), request.body));
    });
}

} // namespace norvi::server
