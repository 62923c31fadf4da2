/*
 * Parses the records for both sides of a sign-in or recovery. The requesting device receives a
 * SigninRequestCreated or RecoveryRequestCreated and passes its requestId and secret to the status
 * and completion calls of NorviApi; the two state records answer the status calls. The deciding
 * side receives Approval and AssistRequest records and answers them by id.
 */
#include "ModelsSignin.h"

#include "api/ApiJson.h"

namespace norvi {

SigninRequestCreated SigninRequestCreated::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "SigninRequestCreated");
    SigninRequestCreated result;
    result.requestId = r.string("requestId");
    result.secret = r.string("secret");
    // Shown on the requesting side; the approving device offers its candidates in
    // Approval::numbers.
    result.number = r.integer("number");
    result.expiresAt = r.dateTime("expiresAt");
    return result;
}

SigninRequestState SigninRequestState::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "SigninRequestState");
    SigninRequestState result;
    // An unknown status reads as expired, so a value this client does not understand is not taken
    // for an approval.
    result.status = r.enumeration("status", SigninStatus::expired);
    r.dateTime("expiresAt");
    return result;
}

RecoveryRequestCreated RecoveryRequestCreated::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "RecoveryRequestCreated");
    RecoveryRequestCreated result;
    result.requestId = r.string("requestId");
    result.secret = r.string("secret");
    result.verifyCode = r.string("verifyCode");
    result.needed = r.integer("needed");
    result.expiresAt = r.dateTime("expiresAt");
    return result;
}

RecoveryRequestState RecoveryRequestState::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "RecoveryRequestState");
    RecoveryRequestState result;
    result.status = r.enumeration("status", RecoveryStatus::expired);
    // The counts are for information: nothing here derives the status from them. With approvals 2
    // and needed 2 the record still carries whatever status and readyAt the server sent.
    result.approvals = r.integer("approvals");
    result.needed = r.integer("needed");
    result.readyAt = r.optionalDateTime("readyAt");
    r.dateTime("expiresAt");
    return result;
}

ProductRef ProductRef::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ProductRef");
    ProductRef result;
    r.string("clientId");
    result.name = r.string("name");
    return result;
}

Approval Approval::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "Approval");
    Approval result;
    // None when the request names no product; clientName is required in either case.
    result.product = r.optionalRecord<ProductRef>("product");
    result.id = r.string("id");
    // Every element is checked here rather than when a view reads it, so a malformed request
    // fails with the answer instead of in the middle of the approval screen.
    const auto &numbers = r.array("numbers");
    // The JSON array's size is unsigned while QList counts in the signed qsizetype, hence the
    // cast. An array of 12, 47 and 83 reserves three places and is appended in that order; an
    // empty array gives an empty list.
    result.numbers.reserve(qsizetype(numbers.size()));
    for (const auto &number : numbers)
        result.numbers.append(JsonReader::toInteger(number, QStringLiteral("Approval.numbers")));
    // An unknown target reads as web, the same value the field starts with.
    result.target = r.enumeration("target", SigninTarget::web);
    result.clientName = r.string("clientName");
    result.ip = r.optionalString("ip");
    result.location = r.optionalString("location");
    result.createdAt = r.dateTime("createdAt");
    result.expiresAt = r.dateTime("expiresAt");
    return result;
}

AssistRequest AssistRequest::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "AssistRequest");
    AssistRequest result;
    result.id = r.string("id");
    result.handle = r.string("handle");
    result.displayName = r.string("displayName");
    result.approvals = r.integer("approvals");
    result.needed = r.integer("needed");
    // Both times must be present and well formed, but AssistRequest keeps neither, so a view
    // cannot show from this record when the request ends.
    r.dateTime("createdAt");
    r.dateTime("expiresAt");
    result.answered = r.boolean("answered");
    return result;
}

} // namespace norvi
