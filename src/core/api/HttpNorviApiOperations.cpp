// The operations of the identity service, each one call of the request function.
#include "HttpNorviApi.h"

#include "Signing.h"
#include "api/ApiException.h"
#include "api/ApiJson.h"
#include "api/FormatError.h"
#include "api/http/Answer.h"

namespace norvi {

using http::encodeComponent;
using http::jsonText;

namespace {

using Json = http::Json;

// Unwraps an answer that must have a body and throws FormatError naming the path when there is
// none. The result refers into the caller's optional, so that optional has to live as long as the
// reference is used; callers that read members afterwards keep the reply in a named local first.
const Json &required(const std::optional<Json> &answer, const QString &path)
{
    if (!answer)
        throw FormatError(QStringLiteral("the answer to %1 is empty").arg(path));
    return *answer;
}

// Turns a POST or PATCH answer into a T, refusing an empty one. T is built by value while the
// awaited temporary still exists, so nothing dangles. The path serves only the error text.
template <typename T> T parse(const std::optional<Json> &answer, const QString &path)
{
    return T::fromJson(required(answer, path));
}

void addMembers(Json &) {}

// Takes one name and value off the argument list per step until the empty overload above ends the
// recursion. Names and values must come in pairs: an odd argument count matches neither overload
// and does not compile.
template <typename Value, typename... Rest>
void addMembers(Json &object, const char *name, Value &&value, Rest &&...rest)
{
    // Assigning by name means a repeated name overwrites the earlier value instead of adding a
    // second member.
    object[name] = Json(std::forward<Value>(value));
    addMembers(object, std::forward<Rest>(rest)...);
}

// object("a", 1, "b", "x") gives {"a":1,"b":"x"}, members in the order given.
template <typename... Members> Json object(Members &&...members)
{
    // Starting from an explicit object makes the result {} even when no members are given.
    Json result = Json::object();
    addMembers(result, std::forward<Members>(members)...);
    return result;
}

} // namespace

// The template is defined in this source file, so it can be instantiated only from here; a caller
// in another source file would fail to link unless the definition moves to a header.
template <typename T>
QCoro::Task<QList<T>> HttpNorviApi::getList(QString path, std::function<T(const Json &)> parseItem)
{
    const Json answer = co_await get(path);
    const auto items = answer.find(http::wrappedMember);
    // The array is expected as the sole member of an object, under wrappedMember. Requiring a size
    // of exactly 1 keeps an ordinary object that has other members from passing as a list. An
    // empty array passes and gives an empty list.
    if (answer.size() != 1 || items == answer.end() || !items->is_array())
        throw FormatError(QStringLiteral("the answer to GET %1 is not a list").arg(path));
    QList<T> result;
    result.reserve(qsizetype(items->size()));
    for (const Json &item : *items) {
        // One element that is not an object fails the whole call; a shortened list is never
        // returned.
        if (!item.is_object())
            throw FormatError(
                QStringLiteral("an element of the list from GET %1 is not an object").arg(path));
        result.append(parseItem(item));
    }
    co_return result;
}

// Account

QCoro::Task<Me> HttpNorviApi::me()
{
    // get already refuses an empty answer, so GET results go straight to fromJson, whereas post
    // and patch return an optional and need parse.
    co_return Me::fromJson(co_await get(QStringLiteral("/me")));
}

// The email has three outcomes: left out of the body when neither argument asks for a change, null
// when clearEmail is set, otherwise the new text. clearEmail wins, so clearEmail with an email of
// "x" still sends "email":null. The display name and locale are sent every time.
QCoro::Task<Me> HttpNorviApi::updateProfile(QString displayName, std::optional<QString> email, QString locale,
                                            bool clearEmail)
{
    Json body = object("displayName", jsonText(displayName), "locale", jsonText(locale));
    if (clearEmail)
        body["email"] = nullptr;
    else if (email)
        body["email"] = jsonText(*email);
    const QString path = QStringLiteral("/me");
    co_return parse<Me>(co_await patch(path, std::move(body)), path);
}

QCoro::Task<> HttpNorviApi::deleteAccount()
{
    // The true marks the call as sensitive, so it carries the signed proof as well as the token.
    co_await deleteAt(QStringLiteral("/me"), true);
}

QCoro::Task<Overview> HttpNorviApi::overview()
{
    co_return Overview::fromJson(co_await get(QStringLiteral("/overview")));
}

QCoro::Task<ActivityPage> HttpNorviApi::activity(std::optional<QString> before)
{
    // Without before the query holds just the limit, which asks for the first page; with it,
    // before comes first and the limit second.
    http::QueryItems query;
    if (before)
        query.append({QStringLiteral("before"), *before});
    query.append({QStringLiteral("limit"), QStringLiteral("30")});
    co_return ActivityPage::fromJson(co_await get(QStringLiteral("/activity"), true, std::move(query)));
}

// Enrollment and sign-in

QCoro::Task<HandleCheck> HttpNorviApi::checkHandle(QString handle)
{
    // The handle is encoded because it becomes part of the path. The false sends the call without
    // a token, so it works before any identity is attached.
    co_return HandleCheck::fromJson(
        co_await get(QStringLiteral("/handles/") + encodeComponent(handle), false));
}

// Runs without a token, since the device has no account yet. An absent email is left out of the
// body, not sent as null.
QCoro::Task<DeviceEnrolled> HttpNorviApi::signupDevice(NewDevice device, QString displayName,
                                                       std::optional<QString> email, QString handle,
                                                       QString locale)
{
    Json body =
        object("handle", jsonText(handle), "displayName", jsonText(displayName), "locale", jsonText(locale));
    if (email)
        body["email"] = jsonText(*email);
    // enroll makes its own exchange for a challenge and signs over it, so it runs anew for each
    // signup, and if it throws, nothing is posted. The right side of the assignment is evaluated
    // first, so no reference into body is held while the coroutine is suspended.
    body["device"] = co_await enroll(std::move(device));
    const QString path = QStringLiteral("/signup/device");
    co_return parse<DeviceEnrolled>(co_await post(path, std::move(body), false), path);
}

QCoro::Task<SigninRequestCreated> HttpNorviApi::createSigninRequest(NewDevice device, QString handle)
{
    Json body = object("handle", jsonText(handle), "target", "device");
    body["device"] = co_await enroll(std::move(device));
    const QString path = QStringLiteral("/signin/requests");
    co_return parse<SigninRequestCreated>(co_await post(path, std::move(body), false), path);
}

QCoro::Task<SigninRequestState> HttpNorviApi::signinStatus(QString requestId, QString secret)
{
    // Keep this to a single arg call: a second one would scan the inserted id too and could take a
    // percent escape in it for a place marker.
    const QString path = QStringLiteral("/signin/requests/%1/status").arg(encodeComponent(requestId));
    // The status is read with a POST so that the secret travels in the body. No token is sent; the
    // request id and the secret together stand for the caller.
    co_return parse<SigninRequestState>(co_await post(path, object("secret", jsonText(secret)), false), path);
}

QCoro::Task<DeviceEnrolled> HttpNorviApi::completeSignin(QString requestId, QString secret)
{
    const QString path = QStringLiteral("/signin/requests/%1/complete").arg(encodeComponent(requestId));
    co_return parse<DeviceEnrolled>(co_await post(path, object("secret", jsonText(secret)), false), path);
}

QCoro::Task<PairingAccount> HttpNorviApi::lookupPairing(QString code)
{
    // In the body, like the claim's: the code is a secret and stays out of the address.
    const QString path = QStringLiteral("/pairing/lookup");
    co_return parse<PairingAccount>(co_await post(path, object("code", jsonText(code)), false), path);
}

QCoro::Task<DeviceEnrolled> HttpNorviApi::claimPairing(QString code, NewDevice device)
{
    Json body = object("code", jsonText(code));
    // Enrolling comes before the claim is posted, so a failed challenge or signature leaves the
    // pairing code unsent.
    body["device"] = co_await enroll(std::move(device));
    const QString path = QStringLiteral("/pairing/claim");
    co_return parse<DeviceEnrolled>(co_await post(path, std::move(body), false), path);
}

// Recovery

QCoro::Task<DeviceEnrolled> HttpNorviApi::useRecoveryKey(NewDevice device, QString handle,
                                                         QString recoveryKey)
{
    // The recovery key goes in the body, never in the path, and the call needs no token because
    // the device is not yet enrolled.
    Json body = object("handle", jsonText(handle), "recoveryKey", jsonText(recoveryKey), "target", "device");
    body["device"] = co_await enroll(std::move(device));
    const QString path = QStringLiteral("/recovery/key/use");
    co_return parse<DeviceEnrolled>(co_await post(path, std::move(body), false), path);
}

QCoro::Task<RecoveryRequestCreated> HttpNorviApi::createRecoveryRequest(NewDevice device, QString handle)
{
    Json body = object("handle", jsonText(handle), "target", "device");
    body["device"] = co_await enroll(std::move(device));
    const QString path = QStringLiteral("/recovery/requests");
    co_return parse<RecoveryRequestCreated>(co_await post(path, std::move(body), false), path);
}

QCoro::Task<RecoveryRequestState> HttpNorviApi::recoveryStatus(QString requestId, QString secret)
{
    const QString path = QStringLiteral("/recovery/requests/%1/status").arg(encodeComponent(requestId));
    co_return parse<RecoveryRequestState>(co_await post(path, object("secret", jsonText(secret)), false),
                                          path);
}

QCoro::Task<DeviceEnrolled> HttpNorviApi::completeRecovery(QString requestId, QString secret)
{
    const QString path = QStringLiteral("/recovery/requests/%1/complete").arg(encodeComponent(requestId));
    co_return parse<DeviceEnrolled>(co_await post(path, object("secret", jsonText(secret)), false), path);
}

// Authenticated with this device's token, unlike withdrawRecovery, which proves itself with the
// request's secret. The body defaults to "{}" and the answer is dropped, so an empty one is
// accepted.
QCoro::Task<> HttpNorviApi::cancelRecovery(QString requestId)
{
    co_await post(QStringLiteral("/recovery/requests/%1/cancel").arg(encodeComponent(requestId)));
}

// Sent without a token, so a device that is still waiting for its recovery can call it with the id
// and secret of the request.
QCoro::Task<> HttpNorviApi::withdrawRecovery(QString requestId, QString secret)
{
    const QString path = QStringLiteral("/recovery/requests/%1/withdraw").arg(encodeComponent(requestId));
    co_await post(path, object("secret", jsonText(secret)), false);
}

QCoro::Task<> HttpNorviApi::markRecoveryKeySaved(RecoverySaveMethod method)
{
    co_await post(QStringLiteral("/recovery/key/saved"), object("method", jsonText(wireName(method))));
}

QCoro::Task<QString> HttpNorviApi::rotateRecoveryKey()
{
    const QString path = QStringLiteral("/recovery/key/rotate");
    // The body and auth are spelled out just to reach the last argument, which asks for the proof.
    // The reply is a named local because answer and key below point into it.
    const std::optional<Json> reply = co_await post(path, std::nullopt, true, true);
    const Json &answer = required(reply, path);
    const auto key = answer.find("recoveryKey");
    // A missing key or one that is not a string throws, so the caller never takes an empty string
    // for a recovery key.
    if (key == answer.end() || !key->is_string())
        throw FormatError(QStringLiteral("the answer to %1 has no recoveryKey").arg(path));
    co_return http::qstring(*key);
}

// Approvals and assists

QCoro::Task<QList<Approval>> HttpNorviApi::approvals()
{
    // The element type is named explicitly because it cannot be deduced from a function pointer
    // passed as a std::function.
    co_return co_await getList<Approval>(QStringLiteral("/approvals"), &Approval::fromJson);
}

QCoro::Task<SigninStatus> HttpNorviApi::decideApproval(QString approvalId, ApprovalDecision decision,
                                                       std::optional<int> number)
{
    const QString decisionName = wireName(decision);
    // identity throws UNAUTHORIZED when no device is attached, before anything is sent. The
    // signature covers the id as given, not its encoded form, and the same decisionName and number
    // go into the body, so what is signed and what is sent must be changed together.
    const QString signature = identity().key.sign(signing::approvalMessage(approvalId, decisionName, number));
    Json body = object("decision", jsonText(decisionName));
    if (number)
        body["number"] = *number;
    body["signature"] = jsonText(signature);
    const QString path = QStringLiteral("/approvals/") + encodeComponent(approvalId);
    const std::optional<Json> reply = co_await post(path, std::move(body));
    const Json &answer = required(reply, path);
    const auto status = answer.find("status");
    // An empty answer has already thrown above; an answer without a status is passed on as null,
    // with denied as the fallback, so a missing status does not read as an approval.
    co_return enumOf(status == answer.end() ? Json() : *status, SigninStatus::denied);
}

QCoro::Task<QList<AssistRequest>> HttpNorviApi::assists()
{
    co_return co_await getList<AssistRequest>(QStringLiteral("/assist"), &AssistRequest::fromJson);
}

QCoro::Task<> HttpNorviApi::decideAssist(QString requestId, bool approve, std::optional<QString> verifyCode)
{
    const QString decision = approve ? QStringLiteral("approve") : QStringLiteral("deny");
    // As with approvals, the signed values must match the body: the verify code goes into both, or
    // is absent from both. Without an attached identity this throws before any request.
    const QString signature = identity().key.sign(signing::assistMessage(requestId, decision, verifyCode));
    Json body = object("decision", jsonText(decision));
    if (verifyCode)
        body["verifyCode"] = jsonText(*verifyCode);
    body["signature"] = jsonText(signature);
    co_await post(QStringLiteral("/assist/") + encodeComponent(requestId), std::move(body));
}

// Security

QCoro::Task<SecurityOverview> HttpNorviApi::security()
{
    co_return SecurityOverview::fromJson(co_await get(QStringLiteral("/security")));
}

QCoro::Task<> HttpNorviApi::removeDevice(QString deviceId)
{
    // Removing this device needs no proof; removing another one does.
    const bool self = m_identity && m_identity->deviceId == deviceId;
    // With device "a" attached, removing "a" passes false and removing "b" passes true. With no
    // identity attached self is false, so the proof is asked for.
    co_await deleteAt(QStringLiteral("/devices/") + encodeComponent(deviceId), !self);
}

QCoro::Task<> HttpNorviApi::renameDevice(QString deviceId, QString name)
{
    co_await patch(QStringLiteral("/devices/") + encodeComponent(deviceId), object("name", jsonText(name)));
}

QCoro::Task<> HttpNorviApi::revokeSession(QString sessionId)
{
    co_await deleteAt(QStringLiteral("/sessions/") + encodeComponent(sessionId));
}

QCoro::Task<> HttpNorviApi::revokeOthers()
{
    // Needs the proof, while ending a single session above goes with the token alone.
    co_await post(QStringLiteral("/sessions/revoke-others"), std::nullopt, true, true);
}

QCoro::Task<> HttpNorviApi::removePasskey(QString passkeyId)
{
    co_await deleteAt(QStringLiteral("/passkeys/") + encodeComponent(passkeyId), true);
}

QCoro::Task<> HttpNorviApi::renamePasskey(QString passkeyId, QString name)
{
    // A rename goes without the proof that removing a passkey requires; the answer is not looked
    // at.
    co_await patch(QStringLiteral("/passkeys/") + encodeComponent(passkeyId), object("name", jsonText(name)));
}

// Connected apps, trusted contacts, aliases

QCoro::Task<QList<ConnectedApp>> HttpNorviApi::apps()
{
    co_return co_await getList<ConnectedApp>(QStringLiteral("/apps"), &ConnectedApp::fromJson);
}

QCoro::Task<> HttpNorviApi::disconnectApp(QString clientId)
{
    co_await deleteAt(QStringLiteral("/apps/") + encodeComponent(clientId));
}

QCoro::Task<ContactsOverview> HttpNorviApi::contacts()
{
    co_return ContactsOverview::fromJson(co_await get(QStringLiteral("/recovery/contacts")));
}

QCoro::Task<ContactInvite> HttpNorviApi::inviteContact()
{
    const QString path = QStringLiteral("/recovery/contacts/invite");
    // Inviting a contact is sensitive and carries the proof; accepting an invitation below needs
    // just the token.
    co_return parse<ContactInvite>(co_await post(path, std::nullopt, true, true), path);
}

QCoro::Task<HelpingContact> HttpNorviApi::acceptContact(QString code)
{
    const QString path = QStringLiteral("/recovery/contacts/accept");
    co_return parse<HelpingContact>(co_await post(path, object("code", jsonText(code))), path);
}

QCoro::Task<> HttpNorviApi::removeContact(QString contactId)
{
    co_await deleteAt(QStringLiteral("/recovery/contacts/") + encodeComponent(contactId), true);
}

QCoro::Task<AliasList> HttpNorviApi::aliases()
{
    co_return AliasList::fromJson(co_await get(QStringLiteral("/aliases")));
}

QCoro::Task<Alias> HttpNorviApi::createAlias(std::optional<QString> label)
{
    // Without a label the body is still an object, {}, and the label is left out, not sent as
    // null.
    Json body = Json::object();
    if (label)
        body["label"] = jsonText(*label);
    const QString path = QStringLiteral("/aliases");
    co_return parse<Alias>(co_await post(path, std::move(body)), path);
}

// Sends just the fields that change. clearLabel wins over label and sends null; a field left out
// of the change is left out of the body. For example, clearLabel with enabled set to false gives
// {"label":null,"enabled":false}.
QCoro::Task<Alias> HttpNorviApi::updateAlias(QString aliasId, AliasChange change)
{
    Json body = Json::object();
    if (change.clearLabel)
        body["label"] = nullptr;
    else if (change.label)
        body["label"] = jsonText(*change.label);
    // This tests whether a value was given, not what it is, so switching an alias off with false
    // is sent too.
    if (change.enabled)
        body["enabled"] = *change.enabled;
    const QString path = QStringLiteral("/aliases/") + encodeComponent(aliasId);
    co_return parse<Alias>(co_await patch(path, std::move(body)), path);
}

QCoro::Task<> HttpNorviApi::deleteAlias(QString aliasId)
{
    co_await deleteAt(QStringLiteral("/aliases/") + encodeComponent(aliasId));
}

} // namespace norvi
