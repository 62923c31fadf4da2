#pragma once

#include "ErrorCode.h"

#include <QString>

#include <exception>
#include <optional>

namespace norvi {

// The one error of the service client that a user should understand. code is upper case: one
// sent by the service, or NETWORK, INTERNAL or UNAUTHORIZED made by the client; status is 0 when
// no answer arrived. Views look at the code only, never at the message.
class ApiException : public std::exception
{
public:
    ApiException(QString code, QString message, int status)
        : m_code(std::move(code))
        , m_message(std::move(message))
        , m_status(status)
        , m_what(toString().toUtf8())
    {}

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    int status() const { return m_status; }
    // The service was not reached: no network, a proxy that refused, or a network that answers
    // instead of it (a captive portal). Worth trying again later, never the service's word.
    bool isNetwork() const
    {
        return m_code == ErrorCode::network || m_code == ErrorCode::proxyRefused ||
               m_code == ErrorCode::networkSignIn;
    }

    // ApiException(NOT_FOUND, 404): not found
    QString toString() const
    {
        return QStringLiteral("ApiException(%1, %2): %3").arg(m_code).arg(m_status).arg(m_message);
    }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    int m_status = 0;
    QByteArray m_what;
};

// The ApiException held by failure, or nothing when failure is empty or of another kind. A copy,
// so it outlives failure.
std::optional<ApiException> apiErrorOf(const std::exception_ptr &failure);

} // namespace norvi
