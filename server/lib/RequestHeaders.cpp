/*
 * Parses raw header bytes by hand and turns malformed input into a value the caller must test:
 * none, false or an empty text, except that an unreadable length becomes the largest number. The
 * functions share no state, and each trims the blanks around what it reads.
 */
#include "RequestHeaders.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace norvi::server {

namespace {
constexpr int MaxTokenLength = 128;
constexpr int MaxProofLength = 256;

bool isPort(const QByteArray &text)
{
    bool ok = false;
    text.toUShort(&ok);
    // toUShort() bounds the value at 65535 but also takes forms such as "+80", which the digit
    // test turns away.
    return ok && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

std::optional<qint64> announcedLength(const QByteArray &head)
{
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = head.left(end).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        // Splitting at '\n' leaves a '\r' at the end of the line; trimmed() removes it before the
        // number is read.
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        return ok ? length : std::numeric_limits<qint64>::max();
    }
    return std::nullopt;
}

bool isLoopbackHost(const QByteArray &host)
{
    const QByteArray value = host.trimmed().toLower();
    QByteArray name = value;
    // An IPv6 address has colons of its own, so the port is looked for after the bracket:
    // "[::1]:8080" gives the name "[::1]" and the rest ":8080".
    if (value.startsWith('[')) {
        const qsizetype close = value.indexOf(']');
        if (close < 0)
            return false;
        name = value.left(close + 1);
        const QByteArray rest = value.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPort(rest.mid(1))))
            return false;
    } else if (const qsizetype colon = value.indexOf(':'); colon >= 0) {
        name = value.left(colon);
        if (!isPort(value.mid(colon + 1)))
            return false;
    }
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

QString bearerToken(const QByteArray &authorization)
{
    const QByteArray value = authorization.trimmed();
    if (!value.startsWith("Bearer "))
        return {};
    const QByteArray token = value.mid(7).trimmed();
    if (token.isEmpty() || token.size() > MaxTokenLength)
        return {};
    return QString::fromLatin1(token);
}

std::optional<Proof> splitProof(const QByteArray &header)
{
    const QString proof = QString::fromLatin1(header.trimmed());
    const qsizetype dot = proof.indexOf(QLatin1Char('.'));
    // The first dot splits, so "a.b.c" gives "a" and "b.c". No dot (-1) and a leading dot (0) both
    // fail the dot <= 0 test.
    if (proof.isEmpty() || dot <= 0 || dot == proof.size() - 1 || proof.size() > MaxProofLength)
        return std::nullopt;
    return Proof{proof.left(dot), proof.mid(dot + 1)};
}

} // namespace norvi::server
