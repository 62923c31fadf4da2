// Every operation of the service client against a loopback server: method, path with its
// encoding, token, proof, body members in order, signatures, and the record read from the answer.
#include "ApiTestKit.h"

#include "Signing.h"

#include <QtTest>

#include <nlohmann/json.hpp>

using namespace norvi;
using namespace norvi::test;

using OpCall = std::function<QCoro::Task<QString>(NorviApi &)>;
// QTest columns and QFETCH need the type registered with Qt's meta-type system, and the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(OpCall)

namespace {

using Json = nlohmann::ordered_json;

// Differs from the 7 that ApiRig attaches with, so a new device's signature made with the attached
// key would be caught.
constexpr char newDeviceSeed = 3;
// Fills the time fields of the answers. No expected result contains it, so it needs to be valid
// and nothing more.
constexpr auto at = "2025-03-07T09:05:41Z";

// Builds a fresh device for each call, because the operations take it by move.
NewDevice newDevice()
{
    return NewDevice{keyFromSeedByte(newDeviceSeed), QStringLiteral("Anna's PC")};
}

// Works on its own copy and replaces every "$T", so one answer can hold several times.
QByteArray withTimes(QByteArray json)
{
    return json.replace("$T", at);
}

// The token and device id differ from the tok-1 and d1 the fake service hands out, so a result of
// "tok-new d9" must have been read from this answer.
const QByteArray enrolledJson =
    withTimes(R"({"token":"tok-new","expiresAt":"$T","deviceId":"d9","account":)" + meJson() + "}");
const QByteArray aliasJson = withTimes(
    R"({"id":"al1","address":"x@norvi.example","label":"News","enabled":true,"createdAt":"$T","forwarded":0})");

// An ordered_json keeps members as they were inserted, so the text shows their order. The plain
// json type would sort them by name and hide a change.
QString json(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// Checks the signed parts of a body and replaces them with placeholders, so that the rest can be
// compared as text (member order included). Returns a text starting with "bad" when a check fails.
QString normalisedBody(const QByteArray &body, const QString &signedMessage)
{
    // Parsing and dumping again removes differences in spacing and escaping, which leaves the
    // members, their values and their order to compare.
    Json value = Json::parse(body.toStdString());
    if (value.contains("device")) {
        const Json &device = value["device"];
        // The names are collected in order, so a missing, an extra and a moved member all fail the
        // one comparison below.
        std::vector<std::string> keys;
        for (auto it = device.begin(); it != device.end(); ++it)
            keys.push_back(it.key());
        if (keys != std::vector<std::string>{"name", "platform", "publicKey", "challenge", "signature"})
            return QStringLiteral("bad device members: ") + json(device);
        const QString publicKey = QString::fromStdString(device["publicKey"].get<std::string>());
        const QString challenge = QString::fromStdString(device["challenge"].get<std::string>());
        const QString signature = QString::fromStdString(device["signature"].get<std::string>());
        // The platform is the one this program runs on: a Linux computer is not listed as Windows.
        if (device["name"] != "Anna's PC" || device["platform"] != wireName(thisPlatform()).toStdString())
            return QStringLiteral("bad device: ") + json(device);
        // Comes before the signature check, which uses the key from the body. Without it, a body
        // with some other key and a matching signature would pass.
        if (publicKey != keyFromSeedByte(newDeviceSeed).publicKey())
            return QStringLiteral("bad device key");
        // The message is rebuilt from the key and the challenge in the same body, so a signature
        // over another challenge fails.
        if (!DeviceKey::verify(publicKey, signing::enrollMessage(publicKey, challenge), signature))
            return QStringLiteral("bad enroll signature");
        // The checked object shrinks to one word, which is what the rows write in its place. The
        // operations test also looks for that word to tell whether a call enrolls a device.
        value["device"] = "<device>";
    }
    // This top-level signature is a decision's, made with the attached device's key. The one
    // inside device is made with the new device's key.
    if (value.contains("signature")) {
        const QString signature = QString::fromStdString(value["signature"].get<std::string>());
        // A row without a signature leaves the message empty. Should such a body carry one after
        // all, either this check or the text comparison fails.
        if (!DeviceKey::verify(ApiRig::publicKey(), signedMessage, signature))
            return QStringLiteral("bad signature");
        value["signature"] = "<signature>";
    }
    return json(value);
}

// Lets a row return a list's size as its result, enough to show that the answer was read into
// records.
template <typename T> QString count(const QList<T> &list)
{
    return QString::number(list.size());
}

} // namespace

// Each test has a _data function that runs first, and the test then runs once per row with a new
// ApiRig, so counters, tokens and recorded requests start over. The first pair checks what is
// sent, the other two what must not be sent.
class TestHttpOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();
    void dotSegmentsAreRefused_data();
    void dotSegmentsAreRefused();
    void needsDeviceIdentity_data();
    void needsDeviceIdentity();
};

// A row holds the call, the request it should produce, the answer to serve and the text expected
// from the call. That text is made from the record the client returned, or is the failure's
// description when the answer should be rejected. To add an operation, add a row; the checks in
// operations() apply as they are.
void TestHttpOperations::operations_data()
{
    QTest::addColumn<OpCall>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("token");
    // Says whether the request must carry a proof: a signature by the device over this very
    // request, besides the token.
    QTest::addColumn<bool>("proof");
    QTest::addColumn<QByteArray>("body"); // null: no body
    // The text a decision's signature must cover. It stays empty where the body has no signature
    // of its own.
    QTest::addColumn<QString>("signedMessage");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");

    // Default-constructed and so null, which is not the same as "{}": null stands for a request
    // without body and content type.
    const QByteArray none;
    // Returns a pointer because an auto return type would drop the reference and try to copy the
    // row object. This is why each row starts with a star.
    auto row = [](const char *name) { return &QTest::newRow(name); };

    // Account
    *row("me") << OpCall([](NorviApi &api) -> QCoro::Task<QString> { co_return (co_await api.me()).handle; })
               << QByteArray("GET") << QByteArray("/api/v1/me") << true << false << none << QString()
               << meJson() << "ann";
    *row("updateProfile clearing the email")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               co_return (co_await api.updateProfile("Анна", QString("a@b.c"), "ru", true)).displayName;
           })
        << QByteArray("PATCH") << QByteArray("/api/v1/me") << true << false
        << QByteArray(R"({"displayName":"Анна","locale":"ru","email":null})") << QString() << meJson("Анна")
        << "Анна";
    *row("updateProfile with an email")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // With the flag off the address itself is sent, in the same last place.
               co_await api.updateProfile("Ann", QString("a@b.c"), "en", false);
               co_return "ok";
           })
        << QByteArray("PATCH") << QByteArray("/api/v1/me") << true << false
        << QByteArray(R"({"displayName":"Ann","locale":"en","email":"a@b.c"})") << QString() << meJson()
        << "ok";
    *row("updateProfile without an email")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // No address and no flag leave the member out altogether. That differs from null,
               // which clears the address.
               co_await api.updateProfile("Ann", std::nullopt, "en", false);
               co_return "ok";
           })
        << QByteArray("PATCH") << QByteArray("/api/v1/me") << true << false
        << QByteArray(R"({"displayName":"Ann","locale":"en"})") << QString() << meJson() << "ok";
    *row("deleteAccount") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Carries token and proof, so two challenges are used up. The empty answer is accepted,
        // since there is no record to read.
        co_await api.deleteAccount();
        co_return "ok";
    }) << QByteArray("DELETE")
                          << QByteArray("/api/v1/me") << true << true << none << QString() << QByteArray()
                          << "ok";
    *row("overview") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Takes one value from the top level and one from the nested counts, so both levels of the
        // answer are covered.
        const Overview overview = co_await api.overview();
        co_return QStringLiteral("%1 %2").arg(overview.displayName).arg(overview.devices);
    }) << QByteArray("GET")
                     << QByteArray("/api/v1/overview") << true << false << none << QString()
                     << QByteArray(
                            R"({"counts":{"aliases":3,"devices":2,"pendingApprovals":1,"alerts":0},)"
                            R"("displayName":"Ann","protection":{"score":60,"checks":[]},"products":[]})")
                     << "Ann 2";
    const QByteArray activityJson =
        withTimes(R"({"items":[{"id":"e1","type":"signin","at":"$T","suspicious":false}],"next":"cur 2"})");
    *row("activity, newest page") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Without a cursor the before parameter is left out, and the page size of 30 is still
        // sent. The result joins the item count and the next cursor: "1 cur 2".
        const ActivityPage page = co_await api.activity(std::nullopt);
        co_return count(page.items) + " " + page.next.value_or("-");
    }) << QByteArray("GET") << QByteArray("/api/v1/activity?limit=30")
                                  << true << false << none << QString() << activityJson << "1 cur 2";
    *row("activity, older page") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The cursor holds a space, an ampersand and an equals sign. Sent unescaped it would add a
        // parameter x of its own; escaped it stays one value, cur%202%26x%3D1.
        co_await api.activity(QStringLiteral("cur 2&x=1"));
        co_return "ok";
    }) << QByteArray("GET") << QByteArray("/api/v1/activity?before=cur%202%26x%3D1&limit=30")
                                 << true << false << none << QString() << activityJson << "ok";

    // Enrollment and sign-in
    *row("checkHandle, encoded") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The slash must become %2F, or the handle would turn into two path segments. No token is
        // expected, though the rig has a device attached.
        const HandleCheck check = co_await api.checkHandle(QStringLiteral("a b/c"));
        // The flags are printed as numbers, so valid but taken reads "1 0".
        co_return QStringLiteral("%1 %2").arg(check.valid).arg(check.available);
    }) << QByteArray("GET") << QByteArray("/api/v1/handles/a%20b%2Fc")
                                 << false << false << none << QString()
                                 << QByteArray(R"({"handle":"a b/c","valid":true,"available":false})")
                                 << "1 0";
    *row("signupDevice with an email") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Runs without a token. The single challenge it uses goes into the new device's signature.
        NewDevice device = newDevice();
        const DeviceEnrolled enrolled =
            co_await api.signupDevice(std::move(device), "Ann", QString("a@b.c"), "ann", "en");
        co_return enrolled.token + " " + enrolled.deviceId;
    }) << QByteArray("POST") << QByteArray("/api/v1/signup/device")
                                       << false << false
                                       << QByteArray(R"({"handle":"ann","displayName":"Ann","locale":"en",)"
                                                     R"("email":"a@b.c","device":"<device>"})")
                                       << QString() << enrolledJson << "tok-new d9";
    *row("signupDevice without an email")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // The missing address leaves no trace in the body, and the locale is the one passed
               // in.
               NewDevice device = newDevice();
               co_return (co_await api.signupDevice(std::move(device), "Ann", std::nullopt, "ann", "ru"))
                   .token;
           })
        << QByteArray("POST") << QByteArray("/api/v1/signup/device") << false << false
        << QByteArray(R"({"handle":"ann","displayName":"Ann","locale":"ru","device":"<device>"})")
        << QString() << enrolledJson << "tok-new";
    *row("createSigninRequest") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The caller gives a handle and a device; the client adds the target "device" itself.
        NewDevice device = newDevice();
        const SigninRequestCreated created = co_await api.createSigninRequest(std::move(device), "ann");
        co_return created.requestId + " " + QString::number(created.number);
    }) << QByteArray("POST") << QByteArray("/api/v1/signin/requests")
                                << false << false
                                << QByteArray(R"({"handle":"ann","target":"device","device":"<device>"})")
                                << QString()
                                << withTimes(
                                       R"({"requestId":"q1","secret":"s","number":47,"expiresAt":"$T"})")
                                << "q1 47";
    *row("signinStatus") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The secret travels in the body and the id alone in the path. No token is sent.
        co_return enumName((co_await api.signinStatus("q1", "s3")).status);
    }) << QByteArray("POST")
                         << QByteArray("/api/v1/signin/requests/q1/status") << false << false
                         << QByteArray(R"({"secret":"s3"})") << QString()
                         << withTimes(R"({"status":"completed","expiresAt":"$T"})") << "completed";
    *row("signinStatus, empty answer") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The same request with an empty 200 answer. Here a record is expected, so the client
        // reports a FormatError and does not make up a state.
        co_await api.signinStatus("q1", "s3");
        co_return "ok";
    }) << QByteArray("POST") << QByteArray("/api/v1/signin/requests/q1/status")
                                       << false << false << QByteArray(R"({"secret":"s3"})") << QString()
                                       << QByteArray() << "FormatError";
    *row("completeSignin") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Nothing is signed at this step: the body holds the secret alone, and the test expects no
        // challenge to be requested.
        co_return (co_await api.completeSignin("q1", "s3")).token;
    }) << QByteArray("POST")
                           << QByteArray("/api/v1/signin/requests/q1/complete") << false << false
                           << QByteArray(R"({"secret":"s3"})") << QString() << enrolledJson << "tok-new";
    *row("lookupPairing") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The code goes into the body and not into the path, and nothing is signed to look it up.
        const PairingAccount account = co_await api.lookupPairing("PAIR-1");
        co_return account.handle + " " + account.displayName;
    }) << QByteArray("POST")
                          << QByteArray("/api/v1/pairing/lookup") << false << false
                          << QByteArray(R"({"code":"PAIR-1"})") << QString()
                          << QByteArray(R"({"handle":"ann","displayName":"Ann K."})") << "ann Ann K.";
    *row("claimPairing") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Unlike the lookup, this enrolls a device, so it fetches a challenge and sends the signed
        // device along with the code.
        NewDevice device = newDevice();
        co_return (co_await api.claimPairing("PAIR-1", std::move(device))).token;
    }) << QByteArray("POST")
                         << QByteArray("/api/v1/pairing/claim") << false << false
                         << QByteArray(R"({"code":"PAIR-1","device":"<device>"})") << QString()
                         << enrolledJson << "tok-new";

    // Recovery
    *row("useRecoveryKey")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // Same device block as the other enrolling calls, with the recovery key in place of
               // a request's secret and still no token.
               NewDevice device = newDevice();
               co_return (co_await api.useRecoveryKey(std::move(device), "ann", "RK-1")).token;
           })
        << QByteArray("POST") << QByteArray("/api/v1/recovery/key/use") << false << false
        << QByteArray(R"({"handle":"ann","recoveryKey":"RK-1","target":"device","device":"<device>"})")
        << QString() << enrolledJson << "tok-new";
    *row("createRecoveryRequest")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // The result joins three fields of the answer, so a mix-up between request id, code
               // and number needed would show.
               NewDevice device = newDevice();
               const RecoveryRequestCreated created =
                   co_await api.createRecoveryRequest(std::move(device), "ann");
               co_return created.requestId + " " + created.verifyCode + " " + QString::number(created.needed);
           })
        << QByteArray("POST") << QByteArray("/api/v1/recovery/requests") << false << false
        << QByteArray(R"({"handle":"ann","target":"device","device":"<device>"})") << QString()
        << withTimes(R"({"requestId":"rr1","secret":"s","verifyCode":"123456","needed":2,)"
                     R"("expiresAt":"$T"})")
        << "rr1 123456 2";
    *row("recoveryStatus") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Reads both counters, since swapping approvals and needed would turn "1/2" into "2/1".
        const RecoveryRequestState state = co_await api.recoveryStatus("rr1", "s");
        co_return enumName(state.status) + QStringLiteral(" %1/%2").arg(state.approvals).arg(state.needed);
    }) << QByteArray("POST")
                           << QByteArray("/api/v1/recovery/requests/rr1/status") << false << false
                           << QByteArray(R"({"secret":"s"})") << QString()
                           << withTimes(R"({"status":"waiting","approvals":1,"needed":2,"expiresAt":"$T"})")
                           << "waiting 1/2";
    *row("completeRecovery") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Ends like completeSignin: the secret is sent alone and the answer is an enrolled device
        // with its token.
        co_return (co_await api.completeRecovery("rr1", "s")).token;
    }) << QByteArray("POST") << QByteArray("/api/v1/recovery/requests/rr1/complete")
                             << false << false << QByteArray(R"({"secret":"s"})") << QString() << enrolledJson
                             << "tok-new";
    *row("cancelRecovery") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The first recovery request call to need the token, as it is made from a signed-in
        // device. It has nothing to say, yet the body is "{}" and not absent.
        co_await api.cancelRecovery("rr1");
        co_return "ok";
    }) << QByteArray("POST")
                           << QByteArray("/api/v1/recovery/requests/rr1/cancel") << true << false
                           << QByteArray("{}") << QString() << QByteArray() << "ok";
    *row("markRecoveryKeySaved") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The enum value goes out under its wire name, "printed".
        co_await api.markRecoveryKeySaved(RecoverySaveMethod::printed);
        co_return "ok";
    }) << QByteArray("POST") << QByteArray("/api/v1/recovery/key/saved")
                                 << true << false << QByteArray(R"({"method":"printed"})") << QString()
                                 << QByteArray("{}") << "ok";
    *row("rotateRecoveryKey") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Needs a proof as well as the token. The row after this one answers with the number 7
        // where the key should be, and expects a FormatError and not the text "7".
        co_return co_await api.rotateRecoveryKey();
    }) << QByteArray("POST") << QByteArray("/api/v1/recovery/key/rotate")
                              << true << true << QByteArray("{}") << QString()
                              << QByteArray(R"({"recoveryKey":"RK-NEW"})") << "RK-NEW";
    *row("rotateRecoveryKey, answer without the key")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> { co_return co_await api.rotateRecoveryKey(); })
        << QByteArray("POST") << QByteArray("/api/v1/recovery/key/rotate") << true << true << QByteArray("{}")
        << QString() << QByteArray(R"({"recoveryKey":7})") << "FormatError";

    // Approvals and assists
    *row("approvals") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // One complete record, with its three numbers and both times, has to be read for the count
        // to come out as 1.
        co_return count(co_await api.approvals());
    }) << QByteArray("GET")
                      << QByteArray("/api/v1/approvals") << true << false << none << QString()
                      << withTimes(R"([{"id":"a1","numbers":[12,47,80],"target":"web","clientName":"Mail",)"
                                   R"("createdAt":"$T","expiresAt":"$T"}])")
                      << "1";
    *row("decideApproval, approve with a number")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // The number stands both in the body and at the end of the signed text,
               // "a1:approve:47", so changing it in the body alone would break the signature.
               co_return enumName(co_await api.decideApproval("a1", ApprovalDecision::approve, 47));
           })
        << QByteArray("POST") << QByteArray("/api/v1/approvals/a1") << true << false
        << QByteArray(R"({"decision":"approve","number":47,"signature":"<signature>"})")
        << "norviid:v1:approval:a1:approve:47" << QByteArray(R"({"status":"approved"})") << "approved";
    *row("decideApproval, report, unknown status")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // Without a number the member is left out, and the signed text has "-" in its
               // place. The unknown status "exploded" is read as denied, so a word the client does
               // not know cannot pass for an approval.
               co_return enumName(co_await api.decideApproval("a1", ApprovalDecision::report, std::nullopt));
           })
        << QByteArray("POST") << QByteArray("/api/v1/approvals/a1") << true << false
        << QByteArray(R"({"decision":"report","signature":"<signature>"})")
        << "norviid:v1:approval:a1:report:-" << QByteArray(R"({"status":"exploded"})") << "denied";
    *row("assists") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Goes to a list of its own, separate from the user's own approvals, and is read with the
        // token alone.
        co_return count(co_await api.assists());
    }) << QByteArray("GET")
                    << QByteArray("/api/v1/assist") << true << false << none << QString()
                    << withTimes(
                           R"([{"id":"as1","handle":"bob","displayName":"Bob","approvals":0,"needed":2,)"
                           R"("createdAt":"$T","expiresAt":"$T","answered":false}])")
                    << "1";
    *row("decideAssist, decline without a code")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // False is sent as "deny". As with approvals, a missing code is "-" in the signed
               // text and absent from the body, and an empty answer is accepted.
               co_await api.decideAssist("r1", false, std::nullopt);
               co_return "ok";
           })
        << QByteArray("POST") << QByteArray("/api/v1/assist/r1") << true << false
        << QByteArray(R"({"decision":"deny","signature":"<signature>"})") << "norviid:v1:assist:r1:deny:-"
        << QByteArray() << "ok";
    *row("decideAssist, approve with a code")
        << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
               // The code follows the same rule as the number: verifyCode in the body and the last
               // part of the signed text must agree.
               co_await api.decideAssist("r1", true, QString("123456"));
               co_return "ok";
           })
        << QByteArray("POST") << QByteArray("/api/v1/assist/r1") << true << false
        << QByteArray(R"({"decision":"approve","verifyCode":"123456","signature":"<signature>"})")
        << "norviid:v1:assist:r1:approve:123456" << QByteArray("{}") << "ok";

    // Security
    *row("security") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The answer mixes empty lists with a filled one, and the result takes a value from each
        // of two nested parts: one device and a threshold of 2.
        const SecurityOverview security = co_await api.security();
        co_return count(security.devices) + " " + QString::number(security.recovery.threshold);
    }) << QByteArray("GET")
                     << QByteArray("/api/v1/security") << true << false << none << QString()
                     << withTimes(
                            R"({"passkeys":[],"devices":[{"id":"d1","name":"PC","platform":"windows",)"
                            R"("createdAt":"$T","current":true,"online":true}],"sessions":[],)"
                            R"("recovery":{"contactsActive":0,"contactsInvited":0,"threshold":2,"max":5},)"
                            R"("protection":{"score":10,"checks":[]}})")
                     << "1 2";
    *row("removeDevice, this device: no proof") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // d1 is the id the rig attached, so the client sees that the device is removing itself and
        // sends the token alone.
        co_await api.removeDevice("d1");
        co_return "ok";
    }) << QByteArray("DELETE") << QByteArray("/api/v1/devices/d1")
                                                << true << false << none << QString() << QByteArray() << "ok";
    *row("removeDevice, another device: proof") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The id is the one thing that differs from the row before, and it makes the client add a
        // proof. Its challenge brings the count to two.
        co_await api.removeDevice("d2");
        co_return "ok";
    }) << QByteArray("DELETE") << QByteArray("/api/v1/devices/d2")
                                                << true << true << none << QString() << QByteArray() << "ok";
    *row("renameDevice") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Renaming another device needs no proof, while removing it does.
        co_await api.renameDevice("d2", "Work laptop");
        co_return "ok";
    }) << QByteArray("PATCH")
                         << QByteArray("/api/v1/devices/d2") << true << false
                         << QByteArray(R"({"name":"Work laptop"})") << QString() << QByteArray("{}") << "ok";
    *row("revokeSession, id encoded") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The slash in the id has to arrive as %2F, so that x does not become a further path
        // segment.
        co_await api.revokeSession("s1/x");
        co_return "ok";
    }) << QByteArray("DELETE") << QByteArray("/api/v1/sessions/s1%2Fx")
                                      << true << false << none << QString() << QByteArray() << "ok";
    *row("revokeOthers") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The proof and the "{}" body go together here: a proof does not depend on whether a call
        // has a body.
        co_await api.revokeOthers();
        co_return "ok";
    }) << QByteArray("POST")
                         << QByteArray("/api/v1/sessions/revoke-others") << true << true << QByteArray("{}")
                         << QString() << QByteArray() << "ok";
    *row("removePasskey") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Removing a passkey takes a proof; renaming one, in the next row, does not.
        co_await api.removePasskey("p1");
        co_return "ok";
    }) << QByteArray("DELETE")
                          << QByteArray("/api/v1/passkeys/p1") << true << true << none << QString()
                          << QByteArray() << "ok";
    *row("renamePasskey") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        co_await api.renamePasskey("p1", "Key");
        co_return "ok";
    }) << QByteArray("PATCH")
                          << QByteArray("/api/v1/passkeys/p1") << true << false
                          << QByteArray(R"({"name":"Key"})") << QString() << QByteArray() << "ok";

    // Connected apps, trusted contacts, aliases
    *row("apps") << OpCall(
                        [](NorviApi &api) -> QCoro::Task<QString> { co_return count(co_await api.apps()); })
                 << QByteArray("GET") << QByteArray("/api/v1/apps") << true << false << none << QString()
                 << withTimes(R"([{"clientId":"mail","name":"Mail","connectedAt":"$T"}])") << "1";
    *row("disconnectApp, encoded") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Space and slash are both escaped, giving mail%20app%2F1 as the last segment.
        co_await api.disconnectApp("mail app/1");
        co_return "ok";
    }) << QByteArray("DELETE") << QByteArray("/api/v1/apps/mail%20app%2F1")
                                   << true << false << none << QString() << QByteArray() << "ok";
    *row("contacts") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Both lists are empty and still have to be accepted. The result shows the limits, "2/5".
        const ContactsOverview contacts = co_await api.contacts();
        co_return QStringLiteral("%1/%2").arg(contacts.threshold).arg(contacts.max);
    }) << QByteArray("GET")
                     << QByteArray("/api/v1/recovery/contacts") << true << false << none << QString()
                     << QByteArray(R"({"mine":[],"helping":[],"threshold":2,"max":5})") << "2/5";
    *row("inviteContact") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Inviting a contact needs a proof, as removing one does further down. Accepting an
        // invitation works with the token alone.
        co_return (co_await api.inviteContact()).code;
    }) << QByteArray("POST")
                          << QByteArray("/api/v1/recovery/contacts/invite") << true << true
                          << QByteArray("{}") << QString()
                          << withTimes(
                                 R"({"contactId":"c1","code":"INV-1","link":"https://x/i","expiresAt":"$T"})")
                          << "INV-1";
    *row("acceptContact") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The inviter's code is sent in the body, and the record that comes back describes the
        // person to be helped.
        co_return (co_await api.acceptContact("INV-1")).handle;
    }) << QByteArray("POST")
                          << QByteArray("/api/v1/recovery/contacts/accept") << true << false
                          << QByteArray(R"({"code":"INV-1"})") << QString()
                          << withTimes(R"({"id":"h1","handle":"bob","displayName":"Bob","since":"$T"})")
                          << "bob";
    *row("removeContact") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        co_await api.removeContact("c1");
        co_return "ok";
    }) << QByteArray("DELETE")
                          << QByteArray("/api/v1/recovery/contacts/c1") << true << true << none << QString()
                          << QByteArray() << "ok";
    *row("aliases") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The alias record is placed inside the list, so the same text serves the list and the
        // single-alias rows.
        const AliasList list = co_await api.aliases();
        co_return count(list.items) + " " + QString::number(list.max);
    }) << QByteArray("GET")
                    << QByteArray("/api/v1/aliases") << true << false << none << QString()
                    << QByteArray(R"({"items":[)" + aliasJson +
                                  R"(],"domain":"norvi.example","forwarding":true,"max":10})")
                    << "1 10";
    *row("createAlias without a label") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Without a label the body is "{}", with no label member set to null. The next row shows
        // the member when a label is given.
        co_return (co_await api.createAlias(std::nullopt)).id;
    }) << QByteArray("POST") << QByteArray("/api/v1/aliases")
                                        << true << false << QByteArray("{}") << QString() << aliasJson
                                        << "al1";
    *row("createAlias with a label") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        co_return (co_await api.createAlias(QString("Shops"))).id;
    }) << QByteArray("POST") << QByteArray("/api/v1/aliases")
                                     << true << false << QByteArray(R"({"label":"Shops"})") << QString()
                                     << aliasJson << "al1";
    *row("updateAlias label") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // An AliasChange sends the fields that were set and no others, so enabled is missing from
        // this body.
        AliasChange change;
        change.label = QStringLiteral("News");
        co_return (co_await api.updateAlias("al1", change)).label.value_or("-");
    }) << QByteArray("PATCH") << QByteArray("/api/v1/aliases/al1")
                              << true << false << QByteArray(R"({"label":"News"})") << QString() << aliasJson
                              << "News";
    *row("updateAlias clearing the label") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // A label and the clear flag are both set, and the flag wins: the body has null and not
        // "ignored", as with the email of updateProfile.
        AliasChange change;
        change.label = QStringLiteral("ignored");
        change.clearLabel = true;
        co_await api.updateAlias("al1", change);
        co_return "ok";
    }) << QByteArray("PATCH") << QByteArray("/api/v1/aliases/al1")
                                           << true << false << QByteArray(R"({"label":null})") << QString()
                                           << aliasJson << "ok";
    *row("updateAlias enabled alone") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // False is a value to send and not the same as unset. The label is left out, so the change
        // does not touch it.
        AliasChange change;
        change.enabled = false;
        co_await api.updateAlias("al1", change);
        co_return "ok";
    }) << QByteArray("PATCH") << QByteArray("/api/v1/aliases/al1")
                                      << true << false << QByteArray(R"({"enabled":false})") << QString()
                                      << aliasJson << "ok";
    *row("deleteAlias") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        co_await api.deleteAlias("al1");
        co_return "ok";
    }) << QByteArray("DELETE")
                        << QByteArray("/api/v1/aliases/al1") << true << false << none << QString()
                        << QByteArray() << "ok";

    // Ids come from the service: each stays one path segment whatever it holds, and the proof
    // signs the path as sent.
    *row("id with a slash and dots stays one segment") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The dots may stay as they are because the slashes become %2F, which makes the whole id
        // one segment. Unescaped, it would name device d2 and remove that in place of a passkey.
        co_await api.removePasskey("../devices/d2");
        co_return "ok";
    }) << QByteArray("DELETE") << QByteArray("/api/v1/passkeys/..%2Fdevices%2Fd2")
                                                       << true << true << none << QString() << QByteArray()
                                                       << "ok";
    *row("id with a query cannot add one") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // An unescaped question mark would end the path right after q1, and the closing /status
        // would be lost. Escaped, the id keeps its place before /status.
        co_return enumName((co_await api.signinStatus("q1?admin=1#x", "s3")).status);
    }) << QByteArray("POST") << QByteArray("/api/v1/signin/requests/q1%3Fadmin%3D1%23x/status")
                                           << false << false << QByteArray(R"({"secret":"s3"})") << QString()
                                           << withTimes(R"({"status":"completed","expiresAt":"$T"})")
                                           << "completed";
    *row("id with a percent sign is not decoded") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // The percent sign itself becomes %25, so "al%2F1 x" goes out as al%252F1%20x. Decoding it
        // once gives back the id as it was; leaving the sign alone would turn it into "al/1 x".
        co_await api.deleteAlias("al%2F1 x");
        co_return "ok";
    }) << QByteArray("DELETE") << QByteArray("/api/v1/aliases/al%252F1%20x")
                                                  << true << false << none << QString() << QByteArray()
                                                  << "ok";
}

// Makes one call on a new rig, then compares what came back, what the server recorded and how many
// challenges and sessions the call cost.
void TestHttpOperations::operations()
{
    QFETCH(OpCall, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(bool, token);
    QFETCH(bool, proof);
    QFETCH(QByteArray, body);
    QFETCH(QString, signedMessage);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);

    ApiRig rig;
    QVERIFY(rig.service.listening);
    // Attached for every row, including those without a token, so that a token or proof sent where
    // none belongs would show up.
    rig.attachDevice();
    // Has to be set before the call starts. It serves the operation's own request; challenges and
    // sessions are answered by the fake service.
    rig.service.answer = [&](const RecordedRequest &) { return ScriptedResponse::json(200, answer); };
    auto outcome = start(call(rig.api));
    QVERIFY(outcome->settle());
    // A call that succeeded gives its own text, one that failed gives its description. A row can
    // therefore expect "FormatError" in the same column.
    QCOMPARE(outcome->value.value_or(outcome->detail()), result);

    const auto calls = rig.service.calls();
    // Exactly one request, so a repeated or an additional call fails even when its result is
    // right. Challenges and sessions are not in this list.
    QCOMPARE(calls.size(), 1);
    const RecordedRequest &request = calls[0];
    QCOMPARE(request.method, method);
    // The target is compared undecoded and with its query, which is what makes the escaping rows
    // meaningful.
    QCOMPARE(request.target, target);

    // The fake service starts counting anew with each rig, so the first token is tok-1.
    QCOMPARE(request.header("Authorization"), token ? QByteArray("Bearer tok-1") : QByteArray());
    // Calls without a token must not open a session on the way, even though a device is attached.
    QCOMPARE(rig.service.sessionRequests(), token ? 1 : 0);

    const QByteArray proofHeader = request.header("X-Nid-Proof");
    // Tells an absent header, which is null, from one that is present but empty.
    QCOMPARE(!proofHeader.isNull(), proof);
    if (proof) {
        // The header is the challenge and the signature joined by a dot. From "c2.abc" this takes
        // "c2" as the challenge and "abc" as the signature.
        const qsizetype dot = proofHeader.indexOf('.');
        const QString challenge = QString::fromUtf8(proofHeader.left(dot));
        // The message is rebuilt from the method the row expects and the path the server received,
        // so a proof signed for another method or path does not verify.
        const QString message = signing::sensitiveMessage(QString::fromLatin1(method),
                                                          QString::fromUtf8(request.path), challenge);
        QVERIFY(DeviceKey::verify(ApiRig::publicKey(), message, QString::fromUtf8(proofHeader.mid(dot + 1))));
    }

    // One challenge for the token, one for the proof and one for a new device's signature.
    const bool enrolls = body.contains("<device>");
    // For example, me needs 1 + 0 + 0 = 1, inviteContact 1 + 1 + 0 = 2, signupDevice 0 + 0 + 1 = 1
    // and lookupPairing none. Sharing one challenge between token and proof would give too few.
    QCOMPARE(rig.service.challengeRequests(), int(token) + int(proof) + int(enrolls));

    // Null means that neither a body nor a content type may be sent. A row with "{}" takes the
    // other branch.
    if (body.isNull()) {
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.hasHeader("Content-Type"));
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The rows write their bodies in the compact form that dump produces, so the two texts can
        // be compared directly.
        QCOMPARE(normalisedBody(request.body, signedMessage), QString::fromUtf8(body));
    }
}

// The two ids that count as path steps in themselves. Longer ids that merely contain dots are
// allowed, as the passkey row above shows.
void TestHttpOperations::dotSegmentsAreRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("dot") << ".";
    QTest::newRow("two dots") << "..";
}

// An id of dots would be read as a step up the path on the way out (PATCH /devices/.. would reach
// PATCH /api/v1), and no escaping survives that, so such an id is refused before anything is sent.
void TestHttpOperations::dotSegmentsAreRefused()
{
    QFETCH(QString, id);
    ApiRig rig;
    rig.attachDevice();
    // Two operations that build their paths differently: here the id comes last, with PATCH. The
    // second is a POST whose id is also part of a signed text.
    auto renamed = start(rig.api.renameDevice(id, QStringLiteral("PC")));
    auto decided = start(rig.api.decideApproval(id, ApprovalDecision::report, std::nullopt));
    QVERIFY(renamed->settle());
    QVERIFY(decided->settle());
    QCOMPARE(renamed->summary(), QStringLiteral("FormatError"));
    QCOMPARE(decided->summary(), QStringLiteral("FormatError"));
    // This list leaves out challenge and session requests, so it shows that neither operation
    // itself went out.
    QVERIFY(rig.service.calls().isEmpty());
}

// Covers the different reasons a call needs a device: a token for an ordinary call, the token
// itself, a signed decision, and the comparison with its own id in removeDevice.
void TestHttpOperations::needsDeviceIdentity_data()
{
    QTest::addColumn<OpCall>("call");
    QTest::newRow("token call") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        co_await api.me();
        co_return "ok";
    });
    QTest::newRow("deviceToken") << OpCall(
        [](NorviApi &api) -> QCoro::Task<QString> { co_return co_await api.deviceToken(); });
    QTest::newRow("decideApproval") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // Needs the key for the signature as well as a token. With neither at hand, the failure
        // has to be the same as for a plain token call.
        co_await api.decideApproval("a1", ApprovalDecision::approve, 47);
        co_return "ok";
    });
    QTest::newRow("decideAssist") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        co_await api.decideAssist("r1", true, std::nullopt);
        co_return "ok";
    });
    QTest::newRow("removeDevice") << OpCall([](NorviApi &api) -> QCoro::Task<QString> {
        // With nothing attached, d1 is not this device's id, and the call has to fail like the
        // others.
        co_await api.removeDevice("d1");
        co_return "ok";
    });
}

// Runs each call on a client without a device and expects the same error for all of them.
void TestHttpOperations::needsDeviceIdentity()
{
    QFETCH(OpCall, call);
    ApiRig rig; // nothing attached
    auto outcome = start(call(rig.api));
    QVERIFY(outcome->settle());
    // Looks like a 401 answer from the service but is raised in the client, as the next check
    // shows. Callers can treat both alike.
    QCOMPARE(outcome->detail(), QStringLiteral("ApiException(UNAUTHORIZED, 401): no device identity"));
    // Looks at the server's full list and not at calls(), so a challenge request sent before the
    // failure would be noticed too.
    QVERIFY(rig.service.server.requests().isEmpty());
}

// The client and the loopback server need an event loop but no windows, so a core application is
// enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestHttpOperations)
#include "TestHttpOperations.moc"
