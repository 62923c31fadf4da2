#pragma once

#include "Json.h"

#include <QString>

#include <exception>
#include <string>

namespace norvi::server {

// An error answer of the service: the HTTP status and the body {"error":{"code","message"}},
// with "details" (field name -> list of problems) for VALIDATION. Messages never carry secrets.
class ApiError : public std::exception
{
public:
    ApiError(int status, QString code, QString message, Json details = nullptr);

    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const Json &details() const { return m_details; }
    Json toJson() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    static ApiError validation(Json details);
    static ApiError validation(const char *field, const char *problem);
    static ApiError notFound(const QString &message = QStringLiteral("not found"));
    static ApiError unauthorized(const QString &message);
    static ApiError forbidden(const QString &code, const QString &message);
    static ApiError conflict(const QString &code, const QString &message);
    static ApiError expired(const QString &message = QStringLiteral("the request is no longer valid"));
    static ApiError tooMany(const QString &code, const QString &message);
    static ApiError badSignature();
    static ApiError deviceRevoked();

private:
    int m_status;
    QString m_code;
    QString m_message;
    Json m_details;
    std::string m_what;
};

} // namespace norvi::server
