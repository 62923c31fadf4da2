#pragma once

#include <QString>

namespace norvi {
class RandomSource;
}

// Random identifiers, secrets and codes, and the one-way form in which secrets are stored.
namespace norvi::server::secrets {

// The alphabet of pairing, invitation and recovery codes: digits and capitals without I, L, O, U.
inline constexpr char crockfordAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// prefix followed by 16 lower-case hex digits.
QString randomId(RandomSource &random, const char *prefix);
// 32 random bytes in base64url: device tokens and request secrets.
QString token(RandomSource &random);
// The stored form of a secret: BLAKE2b-256 in hex. Only high-entropy secrets or short-lived
// codes are stored this way; the clear value never reaches the database.
QString hash(const QString &secret);
// The stored form of a short code that a person reads out (six digits): HMAC-SHA256 under the
// service's own key, in hex. A bare hash of a million possible codes is undone by trying them
// all; without the key the stored value says nothing.
QString keyedHash(const QByteArray &key, const QString &code);
// Compares two stored forms in time that does not depend on where they differ.
bool sameHash(const QString &a, const QString &b);
QString crockford(RandomSource &random, int length);
QString digits(RandomSource &random, int length);
// 24 code characters in six groups of four joined by "-".
QString recoveryKey(RandomSource &random);
// Upper case, O read as 0, I and L read as 1, everything but digits and letters dropped.
QString normalizeCode(const QString &text);

} // namespace norvi::server::secrets
