/*
 * Registers the recovery operations and settles, for each, what the sender must show before the
 * service acts. A device without an account sends no token: it relies on the recovery key or on
 * what its body carries. The other handlers authenticate first, and rotating the key, inviting a
 * contact and removing one also need a signed proof. The handlers keep a reference to the service,
 * so it must outlive the router.
 */
#include "ApiError.h"
#include "BodyReader.h"
#include "IdentityService.h"
#include "Router.h"
#include "Routes.h"

namespace norvi::server {

// The recovery key, recovery through trusted contacts, the contacts themselves and the requests
// for help that contacts answer.
void addRecoveryRoutes(Router &router, IdentityService &s)
{
    // The error code named in this handler must equal the one RecoveryKeys::use() throws; if they
    // drift apart, wrong keys no longer match what is being counted.
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/key/use"), [&s](ApiRequest &request) {
        // Only the address that guessed waits: the owner's right key from anywhere else works.
        return ApiResponse::json(s.limits().countFailures(
            limits::recoveryKeyGuesses(), request.source(), QStringLiteral("RECOVERY_KEY_INVALID"),
            [&] { return s.recoveryKeys().use(request.body, request.peer.toString()); }));
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/key/rotate"),
               [&s](ApiRequest &request) {
                   // The proof check needs the caller, so the token is read first. Both come
                   // before rotate(), which overwrites the stored hash and so ends the old key.
                   const Caller caller = s.auth().authenticate(request);
                   s.auth().requireProof(request, caller);
                   return ApiResponse::json(s.recoveryKeys().rotate(caller));
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/key/saved"),
               [&s](ApiRequest &request) {
                   // The token alone is enough here: this changes the note of how the key was
                   // kept, not the key.
                   s.recoveryKeys().markSaved(s.auth().authenticate(request), request.body);
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/requests"),
               [&s](ApiRequest &request) {
                   // Every start notifies the account's contacts: each address may start only a few.
                   s.limits().require(limits::recoveryStarts(), request.source());
                   // A start is recorded only once create() has returned, so a request it refuses
                   // with an exception does not use up the address's allowance.
                   Json created = s.contactRecovery().create(request.body);
                   s.limits().record(limits::recoveryStarts(), request.source());
                   return ApiResponse::json(std::move(created), 201);
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/requests/{id}/status"),
               [&s](ApiRequest &request) {
                   // No token is asked for, since the device has no account yet. The body goes
                   // along to show whose request it is, so even this read is a POST.
                   return ApiResponse::json(
                       s.contactRecovery().status(request.param(QStringLiteral("id")), request.body));
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/requests/{id}/complete"),
               [&s](ApiRequest &request) {
                   return ApiResponse::json(
                       s.contactRecovery().complete(request.param(QStringLiteral("id")), request.body));
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/requests/{id}/cancel"),
               [&s](ApiRequest &request) {
                   // cancel() acts for a signed-in account and takes the caller; withdraw() below
                   // takes the body instead, for the device that made the request.
                   s.contactRecovery().cancel(s.auth().authenticate(request),
                                              request.param(QStringLiteral("id")));
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/requests/{id}/withdraw"),
               [&s](ApiRequest &request) {
                   s.contactRecovery().withdraw(request.param(QStringLiteral("id")), request.body);
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/recovery/contacts"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.contacts().overview(s.auth().authenticate(request)));
    });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/contacts/invite"),
               [&s](ApiRequest &request) {
                   const Caller caller = s.auth().authenticate(request);
                   s.auth().requireProof(request, caller);
                   return ApiResponse::json(s.contacts().invite(caller), 201);
               });

    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/recovery/contacts/accept"),
               [&s](ApiRequest &request) {
                   const Caller caller = s.auth().authenticate(request);
                   BodyReader reader(request.body);
                   const QString code = reader.text("code", 64);
                   reader.check();
                   // Token and body are checked before countFailures() is entered, so a bad token
                   // or a malformed body is not taken for a guess at a code.
                   return ApiResponse::json(s.limits().countFailures(
                       limits::invitationCodeGuesses(), request.source(), QStringLiteral("NOT_FOUND"),
                       [&] { return s.contacts().accept(caller.accountId, code); }));
               });

    // Has the same path shape as the invite and accept routes, and only the method tells them
    // apart: a DELETE on /contacts/invite would read "invite" as the id.
    router.add(QStringLiteral("DELETE"), QStringLiteral("/api/v1/recovery/contacts/{id}"),
               [&s](ApiRequest &request) {
                   const Caller caller = s.auth().authenticate(request);
                   s.auth().requireProof(request, caller);
                   s.contacts().remove(caller, request.param(QStringLiteral("id")));
                   return ApiResponse::noContent();
               });

    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/assist"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.contactRecovery().assists(s.auth().authenticate(request)));
    });

    // The caller goes along with the id, since an id from the path says nothing about who is
    // answering.
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/assist/{id}"), [&s](ApiRequest &request) {
        const Caller caller = s.auth().authenticate(request);
        return ApiResponse::json(
            s.contactRecovery().decideAssist(caller, request.param(QStringLiteral("id")), request.body));
    });
}

} // namespace norvi::server
