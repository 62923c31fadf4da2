/*
 * Registers the routes under /control/v1 that play people and devices: accounts, simulated
 * devices, sign-ins, trusted contacts and recoveries. A handler finds its account by the handle in
 * the path, or by the id of a device or request, reads the body through BodyReader, and hands the
 * work to a service of IdentityService; a few statements go to the database directly. Where a
 * handler reads fields itself, reader.check() stands between the last read and the first write, so
 * a bad body changes nothing. Steps that belong together, such as a new account and its first
 * device, share one transaction.
 */
#include "ApiError.h"
#include "Base64Url.h"
#include "BodyReader.h"
#include "Database.h"
#include "IdentityService.h"
#include "RandomSource.h"
#include "Router.h"
#include "Routes.h"

namespace norvi::server {

namespace {
const QString Base = QStringLiteral("/control/v1");

// The rest brings its own leading slash, as the two parts are simply joined.
QString path(const char *rest)
{
    return Base + QLatin1String(rest);
}

// Usable only in routes whose path contains {handle}, since that is the parameter it reads.
Account accountOf(IdentityService &s, const ApiRequest &request)
{
    return s.accounts().requireByHandle(request.param(QStringLiteral("handle")));
}

// A device of the account that the control surface plays; its key is nobody's, so it can act
// only through the control surface.
QString addSimulatedDevice(IdentityService &s, const QString &accountId, const QString &name,
                           const QString &platform)
{
    NewDevice device;
    device.name = name;
    device.platform = platform;
    // Random bytes take the place of a real public key, and no private half is ever made, so
    // nothing can sign for this device.
    device.publicKey = base64UrlEncode(s.context().random.bytes(32));
    return s.enrollment().addDevice(accountId, device, true);
}

// The device that decides for "another device of the account": the one asked for, else the
// first simulated device, else a new simulated phone.
std::pair<QString, QString> decidingDevice(IdentityService &s, const QString &accountId,
                                           const std::optional<QString> &deviceId)
{
    Database &db = s.db();
    // A device that was asked for must belong to the account and not be removed; otherwise the
    // call fails and does not fall back to another device.
    if (deviceId) {
        const QVariant name = db.scalar(
            QStringLiteral("SELECT name FROM devices WHERE id = ? AND account_id = ? AND removed_at IS NULL"),
            {*deviceId, accountId});
        if (!name.isValid())
            throw ApiError::notFound(QStringLiteral("no such device in the account"));
        return {*deviceId, name.toString()};
    }
    // Taking the oldest one makes repeated calls settle on the same device. It also finds the
    // phone created below on an earlier call, so phones do not pile up.
    QSqlQuery query =
        db.exec(QStringLiteral("SELECT id, name FROM devices WHERE account_id = ? AND simulated = 1"
                               " AND removed_at IS NULL ORDER BY created_at LIMIT 1"),
                {accountId});
    if (query.next())
        return {field(query, "id").toString(), field(query, "name").toString()};
    const QString name = QStringLiteral("Phone");
    return {addSimulatedDevice(s, accountId, name, QStringLiteral("android")), name};
}

// Builds the account's whole picture for the control surface; both the GET and the PATCH route
// answer with it.
Json summary(IdentityService &s, const Account &account)
{
    Json devices = Json::array();
    // Removed devices are listed too and marked by "removed", unlike in decidingDevice, which
    // skips them. The id breaks ties between devices created at the same moment.
    QSqlQuery query =
        s.db().exec(QStringLiteral("SELECT id, name, platform, simulated, removed_at FROM devices"
                                   " WHERE account_id = ? ORDER BY created_at, id"),
                    {account.id});
    while (query.next()) {
        const QString id = field(query, "id").toString();
        devices.push_back({{"id", toStd(id)},
                           {"name", toStd(field(query, "name").toString())},
                           {"platform", toStd(field(query, "platform").toString())},
                           {"simulated", field(query, "simulated").toInt() != 0},
                           {"removed", !field(query, "removed_at").isNull()},
                           {"online", s.events().isOnline(id)}});
    }
    // "contactsActive" leaves out open invitations, although these also take up places in the
    // contact limit. "activeRecovery" is null while no recovery runs.
    return Json{{"id", toStd(account.id)},
                {"handle", toStd(account.handle)},
                {"displayName", toStd(account.displayName)},
                {"locale", toStd(account.locale)},
                {"email", textOrNull(account.email)},
                {"threshold", account.threshold},
                {"aliasForwarding", account.aliasForwarding},
                {"keySavedAt", timeOrNull(account.keySavedAt)},
                {"devices", devices},
                {"contactsActive", s.contacts().activeCount(account.id)},
                {"activeRecovery", s.contactRecovery().active(account.id)}};
}

// Routes for accounts and what hangs on them: devices, pairing, sessions, passkeys, apps and
// activity.
void addAccountControlRoutes(Router &router, IdentityService &s)
{
    router.add(QStringLiteral("POST"), path("/accounts"), [&s](ApiRequest &request) {
        BodyReader reader(request.body);
        const QString handle = reader.text("handle", 64);
        const QString displayName = reader.text("displayName", Accounts::MaxDisplayName);
        const QString locale = reader.optionalText("locale", 2).value_or(QStringLiteral("en"));
        const auto email = reader.optionalText("email", Accounts::MaxEmail);
        const auto deviceName = reader.optionalText("device", Enrollment::MaxDeviceName);
        // An empty handle skips this test and goes on to create as it is; only a handle that was
        // actually given must be valid.
        if (!handle.isEmpty() && !Accounts::isValidHandle(handle))
            reader.fail("handle", "not a valid handle");
        // A missing locale has already become "en" and passes; a given one must be exactly "ru" or
        // "en".
        if (locale != QLatin1String("ru") && locale != QLatin1String("en"))
            reader.fail("locale", "not an allowed value");
        reader.check();
        Json answer;
        // The account and its device are one unit: if adding the device fails, no account without
        // the requested device remains. The answer lives outside because it is filled in the
        // transaction and sent after it.
        s.db().transaction([&] {
            const Accounts::Created created =
                s.accounts().create(handle, displayName, locale, email ? QVariant(*email) : QVariant());
            // The recovery key is handed over in this answer; summary does not include it.
            // "deviceId" stays null unless a device name was given.
            answer = {{"accountId", toStd(created.account.id)},
                      {"handle", toStd(created.account.handle)},
                      {"recoveryKey", toStd(created.recoveryKey)},
                      {"deviceId", nullptr}};
            if (deviceName) {
                answer["deviceId"] =
                    toStd(addSimulatedDevice(s, created.account.id, *deviceName, QStringLiteral("android")));
            }
        });
        return ApiResponse::json(answer, 201);
    });

    router.add(QStringLiteral("GET"), path("/accounts/{handle}"),
               [&s](ApiRequest &request) { return ApiResponse::json(summary(s, accountOf(s, request))); });

    router.add(QStringLiteral("PATCH"), path("/accounts/{handle}"), [&s](ApiRequest &request) {
        const Account account = accountOf(s, request);
        BodyReader reader(request.body);
        // Both fields are optional, and one that is absent leaves its column alone. For example, a
        // body with only "threshold": 3 does not touch alias forwarding.
        const auto forwarding = reader.optionalBool("aliasForwarding");
        const auto threshold = reader.optionalInteger("threshold", 1, 5);
        reader.check();
        if (forwarding)
            s.db().exec(QStringLiteral("UPDATE accounts SET alias_forwarding = ? WHERE id = ?"),
                        {*forwarding ? 1 : 0, account.id});
        if (threshold)
            s.db().exec(QStringLiteral("UPDATE accounts SET threshold = ? WHERE id = ?"),
                        {*threshold, account.id});
        s.events().sendToAccount(account.id, QStringLiteral("security.changed"));
        // The account is loaded again because the copy from the start of the handler still holds
        // the values from before the updates.
        return ApiResponse::json(summary(s, s.accounts().require(account.id)));
    });

    router.add(QStringLiteral("POST"), path("/accounts/{handle}/devices"), [&s](ApiRequest &request) {
        const Account account = accountOf(s, request);
        BodyReader reader(request.body);
        const QString name =
            reader.optionalText("name", Enrollment::MaxDeviceName).value_or(QStringLiteral("Phone"));
        // oneOf is asked only when a value is really there, so leaving the platform out gives
        // "android" and is not reported as a wrong value.
        const QString platform = reader.presence("platform") == BodyReader::Presence::Value
                                     ? reader.oneOf("platform", {"android", "windows", "linux"})
                                     : QStringLiteral("android");
        reader.check();
        const QString id = addSimulatedDevice(s, account.id, name, platform);
        return ApiResponse::json(Json{{"deviceId", toStd(id)}, {"name", toStd(name)}}, 201);
    });

    router.add(QStringLiteral("POST"), path("/devices/{id}/revoke"), [&s](ApiRequest &request) {
        const QString deviceId = request.param(QStringLiteral("id"));
        // The path names only the device, so its account is looked up first. Devices already
        // removed do not match, which makes a second revoke answer "no such device".
        const QVariant accountId = s.db().scalar(
            QStringLiteral("SELECT account_id FROM devices WHERE id = ? AND removed_at IS NULL"), {deviceId});
        if (!accountId.isValid())
            throw ApiError::notFound(QStringLiteral("no such device"));
        s.devices().removeDevice(accountId.toString(), deviceId, QStringLiteral("web"), QString());
        return ApiResponse::noContent();
    });

    router.add(QStringLiteral("POST"), path("/accounts/{handle}/pairing"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.enrollment().issuePairingCode(accountOf(s, request).id), 201);
    });

    // Another device, played here, enters a code that one of the account's devices shows.
    router.add(QStringLiteral("POST"), path("/pairing/claim"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.enrollment().claimPairingSimulated(request.body), 201);
    });

    // For sessions, passkeys and apps only the account is resolved here. The body goes on unread,
    // so the rules for its fields belong to the called method.
    router.add(QStringLiteral("POST"), path("/accounts/{handle}/sessions"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.devices().addSession(accountOf(s, request).id, request.body), 201);
    });

    router.add(QStringLiteral("POST"), path("/accounts/{handle}/passkeys"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.devices().addPasskey(accountOf(s, request).id, request.body), 201);
    });

    router.add(QStringLiteral("POST"), path("/accounts/{handle}/apps"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.devices().addApp(accountOf(s, request).id, request.body), 201);
    });

    router.add(QStringLiteral("POST"), path("/accounts/{handle}/activity"), [&s](ApiRequest &request) {
        const Account account = accountOf(s, request);
        BodyReader reader(request.body);
        // The type is free text of limited length and is not compared with a list of known types.
        const QString type = reader.text("type", 64);
        const bool suspicious = reader.optionalBool("suspicious").value_or(false);
        // The upper bound also limits the loop below, since each count is one more record.
        const qint64 count = reader.optionalInteger("count", 1, 1000).value_or(1);
        const auto actor = reader.optionalText("actor", 64);
        // The object is checked by hand because it is stored as it came. A "meta" of null is
        // refused too, as null is not an object; leaving the field out gives an empty object
        // below.
        if (request.body.contains("meta") && !request.body.at("meta").is_object())
            reader.fail("meta", "must be an object");
        reader.check();
        Activity::Entry entry{type, suspicious, actor.value_or(QString()),
                              {},   {},         request.body.value("meta", Json::object())};
        // One transaction around the loop means a count of 500 adds 500 records or none.
        s.db().transaction([&] {
            for (qint64 i = 0; i < count; ++i)
                s.activity().record(account.id, entry);
        });
        // Sent once after all records are in, not once per record.
        s.events().sendToAccount(account.id, QStringLiteral("security.changed"));
        return ApiResponse::json(Json{{"added", count}}, 201);
    });
}

// Routes that start a web sign-in for an account, show it, and decide it in the place of one of
// the account's devices.
void addSigninControlRoutes(Router &router, IdentityService &s)
{
    router.add(QStringLiteral("POST"), path("/accounts/{handle}/signin"), [&s](ApiRequest &request) {
        const Account account = accountOf(s, request);
        BodyReader reader(request.body);
        Signins::WebRequest web;
        web.clientName = reader.optionalText("clientName", 64).value_or(QStringLiteral("NorviMail"));
        // A missing product means "mail", so a request without any product has to ask for "none"
        // or send an empty text.
        const QString product = reader.optionalText("product", 16).value_or(QStringLiteral("mail"));
        web.ip = reader.optionalText("ip", 64).value_or(QStringLiteral("203.0.113.24"));
        web.location = reader.optionalText("location", 128).value_or(QStringLiteral("Berlin, Germany"));
        // Built on the first request and shared by later ones; the keys are also the list of
        // accepted products.
        static const QHash<QString, QString> names = {
            {QStringLiteral("mail"), QStringLiteral("NorviMail")},
            {QStringLiteral("vpn"), QStringLiteral("NorviVPN")},
            {QStringLiteral("notes"), QStringLiteral("NorviNotes")},
            {QStringLiteral("tweak"), QStringLiteral("NorviTweak")}};
        // Three outcomes: a listed product is taken over below, "none" or an empty text passes but
        // leaves the product fields unset, and anything else is an error.
        if (!product.isEmpty() && product != QLatin1String("none") && !names.contains(product))
            reader.fail("product", "not a product");
        reader.check();
        if (names.contains(product)) {
            // The product name follows the product, but the client name does not: "vpn" without a
            // clientName keeps the default client name beside the VPN product's name.
            web.productId = product;
            web.productName = names.value(product);
        }
        return ApiResponse::json(s.signins().createWebRequest(account.id, web), 201);
    });

    router.add(QStringLiteral("GET"), path("/accounts/{handle}/approvals"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.signins().pendingFor(accountOf(s, request).id, true));
    });

    router.add(QStringLiteral("GET"), path("/signin/{id}"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.signins().describe(request.param(QStringLiteral("id"))));
    });

    router.add(QStringLiteral("POST"), path("/signin/{id}/decide"), [&s](ApiRequest &request) {
        const QString requestId = request.param(QStringLiteral("id"));
        BodyReader reader(request.body);
        const QString decision = reader.oneOf("decision", {"approve", "deny", "report"});
        // The range fits an int, so the cast further down cannot change the number.
        const auto number = reader.optionalInteger("number", 0, 999999);
        const auto deviceId = reader.optionalText("deviceId", 64);
        reader.check();
        // The request id alone does not say whose sign-in it is, and the account is needed both to
        // choose the device and to decide.
        const QVariant accountId =
            s.db().scalar(QStringLiteral("SELECT account_id FROM signin_requests WHERE id = ?"), {requestId});
        if (!accountId.isValid())
            throw ApiError::notFound(QStringLiteral("no such sign-in request"));
        // Has to run before the decision, which is recorded under this device's name. It may add a
        // simulated phone to the account when there is none to use.
        const auto [device, name] = decidingDevice(s, accountId.toString(), deviceId);
        // The number stays optional all the way, so a missing number remains distinct from the
        // number 0.
        const QString status = s.signins().decideAs(accountId.toString(), name, requestId, decision,
                                                    number ? std::optional<int>(int(*number)) : std::nullopt);
        // The device id tells the client which device was chosen when it named none.
        return ApiResponse::json(Json{{"status", toStd(status)}, {"deviceId", toStd(device)}});
    });
}

// Routes for both sides of trusted contacts and for recovery: the owner adds or invites, and the
// helper accepts and later answers.
void addContactControlRoutes(Router &router, IdentityService &s)
{
    router.add(QStringLiteral("POST"), path("/accounts/{handle}/contacts"), [&s](ApiRequest &request) {
        const Account owner = accountOf(s, request);
        BodyReader reader(request.body);
        const QString helperHandle = reader.text("helper", 64);
        const bool create = reader.optionalBool("create").value_or(false);
        reader.check();
        Json answer;
        // A helper made on the way exists only if the contact does. When addActive refuses, for
        // instance because the owner already has 5 contacts, the new account and its phone are
        // undone as well.
        s.db().transaction([&] {
            auto helper = s.accounts().byHandle(helperHandle);
            // "create" matters only if the handle is not taken; an existing account is used as it
            // stands.
            if (!helper && create) {
                // The handle is normalized before the test, so a spelling that normalizing can
                // repair is accepted.
                if (!Accounts::isValidHandle(Accounts::normalizeHandle(helperHandle)))
                    throw ApiError::validation("helper", "not a valid handle");
                // The new account takes over the owner's locale and uses its own normalized handle
                // as display name, since the body offers neither.
                helper = s.accounts()
                             .create(helperHandle, Accounts::normalizeHandle(helperHandle), owner.locale,
                                     QVariant())
                             .account;
                addSimulatedDevice(s, helper->id, QStringLiteral("Phone"), QStringLiteral("android"));
            }
            // Reached without a helper only when the account does not exist and "create" was not
            // set.
            if (!helper)
                throw ApiError(404, QStringLiteral("ACCOUNT_NOT_FOUND"),
                               QStringLiteral("no account with this handle"));
            answer = {{"contactId", toStd(s.contacts().addActive(owner.id, helper->id))},
                      {"helper", toStd(helper->handle)}};
        });
        return ApiResponse::json(answer, 201);
    });

    // The account invites a trusted contact, as its own device would; the answer holds the code.
    router.add(QStringLiteral("POST"), path("/accounts/{handle}/contacts/invite"), [&s](ApiRequest &request) {
        // No device stands behind this caller, so only the account id is filled in and the device
        // fields keep their defaults.
        Caller caller;
        caller.accountId = accountOf(s, request).id;
        return ApiResponse::json(s.contacts().invite(caller), 201);
    });

    router.add(QStringLiteral("POST"), path("/contacts/accept"), [&s](ApiRequest &request) {
        BodyReader reader(request.body);
        const QString helper = reader.text("helper", 64);
        // The limit is far above the 8 characters of a code from invite, which leaves room for
        // separators; cleaning up is left to Contacts::accept.
        const QString code = reader.text("code", 64);
        reader.check();
        return ApiResponse::json(s.contacts().accept(s.accounts().requireByHandle(helper).id, code));
    });

    // Starts the recovery without a body, as the asking device is played here and has no
    // enrollment signature to send.
    router.add(QStringLiteral("POST"), path("/accounts/{handle}/recovery"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.contactRecovery().createSimulated(accountOf(s, request).id), 201);
    });

    router.add(QStringLiteral("GET"), path("/recovery/{id}"), [&s](ApiRequest &request) {
        return ApiResponse::json(s.contactRecovery().describe(request.param(QStringLiteral("id"))));
    });

    // By request id, or by the handle of the account whose recovery is running.
    const auto answer = [&s](ApiRequest &request, const QString &requestId) {
        // Shared by the two answer routes, which differ only in how they find the request id. The
        // code is optional here, so the decision on a missing one is left to answerAs.
        BodyReader reader(request.body);
        const QString helper = reader.text("helper", 64);
        const QString decision = reader.oneOf("decision", {"approve", "deny"});
        const auto code = reader.optionalText("code", 32);
        reader.check();
        return ApiResponse::json(
            s.contactRecovery().answerAs(s.accounts().requireByHandle(helper).id, requestId, decision, code));
    };
    // The lambda is captured by value because it is local to this function, while the handler runs
    // long after the function has returned.
    router.add(QStringLiteral("POST"), path("/recovery/{id}/answer"), [answer](ApiRequest &request) {
        return answer(request, request.param(QStringLiteral("id")));
    });
    router.add(QStringLiteral("POST"), path("/accounts/{handle}/recovery/answer"),
               [&s, answer](ApiRequest &request) {
                   const Json active = s.contactRecovery().active(accountOf(s, request).id);
                   // Must come before the id is read below: with no running recovery the value is
                   // null and has no "id".
                   if (active.is_null())
                       throw ApiError::notFound(QStringLiteral("no recovery of this account is running"));
                   return answer(request, fromStd(active["id"].get<std::string>()));
               });
}
} // namespace

// The handlers keep a reference to the service, so it has to live as long as the router may call
// them.
void addControlPeopleRoutes(Router &router, IdentityService &s)
{
    addAccountControlRoutes(router, s);
    addSigninControlRoutes(router, s);
    addContactControlRoutes(router, s);
}

} // namespace norvi::server
