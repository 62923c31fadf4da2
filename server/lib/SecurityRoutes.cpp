/*
 * Registers the operations a signed-in device uses to see and manage its account. Each handler
 * authenticates the token first and passes the resulting caller, or its account id, to the
 * service, so the account comes from the token and not from the request. Removing another device,
 * ending the other sessions and removing a passkey also need a signed proof. Reads answer with
 * JSON, while most changes answer with no content.
 */
#include "IdentityService.h"
#include "Router.h"
#include "Routes.h"

namespace norvi::server {

// The pages of the signed-in app: overview, security, devices, sessions, passkeys, apps, aliases.
void addSecurityRoutes(Router &router, IdentityService &s)
{
    // Handlers copy this helper because they run long after this function has returned; a
    // reference to it would dangle. The service is captured by reference instead and must outlive
    // the router.
    const auto id = [](const ApiRequest &request) { return request.param(QStringLiteral("id")); };

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/overview"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.pages().overview(s.auth().authenticate(request)));
    });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/security"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.pages().security(s.auth().authenticate(request)));
    });

    router.add(
        QStringLiteral("DELETE"), QStringLiteral("/api/v1/devices/{id}"), [&s, id](ApiRequest &request) {
            // The caller is needed before the proof question can be settled: whether the path
            // names the caller's own device depends on whose token this is.
            const Caller caller = s.auth().authenticate(request);
            // Signing out removes the device itself with the token alone; removing another device
            // needs the signed proof.
            if (id(request) != caller.deviceId)
                s.auth().requireProof(request, caller);
            // The acting device's name and id go along with the target id, as the two may differ.
            s.devices().removeDevice(caller.accountId, id(request), caller.deviceName, caller.deviceId);
            return ApiResponse::noContent();
        });

    router.add(QStringLiteral("PATCH"), QStringLiteral("/api/v1/devices/{id}"),
               [&s, id](ApiRequest &request) {
                   // Renaming takes the token alone, unlike removing another device above.
                   s.devices().renameDevice(s.auth().authenticate(request), id(request), request.body);
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("DELETE"), QStringLiteral("/api/v1/sessions/{id}"),
               [&s, id](ApiRequest &request) {
                   s.devices().revokeSession(s.auth().authenticate(request), id(request));
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/revoke-others"),
               [&s](ApiRequest &request) {
                   const Caller caller = s.auth().authenticate(request);
                   // The result is not tested, so a refused proof has to arrive as an exception;
                   // that is what keeps revokeOthers() from running.
                   s.auth().requireProof(request, caller);
                   s.devices().revokeOthers(caller);
                   return ApiResponse::noContent();
               });

    // Removing a passkey takes the signed proof, while renaming one below takes only the token.
    router.add(QStringLiteral("DELETE"), QStringLiteral("/api/v1/passkeys/{id}"),
               [&s, id](ApiRequest &request) {
                   const Caller caller = s.auth().authenticate(request);
                   s.auth().requireProof(request, caller);
                   s.devices().removePasskey(caller, id(request));
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("PATCH"), QStringLiteral("/api/v1/passkeys/{id}"),
               [&s, id](ApiRequest &request) {
                   s.devices().renamePasskey(s.auth().authenticate(request), id(request), request.body);
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/apps"), [&s](ApiRequest &request) {
        // Only the account id is passed on, so each device of an account asks for the same list.
        return ApiResponse::json(s.devices().apps(s.auth().authenticate(request).accountId));
    });

    router.add(QStringLiteral("DELETE"), QStringLiteral("/api/v1/apps/{clientId}"),
               [&s](ApiRequest &request) {
                   // This route names its parameter clientId, so the shared id helper, which looks
                   // up "id", would not find it. The value arrives percent-decoded.
                   s.devices().disconnectApp(s.auth().authenticate(request),
                                             request.param(QStringLiteral("clientId")));
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/aliases"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.aliases().list(s.auth().authenticate(request).accountId));
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/aliases"), [&s](ApiRequest &request) {
        // Answers 201 with what create() returns, so the app need not ask for the list again to
        // show it.
        return ApiResponse::json(s.aliases().create(s.auth().authenticate(request), request.body), 201);
    });

    router.add(QStringLiteral("PATCH"), QStringLiteral("/api/v1/aliases/{id}"),
               [&s, id](ApiRequest &request) {
                   // Unlike the renames above, this change answers with a JSON body, the result of
                   // update().
                   return ApiResponse::json(
                       s.aliases().update(s.auth().authenticate(request), id(request), request.body));
               });

    router.add(QStringLiteral("DELETE"), QStringLiteral("/api/v1/aliases/{id}"),
               [&s, id](ApiRequest &request) {
                   // The caller is passed with the id, so remove() is told on whose behalf the
                   // alias goes.
                   s.aliases().remove(s.auth().authenticate(request), id(request));
                   return ApiResponse::noContent();
               });
}

} // namespace norvi::server
