#pragma once

#include "ApiError.h"
#include "Json.h"
#include "Secrets.h"

#include <QString>

#include <optional>

namespace norvi::server {

class Accounts;
class Enrollment;

// A device without an account drives its sign-in or recovery request with the secret it was
// handed when the request was made; the service keeps only the secret's hash. Both kinds of
// request check the secret and repeat a lost completion the same way, here.
namespace requestSecret {

// The "secret" member of the body; a validation error when it is missing.
QString read(const Json &body);

// The request's row when the body carries its secret. An unknown request and a wrong secret
// read alike, so the answer does not tell which ids exist.
template <typename Row, typename Load>
Row require(const QString &requestId, const Json &body, Load &&load, const QString &notFoundMessage)
{
    const QString secret = read(body);
    const std::optional<Row> row = load(requestId);
    if (!row || !secrets::sameHash(row->secretHash, secrets::hash(secret)))
        throw ApiError::notFound(notFoundMessage);
    return *row;
}

// A completion asked again because its answer was lost: the device it enrolled gets a fresh
// token, but only until usableUntil and only while the device still belongs to the account.
// Afterwards the secret is worth nothing, so a leaked one cannot mint tokens for ever.
Json repeatCompletion(Accounts &accounts, Enrollment &enrollment, const QString &accountId,
                      const QString &deviceId, qint64 usableUntil, qint64 now);

} // namespace requestSecret

} // namespace norvi::server
