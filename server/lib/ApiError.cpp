/*
 * Builds the error answers that handlers throw and turns them into the JSON body a client
 * receives. The static factories fix the HTTP status for each kind of refusal, and the constructor
 * they share also composes the text for what().
 */
#include "ApiError.h"

namespace norvi::server {

// m_what is built from the members, since the parameters have been moved from by then. This relies
// on m_code and m_message being declared before m_what.
ApiError::ApiError(int status, QString code, QString message, Json details)
    : m_status(status)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what(toStd(m_code + QStringLiteral(": ") + m_message))
{}

Json ApiError::toJson() const
{
    // A null m_details, the constructor's default, leaves "details" out of the body altogether.
    Json error = {{"code", toStd(m_code)}, {"message", toStd(m_message)}};
    if (!m_details.is_null())
        error["details"] = m_details;
    return Json{{"error", error}};
}

ApiError ApiError::validation(Json details)
{
    return ApiError(400, QStringLiteral("VALIDATION"), QStringLiteral("the request is not valid"),
                    std::move(details));
}

ApiError ApiError::validation(const char *field, const char *problem)
{
    // validation("body", "not valid JSON") gives the details {"body": ["not valid JSON"]}, the
    // same shape BodyReader collects.
    return validation(Json{{field, Json::array({problem})}});
}

ApiError ApiError::notFound(const QString &message)
{
    return ApiError(404, QStringLiteral("NOT_FOUND"), message);
}

ApiError ApiError::unauthorized(const QString &message)
{
    return ApiError(401, QStringLiteral("UNAUTHORIZED"), message);
}

ApiError ApiError::forbidden(const QString &code, const QString &message)
{
    return ApiError(403, code, message);
}

ApiError ApiError::conflict(const QString &code, const QString &message)
{
    return ApiError(409, code, message);
}

ApiError ApiError::expired(const QString &message)
{
    return ApiError(410, QStringLiteral("REQUEST_EXPIRED"), message);
}

ApiError ApiError::tooMany(const QString &code, const QString &message)
{
    return ApiError(429, code, message);
}

ApiError ApiError::badSignature()
{
    return ApiError(403, QStringLiteral("BAD_SIGNATURE"), QStringLiteral("the signature does not verify"));
}

ApiError ApiError::deviceRevoked()
{
    return ApiError(403, QStringLiteral("DEVICE_REVOKED"), QStringLiteral("this device was removed"));
}

} // namespace norvi::server
