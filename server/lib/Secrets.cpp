/*
 * Makes random identifiers and codes, and reduces secrets to the hex forms that are stored and
 * compared. A clear value goes out once; when it comes back it is hashed again, after
 * normalizeCode() in the case of a typed recovery key, and compared with the stored form. The
 * randomness comes from the source passed in, so a predictable source gives predictable codes.
 */
#include "Secrets.h"

#include "Base64Url.h"
#include "RandomSource.h"

#include <QStringList>

#include <sodium.h>

namespace norvi::server::secrets {

QString randomId(RandomSource &random, const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::fromLatin1(random.bytes(8).toHex());
}

QString token(RandomSource &random)
{
    QByteArray bytes = random.bytes(32);
    const QString text = base64UrlEncode(bytes);
    // Wipes the raw bytes only; the encoded text still holds the secret and passes to the caller.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return text;
}

QString hash(const QString &secret)
{
    const QByteArray input = secret.toUtf8();
    unsigned char out[crypto_generichash_BYTES];
    // Without a key or salt the same secret gives the same 64 hex digits each time, so stored and
    // fresh forms can be compared.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(input.constData()),
                       static_cast<unsigned long long>(input.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

QString keyedHash(const QByteArray &key, const QString &code)
{
    const QByteArray input = code.toUtf8();
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(key.constData()),
                                size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(input.constData()),
                                  static_cast<unsigned long long>(input.size()));
    crypto_auth_hmacsha256_final(&state, out);
    sodium_memzero(&state, sizeof state);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

bool sameHash(const QString &a, const QString &b)
{
    const QByteArray left = a.toLatin1();
    const QByteArray right = b.toLatin1();
    // An empty form matches nothing, not even another empty one.
    if (left.isEmpty() || left.size() != right.size())
        return false;
    return sodium_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

QString crockford(RandomSource &random, int length)
{
    QString code;
    code.reserve(length);
    // Each character is one of 32, worth 5 bits, so the 24 of a recovery key carry 120.
    for (int i = 0; i < length; ++i)
        code += QLatin1Char(crockfordAlphabet[random.uniform(32)]);
    return code;
}

QString digits(RandomSource &random, int length)
{
    QString code;
    code.reserve(length);
    // Built as text, since a code such as 004217 would lose its zeros as a number.
    for (int i = 0; i < length; ++i)
        code += QLatin1Char(char('0' + random.uniform(10)));
    return code;
}

QString recoveryKey(RandomSource &random)
{
    const QString bare = crockford(random, 24);
    QStringList groups;
    for (int i = 0; i < bare.size(); i += 4)
        groups << bare.mid(i, 4);
    return groups.join(QLatin1Char('-'));
}

QString normalizeCode(const QString &text)
{
    QString out;
    for (QChar c : text.toUpper()) {
        if (c == QLatin1Char('O'))
            c = QLatin1Char('0');
        else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
            c = QLatin1Char('1');
        // Tested after the substitutions, so "ab1o-li" becomes "AB1011". U is kept although no
        // code contains it, so a mistyped U fails the comparison instead of shortening the code.
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            out += c;
    }
    return out;
}

} // namespace norvi::server::secrets
