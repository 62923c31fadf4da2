/*
 * Keeps one sample JSON answer per record and runs the matching fromJson when given the record's
 * name. One table maps names to texts, and a second one inside parse() maps the same names to
 * parsers. A test can walk the names from records(), take a JSON value from answer(), alter it if
 * it wants, and hand it to parse() to see whether the record accepts it. The two tables are tied
 * together only by the spelling of their keys, so a new record needs an entry in both.
 */
#include "ModelFixtures.h"

#include "api/Models.h"

#include <QMap>

#include <functional>

using namespace norvi;
using Json = nlohmann::ordered_json;

namespace fixtures {

namespace {

// The table is built on the first call, which avoids relying on the order in which globals of
// different source files are initialised. Its values point to string literals, and those live as
// long as the program.
const QMap<QString, const char *> &answers()
{
    // The texts include the less regular forms as well: null members such as email in
    // DeviceEnrolled, members left out such as lastUsedAt in the second product of Overview, an
    // additional member named extra, and time stamps with an offset instead of Z. They are raw
    // literals, so a slip in the JSON syntax is not seen by the compiler and shows only when
    // answer() parses the text.
    static const QMap<QString, const char *> map = {
        {"Challenge", R"({"challenge": "c-7f3a", "expiresAt": "2025-03-07T09:10:41Z"})"},
        {"Me", R"({"id": "acc_1", "handle": "anna", "displayName": "Анна К.", "email": "anna@example.test",
                   "locale": "ru", "createdAt": "2024-11-02T10:00:00.000Z"})"},
        {"DeviceEnrolled",
         R"({"token": "tok-SECRET", "expiresAt": "2025-03-07T10:05:41.250Z", "deviceId": "dev_9",
             "account": {"id": "acc_1", "handle": "anna", "displayName": "Anna", "email": null, "locale": "en",
                         "createdAt": "2024-11-02T10:00:00Z"},
             "recoveryKey": "RK-SECRET"})"},
        {"HandleCheck", R"({"handle": "anna", "valid": true, "available": false})"},
        {"PairingAccount", R"({"handle": "anna", "displayName": "Анна К.", "extra": 1})"},
        {"SigninRequestCreated", R"({"requestId": "sr_1", "secret": "s-SECRET", "number": 42,
                                     "expiresAt": "2025-03-07T09:10:41Z"})"},
        {"SigninRequestState", R"({"status": "approved", "expiresAt": "2025-03-07T09:10:41Z"})"},
        {"RecoveryRequestCreated", R"({"requestId": "rr_1", "secret": "s-SECRET", "verifyCode": "4821",
                                       "needed": 2, "expiresAt": "2025-03-08T09:05:41Z"})"},
        {"RecoveryRequestState", R"({"status": "waiting", "approvals": 1, "needed": 2,
                                     "readyAt": "2025-03-08T09:05:41+03:00",
                                     "expiresAt": "2025-03-09T09:05:41Z"})"},
        {"Approval", R"({"id": "ap_1", "product": {"clientId": "mail-web", "name": "Norvi Mail"},
                         "numbers": [17, 42, 88], "target": "device", "clientName": "Firefox on Linux",
                         "ip": "203.0.113.7", "location": null, "createdAt": "2025-03-07T09:05:00Z",
                         "expiresAt": "2025-03-07T09:07:00Z", "extra": {"ignored": true}})"},
        {"AssistRequest", R"({"id": "as_1", "handle": "boris", "displayName": "Boris", "approvals": 1,
                              "needed": 3, "createdAt": "2025-03-07T08:00:00Z",
                              "expiresAt": "2025-03-08T08:00:00Z", "answered": false})"},
        {"Overview", R"({"displayName": "Anna", "counts": {"aliases": 3, "devices": 2, "pendingApprovals": 1,
                                                            "alerts": 0},
                         "protection": {"score": 60, "checks": [{"id": "passkey", "done": true},
                                                                {"id": "two_devices", "done": false}]},
                         "products": [{"id": "vpn", "connected": true, "lastUsedAt": null,
                                       "url": "https://vpn.example.test"},
                                      {"id": "calendar", "connected": false, "url": "https://x.test"}]})"},
        {"Protection", R"({"score": 80, "checks": [{"id": "recovery_key", "done": true}]})"},
        {"SecurityOverview",
         R"({"passkeys": [{"id": "pk_1", "name": "YubiKey", "createdAt": "2024-12-01T00:00:00Z"}],
             "devices": [{"id": "dev_9", "name": "ANNA-PC", "platform": "windows",
                          "createdAt": "2024-11-02T10:00:00Z", "lastSeenAt": "2025-03-07T09:00:00Z",
                          "current": true, "online": true},
                         {"id": "dev_2", "name": "Pixel", "platform": "ios",
                          "createdAt": "2024-11-02T10:00:00Z", "current": false, "online": false}],
             "sessions": [{"id": "ws_1", "browser": "Firefox", "ip": "203.0.113.7", "method": "device_key",
                           "createdAt": "2025-03-01T12:00:00Z", "lastSeenAt": null, "current": false}],
             "recovery": {"activeRequest": {"id": "rr_1", "status": "ready", "readyAt": null},
                          "keySavedAt": "2025-01-10T08:00:00Z", "keyMethod": "printed",
                          "contactsActive": 2, "contactsInvited": 1, "threshold": 2, "max": 5},
             "protection": {"score": 100, "checks": []}})"},
        {"RecoveryInfo", R"({"contactsActive": 0, "contactsInvited": 0, "threshold": 2, "max": 5})"},
        {"ContactsOverview",
         R"({"mine": [{"id": "tc_1", "handle": "boris", "displayName": "Boris", "status": "active",
                       "createdAt": "2025-01-01T00:00:00Z"},
                      {"id": "tc_2", "status": "invited", "createdAt": "2025-02-01T00:00:00Z"}],
             "helping": [{"id": "hc_1", "handle": "vera", "displayName": "Vera", "since": "2025-02-14T18:30:00Z"}],
             "threshold": 2, "max": 5})"},
        {"ContactInvite",
         R"({"contactId": "tc_3", "code": "K7P2-Q9", "link": "https://id.example.test/c/K7P2-Q9",
                              "expiresAt": "2025-03-14T09:05:41Z"})"},
        {"AliasList", R"({"items": [{"id": "al_1", "address": "x7f2@alias.example.test", "label": "Shops",
                                     "enabled": true, "createdAt": "2025-01-05T00:00:00Z", "forwarded": 12},
                                    {"id": "al_2", "address": "q1@alias.example.test", "enabled": false,
                                     "createdAt": "2025-01-06T00:00:00Z", "forwarded": 0}],
                          "domain": "alias.example.test", "forwarding": true, "max": 10})"},
        {"ConnectedApp", R"({"clientId": "notes-desktop", "name": "Norvi Notes", "product": "notes",
                             "connectedAt": "2025-01-05T00:00:00Z", "lastUsedAt": "2025-03-06T21:15:00Z"})"},
        {"ActivityPage",
         R"({"items": [{"id": "ev_1", "type": "signin.approved", "at": "2025-03-07T09:05:41Z", "suspicious": false,
                        "actor": "ANNA-PC", "ip": "203.0.113.7", "location": "Berlin, DE",
                        "meta": {"client": "Firefox", "n": 3, "ok": true, "none": null}},
                       {"id": "ev_2", "type": "device.added", "at": "2025-03-06T12:00:00+01:00",
                        "suspicious": true}],
             "next": "cursor-2"})"},
    };
    // The static map outlives its callers, so a reference is enough, and const keeps one test from
    // changing the data of the next.
    return map;
}

using Parser = std::function<void(const Json &)>;

// Wraps the static fromJson of a record in one common function type, so that parsers of unrelated
// types fit into one map. T must offer a static fromJson that takes the JSON value.
template <typename T> Parser parser()
{
    // The parsed record is discarded. What a caller learns is whether fromJson returned or threw.
    return [](const Json &json) { T::fromJson(json); };
}

} // namespace

// The names come from the table of answers, not from the parsers, in the sorted order of QMap, so
// ActivityPage is first. A record that has an answer but no parser is therefore still listed and
// fails in parse().
QStringList records()
{
    return answers().keys();
}

// Parses the text anew on each call, so a caller may change or remove members without affecting
// later calls. The ordered JSON type keeps members in the order in which they are written.
Json answer(const QString &record)
{
    // The name must be one that records() returns. For another name value() gives a null pointer,
    // which holds no text to parse.
    return Json::parse(answers().value(record));
}

// The value need not be the stored one: a test can take answer("Me"), remove a member and pass the
// rest here under the name "Me".
void parse(const QString &record, const Json &json)
{
    // Name and type are paired by hand, and the compiler cannot notice a name that stands next to
    // the wrong type. The keys have to match those in answers() letter for letter.
    static const QMap<QString, Parser> parsers = {
        {"Challenge", parser<Challenge>()},
        {"Me", parser<Me>()},
        {"DeviceEnrolled", parser<DeviceEnrolled>()},
        {"HandleCheck", parser<HandleCheck>()},
        {"PairingAccount", parser<PairingAccount>()},
        {"SigninRequestCreated", parser<SigninRequestCreated>()},
        {"SigninRequestState", parser<SigninRequestState>()},
        {"RecoveryRequestCreated", parser<RecoveryRequestCreated>()},
        {"RecoveryRequestState", parser<RecoveryRequestState>()},
        {"Approval", parser<Approval>()},
        {"AssistRequest", parser<AssistRequest>()},
        {"Overview", parser<Overview>()},
        {"Protection", parser<Protection>()},
        {"SecurityOverview", parser<SecurityOverview>()},
        {"RecoveryInfo", parser<RecoveryInfo>()},
        {"ContactsOverview", parser<ContactsOverview>()},
        {"ContactInvite", parser<ContactInvite>()},
        {"AliasList", parser<AliasList>()},
        {"ConnectedApp", parser<ConnectedApp>()},
        {"ActivityPage", parser<ActivityPage>()},
    };
    // For an unknown name value() gives an empty function, and calling it throws
    // std::bad_function_call. That is a different type from FormatError, so a forgotten entry is
    // not mistaken for a rejected answer.
    parsers.value(record)(json);
}

} // namespace fixtures
