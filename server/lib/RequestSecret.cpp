/*
 * Reads the secret from a body and answers a repeated completion with a new enrollment answer,
 * after checking first the time and then the device.
 */
#include "RequestSecret.h"

#include "Accounts.h"
#include "BodyReader.h"
#include "Enrollment.h"

namespace norvi::server::requestSecret {

QString read(const Json &body)
{
    BodyReader reader(body);
    const QString secret = reader.text("secret", 128, false);
    reader.check();
    return secret;
}

Json repeatCompletion(Accounts &accounts, Enrollment &enrollment, const QString &accountId,
                      const QString &deviceId, qint64 usableUntil, qint64 now)
{
    // The end is exclusive: at now == usableUntil the request has already ended.
    if (now >= usableUntil)
        throw ApiError::expired(QStringLiteral("the request has ended"));
    if (!accounts.activeDeviceIds(accountId).contains(deviceId))
        throw ApiError::deviceRevoked();
    return enrollment.enrolled(deviceId);
}

} // namespace norvi::server::requestSecret
