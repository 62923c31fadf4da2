// The data of the signed-in pages: overview and protection computed from the account's state,
// devices, sessions, passkeys, apps, aliases, profile, deletion and the paged history.
#include "ServerTestKit.h"

#include <QSet>
#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;

namespace {

// Turns the array of checks into a map from id to done, so a test can compare the whole set at
// once without depending on the order the server lists them in. An id sent twice would collapse
// into one entry, the later one winning.
QMap<QString, bool> checks(const Json &protection)
{
    QMap<QString, bool> done;
    for (const Json &check : protection["checks"])
        done.insert(text(check["id"]), check["done"].get<bool>());
    return done;
}
} // namespace

// Each test slot builds its own ServerHarness and signs up its own accounts, so the slots share no
// state and can run alone or in any order. Qt Test runs a slot once per row of the _data slot that
// bears its name. Inside a slot the order does matter: later expectations build on earlier calls,
// and a failed QCOMPARE or QVERIFY returns from the function it stands in, skipping the rest.
class TestServerPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void protectionFollowsState();
    void overviewProducts();
    void devicesRenamedAndRemoved();
    void sessionsAndSigningOutOthers();
    void passkeys();
    void appsDisconnect();
    void aliasUpdates_data();
    void aliasUpdates();
    void aliasLimitsAndOwnership();
    void profileUpdates_data();
    void profileUpdates();
    void activityPaging();
    void activityQueryValidation_data();
    void activityQueryValidation();
    void accountDeletion();
};

// Walks one account from the lowest score seen here to the full one and back down. Each of the
// five checks is worth 20 points, so every expected score is 20 times the number of checks that
// are done at that moment.
void TestServerPages::protectionFollowsState()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    // Asks the server again on every call and returns the body by value, so a copy kept in "now"
    // doesn't change when the account does.
    const auto overview = [&] { return device.get(QStringLiteral("/api/v1/overview")).body; };

    Json now = overview();
    QCOMPARE(text(now["displayName"]), QStringLiteral("Vera"));
    // A new account has just one check done, no_alerts, which gives 1 x 20.
    QCOMPARE(now["protection"]["score"].get<int>(), 20);
    QCOMPARE(checks(now["protection"]), (QMap<QString, bool>{{"passkey", false},
                                                             {"two_devices", false},
                                                             {"recovery_key", false},
                                                             {"trusted_contacts", false},
                                                             {"no_alerts", true}}));

    server.control("POST", QStringLiteral("/accounts/vera/passkeys"), Json{{"name", "YubiKey"}});
    device.call("POST", QStringLiteral("/api/v1/recovery/key/saved"), Json{{"method", "printed"}});
    server.control("POST", QStringLiteral("/accounts/vera/devices"), Json{{"name", "Phone"}});
    server.control("POST", QStringLiteral("/accounts/vera/contacts"),
                   Json{{"helper", "anna"}, {"create", true}});
    // Passkey, recovery key, second device and no_alerts make 4 x 20 = 80. A single contact
    // doesn't yet complete trusted_contacts.
    QCOMPARE(overview()["protection"]["score"].get<int>(), 80);
    // The second contact reaches the recovery threshold of 2 checked further down, which completes
    // the fifth check and brings the score to 100.
    server.control("POST", QStringLiteral("/accounts/vera/contacts"),
                   Json{{"helper", "boris"}, {"create", true}});
    now = overview();
    QCOMPARE(now["protection"]["score"].get<int>(), 100);
    // The device that signed up counts as well: it and "Phone" make two.
    QCOMPARE(now["counts"]["devices"].get<int>(), 2);
    QCOMPARE(now["counts"]["alerts"].get<int>(), 0);

    // A suspicious event is an alert for 30 days.
    server.control("POST", QStringLiteral("/accounts/vera/activity"),
                   Json{{"type", "signin.reported"}, {"suspicious", true}});
    now = overview();
    QCOMPARE(now["counts"]["alerts"].get<int>(), 1);
    // The alert undoes no_alerts and nothing else, so the score drops by one share, from 100 to
    // 80.
    QCOMPARE(checks(now["protection"]).value(QStringLiteral("no_alerts")), false);
    QCOMPARE(now["protection"]["score"].get<int>(), 80);
    const Json security = device.get(QStringLiteral("/api/v1/security")).body;
    // The security page has to report the same protection object as the overview, including score
    // and checks.
    QCOMPARE(security["protection"], now["protection"]);
    QCOMPARE(security["recovery"]["contactsActive"].get<int>(), 2);
    QCOMPARE(security["recovery"]["threshold"].get<int>(), 2);
    QCOMPARE(text(security["recovery"]["keyMethod"]), QStringLiteral("printed"));

    // One day past the 30-day window, so the suspicious event is still in the history but no
    // longer counts as an alert.
    server.advance(31 * 86400);
    device.session();
    QCOMPARE(overview()["counts"]["alerts"].get<int>(), 0);
}

// Connects an app for one product only and expects the overview to list all four products anyway,
// in a fixed order, with the unconnected ones marked as such.
void TestServerPages::overviewProducts()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    server.control("POST", QStringLiteral("/accounts/vera/apps"),
                   Json{{"clientId", "mail-web"}, {"name", "NorviMail Web"}, {"product", "mail"}});
    const Json products = device.get(QStringLiteral("/api/v1/overview")).body["products"];
    QStringList ids;
    // The ids are collected in the order of the reply and compared as a list, so a changed order
    // fails just as a missing product does.
    for (const Json &product : products) {
        ids << text(product["id"]);
        QVERIFY(text(product["url"]).startsWith(server.baseUrl() + QStringLiteral("/products/")));
    }
    QCOMPARE(ids, (QStringList{"mail", "vpn", "notes", "tweak"}));
    // The mail app was added without a "used" field and still has a last use time; vpn has no app
    // at all, so its time is null rather than left out or empty.
    QCOMPARE(products[0]["connected"].get<bool>(), true);
    QVERIFY(products[0]["lastUsedAt"].is_string());
    QCOMPARE(products[1]["connected"].get<bool>(), false);
    QVERIFY(products[1]["lastUsedAt"].is_null());
}

void TestServerPages::devicesRenamedAndRemoved()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    // The second device is created through the control interface, and its id forms the path for
    // every rename and removal below.
    const QString other = text(server.control("POST", QStringLiteral("/accounts/vera/devices"),
                                              Json{{"name", "Old phone"}})["deviceId"]);
    const QString path = QStringLiteral("/api/v1/devices/") + other;

    // A name of only spaces counts as empty once trimmed, so it is refused like the overlong one
    // after it.
    QCOMPARE(device.call("PATCH", path, Json{{"name", "  "}}).code(), QStringLiteral("VALIDATION"));
    QCOMPARE(device.call("PATCH", path, Json{{"name", repeated(65).toStdString()}}).code(),
             QStringLiteral("VALIDATION"));
    // The surrounding spaces are dropped before storing: " Work phone " is read back as "Work
    // phone".
    QCOMPARE(device.call("PATCH", path, Json{{"name", " Work phone "}}).status, 204);
    Json devices = device.get(QStringLiteral("/api/v1/security")).body["devices"];
    // Index 1 is the added device, since the one that signed up comes first. It is neither the
    // caller nor connected, hence false for both current and online.
    QCOMPARE(text(devices[1]["name"]), QStringLiteral("Work phone"));
    QCOMPARE(text(devices[1]["platform"]), QStringLiteral("android"));
    QCOMPARE(devices[1]["current"].get<bool>(), false);
    QCOMPARE(devices[1]["online"].get<bool>(), false);
    // The history is newest first, so items[0] is the event of the call just made. Other requests
    // that log something must not be put between the action and this read.
    const Json renamed = device.get(QStringLiteral("/api/v1/activity")).body["items"][0];
    QCOMPARE(text(renamed["type"]), QStringLiteral("device.renamed"));
    QCOMPARE(text(renamed["meta"]["name"]), QStringLiteral("Work phone"));

    // The nullopt only fills the body position so that the last argument can be given. Where these
    // tests leave that argument out on a guarded call, the answer is REAUTH_REQUIRED.
    QCOMPARE(device.call("DELETE", path, std::nullopt, true).status, 204);
    devices = device.get(QStringLiteral("/api/v1/security")).body["devices"];
    QCOMPARE(devices.size(), size_t(1));
    QCOMPARE(text(device.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("device.removed"));
    // Removing twice isn't silently accepted: once the device is gone, both removal and rename
    // answer NOT_FOUND.
    QCOMPARE(device.call("DELETE", path, std::nullopt, true).code(), QStringLiteral("NOT_FOUND"));
    QCOMPARE(device.call("PATCH", path, Json{{"name", "x"}}).code(), QStringLiteral("NOT_FOUND"));
}

void TestServerPages::sessionsAndSigningOutOthers()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    // Only the first session's id is kept, because that one is ended on its own below; the second
    // stays for revoke-others to clear.
    const QString first =
        text(server.control("POST", QStringLiteral("/accounts/vera/sessions"),
                            Json{{"browser", "Safari on macOS"}, {"ip", "198.51.100.1"}})["id"]);
    server.control("POST", QStringLiteral("/accounts/vera/sessions"),
                   Json{{"browser", "Edge"}, {"method", "passkey"}});
    // The sign-in method decides the event type: the session made with "passkey" is logged as
    // signin.passkey.
    QCOMPARE(text(device.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("signin.passkey"));

    // Ending a single session works without reauthentication, unlike ending all the others at
    // once.
    QCOMPARE(device.call("DELETE", QStringLiteral("/api/v1/sessions/") + first).status, 204);
    QCOMPARE(device.call("DELETE", QStringLiteral("/api/v1/sessions/") + first).code(),
             QStringLiteral("NOT_FOUND"));
    // Two sessions were added and one ended, leaving one. The signed-in device isn't counted here;
    // it belongs to the devices list.
    QCOMPARE(device.get(QStringLiteral("/api/v1/security")).body["sessions"].size(), size_t(1));

    TestDevice laptop(server, QStringLiteral("Laptop"));
    // The laptop joins the existing account by pairing: the control call yields a code, the laptop
    // claims it together with its own enroll block, and adopt takes the reply to that claim.
    const Json pairing = server.control("POST", QStringLiteral("/accounts/vera/pairing"));
    laptop.adopt(server.post(QStringLiteral("/api/v1/pairing/claim"),
                             Json{{"code", pairing["code"]}, {"device", laptop.enrollBlock()}}));
    // The socket has to be open before the revocation, or there would be no connection on which
    // the event could arrive.
    const auto socket = laptop.openSocket();
    QVERIFY(socket.connected);

    const QString path = QStringLiteral("/api/v1/sessions/revoke-others");
    // The refused call comes first, while there is still something to revoke; the same request
    // with reauthentication then succeeds.
    QCOMPARE(device.call("POST", path, Json::object()).code(), QStringLiteral("REAUTH_REQUIRED"));
    QCOMPARE(device.call("POST", path, Json::object(), true).status, 204);
    // The event comes over the socket, separately from the HTTP reply, so the test waits for it
    // instead of checking at once.
    QVERIFY(socket.log->waitFor(QStringLiteral("device.revoked")));
    const Json security = device.get(QStringLiteral("/api/v1/security")).body;
    // Signing out others covers both kinds of access: the remaining session is gone, and of the
    // two devices only the calling one is left.
    QVERIFY(security["sessions"].empty());
    QCOMPARE(security["devices"].size(), size_t(1));
    QCOMPARE(text(device.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("sessions.revoked_others"));
    QCOMPARE(laptop.get(QStringLiteral("/api/v1/me")).code(), QStringLiteral("DEVICE_REVOKED"));
}

// Renaming a passkey needs no reauthentication but removing one does; the test covers both sides
// of that line.
void TestServerPages::passkeys()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    const QString id = text(
        server.control("POST", QStringLiteral("/accounts/vera/passkeys"), Json{{"name", "Phone"}})["id"]);
    const QString path = QStringLiteral("/api/v1/passkeys/") + id;
    QCOMPARE(device.call("PATCH", path, Json{{"name", "Pixel"}}).status, 204);
    const Json passkeys = device.get(QStringLiteral("/api/v1/security")).body["passkeys"];
    QCOMPARE(text(passkeys[0]["name"]), QStringLiteral("Pixel"));
    // A passkey that hasn't been used to sign in has null as its last use.
    QVERIFY(passkeys[0]["lastUsedAt"].is_null());

    QCOMPARE(device.call("DELETE", path).code(), QStringLiteral("REAUTH_REQUIRED"));
    QCOMPARE(device.call("DELETE", path, std::nullopt, true).status, 204);
    QVERIFY(device.get(QStringLiteral("/api/v1/security")).body["passkeys"].empty());
    const Json removed = device.get(QStringLiteral("/api/v1/activity")).body["items"][0];
    QCOMPARE(text(removed["type"]), QStringLiteral("passkey.removed"));
    // The event carries the name the passkey had when removed, "Pixel" and not the original
    // "Phone", so the history stays readable after the passkey is gone.
    QCOMPARE(text(removed["meta"]["name"]), QStringLiteral("Pixel"));
}

void TestServerPages::appsDisconnect()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    // This client id holds a space and a slash. In the path it becomes notes%20desktop%2F1; an
    // unencoded slash would split it into two path segments.
    server.control("POST", QStringLiteral("/accounts/vera/apps"),
                   Json{{"clientId", "notes desktop/1"}, {"name", "NorviNotes"}, {"product", "notes"}});
    // This app has no product and is marked as not used, which gives null in both fields checked
    // below.
    server.control("POST", QStringLiteral("/accounts/vera/apps"),
                   Json{{"clientId", "cli"}, {"name", "Script"}, {"used", false}});
    Json apps = device.get(QStringLiteral("/api/v1/apps")).body;
    QCOMPARE(apps.size(), size_t(2));
    QCOMPARE(text(apps[0]["product"]), QStringLiteral("notes"));
    QVERIFY(apps[1]["product"].is_null());
    QVERIFY(apps[1]["lastUsedAt"].is_null());

    // The client id travels percent-encoded.
    const QString path =
        QStringLiteral("/api/v1/apps/") + QString::fromLatin1(QUrl::toPercentEncoding("notes desktop/1"));
    QCOMPARE(device.call("DELETE", path).status, 204);
    QCOMPARE(device.call("DELETE", path).code(), QStringLiteral("NOT_FOUND"));
    apps = device.get(QStringLiteral("/api/v1/apps")).body;
    QCOMPARE(apps.size(), size_t(1));
    const Json event = device.get(QStringLiteral("/api/v1/activity")).body["items"][0];
    QCOMPARE(text(event["type"]), QStringLiteral("app.disconnected"));
    // The event holds the decoded client id, with the space and slash restored.
    QCOMPARE(text(event["meta"]["client"]), QStringLiteral("notes desktop/1"));
    QCOMPARE(text(event["meta"]["name"]), QStringLiteral("NorviNotes"));
}

// The expected label is kept as JSON text, so that null can be told apart from an empty string.
// Rows with status 400 expect the starting values, "Old" and enabled, because a refused change
// must leave the alias untouched.
void TestServerPages::aliasUpdates_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("label"); // JSON of the label afterwards
    QTest::addColumn<bool>("enabled");

    QTest::newRow("new label") << QByteArray(R"({"label":" Shops "})") << 200 << QByteArray("\"Shops\"")
                               << true;
    QTest::newRow("label cleared with null")
        << QByteArray(R"({"label":null})") << 200 << QByteArray("null") << true;
    // Empty text is stored as null, so an alias without a label has a single form.
    QTest::newRow("label cleared with empty text")
        << QByteArray(R"({"label":""})") << 200 << QByteArray("null") << true;
    QTest::newRow("switched off") << QByteArray(R"({"enabled":false})") << 200 << QByteArray("\"Old\"")
                                  << false;
    QTest::newRow("both") << QByteArray(R"({"label":"B","enabled":false})") << 200 << QByteArray("\"B\"")
                          << false;
    // An empty object is a valid request: fields that are left out keep their values.
    QTest::newRow("nothing") << QByteArray("{}") << 200 << QByteArray("\"Old\"") << true;
    QTest::newRow("label too long") << ("{\"label\":\"" + QByteArray(61, 'x') + "\"}") << 400
                                    << QByteArray("\"Old\"") << true;
    QTest::newRow("enabled as text") << QByteArray(R"({"enabled":"no"})") << 400 << QByteArray("\"Old\"")
                                     << true;
}

void TestServerPages::aliasUpdates()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, label);
    QFETCH(bool, enabled);

    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    // Every row starts from the same alias, labelled "Old" and enabled, which the rows without a
    // change rely on.
    const Reply created = device.call("POST", QStringLiteral("/api/v1/aliases"), Json{{"label", "Old"}});
    QCOMPARE(created.status, 201);
    QVERIFY(text(created.body["address"]).endsWith(QStringLiteral("@relay.norvi.test")));
    QCOMPARE(created.body["enabled"].get<bool>(), true);
    const QString path = QStringLiteral("/api/v1/aliases/") + text(created.body["id"]);

    const Reply reply = device.call("PATCH", path, Json::parse(body.toStdString()));
    QCOMPARE(reply.status, status);
    // The alias is read back from the list instead of taken from the reply, which also shows that
    // nothing was stored when the request was refused.
    const Json alias = device.get(QStringLiteral("/api/v1/aliases")).body["items"][0];
    QCOMPARE(alias["label"], Json::parse(label.toStdString()));
    QCOMPARE(alias["enabled"].get<bool>(), enabled);
    // A successful reply must equal the stored alias in full. A refused one has an error as its
    // body, so it isn't compared.
    if (status == 200)
        QCOMPARE(reply.body, alias);
}

void TestServerPages::aliasLimitsAndOwnership()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    TestDevice other(server);
    other.signup(QStringLiteral("anna"));

    const Reply unlabeled = device.call("POST", QStringLiteral("/api/v1/aliases"), Json::object());
    QVERIFY(unlabeled.body["label"].is_null());
    // The set starts with the first address and the loop adds nine more. Sets drop duplicates, so
    // a size of 10 means that all ten addresses differ.
    QSet<QString> addresses{text(unlabeled.body["address"])};
    for (int i = 1; i < 10; ++i)
        addresses.insert(
            text(device.call("POST", QStringLiteral("/api/v1/aliases"), Json::object()).body["address"]));
    QCOMPARE(addresses.size(), 10);
    const Reply eleventh = device.call("POST", QStringLiteral("/api/v1/aliases"), Json::object());
    QCOMPARE(eleventh.code(), QStringLiteral("LIMIT_REACHED"));

    const Json list = device.get(QStringLiteral("/api/v1/aliases")).body;
    QCOMPARE(list["max"].get<int>(), 10);
    QCOMPARE(list["forwarding"].get<bool>(), false);
    QCOMPARE(text(list["domain"]), QStringLiteral("relay.norvi.test"));
    // Forwarding is off for a new account and is switched through the control interface; the list
    // must show the new value on the next read.
    server.control("PATCH", QStringLiteral("/accounts/vera"), Json{{"aliasForwarding", true}});
    QCOMPARE(device.get(QStringLiteral("/api/v1/aliases")).body["forwarding"].get<bool>(), true);

    const QString path = QStringLiteral("/api/v1/aliases/") + text(unlabeled.body["id"]);
    // Another account gets NOT_FOUND, the same answer as for an alias that doesn't exist. This
    // runs before the owner deletes the alias, so the answer can only come from the ownership
    // check.
    QCOMPARE(other.call("PATCH", path, Json{{"enabled", false}}).code(), QStringLiteral("NOT_FOUND"));
    QCOMPARE(other.call("DELETE", path).code(), QStringLiteral("NOT_FOUND"));
    // Deleting frees a place under the limit: 10 - 1 + 1 is again 10, as the overview count
    // confirms.
    QCOMPARE(device.call("DELETE", path).status, 204);
    QCOMPARE(device.call("POST", QStringLiteral("/api/v1/aliases"), Json::object()).status, 201);
    QCOMPARE(device.get(QStringLiteral("/api/v1/overview")).body["counts"]["aliases"].get<int>(), 10);
}

// The email column is JSON text, as null is a possible result. Each refused row breaks one field
// only and expects the address set before the request.
void TestServerPages::profileUpdates_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("email");

    QTest::newRow("email given") << QByteArray(
                                        R"({"displayName":"Vera K","locale":"en","email":"v@example.org"})")
                                 << 200 << QByteArray("\"v@example.org\"");
    QTest::newRow("email cleared") << QByteArray(R"({"displayName":"Vera K","locale":"en","email":null})")
                                   << 200 << QByteArray("null");
    // Leaving the email out keeps the old one, while null in the row above clears it. The row also
    // covers "ru" as an accepted locale.
    QTest::newRow("email left out") << QByteArray(R"({"displayName":"Vera K","locale":"ru"})") << 200
                                    << QByteArray("\"old@example.org\"");
    QTest::newRow("email invalid") << QByteArray(R"({"displayName":"Vera K","locale":"en","email":"v@x"})")
                                   << 400 << QByteArray("\"old@example.org\"");
    QTest::newRow("locale de") << QByteArray(R"({"displayName":"Vera K","locale":"de"})") << 400
                               << QByteArray("\"old@example.org\"");
    QTest::newRow("blank name") << QByteArray(R"({"displayName":"  ","locale":"en"})") << 400
                                << QByteArray("\"old@example.org\"");
}

void TestServerPages::profileUpdates()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, email);

    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    // Sets a known name and address first, so that kept, cleared and replaced emails can be told
    // apart afterwards.
    QCOMPARE(device
                 .call("PATCH", QStringLiteral("/api/v1/me"),
                       Json{{"displayName", "Vera"}, {"locale", "en"}, {"email", "old@example.org"}})
                 .status,
             200);
    const Reply reply = device.call("PATCH", QStringLiteral("/api/v1/me"), Json::parse(body.toStdString()));
    QCOMPARE(reply.status, status);
    const Json me = device.get(QStringLiteral("/api/v1/me")).body;
    QCOMPARE(me["email"], Json::parse(email.toStdString()));
    if (status == 200) {
        // The reply to the update must match what a separate read of the profile returns.
        QCOMPARE(reply.body, me);
        QCOMPARE(text(me["displayName"]), QStringLiteral("Vera K"));
        QCOMPARE(text(device.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
                 QStringLiteral("profile.updated"));
    } else {
        QCOMPARE(reply.code(), QStringLiteral("VALIDATION"));
        // In the rows with a bad email or locale the new name "Vera K" is itself valid, so still
        // finding "Vera" shows that a refused request isn't applied in part.
        QCOMPARE(text(me["displayName"]), QStringLiteral("Vera"));
    }
}

void TestServerPages::activityPaging()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera")); // account.created, device.added
    // Together with the two events from signup and the one added next this makes 2 + 64 + 1 = 67
    // events, enough for two full default pages and a partial third.
    server.control("POST", QStringLiteral("/accounts/vera/activity"),
                   Json{{"type", "foo.bar"}, {"count", 64}});
    server.control("POST", QStringLiteral("/accounts/vera/activity"),
                   Json{{"type", "app.connected"}, {"meta", {{"n", 3}, {"ok", true}}}});

    QStringList ids;
    QStringList types;
    QList<int> sizes;
    QString next;
    // Follows the cursor from page to page: the first request has none, and each later one passes
    // the previous "next" as "before". The bound of ten pages keeps a cursor that never ends from
    // hanging the test.
    do {
        const Reply page = device.get(QStringLiteral("/api/v1/activity") +
                                      (next.isEmpty() ? QString() : QStringLiteral("?before=") + next));
        QCOMPARE(page.status, 200);
        sizes << int(page.body["items"].size());
        for (const Json &item : page.body["items"]) {
            ids << text(item["id"]);
            types << text(item["type"]);
            QVERIFY(text(item["at"]).endsWith(QLatin1Char('Z')));
        }
        next = text(page.body["next"]);
        // The end of the history must be marked with null. An empty string as cursor would also
        // end the loop, but fails here.
        QVERIFY(next.isEmpty() == page.body["next"].is_null());
    } while (!next.isEmpty() && sizes.size() < 10);

    // 30 + 30 + 7 = 67. With 67 distinct ids as well, no event is repeated or lost where one page
    // meets the next.
    QCOMPARE(sizes, (QList<int>{30, 30, 7}));
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 67);
    // Newest first across all pages: the event added last opens the first page, and the account's
    // creation closes the last.
    QCOMPARE(types.first(), QStringLiteral("app.connected"));
    QCOMPARE(types.last(), QStringLiteral("account.created"));

    const Json newest = device.get(QStringLiteral("/api/v1/activity?limit=1")).body;
    QCOMPARE(newest["items"].size(), size_t(1));
    // The meta values keep their JSON types, so 3 stays a number and true a boolean.
    QCOMPARE(newest["items"][0]["meta"], (Json{{"n", 3}, {"ok", true}}));
    QVERIFY(newest["items"][0]["ip"].is_null());
    // With a limit of 1 there are 66 older events left, so a cursor must be present.
    QVERIFY(newest["next"].is_string());
}

// The limits 0 and 101 are out of range, and the others aren't usable numbers. An empty cursor is
// refused too, not read as the first page, which is why the paging test leaves "before" out of its
// first request.
void TestServerPages::activityQueryValidation_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("limit 0") << QStringLiteral("limit=0");
    QTest::newRow("limit 101") << QStringLiteral("limit=101");
    QTest::newRow("limit text") << QStringLiteral("limit=abc");
    QTest::newRow("cursor text") << QStringLiteral("before=abc");
    QTest::newRow("cursor negative") << QStringLiteral("before=-4");
    QTest::newRow("cursor empty") << QStringLiteral("before=");
}

void TestServerPages::activityQueryValidation()
{
    QFETCH(QString, query);
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    const Reply reply = device.get(QStringLiteral("/api/v1/activity?") + query);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.code(), QStringLiteral("VALIDATION"));
    QVERIFY(reply.body["error"]["details"].is_object());
}

void TestServerPages::accountDeletion()
{
    ServerHarness server;
    TestDevice device(server);
    device.signup(QStringLiteral("vera"));
    TestDevice laptop(server, QStringLiteral("Laptop"));
    const Json pairing = server.control("POST", QStringLiteral("/accounts/vera/pairing"));
    laptop.adopt(server.post(QStringLiteral("/api/v1/pairing/claim"),
                             Json{{"code", pairing["code"]}, {"device", laptop.enrollBlock()}}));
    TestDevice helper(server);
    helper.signup(QStringLiteral("anna"));
    // Makes vera a helper of anna, so that the deletion also has to change something in another
    // account.
    server.control("POST", QStringLiteral("/accounts/anna/contacts"), Json{{"helper", "vera"}});
    // Both sockets are opened before the deletion, since the two devices are expected to learn of
    // it in different ways.
    const auto own = device.openSocket();
    const auto other = laptop.openSocket();
    QVERIFY(own.connected && other.connected);

    // The refused attempt must leave the account in place, or the second call couldn't succeed.
    QCOMPARE(device.call("DELETE", QStringLiteral("/api/v1/me")).code(), QStringLiteral("REAUTH_REQUIRED"));
    QCOMPARE(device.call("DELETE", QStringLiteral("/api/v1/me"), std::nullopt, true).status, 204);
    QVERIFY(other.log->waitFor(QStringLiteral("device.revoked")));
    // The deleting device gets no event, just a closed socket. Waiting for the close first
    // matters: checked earlier, an empty log could merely mean that an event was still on its way.
    QVERIFY(own.log->waitClosed());
    QVERIFY(own.log->events().isEmpty());

    // The old access ends with 401, and asking for a new session doesn't help, as the device
    // itself is revoked.
    QCOMPARE(device.get(QStringLiteral("/api/v1/me")).status, 401);
    QCOMPARE(device.session().code(), QStringLiteral("DEVICE_REVOKED"));
    // The handle can be registered again at once; the question is asked without any signed-in
    // device.
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).body["available"].get<bool>(), true);
    // The deleted account also disappears from anna's own list of contacts.
    QVERIFY(helper.get(QStringLiteral("/api/v1/recovery/contacts")).body["mine"].empty());
}

// Runs the tests with a QCoreApplication, so there is an event loop for the sockets but no display
// is needed. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestServerPages)
#include "TestServerPages.moc"
